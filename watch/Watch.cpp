// SPDX-License-Identifier: Apache-2.0
#include "watch/Watch.h"

#include "service/Session.h"
#include "service/VehicleRequests.h"
#include "watch/Alerts.h"

#include <algorithm>
#include <ctime>
#include <unordered_set>

namespace Zentra::Watch {
namespace {

// Gets the local hour of `at` through localtime_r, and copies the whole broken-down time to `out`
// when one is given.
int localHour(std::int64_t at, std::tm* out = nullptr) {
    std::time_t t = static_cast<std::time_t>(at);
    std::tm local{};
    ::localtime_r(&t, &local);
    if (out != nullptr) {
        *out = local;
    }
    return local.tm_hour;
}

} // namespace

// The set drops repeats, so each plate appears once, at its first position. In registered mode
// only cars whose locate_status is "1" count, and a store with no car list gives an empty result.
std::vector<std::string> WatchedPlates(const TWatchSettings& settings, const Halvek::TFleetStore& store) {
    std::vector<std::string> plates;
    std::unordered_set<std::string> seen;
    const auto add = [&](const std::string& plate) {
        if (seen.insert(plate).second) {
            plates.push_back(plate);
        }
    };
    if (!settings.registered) {
        std::for_each(settings.plates.begin(), settings.plates.end(), add);
    } else if (const Halvek::TCars* fleet = store.cars(); fleet != nullptr && fleet->cars) {
        for (const auto& car : *fleet->cars) {
            if (car->locate_status == "1") {
                add(car->plate_number);
            }
        }
    }
    return plates;
}

std::vector<TLogEntry> LogEntries(Source source, std::int64_t askedAt, std::int64_t answeredAt,
                                  std::span<const Halvek::TBatchOutcome> outcomes, const Halvek::TFleetStore& store) {
    std::vector<TLogEntry> entries;
    std::unordered_set<std::string_view> written;
    for (const Halvek::TBatchOutcome& outcome : outcomes) {
        // Outcomes neither sent nor held back are skipped. The set keys on views into the
        // outcomes' own plates, so a plate repeated later is skipped and written only once.
        if ((!outcome.sent && !outcome.heldBack) || !written.insert(outcome.plate).second) {
            continue;
        }
        TLogEntry entry;
        entry.plate = outcome.plate;
        entry.askedAt = askedAt;
        entry.source = source;
        if (outcome.result.success) {
            entry.locatedAt = answeredAt;
            entry.place = outcome.result.detail;
            entry.chargeFen = Halvek::kLocateChargeFen;
            const Halvek::TCar* car = store.find(outcome.plate);
            entry.outsideFlow = car != nullptr && OutsideFlow(entry.place, car->expected_flow);
        } else {
            entry.refusal = Halvek::BatchOutcomeText(Halvek::BatchAction::locate, outcome);
            // A held-back vehicle never reached the service, so it carries no service code.
            entry.refusalCode = outcome.heldBack ? std::string() : outcome.result.code;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void TLogRecorder::record(Halvek::LocateKind kind, std::int64_t askedAt,
                          std::span<const Halvek::TBatchOutcome> outcomes) {
    const std::vector<TLogEntry> entries =
        LogEntries(kind == Halvek::LocateKind::single ? m_single : m_batch, askedAt, m_log.now(), outcomes, m_store);
    // When the log refuses the write, every entry of the call is counted as unrecorded until
    // takeUnrecorded.
    if (!m_log.add(entries)) {
        m_unrecorded += entries.size();
    }
}

bool WithinHours(const TWatchSettings& settings, std::int64_t at) {
    const int hour = localHour(at);
    // When from is below to, the span is ordinary: 8 to 20 holds at 8 but not at 20. Otherwise it
    // wraps midnight: 22 to 6 holds at 23 and at 3, not at 12. Equal hours hold at every hour.
    return settings.fromHour < settings.toHour ? hour >= settings.fromHour && hour < settings.toHour
                                               : hour >= settings.fromHour || hour < settings.toHour;
}

std::int64_t NextRunAt(const TWatchSettings& settings, std::int64_t lastRun, std::int64_t now) {
    const std::int64_t every = static_cast<std::int64_t>(settings.everyMinutes) * 60;
    // Example: every 240 minutes is 14400 s; with lastRun 1000 and now 5000, next is max(5000,
    // 15400) = 15400.
    const std::int64_t next = lastRun == 0 ? now : std::max(now, lastRun + every);
    if (WithinHours(settings, next)) {
        return next;
    }
    // Outside the hours, fromHour on next's own day is used when it is still ahead (next at 03:00,
    // from 8: 08:00 that day). Otherwise fromHour of the following day is used (next at 21:00,
    // hours 8 to 20).
    const std::int64_t today = AtLocalHour(next, settings.fromHour);
    return today > next ? today : AtLocalHour(NextDayStart(next), settings.fromHour);
}

bool TWatchRun::complete() const {
    return !busy && leftOut.empty() &&
           std::all_of(batch.vehicles.begin(), batch.vehicles.end(),
                       [](const Halvek::TBatchOutcome& vehicle) { return vehicle.result.success; });
}

// Successes are counted per distinct plate, the same way LogEntries writes a repeated plate only
// once.
long long TWatchRun::spentByRun() const {
    std::unordered_set<std::string_view> charged;
    for (const Halvek::TBatchOutcome& vehicle : batch.vehicles) {
        if (vehicle.result.success) {
            charged.insert(vehicle.plate);
        }
    }
    return static_cast<long long>(charged.size()) * Halvek::kLocateChargeFen;
}

TWatchRun RunWatch(Halvek::TSession& session, const Halvek::TFleetStore& store, TLocationLog& log,
                   const TWatchSettings& settings, const Halvek::BatchProgress& progress,
                   const Halvek::BatchStop& stop) {
    TWatchRun run;
    run.budgetFen = settings.budgetFen;
    std::vector<std::string> plates = WatchedPlates(settings, store);
    // With a budget for only some of them, the ones located longest ago go
    // first, so every vehicle has its turn over the days.
    const std::map<std::string, std::int64_t> last = log.lastLocated();
    const auto lastOf = [&last](const std::string& plate) {
        const auto found = last.find(plate);
        return found == last.end() ? std::int64_t{0} : found->second;
    };
    // The sort is stable: plates never located rank as 0 and come first, and ties keep the order
    // WatchedPlates gave.
    std::stable_sort(plates.begin(), plates.end(),
                     [&](const std::string& a, const std::string& b) { return lastOf(a) < lastOf(b); });

    // The lock is taken only after the plates are chosen. A busy run returns before it reads the
    // spend or writes anything.
    if (!log.takeWatchLock()) {
        run.busy = true;
        return run;
    }
    run.spentBefore = log.spentToday();
    // The spend is read under the lock, so another run's logged charges count. Integer division
    // rounds down, so a remainder below one charge buys nothing, and a spend already past the
    // budget clamps to zero.
    const long long affordable = std::max(0LL, (settings.budgetFen - run.spentBefore) / Halvek::kLocateChargeFen);
    const auto asked = static_cast<std::size_t>(std::min<long long>(affordable, static_cast<long long>(plates.size())));
    run.asked.assign(plates.begin(), plates.begin() + static_cast<std::ptrdiff_t>(asked));
    run.leftOut.assign(plates.begin() + static_cast<std::ptrdiff_t>(asked), plates.end());

    const std::int64_t askedAt = log.now();
    if (!run.asked.empty()) {
        // A long run shows it is alive, so nobody takes its lock as stale.
        std::int64_t beat = askedAt;
        run.batch = Halvek::RunBatch(
            session, Halvek::BatchAction::locate, run.asked,
            [&](long long done, long long total) {
                // Progress calls beat the lock at most once per 30 seconds of the log's clock, far
                // inside kStaleLockSeconds, then pass the progress on.
                if (log.now() - beat >= 30) {
                    beat = log.now();
                    log.beatWatchLock();
                }
                if (progress) {
                    progress(done, total);
                }
            },
            stop);
    }
    run.entries = LogEntries(Source::watch, askedAt, log.now(), run.batch.vehicles, store);
    // Left-out vehicles follow the batch's entries as failures with kOverBudget, with no charge
    // and no code.
    for (const std::string& plate : run.leftOut) {
        TLogEntry entry;
        entry.plate = plate;
        entry.askedAt = askedAt;
        entry.source = Source::watch;
        entry.refusal = kOverBudget;
        run.entries.push_back(std::move(entry));
    }
    run.notRecorded = !log.add(run.entries);
    // The lock is released after the write, whether or not it succeeded, so the next run's
    // spentToday already sees this run's charges.
    log.releaseWatchLock();
    return run;
}

std::optional<TWatchRefusal> TWatchScheduler::setSettings(const TWatchSettings& settings) {
    if (std::optional<TWatchRefusal> refused = CheckWatchSettings(settings)) {
        return refused;
    }
    if (!m_log.saveWatchSettings(settings)) {
        return TWatchRefusal{WatchSetting::none, "无法保存定时定位设置: " + m_log.path()};
    }
    return std::nullopt;
}

bool TWatchScheduler::clear() {
    return m_log.clearWatchSettings();
}

std::optional<std::int64_t> TWatchScheduler::nextRunAt() const {
    const std::optional<TWatchSettings> watch = settings();
    if (!watch) {
        return std::nullopt;
    }
    return NextRunAt(*watch, m_log.lastWatchRun(), m_log.now());
}

bool TWatchScheduler::due() const {
    const std::optional<std::int64_t> next = nextRunAt();
    return next && *next <= m_log.now();
}

long long TWatchScheduler::budgetFen() const {
    const std::optional<TWatchSettings> watch = settings();
    return watch ? watch->budgetFen : 0;
}

std::string TWatchScheduler::statusText() const {
    const std::optional<TWatchSettings> watch = settings();
    if (!watch) {
        return {};
    }
    const std::string next = FormatTime(NextRunAt(*watch, m_log.lastWatchRun(), m_log.now()));
    // FormatTime gives "YYYY-MM-DD HH:MM:SS": characters 0 to 9 are the date, 11 to 15 the hour
    // and minute, and 5 to 15 the month, day, hour and minute shown for another day.
    const bool today = next.substr(0, 10) == FormatTime(m_log.now()).substr(0, 10);
    return "定时定位: 下次 " + (today ? next.substr(11, 5) : next.substr(5, 11)) + ", 今日 " + YuanText(spentToday()) +
           " / " + YuanText(watch->budgetFen) + " 元";
}

TWatchRun TWatchScheduler::run(Halvek::TSession& session, const Halvek::TFleetStore& store,
                               const Halvek::BatchProgress& progress, const Halvek::BatchStop& stop) {
    const std::optional<TWatchSettings> watch = settings();
    if (!watch) {
        return {};
    }
    // The run is noted at its start time, even when it was skipped as busy, so the next interval
    // counts from when this run began.
    const std::int64_t startedAt = m_log.now();
    TWatchRun done = RunWatch(session, store, m_log, *watch, progress, stop);
    m_log.noteWatchRun(startedAt);
    return done;
}

} // namespace Zentra::Watch
