#include "frame/KeyTyping.h"

#include <QLineEdit>
#include <QTextBoundaryFinder>

namespace KeyTyping {

void Append(QLineEdit* edit, const QString& text) {
    if (edit == nullptr) {
        return;
    }
    edit->setText(edit->text() + text);
    edit->end(false);
}

void RemoveLast(QLineEdit* edit) {
    if (edit == nullptr || edit->text().isEmpty()) {
        return;
    }
    const QString text = edit->text();
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.toEnd();
    const qsizetype last = characters.toPreviousBoundary();
    edit->setText(text.left(last < 0 ? text.size() - 1 : last));
    edit->end(false);
}

} // namespace KeyTyping
