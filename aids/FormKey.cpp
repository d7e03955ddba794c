#include "aids/FormKey.h"

#include "frame/KeyTyping.h"
#include "frame/Theme.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace {

constexpr int kKeySize = 24;
constexpr int kPitch = 29;
constexpr int kWideKey = 53;
constexpr int kMargin = 8;
constexpr int kRightBlock = 208;

// The province abbreviations (with the alternative ones beside their main
// ones) and 挂, the trailer mark: six rows of six.
const QString kPrefixRows[6] = {
    u"京津沪渝冀晋"_s, u"辽吉黑苏浙皖"_s, u"闽赣鲁豫鄂湘"_s, u"粤琼川黔滇贵"_s, u"云陕秦甘陇青"_s, u"藏桂蒙宁新挂"_s,
};
const QString kCharacterRows[6] = {
    u"ABCDEFG"_s, u"HIJKLMN"_s, u"OPQRSTU"_s, u"VWXYZ"_s, u"12345"_s, u"67890"_s,
};

} // namespace

TFormKey::TFormKey(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    // Neither shown nor clicked into the active window: the edit being
    // typed into must keep the focus, or its opener would close the
    // keyboard at the first key.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(412, 187);
    QPalette background = palette();
    background.setColor(QPalette::Window, Theme::kPanel);
    setPalette(background);
    setAutoFillBackground(true);

    Panel1 = Theme::MakeRoundedPanel(this, Theme::kPanel);
    Panel1->setGeometry(rect());

    for (int row = 0; row < 6; ++row) {
        const int top = kMargin + row * kPitch;
        for (int column = 0; column < kPrefixRows[row].size(); ++column) {
            addKey(kPrefixRows[row].at(column), kMargin + column * kPitch, top, kKeySize);
        }
        for (int column = 0; column < kCharacterRows[row].size(); ++column) {
            addKey(kCharacterRows[row].at(column), kRightBlock + column * kPitch, top, kKeySize);
        }
    }
    const int functionLeft = kRightBlock + 5 * kPitch;
    RzPanel74 = addKey(u"退格"_s, functionLeft, kMargin + 3 * kPitch, kWideKey);
    RzPanel75 = addKey(u"清除"_s, functionLeft, kMargin + 4 * kPitch, kWideKey);
    RzPanel76 = addKey(u"关闭"_s, functionLeft, kMargin + 5 * kPitch, kWideKey);
}

TFormKey::~TFormKey() = default;

QLabel* TFormKey::addKey(const QString& caption, int left, int top, int width) {
    QLabel* key = Theme::MakeKey(caption, Panel1);
    key->setGeometry(left, top, width, kKeySize);
    key->installEventFilter(this);
    m_keys.append(key);
    return key;
}

void TFormKey::showForm(QLineEdit* edit) {
    m_target = edit;
    show();
}

QLineEdit* TFormKey::target() const {
    return m_target;
}

QLabel* TFormKey::key(const QString& caption) const {
    for (QLabel* key : m_keys) {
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

void TFormKey::RzPanel74Click() {
    KeyTyping::RemoveLast(m_target);
}

void TFormKey::RzPanel75Click() {
    if (m_target) {
        m_target->clear();
    }
}

void TFormKey::RzPanel76Click() {
    hide();
}

bool TFormKey::eventFilter(QObject* watched, QEvent* event) {
    auto* key = qobject_cast<QLabel*>(watched);
    if (key == nullptr || !m_keys.contains(key)) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Enter:
        PanelEnter(key);
        break;
    case QEvent::Leave:
        PanelExit(key);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Taken here, so that a quick second click types a second character
        // and nothing below the key acts on it.
        return true;
    case QEvent::MouseButtonRelease: {
        // A click: the left button let go over the key it was pressed on.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !key->rect().contains(mouse->position().toPoint())) {
            break;
        }
        if (key == RzPanel74) {
            RzPanel74Click();
        } else if (key == RzPanel75) {
            RzPanel75Click();
        } else if (key == RzPanel76) {
            RzPanel76Click();
        } else {
            PanelClick(key);
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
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
