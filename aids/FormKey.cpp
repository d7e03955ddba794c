// SPDX-License-Identifier: Apache-2.0
#include "aids/FormKey.h"

#include "frame/KeyTyping.h"
#include "frame/Theme.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

constexpr int kKeySize = 24;
// The key size of 24 plus a gap of 5 pixels between neighbouring keys.
constexpr int kPitch = 29;
// Two keys and the gap between them: 24 + 29 = 53.
constexpr int kWideKey = 53;
constexpr int kMargin = 8;
// The left edge of the right block of keys.
constexpr int kRightBlock = 208;

} // namespace

TFormKey::TFormKey(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    // Neither shown nor clicked into the active window: the edit being
    // typed into must keep the focus, or its opener would close the
    // keyboard at the first key.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Together with the window flags, this means a click on a key never moves focus away from the
    // edit being typed into.
    setFocusPolicy(Qt::NoFocus);
    // The size fits the widest row: the function column starts at 208 + 5 × 29 = 353 and ends at
    // 406, and the last row ends at 8 + 5 × 29 + 24 = 177.
    setFixedSize(412, 187);
    QPalette background = palette();
    background.setColor(QPalette::Window, Theme::kPanel);
    setPalette(background);
    setAutoFillBackground(true);

    pan_content = Theme::MakeRoundedPanel(this, Theme::kPanel);
    // The rounded panel covers the whole window, and every key is a child of it.
    pan_content->setGeometry(rect());

    m_clicks = new TKeyClicks(this);
    connect(m_clicks, &TKeyClicks::entered, this, &TFormKey::PanelEnter);
    connect(m_clicks, &TKeyClicks::left, this, &TFormKey::PanelExit);
    connect(m_clicks, &TKeyClicks::clicked, this, &TFormKey::keyClicked);
    // Each row's left keys start at kMargin and its right keys start at kRightBlock, all on the
    // same pitch.
    const auto rows = KeyTyping::PlateKeyRows();
    for (int row = 0; row < KeyTyping::kPlateKeyRows; ++row) {
        const int top = kMargin + row * kPitch;
        const KeyTyping::PlateKeyRow& keys = rows[static_cast<std::size_t>(row)];
        for (int column = 0; column < keys.left.size(); ++column) {
            addKey(keys.left.at(column), kMargin + column * kPitch, top, kKeySize);
        }
        for (int column = 0; column < keys.right.size(); ++column) {
            addKey(keys.right.at(column), kRightBlock + column * kPitch, top, kKeySize);
        }
    }
    const int functionLeft = kRightBlock + 5 * kPitch;
    // The function keys fill rows 3 to 5 of the column to the right of the right block.
    key_back = addKey(u"退格"_s, functionLeft, kMargin + 3 * kPitch, kWideKey);
    key_clear = addKey(u"清除"_s, functionLeft, kMargin + 4 * kPitch, kWideKey);
    key_close = addKey(u"关闭"_s, functionLeft, kMargin + 5 * kPitch, kWideKey);
}

TFormKey::~TFormKey() = default;

QLabel* TFormKey::addKey(const QString& caption, int left, int top, int width) {
    QLabel* key = Theme::MakeKey(caption, pan_content);
    key->setGeometry(left, top, width, kKeySize);
    // Registering the key routes its hover and click signals through m_clicks, and key() finds it
    // there.
    m_clicks->watch(key);
    return key;
}

void TFormKey::showForm(QLineEdit* edit) {
    // m_target is a QPointer, so it reads null if the edit is destroyed; clearClick and
    // changeEvent check for that.
    m_target = edit;
    show();
}

QLineEdit* TFormKey::target() const {
    return m_target;
}

QLabel* TFormKey::key(const QString& caption) const {
    // This returns the first key with an exact caption match, and null when none matches.
    for (QLabel* key : m_clicks->keys()) {
        if (key->text() == caption) {
            return key;
        }
    }
    return nullptr;
}

void TFormKey::PanelEnter(QLabel* key) {
    Theme::SetKeyColour(key, Theme::kKeyHover);
}

void TFormKey::PanelExit(QLabel* key) {
    Theme::SetKeyColour(key, Theme::kKeyFace);
}

void TFormKey::PanelClick(QLabel* key) {
    KeyTyping::Append(m_target, key->text());
}

void TFormKey::backClick() {
    KeyTyping::RemoveLast(m_target);
}

void TFormKey::clearClick() {
    if (m_target) {
        m_target->clear();
    }
}

void TFormKey::closeClick() {
    hide();
}

void TFormKey::keyClicked(QLabel* key) {
    // Function keys are told apart by pointer, not by caption; any other key is typed as its
    // caption.
    if (key == key_back) {
        backClick();
    } else if (key == key_clear) {
        clearClick();
    } else if (key == key_close) {
        closeClick();
    } else {
        PanelClick(key);
    }
}

void TFormKey::changeEvent(QEvent* event) {
    // Some window systems activate a newly shown window whatever it asks
    // for. Hand the activation straight back to the window of the edit,
    // which then gets its focus back.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_target) {
        m_target->window()->activateWindow();
    }
    QWidget::changeEvent(event);
}
