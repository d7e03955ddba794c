// SPDX-License-Identifier: Apache-2.0
#include "frame/ServiceText.h"

#include <QFontMetrics>
#include <QLabel>

QString CapText(const QString& text, qsizetype maxChars) {
    if (text.size() <= maxChars) {
        return text;
    }
    // The cut leaves one place for the ellipsis: maxChars 5 on "abcdefg" gives cut 4 and "abcd…".
    // If the fourth unit opens a surrogate pair, the cut moves back one. A limit of 0 gives "…"
    // alone.
    qsizetype cut = std::max<qsizetype>(maxChars - 1, 0);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate()) {
        --cut;
    }
    return text.left(cut) + QChar(0x2026);
}

void SetElidedText(QLabel* label, const QString& text, int maxWidth) {
    const QString capped = CapText(text);
    const QFontMetrics metrics(label->font());
    const QString shown = metrics.elidedText(capped, Qt::ElideRight, maxWidth);
    label->setText(shown);
    // Elision that changed nothing leaves an empty tooltip.
    label->setToolTip(shown == capped ? QString() : capped);
}
