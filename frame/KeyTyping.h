// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <array>

class QLabel;
class QLineEdit;

// What an on-screen key does to the edit it types into. Keys always act at
// the end of the text, wherever the caret or a selection was, because the
// user clicking keys is not looking at the caret.
namespace KeyTyping {

// Appends `text` and leaves the caret after it, nothing selected.
void Append(QLineEdit* edit, const QString& text);

// Removes the last character as the user sees it: a Chinese character or a
// surrogate pair as a whole. Nothing happens to an empty edit.
void RemoveLast(QLineEdit* edit);

// The character keys of a plate keypad, row by row: on the left the
// characters that open a plate (six a row, in the plate rule's order), on the
// right letters and digits.
struct PlateKeyRow {
    QString left;
    QString right;
};
inline constexpr int kPlateKeyRows = 6;
std::array<PlateKeyRow, kPlateKeyRows> PlateKeyRows();

// What a click on a key with this caption does to the edit: "退格" removes
// the last character, "清除" and "清空" empty the edit, any other caption is
// typed. False for "关闭", which closes the keypad: the keypad's own business.
bool Type(QLineEdit* edit, const QString& caption);

} // namespace KeyTyping

// The pointer on the keys of an on-screen keypad, for every keypad of the
// program alike: the pointer entering and leaving a key, a press (taken, so
// a quick second click types a second character and nothing below the key
// acts on it) and a click (the left button let go over the key it was
// pressed on). The keypad's window acts on the signals.
class TKeyClicks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void watch(QLabel* key);
    const QList<QLabel*>& keys() const { return m_keys; }

signals:
    void entered(QLabel* key);
    void left(QLabel* key);
    void pressed(QLabel* key);
    void clicked(QLabel* key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QLabel*> m_keys;
    QList<const QObject*> m_watched; // the same keys, as the filter sees them
};
