// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/FleetOperations.h"
#include "watch/LocationLog.h"
#include "watch/Watch.h"

#include <memory>
#include <optional>
#include <string>

// The window's side of the location log: the log of the account logged in,
// the recorder that writes the fleet operations' locates into it, and the
// schedule of its scheduled locates. Opened at a login, closed at the log
// out; the windows ask it for the log and the scheduler, which are nullptr
// while no account's log is open.
namespace Zentra::Watch {

class TAccountLog {
public:
    explicit TAccountLog(Halvek::TFleetOperations& fleet, Clock clock = SystemNow)
        : m_fleet(fleet), m_clock(std::move(clock)) {}
    ~TAccountLog() { close(); }
    TAccountLog(const TAccountLog&) = delete;
    TAccountLog& operator=(const TAccountLog&) = delete;

    // The log of the session's account, recording from now on; false with
    // `error` (for the user) when it cannot be opened, and nothing records.
    bool open(std::string& error);
    bool open() {
        std::string ignored;
        return open(ignored);
    }
    void close();

    TLocationLog* log() const { return m_log.get(); }
    TWatchScheduler* scheduler() { return m_scheduler ? &*m_scheduler : nullptr; }
    // The entries of the session's locates the log refused since last asked.
    std::size_t takeUnrecorded() { return m_recorder ? m_recorder->takeUnrecorded() : 0; }

private:
    Halvek::TFleetOperations& m_fleet;
    Clock m_clock;
    std::unique_ptr<TLocationLog> m_log;
    std::optional<TLogRecorder> m_recorder;
    std::optional<TWatchScheduler> m_scheduler;
};

} // namespace Zentra::Watch
