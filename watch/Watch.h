// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/BatchRequests.h"
#include "service/FleetStore.h"
#include "service/LocateRecorder.h"
#include "watch/LocationLog.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Halvek {
class TSession;
}

// Scheduled locates (定时定位) and the writing of locate outcomes into the
// location log. Plain C++: the window drives a TWatchScheduler from a timer
// of its own, zentra-cli from its loop, and both run RunWatch on whatever
// thread runs their requests.
namespace Zentra::Watch {

// The log's entries for the outcomes of locates asked for at `askedAt` and
// answered by `answeredAt`: one per vehicle whose request went out or was
// held back for want of money (a plate named twice was sent and charged
// once, so it is written once). A place is marked outside the flow the
// fleet store holds for its vehicle.
std::vector<TLogEntry> LogEntries(Source source, std::int64_t askedAt, std::int64_t answeredAt,
                                  std::span<const Halvek::TBatchOutcome> outcomes, const Halvek::TFleetStore& store);

// What TFleetOperations tells about its locates, written into a log. The
// window hands it (single, batch) to its fleet operations, zentra-cli
// (cli, cli); the store gives each vehicle's flow.
class TLogRecorder final : public Halvek::TLocateRecorder {
public:
    TLogRecorder(TLocationLog& log, const Halvek::TFleetStore& store, Source single, Source batch)
        : m_log(log), m_store(store), m_single(single), m_batch(batch) {}
    std::int64_t now() const override { return m_log.now(); }
    void record(Halvek::LocateKind kind, std::int64_t askedAt,
                std::span<const Halvek::TBatchOutcome> outcomes) override;
    // How many entries the log refused (a full disk, say) since last asked:
    // the locates happened and were charged, but the log does not know them.
    std::size_t takeUnrecorded() { return std::exchange(m_unrecorded, 0); }

private:
    TLocationLog& m_log;
    const Halvek::TFleetStore& m_store;
    Source m_single;
    Source m_batch;
    std::size_t m_unrecorded = 0;
};

// The refusal of a vehicle the day's budget left out of a run.
inline constexpr std::string_view kOverBudget = "未发送(超出今日预算)";

// The vehicles a watch names: the plates given, or the store's registered
// ones; each once, in the order named or stored.
std::vector<std::string> WatchedPlates(const TWatchSettings& settings, const Halvek::TFleetStore& store);

// True when `at` lies in the settings' active hours (local time).
bool WithinHours(const TWatchSettings& settings, std::int64_t at);
// When the next run is due: at once for one that never ran, else one
// interval after the last run, and never before `now`; moved to the start
// of the active hours when it falls outside them.
std::int64_t NextRunAt(const TWatchSettings& settings, std::int64_t lastRun, std::int64_t now);

struct TWatchRun {
    // Skipped: another run (this program's or another's) still holds the
    // lock, and nothing was asked.
    bool busy = false;
    // What today had cost before the run, and the budget it ran under.
    long long spentBefore = 0;
    long long budgetFen = 0;
    // The vehicles asked for, with their answers in `batch` (hand it to
    // TFleetOperations::apply(BatchAction::locate, …) on the store's
    // thread), and those the budget left out.
    std::vector<std::string> asked;
    Halvek::TBatchResult batch;
    std::vector<std::string> leftOut;
    // What went into the log, in the order of the run: the marks (偏离)
    // and the notifications come from here.
    std::vector<TLogEntry> entries;
    // The log refused the entries (a full disk, say): the locates happened
    // but the next run cannot count them.
    bool notRecorded = false;

    // Every vehicle of the run located.
    bool complete() const;
    long long spentByRun() const;
};

// One scheduled run: the vehicles of `settings` (the registered ones of the
// store, or the plates named), those located longest ago first, as many as
// what is left of today's budget pays for (today's spend counted from the
// log, whoever spent it), through RunBatch, which stops at 余额不足. Every
// outcome, the left out included, goes into the log as Source::watch. A
// run that finds the lock taken does nothing. Any thread; the store is
// only read.
TWatchRun RunWatch(Halvek::TSession& session, const Halvek::TFleetStore& store, TLocationLog& log,
                   const TWatchSettings& settings, const Halvek::BatchProgress& progress = {},
                   const Halvek::BatchStop& stop = {});

// The window's schedule over the settings kept in the log: what the status
// bar shows and when the window's timer should fire next.
class TWatchScheduler {
public:
    explicit TWatchScheduler(TLocationLog& log) : m_log(log) {}

    // Nothing when no watch is set.
    std::optional<TWatchSettings> settings() const { return m_log.watchSettings(); }
    // Checks (CheckWatchSettings) and keeps them; the refusal, if any.
    std::optional<TWatchRefusal> setSettings(const TWatchSettings& settings);
    // Turns the watch off.
    bool clear();

    // When the next run is due (nothing without a watch); `due` when that
    // is now or past.
    std::optional<std::int64_t> nextRunAt() const;
    bool due() const;
    long long spentToday() const { return m_log.spentToday(); }
    long long budgetFen() const;
    // The status bar's text: "定时定位: 下次 14:00, 今日 1.20 / 10.00 元";
    // empty without a watch.
    std::string statusText() const;

    // Runs the watch now and notes the run (a skipped one too, so the
    // schedule moves on).
    TWatchRun run(Halvek::TSession& session, const Halvek::TFleetStore& store,
                  const Halvek::BatchProgress& progress = {}, const Halvek::BatchStop& stop = {});

private:
    TLocationLog& m_log;
};

} // namespace Zentra::Watch
