#pragma once

#include <QString>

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

} // namespace KeyTyping
