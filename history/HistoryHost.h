// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

// The helper's side of the history windows: one window per request line
// (see history/HistoryProtocol.h), each reported as shown and as closed
// through `report`, which writes a word to the client.
class THistoryHost : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(const char* word)>;
    explicit THistoryHost(Report report, QObject* parent = nullptr);

    // Opens the window a request line asks for; a line that is not a
    // request is answered as closed at once.
    void openLine(const QByteArray& line);

    // Each window opens this far right and down of the one before, so a
    // second one never hides the first exactly.
    static constexpr int kCascade = 32;

private:
    Report m_report;
    // Windows on the screen now: the next one cascades from them.
    int m_windows = 0;
};
