// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// The location log: every locate's outcome, whichever way it was asked for,
// kept per account in a SQLite file of the user's data folder. The window
// and zentra-cli write to the same file, at the same time if it comes to
// that (WAL, a busy timeout, each write one transaction). The file also
// holds the scheduled locate's settings and the lock of its runs, so a
// window and a terminal never run it twice at once.
//
// Times are seconds since the epoch by the log's clock, which the tests
// move; days and months are the local calendar's.
namespace Zentra::Watch {

using Clock = std::function<std::int64_t()>;
// The system's clock.
std::int64_t SystemNow();

// Where a locate was asked for.
enum class Source {
    single, // one vehicle in the window
    batch,  // several vehicles in the window
    watch,  // a scheduled run (window or terminal)
    cli,    // zentra-cli locate
};
// Its name in the window and the terminal: 单车定位, 批量定位, 定时定位, 命令行.
std::string_view SourceName(Source source);

struct TLogEntry {
    std::int64_t id = 0;
    std::string plate;
    std::int64_t askedAt = 0;
    std::int64_t locatedAt = 0; // 0 when the locate failed
    std::string place;          // empty when it failed
    long long chargeFen = 0;
    Source source = Source::single;
    std::string refusal;     // why it failed, as the result list says it; empty on success
    std::string refusalCode; // the service's code ("000" for the network), empty on success
    bool outsideFlow = false;

    bool located() const { return locatedAt != 0; }
};

// A query of the whole log. Empty plates: every vehicle; a day is local
// midnight as seconds, `untilDay` included.
struct TLogFilter {
    std::vector<std::string> plates;
    std::optional<std::int64_t> sinceDay;
    std::optional<std::int64_t> untilDay;
    std::optional<Source> source;
    bool outsideFlowOnly = false;
    long long limit = -1; // newest first; -1 for all
};

// Charges in fen between two times: per vehicle (by plate) and in all.
struct TSpend {
    std::map<std::string, long long> perVehicle;
    long long total = 0;
};

// Today's and this month's charges, as `zentra-cli log --spend` tells them.
struct TSpendReport {
    TSpend today;
    TSpend month;
};

// What a scheduled locate does; kept in the log's file per account.
struct TWatchSettings {
    std::vector<std::string> plates; // the vehicles named, unless `registered`
    bool registered = false;         // every vehicle the fleet shows as registered instead
    int everyMinutes = 240;          // kMinEveryMinutes to kMaxEveryMinutes
    int fromHour = 0;                // runs start at or after this local hour...
    int toHour = 24;                 // ...and before this one; from > to runs over midnight
    long long budgetFen = 0;         // today's spend may not pass it; required (above 0)
};
inline constexpr int kMinEveryMinutes = 30;
inline constexpr int kMaxEveryMinutes = 24 * 60;

// What a refusal of settings is about, so a window can take the user there.
enum class WatchSetting { vehicles, interval, hours, budget, none };
struct TWatchRefusal {
    WatchSetting setting = WatchSetting::none;
    std::string why; // in the user's words
};
// The check of settings a user gave: nothing when they are good.
std::optional<TWatchRefusal> CheckWatchSettings(const TWatchSettings& settings);

// The log's folder for a login name: $XDG_DATA_HOME/zentra/<name>/ (else
// ~/.local/share/zentra/<name>/), the name encoded so it is one plain
// folder name. Empty with `error` set for a name that is empty, ".", "..",
// holds "/" or NUL, or is longer than 64 bytes.
std::string LogFolder(std::string_view login, std::string& error);
// The name as it stands in the path: letters, digits, "_" and "-" as they
// are, "." too but at the start, every other byte as %XX.
std::string EncodeLoginName(std::string_view login);

class TLocationLog {
public:
    // Opens (creating it, mode 0600 in a folder of mode 0700) the log at
    // `path`; nullptr with `error` set when it cannot.
    static std::unique_ptr<TLocationLog> Open(const std::string& path, std::string& error, Clock clock = SystemNow);
    // The log of a login name, in its LogFolder.
    static std::unique_ptr<TLocationLog> OpenFor(std::string_view login, std::string& error, Clock clock = SystemNow);
    ~TLocationLog();
    TLocationLog(const TLocationLog&) = delete;
    TLocationLog& operator=(const TLocationLog&) = delete;

    std::int64_t now() const { return m_clock(); }
    const std::string& path() const { return m_path; }

    // Adds the entries (their ids are ignored) in one transaction. Every
    // member is safe from any thread; false when the file refused the write.
    bool add(const std::vector<TLogEntry>& entries);

    // One vehicle's entries, newest first, at most `limit` (-1: all).
    std::vector<TLogEntry> vehicle(std::string_view plate, long long limit = -1) const;
    std::vector<TLogEntry> query(const TLogFilter& filter) const;

    // The charges of entries asked for in [from, to).
    TSpend spend(std::int64_t from, std::int64_t to, const std::vector<std::string>& plates = {}) const;
    // The local day and month of `at`.
    TSpendReport spendReport(std::int64_t at, const std::vector<std::string>& plates = {}) const;
    // What today (by the log's clock) has cost, every source together.
    long long spentToday() const;

    // The last time each vehicle was located, for those that ever were.
    std::map<std::string, std::int64_t> lastLocated() const;

    // Removes entries asked for more than `days` days ago; returns how many.
    long long prune(int days);

    // The scheduled locate's settings: nothing before they were first saved.
    std::optional<TWatchSettings> watchSettings() const;
    bool saveWatchSettings(const TWatchSettings& settings);
    bool clearWatchSettings();
    // When the window's schedule last ran (0: never).
    std::int64_t lastWatchRun() const;
    bool noteWatchRun(std::int64_t at);

    // The lock of a scheduled run. Taken when free or stale: its holder, on
    // this machine, is a process that no longer exists, or it has not shown
    // life (beatWatchLock) for kStaleLockSeconds. False when another run
    // holds it.
    bool takeWatchLock();
    void beatWatchLock();
    void releaseWatchLock();
    static constexpr std::int64_t kStaleLockSeconds = 10 * 60;

private:
    TLocationLog(sqlite3* db, std::string path, Clock clock);

    mutable std::mutex m_mutex;
    sqlite3* m_db;
    std::string m_path;
    Clock m_clock;
    std::int64_t m_lockTakenAt = 0; // ours, while we hold it
};

// Local midnight of the day of `at`, and of the day a text "YYYY-MM-DD"
// names (nothing for a text that is no date).
std::int64_t DayStart(std::int64_t at);
std::int64_t NextDayStart(std::int64_t at);
// `hour` o'clock on the local day of `at`, or on the first of its month.
std::int64_t AtLocalHour(std::int64_t at, int hour, bool monthStart = false);
std::optional<std::int64_t> ParseDay(std::string_view text);
// "YYYY-MM-DD HH:MM:SS", local time.
std::string FormatTime(std::int64_t at);
// Fen as 元 with two decimals: 1234 -> "12.34".
std::string YuanText(long long fen);
// "12", "12.5", "12.34" -> fen; nothing for anything else or past 10^9 元.
std::optional<long long> ParseYuan(std::string_view text);

} // namespace Zentra::Watch
