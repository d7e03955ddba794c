// SPDX-License-Identifier: Apache-2.0
#include "frame/Theme.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace Theme {

// Sets the size in pixels, not points, so callers pass pixel heights such as 12 or 14.
QFont SongFont(int pixelSize, bool bold) {
    QFont font(u"SimSun"_s);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Takes size and weight from SongFont, then replaces the family list: DejaVu Sans is tried first,
// and SimSun supplies the glyphs it lacks, such as the Chinese.
QFont DataFont(int pixelSize) {
    QFont font = SongFont(pixelSize);
    font.setFamilies({u"DejaVu Sans"_s, u"SimSun"_s});
    return font;
}

// A frame paints its Window colour only with auto-fill on. The palette is copied, one role is
// changed and the copy is set back, so every other role the widget inherits stays as it was.
void StylePanel(QFrame* panel, const QColor& colour) {
    panel->setFrameShape(QFrame::NoFrame);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
}

QFrame* MakePanel(QWidget* parent, const QColor& colour) {
    auto* panel = new QFrame(parent);
    StylePanel(panel, colour);
    return panel;
}

// Only the WindowText role changes, which is the role these widgets draw their text in; the
// copy-and-set keeps the other roles.
void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

namespace {

// The padding is spliced inside the first rule's braces, between border-radius and background. It
// must therefore be empty or a whole declaration that begins with a space and ends with ';', as in
// " padding: 3px 12px;".
QPushButton* glowButton(const QString& caption, QWidget* parent, const QString& padding) {
    auto* button = new QPushButton(caption, parent);
    button->setFont(SongFont(12));
    // Focus borrows the hover border colour, so a button reached by keyboard is marked even with
    // no pointer over it.
    button->setStyleSheet(
        u"QPushButton { color: black; border: 1px solid #6D7764; border-radius: 3px;"_s + padding +
        u" background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:0.5 #EEF1EA, stop:1 #D3DACB); }"
        " QPushButton:hover { border-color: #E3521F;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFF8EE, stop:0.5 #FDE3C4, stop:1 #F7B77C); }"
        " QPushButton:pressed { border-color: #B2400C;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F7B77C, stop:1 #FDE3C4); }"
        " QPushButton:focus { border-color: #E3521F; }"_s);
    return button;
}

} // namespace

// An empty padding leaves the rule without a padding declaration, so the whole fixed size goes to
// the caption.
QPushButton* MakeGlowButton(const QString& caption, QWidget* parent) {
    return glowButton(caption, parent, QString());
}

QPushButton* MakeLaidOutGlowButton(const QString& caption, QWidget* parent) {
    // Room around the caption, which a layout sizes the button by; a button
    // placed by hand has its size and needs all of it for the caption.
    return glowButton(caption, parent, u" padding: 3px 12px;"_s);
}

// The height is fixed at 21 px, and the caller chooses only the width.
QPushButton* MakeToolButton(const QString& caption, int width, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setFixedSize(width, 21);
    button->setFont(SongFont(14));
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(
        u"QPushButton { color: white; border: 1px solid #B8430F; border-radius: 3px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F58A4B, stop:1 #D9480F); }"
        "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFA86E, stop:1 #E85A1C); }"
        "QPushButton:pressed { background: #B8430F; }"_s);
    return button;
}

// The column count comes from the number of captions, so each caption gets its own column.
QTableWidget* MakeListTable(const QStringList& captions, QWidget* parent) {
    auto* table = new QTableWidget(parent);
    table->setFont(DataFont(12));
    table->setColumnCount(static_cast<int>(captions.size()));
    table->setHorizontalHeaderLabels(captions);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With this off, Tab moves to the window's next control instead of stepping through the cells.
    table->setTabKeyNavigation(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// The leading dot in ".QFrame" matches only plain QFrame objects, not subclasses such as QLabel,
// so labels and keys on the panel do not take on its border. colour.name() gives "#rrggbb" and
// drops any alpha.
QFrame* MakeRoundedPanel(QWidget* parent, const QColor& colour) {
    auto* panel = new QFrame(parent);
    panel->setStyleSheet(u".QFrame { background: "_s + colour.name() +
                         u"; border: 1px solid #A4AD9A; border-radius: 4px; }"_s);
    return panel;
}

QLabel* MakeKey(const QString& caption, QWidget* parent) {
    auto* key = new QLabel(caption, parent);
    // Plain text, so a caption such as "<" is shown literally and not read as markup.
    key->setTextFormat(Qt::PlainText);
    key->setAlignment(Qt::AlignCenter);
    key->setFont(SongFont(13, true));
    key->setFocusPolicy(Qt::NoFocus);
    SetKeyColour(key, kKeyFace);
    return key;
}

// Each call replaces the whole style sheet, so the text colour and border are written again with
// the new face.
void SetKeyColour(QLabel* key, const QColor& colour) {
    key->setStyleSheet(u"QLabel { color: black; background: "_s + colour.name() +
                       u"; border: 1px solid #8D9CAB; border-radius: 3px; }"_s);
}

// textColour is pasted in verbatim and must be a colour the style sheet accepts, such as
// "#000000". The value 42 is the character code of the "*" that passwords are shown as.
QString EditStyle(const QString& textColour) {
    return u"QLineEdit { border: 1px solid black; background: "_s + kFieldBackground.name() + u"; color: "_s +
           textColour + u"; padding: 0 2px; lineedit-password-character: 42; } QLineEdit:focus { background: "_s +
           kFocus.name() + u"; }"_s;
}

// FormEditStyle reads this table by position: 0 normal, 1 focused, 2 read-only, 3 read-only
// focused. Reordering the entries changes the style. The state names are labels only.
std::array<FieldColours, 4> FormFieldColours() {
    return {{
        {"normal", kFieldText, kFieldBackground},
        {"focused", kFocusText, kFocus},
        // Read-only fields keep their colours with the focus in them.
        {"read-only", kFieldText, kReadOnly},
        {"read-only focused", kFieldText, kReadOnly},
    }};
}

// The rules written after EditStyle override it. The second QLineEdit:focus has the same
// specificity and comes later, so it wins. The [readOnly="true"]:focus rule is more specific than
// both, so a focused read-only field keeps its read-only colours.
QString FormEditStyle() {
    const auto states = FormFieldColours();
    auto colours = [](const FieldColours& state) -> QString {
        return u"color: "_s + state.text.name() + u"; background: "_s + state.background.name() + u";"_s;
    };
    // These two strings are used again for QPlainTextEdit, which EditStyle does not style.
    const QString normal = colours(states[0]);
    const QString readOnly = colours(states[2]);
    return EditStyle(states[0].text.name()) + u" QLineEdit:focus { "_s + colours(states[1]) + u" }"_s +
           u" QLineEdit[readOnly=\"true\"] { "_s + readOnly + u" }"_s + u" QLineEdit[readOnly=\"true\"]:focus { "_s +
           colours(states[3]) + u" }"_s + u" QPlainTextEdit { border: 1px solid black; "_s + normal + u" }"_s +
           u" QPlainTextEdit[readOnly=\"true\"] { "_s + readOnly + u" }"_s;
}

} // namespace Theme
