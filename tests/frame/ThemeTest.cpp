// SPDX-License-Identifier: Apache-2.0
// The forms' fields read clearly in every state: their text against their
// background at the contrast of the web's accessibility guidelines (4.5:1
// for ordinary text), in the colours the style really draws.

#include "frame/Theme.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
    return 0.2126 * Linear(colour.redF()) + 0.7152 * Linear(colour.greenF()) + 0.0722 * Linear(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double lighter = std::max(Luminance(a), Luminance(b));
    const double darker = std::min(Luminance(a), Luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

TEST(ThemeTest, FieldTextReadsAtLeastFourAndAHalfToOneInEveryState) {
    // The measure itself, on pairs whose ratios are known.
    EXPECT_NEAR(Contrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Contrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_LT(Contrast(Qt::white, QColor(0xE3, 0x52, 0x1F)), 4.5) << "the frame's orange is too light for text";

    for (const Theme::FieldColours& state : Theme::FormFieldColours()) {
        EXPECT_GE(Contrast(state.text, state.background), 4.5) << state.state << ": " << state.text.name().toStdString()
                                                               << " on " << state.background.name().toStdString();
    }
}

// The colour in `image` furthest in contrast from `background`: the core of
// the text's strokes.
QColor StrongestAgainst(const QImage& image, const QColor& background) {
    QColor strongest = background;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (Contrast(pixel, background) > Contrast(strongest, background)) {
                strongest = pixel;
            }
        }
    }
    return strongest;
}

TEST(ThemeTest, AFieldIsDrawnInTheColoursOfItsState) {
    QWidget window;
    window.setStyleSheet(Theme::FormEditStyle());
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(u"田田田"_s);
    auto* other = new QLineEdit;
    // Large, so that the strokes have pixels of the full text colour.
    field->setFont(Theme::SongFont(32));
    field->setFrame(false);
    field->setFixedSize(200, 44);
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    for (const Theme::FieldColours& state : Theme::FormFieldColours()) {
        const std::string name = state.state;
        field->setReadOnly(name.starts_with("read-only"));
        // As the forms do: the sheet picks the read-only colours by the property.
        field->style()->unpolish(field);
        field->style()->polish(field);
        (name.ends_with("focused") ? field : other)->setFocus();
        QApplication::processEvents();
        const QImage image = field->grab().toImage();
        // Inside the border, right of the text.
        const QColor background = image.pixelColor(image.width() - 4, image.height() / 2);
        EXPECT_EQ(background, state.background) << name << " " << background.name().toStdString();
        const QColor text = StrongestAgainst(image.copy(2, 2, image.width() - 4, image.height() - 4), background);
        EXPECT_EQ(text, state.text) << name << " " << text.name().toStdString();
    }
}

} // namespace
