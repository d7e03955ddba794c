// SPDX-License-Identifier: Apache-2.0
#include "frame/FormBase.h"
#include "frame/Jpeg.h"
#include "frame/Platform.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A window built like every concrete one: its own panel, then the frame.
std::unique_ptr<TFormBase> MakeWindow(const QString& title, int width, int height) {
    auto window = std::make_unique<TFormBase>();
    window->setWindowTitle(title);
    window->resize(width, height);
    window->FormCreate();
    window->setContent(new QFrame);
    return window;
}

// Reads the picture a caption button shows now, so it can be compared pixel for pixel with the
// frame's normal, pointer-over and pressed pixmaps.
QImage Shown(const THoverImage* button) {
    return button->pixmap().toImage();
}

// Sends a left-button mouse event straight to the widget at a point in its own coordinates, with
// the global point mapped from it. A release reports no button still held, while a press or move
// reports the left button down, as in a real press, drag and release.
void Send(QWidget* widget, QEvent::Type type, QPoint at = {5, 5}) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Each named picture must load from the resources at its listed size. A failed load gives a null
// image of size 0x0, which fails the comparison for that name, and SCOPED_TRACE prints which one.
TEST(JpegTest, EveryPictureDecodesAtItsSize) {
    const struct {
        const char16_t* name;
        QSize size;
    } pictures[] = {
        {u"min_normal", {23, 24}},   {u"min_move", {23, 24}},      {u"min_down", {23, 24}},
        {u"close_normal", {23, 24}}, {u"close_move", {23, 24}},    {u"close_down", {23, 24}},
        {u"icon", {16, 16}},         {u"banner", {290, 212}},      {u"tab_cars_on", {29, 85}},
        {u"tab_cars_off", {29, 85}}, {u"tab_portal_on", {29, 85}}, {u"tab_portal_off", {29, 85}},
        {u"sort_asc", {16, 16}},     {u"sort_desc", {16, 16}},
    };
    for (const auto& picture : pictures) {
        const QString name = QString::fromUtf16(picture.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(LoadJpegResource(name).size(), picture.size);
    }
    // The caption colour really is in the normal close button.
    EXPECT_EQ(LoadJpegResource(u"close_normal"_s).pixelColor(1, 1).red() / 8, 0xE3 / 8);
}

TEST(JpegTest, DamagedDataGivesANullImage) {
    // Starts from the real banner picture, which decodes at 290x212, and damages one copy of it in
    // each way.
    QFile file(u":/assets/banner.jpg"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();
    QByteArray badHeader = jpeg;
    // A JPEG opens with the two-byte start-of-image marker, and zeroing its second byte leaves
    // data that is not a JPEG from its first bytes.
    badHeader[1] = '\x00';
    QByteArray hugeSize = jpeg;
    // The frame header's height and width (SOF0 follows the tables).
    const qsizetype sof = hugeSize.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // In a SOF0 segment the marker and two length bytes are followed by one precision byte, so sof
    // + 5 and sof + 7 are the high bytes of the height and width. Setting both to 0xFF makes each
    // dimension at least 65280.
    hugeSize[sof + 5] = '\xFF';
    hugeSize[sof + 7] = '\xFF';

    // Empty input, text, a two-byte stub, both damaged copies and a resource name that is not
    // there are each expected to give a null QImage.
    EXPECT_TRUE(DecodeJpeg({}).isNull());
    EXPECT_TRUE(DecodeJpeg("not a picture").isNull());
    EXPECT_TRUE(DecodeJpeg(jpeg.left(2)).isNull());
    EXPECT_TRUE(DecodeJpeg(badHeader).isNull());
    EXPECT_TRUE(DecodeJpeg(hugeSize).isNull());
    EXPECT_TRUE(LoadJpegResource(u"no_such_picture"_s).isNull());
    // A cut-off file still gives a picture of the right size (libjpeg fills
    // the missing part) rather than failing.
    EXPECT_EQ(DecodeJpeg(jpeg.left(jpeg.size() / 2)).size(), QSize(290, 212));
}

// The full caption is 39 px tall, and the content sits inside a 7 px border on the left, right and
// bottom: 290 - 2*7 = 276 wide and 428 - 39 - 7 = 382 tall. Close is 7 px from the right edge (290
// - 7 - 23 = 260), and minimise is 2 px to its left (260 - 2 - 23 = 235).
TEST(FrameTest, FullAndCompactCaptionLayout) {
    auto full = MakeWindow(u"Zentra"_s, 290, 428);
    EXPECT_EQ(full->Label_title->text(), u"Zentra"_s);
    EXPECT_EQ(full->Panel_top->geometry(), QRect(0, 0, 290, 39));
    EXPECT_EQ(full->Panel_main->geometry(), QRect(7, 39, 276, 382));
    EXPECT_EQ(full->Img_close->geometry(), QRect(260, 8, 23, 24));
    EXPECT_EQ(full->Img_min->geometry(), QRect(235, 8, 23, 24));

    // The compact caption is 29 px tall, with a 17x18 close button 8 px from the right edge (289 -
    // 8 - 17 = 264). The content keeps the 7 px border, 149 - 29 - 7 = 113 tall.
    auto compact = MakeWindow(u"提示"_s, 289, 149);
    compact->CompactCaption();
    compact->HideMinimize();
    EXPECT_EQ(compact->Panel_top->height(), 29);
    EXPECT_EQ(compact->Panel_main->geometry(), QRect(7, 29, 275, 113));
    EXPECT_EQ(compact->Img_close->geometry(), QRect(264, 6, 17, 18));
    EXPECT_EQ(compact->Label_title->pos(), QPoint(31, 9));
    EXPECT_EQ(compact->Img_title->pos(), QPoint(8, 8));
    EXPECT_TRUE(compact->Img_min->isHidden());

    // Growing the window keeps the buttons on its right edge.
    compact->show();
    // After the resize, close is again 8 px from the new right edge (500 - 8 - 17 = 475), and the
    // hidden minimise button still follows 18 px to its left.
    compact->resize(500, 149);
    EXPECT_EQ(compact->Img_close->x(), 475);
    EXPECT_EQ(compact->Img_min->x(), 457);

    // Without borders the content spans the full width and runs to the bottom edge: 149 - 29 = 120
    // tall.
    compact->HideBorders();
    EXPECT_EQ(compact->Panel_main->geometry(), QRect(0, 29, 500, 120));
}

TEST(FrameTest, AWindowSizedToItsContentHoldsItExactly) {
    auto compact = MakeWindow(u"车型录入"_s, 441, 622);
    compact->CompactCaption();
    compact->HideMinimize();
    // Here the window fits the content rather than the reverse: 300 + 2*7 = 314 wide and 150 + 29
    // + 7 = 186 tall. The close button is then placed from the new right edge.
    compact->resizeToContent(QSize(300, 150));
    EXPECT_EQ(compact->size(), QSize(314, 186));
    EXPECT_EQ(compact->Panel_main->geometry(), QRect(7, 29, 300, 150));
    EXPECT_EQ(compact->Img_close->x(), 314 - 25);

    auto bare = MakeWindow(u"Zentra"_s, 441, 622);
    // With borders hidden, the content sits at the left edge directly under the full 39 px
    // caption.
    bare->HideBorders();
    bare->resizeToContent(QSize(300, 150));
    EXPECT_EQ(bare->Panel_main->geometry(), QRect(0, 39, 300, 150));
}

TEST(FrameTest, CaptionButtonPicturesFollowThePointer) {
    auto window = MakeWindow(u"Zentra"_s, 290, 428);
    THoverImage* close = window->Img_close;
    // Each event below goes through sendEvent, which delivers it at once, so every check sees the
    // picture as the handler left it.
    ASSERT_EQ(Shown(close), window->Imgc_normal.toImage());

    Send(close, QEvent::MouseMove);
    EXPECT_EQ(Shown(close), window->Imgc_move.toImage());
    Send(close, QEvent::MouseButtonPress);
    EXPECT_EQ(Shown(close), window->Imgc_down.toImage());
    // Moving with the button held shows the pointer-over picture again.
    Send(close, QEvent::MouseMove);
    EXPECT_EQ(Shown(close), window->Imgc_move.toImage());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(close, &leave);
    EXPECT_EQ(Shown(close), window->Imgc_normal.toImage());

    // The minimise button is checked against its own pressed picture, separate from the close
    // button's set.
    Send(window->Img_min, QEvent::MouseButtonPress);
    EXPECT_EQ(Shown(window->Img_min), window->Img_down.toImage());
}

TEST(FrameTest, MinimiseMinimisesEveryWindowOfTheApplication) {
    auto first = MakeWindow(u"one"_s, 300, 200);
    auto second = MakeWindow(u"two"_s, 300, 200);
    first->show();
    second->show();

    // One click on the first window's minimise button is expected to minimise both shown windows,
    // and the button to return to its normal picture once released.
    QTest::mouseClick(first->Img_min, Qt::LeftButton);

    EXPECT_TRUE(first->isMinimized());
    EXPECT_TRUE(second->isMinimized());
    EXPECT_EQ(Shown(first->Img_min), first->Img_normal.toImage());
}

TEST(FrameTest, TheCaptionBarDragsTheWindowButTheIconDoesNot) {
    auto window = MakeWindow(u"Zentra"_s, 290, 428);
    window->show();
    window->move(100, 100);
    const QPoint start = window->pos();

    // No window manager offers a move on this platform: the frame drags itself.
    Send(window->Panel_top, QEvent::MouseButtonPress, {100, 20});
    // The window moves by the pointer's travel since the press, in the caption panel's
    // coordinates: (130 - 100, 60 - 20) = (30, 40).
    Send(window->Panel_top, QEvent::MouseMove, {130, 60});
    Send(window->Panel_top, QEvent::MouseButtonRelease, {130, 60});
    EXPECT_EQ(window->pos(), start + QPoint(30, 40));

    const QPoint after = window->pos();
    // A press on the title icon does not start a drag, so the move that follows on the caption
    // panel leaves the window where it was.
    Send(window->Img_title, QEvent::MouseButtonPress);
    Send(window->Panel_top, QEvent::MouseMove, {150, 80});
    EXPECT_EQ(window->pos(), after);
}

TEST(FrameTest, AModalWindowClosedByItsCloseButtonEndsWithCancel) {
    auto window = MakeWindow(u"用户注册"_s, 357, 293);
    // The zero-delay timer fires only once exec() has started its modal loop, so the click lands
    // on a window already shown. Closing through the caption button is expected to end exec() with
    // mrCancel and hide the window.
    QTimer::singleShot(0, window.get(), [&] { QTest::mouseClick(window->Img_close, Qt::LeftButton); });
    EXPECT_EQ(window->exec(), mrCancel);
    EXPECT_FALSE(window->isVisible());
}

} // namespace

// The program is Chinese on any desktop: Qt's own dialogs too.
TEST(ChineseTest, QtsOwnTextsAreChineseWhateverTheSystemLanguage) {
    // main sets a Chinese default locale for the whole run, so the default is saved here and
    // restored at the end, keeping later tests on that locale.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Starting from an English default, UseChinese is expected to load the named Qt translation
    // module, report true and switch the default locale to Chinese. A module that cannot be found
    // reports false.
    EXPECT_TRUE(UseChinese({QStringLiteral("qtbase")}));
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    // A Qt string differing from its English source shows that the translation is installed, not
    // just that the locale changed.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    EXPECT_FALSE(UseChinese({QStringLiteral("no-such-module")}));
    QLocale::setDefault(before);
}
