// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <array>

class QFrame;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

// The look every window shares: its colours, the Song face, the plain
// coloured panels and the two kinds of glow button. Windows take these from
// here so a colour or a face is decided once.
namespace Theme {

// The light grey-green of dialog content and tool strips.
inline const QColor kPanel(0xD5, 0xDB, 0xCD);
// The darker green behind the login window and the frame's content area.
inline const QColor kContent(0x97, 0xA3, 0x8D);
// The caption bar and the frame strips.
inline const QColor kCaption(0xE3, 0x52, 0x10);
inline const QColor kStrip(0xE3, 0x52, 0x1F);
// The background of a focused edit box: the orange of the frame darkened
// until white text on it reads at 4.5:1 or better.
inline const QColor kFocus(0xB8, 0x43, 0x0F);
// The background of a read-only field in the forms.
inline const QColor kReadOnly(230, 237, 243);
// The text of a field, and of a focused field on kFocus.
inline const QColor kFieldText(Qt::black);
inline const QColor kFieldBackground(Qt::white);
inline const QColor kFocusText(Qt::white);
// Required-field marks.
inline const QColor kMark(Qt::red);
// The face of an on-screen key, and the face under the pointer.
inline const QColor kKeyFace(0xC7, 0xD3, 0xDF);
inline const QColor kKeyHover(0x96, 0x9A, 0xE9);

// 宋体 at a pixel size. The windows ask for it by its Windows name; the
// platform layer maps that to the installed Song face elsewhere.
QFont SongFont(int pixelSize, bool bold = false);
// For texts that mix Latin letters and digits with Chinese (plates, mobiles,
// times in a grid): a Latin sans face first, so they read as clearly as the
// Chinese beside them, and the Song face for the Chinese.
QFont DataFont(int pixelSize);

// A borderless panel filled with one colour; StylePanel makes an existing
// frame one.
void StylePanel(QFrame* panel, const QColor& colour);
QFrame* MakePanel(QWidget* parent, const QColor& colour);

// Sets the text colour of a label, tick box or radio button.
void SetTextColour(QWidget* widget, const QColor& colour);

// A dialog button in the glow style: a light gradient that warms to orange
// under the pointer, its caption in 12 px 宋体.
QPushButton* MakeGlowButton(const QString& caption, QWidget* parent);
// The same for a button a layout places: with room around its caption.
QPushButton* MakeLaidOutGlowButton(const QString& caption, QWidget* parent);

// A tool-strip button on orange with white 14 px text, fixed in size, that
// never takes the focus from the grid.
QPushButton* MakeToolButton(const QString& caption, int width, QWidget* parent);

// A read-only list of rows under these column captions, in the data face:
// whole rows are selected, the last column takes the rest of the width,
// and Tab leaves it for the window's next control rather than walking its
// cells, so the buttons below it can be reached from the keyboard.
QTableWidget* MakeListTable(const QStringList& captions, QWidget* parent);

// A panel with a flat rounded border, filled with one colour: the body of
// an on-screen keyboard.
QFrame* MakeRoundedPanel(QWidget* parent, const QColor& colour);

// An on-screen key: a flat rounded panel in kKeyFace with its caption in
// bold 13 px 宋体. It never takes the focus, so the edit it types into keeps
// it. SetKeyColour repaints its face.
QLabel* MakeKey(const QString& caption, QWidget* parent);
void SetKeyColour(QLabel* key, const QColor& colour);

// The style of the forms' edit boxes: a black flat frame on white, orange
// while focused, passwords shown as "*"; textColour is the text colour.
QString EditStyle(const QString& textColour);

// The edit style of the vehicle forms: EditStyle in black, white text on the
// orange of the focused field, and read-only fields (single- or multi-line)
// in kReadOnly whether focused or not.
QString FormEditStyle();

// A field's text and background in one of the states FormEditStyle shows
// it in.
struct FieldColours {
    const char* state;
    QColor text;
    QColor background;
};
// Every state of the forms' fields with the colours FormEditStyle gives it:
// the style is written from this table.
std::array<FieldColours, 4> FormFieldColours();

} // namespace Theme
