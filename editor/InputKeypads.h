#pragma once

#include <QList>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

// The two keypads built into the vehicle editor, as panels of keys on the
// editor's own content panel. They are built hidden; the editor shows them
// below a field, and handles the keys' pointer events itself.
namespace InputKeypads {

struct TKeypad {
    QFrame* panel = nullptr;
    QList<QLabel*> keys; // every key, in building order
};

// 416 × 184: the 36 plate prefixes in six rows of six on the left; letters,
// digits and "退格", "清除", "关闭" on the right.
TKeypad BuildPlateKeypad(QWidget* parent);
// 160 × 128: digits and "." with "退格", "清空" and "关闭" in a column on the
// right.
TKeypad BuildNumberKeypad(QWidget* parent);

// The key with this caption, or null.
QLabel* FindKey(const QList<QLabel*>& keys, const QString& caption);

} // namespace InputKeypads
