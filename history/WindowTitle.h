// SPDX-License-Identifier: Apache-2.0
#pragma once

// The title of a web window, as the client sends it and the helper shows
// it (history/HistoryProtocol.h): both ends keep the same part of it.
#include "history/HistoryProtocol.h"

#include <QString>
#include <QStringView>

namespace history {

// What a window shows of a title: one line of printable text, not longer
// than kMaxTitle, trimmed; empty when nothing of it is left.
inline QString WindowTitle(QStringView title) {
    QString shown;
    for (const QChar c : title) {
        if (c.isPrint() && shown.size() < kMaxTitle) {
            shown += c;
        }
    }
    return shown.trimmed();
}

} // namespace history
