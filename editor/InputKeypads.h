// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QWidget;
class TKeyClicks;

// The two keypads built into the vehicle editor, as panels of keys on the
// editor's own content panel: pan_code (416 × 184: the 36 plate prefixes in
// six rows of six on the left; letters, digits and "退格", "清除", "关闭" on
// the right) and pan_num (160 × 128: digits and "." with "退格", "清空" and
// "关闭" in a column on the right). They are built hidden; the editor opens
// one beside a field, within the part of the content that can be seen.
// Their keys never take the focus, so the field keeps it while keys are
// clicked.
class TInputKeypads : public QObject {
    Q_OBJECT
public:
    explicit TInputKeypads(QWidget* content);

    QFrame* pan_code = nullptr;
    QFrame* pan_num = nullptr;

    // Shows `keypad` typing into `field`, placed where it covers neither the
    // field nor the next one Tab reaches, inside the part of the content
    // that is seen (a scrolled window shows only some of it): below the
    // field if it fits, else below the two, above the field, above the two,
    // to the right, to the left. It follows the content when that scrolls.
    void openKeypad(QFrame* keypad, QLineEdit* field);
    // The field the open keypad types into.
    QLineEdit* keyTarget() const { return m_keyTarget; }
    // The key with this caption on a keypad, or null.
    QLabel* codeKey(const QString& caption) const;
    QLabel* numKey(const QString& caption) const;

    // The pointer on a key: hover colour in, face colour out and while
    // pressed.
    void PanelMouseEnter(QLabel* key);
    void PanelMouseLeave(QLabel* key);
    void PanelMouseDown(QLabel* key);
    // A click: a character key types its caption at the end of the target,
    // "退格" takes the last character (a Chinese one as a whole), "清除" and
    // "清空" empty it, "关闭" hides the keypads.
    void PanelMouseUp(QLabel* key);
    // "关闭": hides both keypads.
    void closeClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeKeypad(QFrame* keypad);

    QWidget* m_content = nullptr;
    QPointer<QLineEdit> m_keyTarget;
    QList<QLabel*> m_codeKeys;
    QList<QLabel*> m_numKeys;
    TKeyClicks* m_clicks = nullptr;
};
