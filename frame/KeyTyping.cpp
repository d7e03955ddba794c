// SPDX-License-Identifier: Apache-2.0
#include "frame/KeyTyping.h"

#include "frame/Text.h"
#include "vehicle/VehicleRules.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextBoundaryFinder>
#include <QValidator>

namespace KeyTyping {

// Builds the whole text the key would produce and asks the edit's validator about it, with the
// position at the end: only Invalid drops the key, while Intermediate and Acceptable let it in, so
// a half-typed value can still grow.
void Append(QLineEdit* edit, const QString& text) {
    if (edit == nullptr) {
        return;
    }
    QString next = edit->text() + text;
    // A key may type only what the keyboard could: setText itself would let
    // "1.2.3" into a number field.
    if (const QValidator* validator = edit->validator()) {
        int at = static_cast<int>(next.size());
        if (validator->validate(next, at) == QValidator::Invalid) {
            return;
        }
    }
    edit->setText(next);
    // Moves the caret to the end with no selection, so the next key again acts at the end.
    edit->end(false);
}

void RemoveLast(QLineEdit* edit) {
    if (edit == nullptr || edit->text().isEmpty()) {
        return;
    }
    const QString text = edit->text();
    // The last grapheme boundary before the end is where the last visible character starts: for
    // "京A" it is 1, and left(1) keeps "京".
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.toEnd();
    const qsizetype last = characters.toPreviousBoundary();
    // With no boundary found (a negative result), one UTF-16 unit is dropped instead.
    edit->setText(text.left(last < 0 ? text.size() - 1 : last));
    edit->end(false);
}

std::array<PlateKeyRow, kPlateKeyRows> PlateKeyRows() {
    const QString right[kPlateKeyRows] = {
        QStringLiteral("ABCDEFG"), QStringLiteral("HIJKLMN"), QStringLiteral("OPQRSTU"),
        QStringLiteral("VWXYZ"),   QStringLiteral("12345"),   QStringLiteral("67890"),
    };
    std::array<PlateKeyRow, kPlateKeyRows> rows;
    // Prefix i goes to row i / 6, so index 6 opens row 1. Rows that get no prefixes keep an empty
    // left side.
    const auto prefixes = Zentra::PlatePrefixes();
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        rows[i / 6].left += ToQ(prefixes[i]);
    }
    for (int row = 0; row < kPlateKeyRows; ++row) {
        rows[static_cast<std::size_t>(row)].right = right[row];
    }
    return rows;
}

bool Type(QLineEdit* edit, const QString& caption) {
    // Checked first, so "关闭" never reaches the edit and the caller learns the keypad should close.
    if (caption == QStringLiteral("关闭")) {
        return false;
    }
    if (caption == QStringLiteral("退格")) {
        RemoveLast(edit);
    } else if (caption == QStringLiteral("清除") || caption == QStringLiteral("清空")) {
        // Checked here because clear() is called directly; Append and RemoveLast do their own null
        // checks.
        if (edit != nullptr) {
            edit->clear();
        }
    } else {
        Append(edit, caption);
    }
    return true;
}

} // namespace KeyTyping

// Both lists grow together, so a key's index in m_watched is its index in m_keys.
void TKeyClicks::watch(QLabel* key) {
    key->installEventFilter(this);
    m_keys.append(key);
    m_watched.append(key);
}

bool TKeyClicks::eventFilter(QObject* watched, QEvent* event) {
    // Found by address alone: while a keypad is torn down, its keys may be
    // half destroyed when their last events pass by.
    const qsizetype at = m_watched.indexOf(watched);
    if (at < 0) {
        return QObject::eventFilter(watched, event);
    }
    QLabel* key = m_keys.at(at);
    switch (event->type()) {
    case QEvent::Enter:
        emit entered(key);
        break;
    case QEvent::Leave:
        emit left(key);
        break;
    case QEvent::MouseButtonPress:
    // A double-click counts as one more press, so the second of two quick clicks also ends in a
    // click. Returning true keeps the label and its parents from handling the press.
    case QEvent::MouseButtonDblClick:
        emit pressed(key);
        return true;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is in the key's own coordinates, so releasing outside the key after
        // pressing it types nothing. The release is consumed either way. Enter and Leave are not
        // consumed.
        if (mouse->button() == Qt::LeftButton && key->rect().contains(mouse->position().toPoint())) {
            emit clicked(key);
        }
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
