// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class TKeyClicks;

// The floating plate keyboard of the fleet search: the province prefixes
// and 挂 on the left, letters, digits and 退格, 清除, 关闭 on the right. It
// types into an edit of another window and never takes the focus from it:
// clicking a key leaves that window active, so the edit keeps its focus and
// its opener keeps the keyboard open. No frame, stays on top, not movable.
class TFormKey : public QWidget {
    Q_OBJECT
public:
    explicit TFormKey(QWidget* parent = nullptr);
    ~TFormKey() override;

    // Makes `edit` the target of the keys and shows the keyboard where it
    // stands; the caller places it first. The target stays remembered while
    // the keyboard is hidden, until the next call.
    void showForm(QLineEdit* edit);
    QLineEdit* target() const;

    // The key with this caption, or null.
    QLabel* key(const QString& caption) const;

    void PanelEnter(QLabel* key);
    void PanelExit(QLabel* key);
    // A character key: its caption goes to the end of the target's text.
    void PanelClick(QLabel* key);
    // 退格: removes the last character of the target's text.
    void backClick();
    // 清除: empties the target.
    void clearClick();
    // 关闭: hides the keyboard.
    void closeClick();
    // A click on any key: the key's own handler of the four above.
    void keyClicked(QLabel* key);

    QFrame* pan_content = nullptr;
    QLabel* key_back = nullptr;
    QLabel* key_clear = nullptr;
    QLabel* key_close = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* addKey(const QString& caption, int left, int top, int width);

    TKeyClicks* m_clicks = nullptr;
    QPointer<QLineEdit> m_target;
};
