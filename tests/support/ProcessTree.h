// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/types.h>
#include <utility>
#include <vector>

// What a test needs to know about the processes a program started: its
// descendants (the embedded browser's own processes hang below the history
// helper), whether they still run, and what a process was started with.
namespace zentra::test {

// The state letter and parent of a process from /proc; false when it is gone.
inline bool ProcessStat(pid_t pid, char& state, pid_t& parent) {
    QFile file(QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray stat = file.readAll();
    // The name in parentheses may hold spaces; the fields after it do not.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        return false;
    }
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields[0].isEmpty()) {
        return false;
    }
    state = fields[0][0];
    parent = static_cast<pid_t>(fields[1].toLongLong());
    return true;
}

// Running or sleeping; a zombie waiting for its parent counts as gone.
inline bool ProcessAlive(pid_t pid) {
    char state = 0;
    pid_t parent = 0;
    return ProcessStat(pid, state, parent) && state != 'Z' && state != 'X';
}

inline std::vector<pid_t> Descendants(pid_t root) {
    std::vector<pid_t> found;
    std::vector<std::pair<pid_t, pid_t>> all;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toLongLong(&number));
        char state = 0;
        pid_t parent = 0;
        if (number && ProcessStat(pid, state, parent)) {
            all.emplace_back(pid, parent);
        }
    }
    std::vector<pid_t> frontier{root};
    while (!frontier.empty()) {
        const pid_t parent = frontier.back();
        frontier.pop_back();
        for (const auto& [pid, itsParent] : all) {
            if (itsParent == parent) {
                found.push_back(pid);
                frontier.push_back(pid);
            }
        }
    }
    return found;
}

// Waits, serving events, until none of pids runs; false if one outlives the
// timeout.
inline bool WaitAllGone(const std::vector<pid_t>& pids, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        bool any = false;
        for (const pid_t pid : pids) {
            any = any || ProcessAlive(pid);
        }
        if (!any) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(50);
    }
}

// A /proc file of the process (cmdline, environ), empty when unreadable.
inline QByteArray ProcFile(pid_t pid, const char* name) {
    QFile file(QStringLiteral("/proc/") + QString::number(pid) + u'/' + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace zentra::test
