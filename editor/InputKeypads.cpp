// SPDX-License-Identifier: Apache-2.0
#include "editor/InputKeypads.h"

#include "frame/KeyTyping.h"
#include "frame/Theme.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Builds the plate and number keypads as hidden rounded panels of label keys on the editor's
// content. One TKeyClicks watches every key for hover, press and click, and a click types the
// key's caption into the target field through KeyTyping. Placing a keypad combines three
// rectangles in content coordinates: the field, the next Tab stop on the content and the part of
// the content that is seen. A move or resize of the content re-places whichever keypad is shown.
constexpr int kKey = 24;
// Keys are 24 pixels with a 5-pixel gap, so one step is 29 pixels; a wide key is 53, two keys plus
// their gap.
constexpr int kPitch = kKey + 5;
constexpr int kWide = 53;
constexpr int kNumberFunctionHeight = 29;

QFrame* makePanel(QWidget* parent, int width, int height) {
    QFrame* panel = Theme::MakeRoundedPanel(parent, Theme::kPanel);
    panel->resize(width, height);
    panel->setFocusPolicy(Qt::NoFocus);
    panel->hide();
    return panel;
}

struct TKeypad {
    QFrame* panel = nullptr;
    QList<QLabel*> keys; // every key, in building order
};

QLabel* addKey(TKeypad& pad, const QString& caption, int left, int top, int width, int height = kKey) {
    QLabel* key = Theme::MakeKey(caption, pad.panel);
    key->setGeometry(left, top, width, height);
    pad.keys.append(key);
    return key;
}

TKeypad BuildPlateKeypad(QWidget* parent) {
    constexpr int kMarginLeft = 8;
    constexpr int kMarginTop = 7;
    constexpr int kRightBlock = 208;

    TKeypad pad;
    pad.panel = makePanel(parent, 416, 184);
    const auto rows = KeyTyping::PlateKeyRows();
    for (int row = 0; row < KeyTyping::kPlateKeyRows; ++row) {
        const KeyTyping::PlateKeyRow& keys = rows[static_cast<std::size_t>(row)];
        for (int column = 0; column < keys.left.size(); ++column) {
            addKey(pad, keys.left.at(column), kMarginLeft + column * kPitch, kMarginTop + row * kPitch, kKey);
        }
        for (int column = 0; column < keys.right.size(); ++column) {
            addKey(pad, keys.right.at(column), kRightBlock + column * kPitch, kMarginTop + row * kPitch, kKey);
        }
    }
    // The right block starts at 208, and the function column sits five steps further, at 208 + 5 ×
    // 29 = 353, ending at 406 inside the 416-pixel panel; its keys take rows 3 to 5, with tops 94,
    // 123 and 152.
    const int functionLeft = kRightBlock + 5 * kPitch;
    addKey(pad, u"退格"_s, functionLeft, kMarginTop + 3 * kPitch, kWide);
    addKey(pad, u"清除"_s, functionLeft, kMarginTop + 4 * kPitch, kWide);
    addKey(pad, u"关闭"_s, functionLeft, kMarginTop + 5 * kPitch, kWide);
    return pad;
}

TKeypad BuildNumberKeypad(QWidget* parent) {
    constexpr int kMarginLeft = 10;
    constexpr int kMarginTop = 8;
    const QString rows[3] = {u"123"_s, u"456"_s, u"789"_s};

    TKeypad pad;
    pad.panel = makePanel(parent, 160, 128);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            addKey(pad, rows[row].at(column), kMarginLeft + column * kPitch, kMarginTop + row * kPitch, kKey);
        }
    }
    const int lastRow = kMarginTop + 3 * kPitch;
    // "0" spans two columns (24 + 29 = 53) and "." takes the third, at 10 + 2 × 29 = 68; the last
    // row's top is 8 + 3 × 29 = 95.
    addKey(pad, u"0"_s, kMarginLeft, lastRow, kKey + kPitch);
    addKey(pad, u"."_s, kMarginLeft + 2 * kPitch, lastRow, kKey);

    const int functionLeft = kMarginLeft + 3 * kPitch;
    addKey(pad, u"退格"_s, functionLeft, kMarginTop, kWide, kNumberFunctionHeight);
    addKey(pad, u"清空"_s, functionLeft, kMarginTop + kNumberFunctionHeight + 4, kWide, kNumberFunctionHeight);
    // The function column starts at 10 + 3 × 29 = 97; "关闭" ends with the last row, at top 95 + 24
    // − 29 = 90, and "清空" sits 4 pixels under "退格", at 41.
    addKey(pad, u"关闭"_s, functionLeft, lastRow + kKey - kNumberFunctionHeight, kWide, kNumberFunctionHeight);
    return pad;
}

// The part of `content` that can be seen: a scroll area's viewport, or the
// window, cuts it.
QRect SeenPart(const QWidget* content) {
    QRect seen = content->rect();
    for (const QWidget* up = content->parentWidget(); up != nullptr; up = up->parentWidget()) {
        // Each ancestor's rectangle is mapped into content coordinates and cut from the result:
        // for content scrolled 100 pixels up inside a 300-pixel viewport, the viewport's origin
        // maps to y = 100, leaving rows 100 to 399 seen.
        seen &= QRect(content->mapFrom(up, QPoint(0, 0)), up->size());
        if (up->isWindow()) {
            break;
        }
    }
    return seen;
}

// The widget Tab moves to from `field`, when it is one shown on `content`.
QRect NextStop(const QWidget* field, const QWidget* content) {
    // Walks the focus chain until it comes back to the field or reaches a window; the first widget
    // shown on the content that takes Tab focus wins, else an empty rectangle tells KeypadPlace
    // there is no next field.
    for (const QWidget* next = field->nextInFocusChain(); next != nullptr && next != field;
         next = next->nextInFocusChain()) {
        if (next->isVisibleTo(content) && (next->focusPolicy() & Qt::TabFocus) != 0 && content->isAncestorOf(next)) {
            return QRect(next->mapTo(content, QPoint(0, 0)), next->size());
        }
        if (next->isWindow()) {
            break;
        }
    }
    return {};
}

// Where a keypad of `size` goes for the field at `field`: the first place of
// the order that is inside `seen` and covers neither the field nor `next`.
// When none is, below the field as far as it can be seen.
QPoint KeypadPlace(QSize size, QRect field, QRect next, QRect seen) {
    const int w = size.width();
    const int h = size.height();
    // These keep a keypad inside `seen` on one axis; a keypad larger than `seen` is pinned to its
    // left or top edge.
    auto across = [&](int x) { return std::clamp(x, seen.left(), std::max(seen.left(), seen.right() + 1 - w)); };
    auto upDown = [&](int y) { return std::clamp(y, seen.top(), std::max(seen.top(), seen.bottom() + 1 - h)); };
    const QRect both = next.isValid() ? field | next : field;
    // For a 160 × 128 keypad, a 150 × 22 field at (116, 200), the next field at (116, 232) and a
    // 400 × 300 seen part: below the field (y 222) and below both (y 254) run past the bottom, so
    // above the field, at y 72, is taken, with x = clamp(116, 0, 240) = 116.
    const QPoint places[] = {
        {across(field.left()), field.bottom() + 1}, {across(field.left()), both.bottom() + 1},
        {across(field.left()), field.top() - h},    {across(field.left()), both.top() - h},
        {field.right() + 1, upDown(field.top())},   {field.left() - w, upDown(field.top())},
    };
    for (const QPoint& at : places) {
        const QRect keypad(at, size);
        if (seen.contains(keypad) && !keypad.intersects(field) && !(next.isValid() && keypad.intersects(next))) {
            return at;
        }
    }
    // When nothing fits, the keypad may cover the field or the next one; it is only kept inside
    // the seen part.
    return {across(field.left()), upDown(field.bottom() + 1)};
}

// Returns the first key in building order with that caption; the keypads are searched apart
// because both have "退格" and "关闭".
QLabel* FindKey(const QList<QLabel*>& keys, const QString& caption) {
    for (QLabel* key : keys) {
        if (key->text() == caption) {
            return key;
        }
    }
    return nullptr;
}

} // namespace

TInputKeypads::TInputKeypads(QWidget* content) : QObject(content), m_content(content) {
    // The keypads are children of the content, so their geometry is in the content coordinates
    // placeKeypad computes, and they move with it when it scrolls.
    const TKeypad code = BuildPlateKeypad(content);
    pan_code = code.panel;
    m_codeKeys = code.keys;
    const TKeypad num = BuildNumberKeypad(content);
    pan_num = num.panel;
    m_numKeys = num.keys;
    m_clicks = new TKeyClicks(this);
    connect(m_clicks, &TKeyClicks::entered, this, &TInputKeypads::PanelMouseEnter);
    connect(m_clicks, &TKeyClicks::left, this, &TInputKeypads::PanelMouseLeave);
    connect(m_clicks, &TKeyClicks::pressed, this, &TInputKeypads::PanelMouseDown);
    connect(m_clicks, &TKeyClicks::clicked, this, &TInputKeypads::PanelMouseUp);
    for (QLabel* key : m_codeKeys + m_numKeys) {
        m_clicks->watch(key);
    }
    // A scroll moves the content under its viewport: the open keypad moves
    // to where it is seen again.
    content->installEventFilter(this);
}

void TInputKeypads::openKeypad(QFrame* keypad, QLineEdit* field) {
    // The target is set before placing, since placeKeypad measures from it; raise keeps the keypad
    // above the fields built before it.
    m_keyTarget = field;
    placeKeypad(keypad);
    keypad->raise();
    keypad->show();
}

void TInputKeypads::placeKeypad(QFrame* keypad) {
    // A QPointer is null once its field is destroyed, and the keypad then stays where it is.
    if (m_keyTarget == nullptr) {
        return;
    }
    const QRect field(m_keyTarget->mapTo(m_content, QPoint(0, 0)), m_keyTarget->size());
    keypad->move(KeypadPlace(keypad->size(), field, NextStop(m_keyTarget, m_content), SeenPart(m_content)));
}

bool TInputKeypads::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        for (QFrame* keypad : {pan_code, pan_num}) {
            if (!keypad->isHidden()) {
                placeKeypad(keypad);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

QLabel* TInputKeypads::codeKey(const QString& caption) const {
    return FindKey(m_codeKeys, caption);
}

QLabel* TInputKeypads::numKey(const QString& caption) const {
    return FindKey(m_numKeys, caption);
}

void TInputKeypads::PanelMouseEnter(QLabel* key) {
    Theme::SetKeyColour(key, Theme::kKeyHover);
}

void TInputKeypads::PanelMouseLeave(QLabel* key) {
    Theme::SetKeyColour(key, Theme::kKeyFace);
}

void TInputKeypads::PanelMouseDown(QLabel* key) {
    Theme::SetKeyColour(key, Theme::kKeyFace);
}

void TInputKeypads::PanelMouseUp(QLabel* key) {
    Theme::SetKeyColour(key, Theme::kKeyHover);
    // Both keypads are hidden whenever KeyTyping::Type reports false.
    if (!KeyTyping::Type(m_keyTarget, key->text())) {
        closeClick();
    }
}

void TInputKeypads::closeClick() {
    pan_code->hide();
    pan_num->hide();
}
