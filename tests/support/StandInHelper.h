// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "history/HistoryWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace zentra::test {

// A stand-in for zentra-history while it lives: it keeps each request line
// the client writes in a file of its own and answers every line "shown".
class StandInHelper {
public:
    StandInHelper()
        : m_said(
              QDir::temp().filePath(QStringLiteral("zentra-helper-lines-%1").arg(QCoreApplication::applicationPid()))) {
        QFile::remove(m_said);
        THistoryWindows::SetHelperProgram(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral(R"(while IFS= read -r line; do printf '%s\n' "$line" >>"$1"; echo shown; done)"),
             QStringLiteral("sh"), m_said});
    }
    ~StandInHelper() {
        THistoryWindows::SetHelperProgram({});
        QFile::remove(m_said);
    }
    StandInHelper(const StandInHelper&) = delete;
    StandInHelper& operator=(const StandInHelper&) = delete;

    // The request lines written so far, in order.
    QStringList lines() const {
        QFile file(m_said);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   : QStringList();
    }

private:
    QString m_said;
};

} // namespace zentra::test
