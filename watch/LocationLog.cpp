// SPDX-License-Identifier: Apache-2.0
#include "watch/LocationLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Zentra::Watch {
namespace {

// Holds one row per locate request in locates, and at most one row (id 1) each for the
// scheduled-locate settings and for the process running the schedule. Each statement is IF NOT
// EXISTS, so running the whole text on every open keeps existing data.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS locates (
    id INTEGER PRIMARY KEY,
    plate TEXT NOT NULL,
    asked_at INTEGER NOT NULL,
    located_at INTEGER NOT NULL DEFAULT 0,
    place TEXT NOT NULL DEFAULT '',
    charge_fen INTEGER NOT NULL DEFAULT 0,
    source INTEGER NOT NULL,
    refusal TEXT NOT NULL DEFAULT '',
    refusal_code TEXT NOT NULL DEFAULT '',
    outside_flow INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS locates_by_plate ON locates (plate, asked_at);
CREATE INDEX IF NOT EXISTS locates_by_time ON locates (asked_at);
CREATE TABLE IF NOT EXISTS watch_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    plates TEXT NOT NULL,
    registered INTEGER NOT NULL,
    every_minutes INTEGER NOT NULL,
    from_hour INTEGER NOT NULL,
    to_hour INTEGER NOT NULL,
    budget_fen INTEGER NOT NULL,
    last_run_at INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS watch_lock (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    host TEXT NOT NULL,
    pid INTEGER NOT NULL,
    taken_at INTEGER NOT NULL,
    beat_at INTEGER NOT NULL
);
)";

// The column order here is the order readEntry reads by index, so the two must change together.
constexpr const char* kEntryColumns =
    "id, plate, asked_at, located_at, place, charge_fen, source, refusal, refusal_code, outside_flow";

// One statement, prepared, bound and finalised in one scope.
class Query {
public:
    // A failed prepare leaves m_ok false, and every later bind, step and run then does nothing and
    // reports failure.
    Query(sqlite3* db, const std::string& sql) {
        m_ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr) == SQLITE_OK;
    }
    // sqlite3_finalize accepts the null statement a failed prepare leaves.
    ~Query() { sqlite3_finalize(m_stmt); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(std::int64_t value) {
        // Parameters are numbered from 1 in the order bind is called, so callers must bind in the
        // order the ? marks appear in the SQL.
        m_ok = m_ok && sqlite3_bind_int64(m_stmt, ++m_bound, value) == SQLITE_OK;
        return *this;
    }
    Query& bind(std::string_view value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed text may go away right after
        // the call.
        m_ok = m_ok && sqlite3_bind_text(m_stmt, ++m_bound, value.data(), static_cast<int>(value.size()),
                                         SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    // True while there is a row.
    bool step() {
        if (!m_ok) {
            return false;
        }
        const int code = sqlite3_step(m_stmt);
        // SQLITE_DONE keeps the query good, so run reports success for a statement that returns no
        // rows; any other code marks it failed.
        m_ok = code == SQLITE_ROW || code == SQLITE_DONE;
        return code == SQLITE_ROW;
    }
    // Runs a statement without rows; false on failure.
    bool run() {
        step();
        return m_ok;
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string text(int column) const {
        // The text is fetched before its byte count, and the length comes from SQLite rather than
        // from a terminating zero; a NULL column gives an empty string.
        const auto* bytes = sqlite3_column_text(m_stmt, column);
        return bytes == nullptr ? std::string()
                                : std::string(reinterpret_cast<const char*>(bytes),
                                              static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_bound = 0;
    bool m_ok = false;
};

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// BEGIN IMMEDIATE: a writer takes the file's write lock first, so two
// processes never both read and then both write; rolls back unless
// committed.
class WriteTransaction {
public:
    // m_open is false when BEGIN fails, for example when the busy timeout runs out, and callers
    // check begun before writing anything.
    explicit WriteTransaction(sqlite3* db) : m_db(db), m_open(exec(db, "BEGIN IMMEDIATE")) {}
    ~WriteTransaction() {
        if (m_open) {
            exec(m_db, "ROLLBACK");
        }
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    bool begun() const { return m_open; }
    bool commit() {
        // A failed COMMIT leaves m_open set, so the destructor still rolls back.
        if (!m_open || !exec(m_db, "COMMIT")) {
            return false;
        }
        m_open = false;
        return true;
    }

private:
    sqlite3* m_db;
    bool m_open;
};

TLogEntry readEntry(const Query& row) {
    TLogEntry entry;
    // Each index matches the position of its column in kEntryColumns.
    entry.id = row.integer(0);
    entry.plate = row.text(1);
    entry.askedAt = row.integer(2);
    entry.locatedAt = row.integer(3);
    entry.place = row.text(4);
    entry.chargeFen = row.integer(5);
    // The stored number becomes a Source as it is; SourceName gives an empty text for a number
    // outside its cases.
    entry.source = static_cast<Source>(row.integer(6));
    entry.refusal = row.text(7);
    entry.refusalCode = row.text(8);
    entry.outsideFlow = row.integer(9) != 0;
    return entry;
}

// "?, ?, ?" for n values.
std::string marks(std::size_t n) {
    // marks(3) gives "?, ?, ?" and marks(0) an empty text; callers ask for it only with a
    // non-empty list.
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += i == 0 ? "?" : ", ?";
    }
    return text;
}

std::string hostName() {
    char name[256] = {};
    // One byte is held back so the name stays zero-terminated even when gethostname truncates it;
    // a failure gives an empty host name.
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

// A folder that is the owner's alone: made 0700 when missing, narrowed
// when an earlier one was wider.
bool ownFolder(const std::string& path) {
    // The mode given to mkdir is further limited by the umask; an existing path is accepted here
    // and checked below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat status {};
    // The path must be a directory. When group or other hold any bit, chmod keeps only the owner's
    // bits, so 0755 becomes 0700.
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           ((status.st_mode & 0077) == 0 || ::chmod(path.c_str(), status.st_mode & 0700) == 0);
}

std::string dataHome() {
    // Only an absolute XDG_DATA_HOME counts; a relative or missing one falls back to HOME followed
    // by /.local/share.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share";
}

} // namespace

std::int64_t SystemNow() {
    // Seconds since the epoch, the unit every time in the log is stored in.
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::string_view SourceName(Source source) {
    switch (source) {
    case Source::single:
        return "单车定位";
    case Source::batch:
        return "批量定位";
    case Source::watch:
        return "定时定位";
    case Source::cli:
        return "命令行";
    }
    // Reached only for a number outside the four cases, which readEntry can produce from a stored
    // value.
    return {};
}

std::optional<TWatchRefusal> CheckWatchSettings(const TWatchSettings& settings) {
    // The checks run in the dialog's order and only the first failure is returned; a registered
    // setting may have no listed plates.
    if (!settings.registered && settings.plates.empty()) {
        return TWatchRefusal{WatchSetting::vehicles, "请选择要定时定位的车辆"};
    }
    if (settings.everyMinutes < kMinEveryMinutes || settings.everyMinutes > kMaxEveryMinutes) {
        return TWatchRefusal{WatchSetting::interval, "定位间隔应在 30 分钟到 24 小时之间"};
    }
    // The start hour ranges over 0 to 23 and the end over 1 to 24, and they must differ; a start
    // later than the end, such as 22 and 6, passes here.
    if (settings.fromHour < 0 || settings.fromHour > 23 || settings.toHour < 1 || settings.toHour > 24 ||
        settings.fromHour == settings.toHour) {
        return TWatchRefusal{WatchSetting::hours, "时段应为 HH-HH, 例如 06-22"};
    }
    if (settings.budgetFen <= 0) {
        return TWatchRefusal{WatchSetting::budget, "请填写每日预算(元)"};
    }
    return std::nullopt;
}

std::string EncodeLoginName(std::string_view login) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (std::size_t i = 0; i < login.size(); ++i) {
        const auto byte = static_cast<unsigned char>(login[i]);
        // A dot is kept except as the first byte, so no folder name starts with a dot: ".x"
        // becomes "%2Ex".
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '_' || byte == '-' || (byte == '.' && i > 0);
        if (plain) {
            name += static_cast<char>(byte);
        } else {
            name += '%';
            name += kHex[byte >> 4];
            name += kHex[byte & 0xF];
        }
    }
    return name;
}

std::string LogFolder(std::string_view login, std::string& error) {
    constexpr std::size_t kLongestName = 64; // encoded, three times that still fits a file name
    // An empty result is the failure signal OpenFor checks, with `error` set for the user.
    if (login.empty() || login == "." || login == ".." || login.find('/') != std::string_view::npos ||
        login.find('\0') != std::string_view::npos || login.size() > kLongestName) {
        error = "登录名不能用作文件夹名";
        return {};
    }
    // A login "li" gives $XDG_DATA_HOME/zentra/li, or $HOME/.local/share/zentra/li when that
    // variable does not count.
    return dataHome() + "/zentra/" + EncodeLoginName(login);
}

std::unique_ptr<TLocationLog> TLocationLog::OpenFor(std::string_view login, std::string& error, Clock clock) {
    const std::string folder = LogFolder(login, error);
    if (folder.empty()) {
        return nullptr;
    }
    // The data home is the desktop's; it is made as any program would
    // make it, and only the account's own folder is narrowed.
    std::error_code ignored;
    std::filesystem::create_directories(dataHome(), ignored);
    // The parent is the zentra folder: made 0700 when missing, while an existing one keeps its
    // mode; ownFolder then makes the account's folder the owner's alone.
    const std::string parent = folder.substr(0, folder.rfind('/'));
    if ((::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) || !ownFolder(folder)) {
        error = "无法创建文件夹: " + folder;
        return nullptr;
    }
    return Open(folder + "/locations.db", error, std::move(clock));
}

std::unique_ptr<TLocationLog> TLocationLog::Open(const std::string& path, std::string& error, Clock clock) {
    // The log tells where the account's vehicles were: the owner's alone.
    // The file is made 0600 before SQLite opens it, which gives its -wal
    // and -shm files the same mode.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "无法打开定位记录: " + path;
        return nullptr;
    }
    struct stat status {};
    // The descriptor is needed only to create the file and fix its mode, so it is closed at once.
    // A file with group or other bits is narrowed to 0600, and when that fails the log is not
    // opened.
    const bool narrow = ::fstat(fd, &status) == 0 && ((status.st_mode & 0077) == 0 || ::fchmod(fd, 0600) == 0);
    ::close(fd);
    sqlite3* db = nullptr;
    // SQLITE_OPEN_CREATE is not needed because the file was just made above; FULLMUTEX serialises
    // the handle's use across threads. sqlite3_close also releases a handle a failed open can
    // leave, and does nothing on nullptr.
    if (!narrow ||
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        error = "无法打开定位记录: " + path;
        return nullptr;
    }
    // Another writer (the window, zentra-cli) holds the file for the
    // length of one transaction at most: wait for it.
    sqlite3_busy_timeout(db, 10'000);
    // WAL lets readers go on while one writer writes; a file that cannot switch journal mode or
    // take the schema is reported as damaged.
    if (!exec(db, "PRAGMA journal_mode = WAL") || !exec(db, kSchema)) {
        sqlite3_close(db);
        error = "定位记录文件已损坏或无法读取: " + path;
        return nullptr;
    }
    return std::unique_ptr<TLocationLog>(new TLocationLog(db, path, std::move(clock)));
}

TLocationLog::TLocationLog(sqlite3* db, std::string path, Clock clock)
    : m_db(db), m_path(std::move(path)), m_clock(std::move(clock)) {}

TLocationLog::~TLocationLog() {
    // The lock row is deleted before the handle is closed, because deleting it needs the database.
    releaseWatchLock();
    sqlite3_close(m_db);
}

bool TLocationLog::add(const std::vector<TLogEntry>& entries) {
    const std::lock_guard lock(m_mutex);
    // All entries go in one transaction: on a failed insert the early return lets the destructor
    // roll back, so none of the batch is kept. An empty batch commits nothing and reports success.
    WriteTransaction tx(m_db);
    if (!tx.begun()) {
        return false;
    }
    for (const TLogEntry& e : entries) {
        // The insert is prepared anew for each entry, within the same transaction.
        Query insert(m_db, "INSERT INTO locates (plate, asked_at, located_at, place, charge_fen, source, refusal, "
                           "refusal_code, outside_flow) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(e.plate).bind(e.askedAt).bind(e.locatedAt).bind(e.place).bind(e.chargeFen);
        insert.bind(static_cast<std::int64_t>(e.source)).bind(e.refusal).bind(e.refusalCode);
        if (!insert.bind(std::int64_t{e.outsideFlow}).run()) {
            return false;
        }
    }
    return tx.commit();
}

std::vector<TLogEntry> TLocationLog::vehicle(std::string_view plate, long long limit) const {
    TLogFilter filter;
    filter.plates.emplace_back(plate);
    // The result is that vehicle's entries, newest first, at most `limit` of them.
    filter.limit = limit;
    return query(filter);
}

std::vector<TLogEntry> TLocationLog::query(const TLogFilter& filter) const {
    // "WHERE 1" lets every filter append its clause with " AND"; the binds below follow the
    // clauses in the same order: plates, since day, until day, source, then the limit.
    std::string sql = std::string("SELECT ") + kEntryColumns + " FROM locates WHERE 1";
    if (!filter.plates.empty()) {
        sql += " AND plate IN (" + marks(filter.plates.size()) + ")";
    }
    sql += filter.sinceDay ? " AND asked_at >= ?" : "";
    sql += filter.untilDay ? " AND asked_at < ?" : "";
    sql += filter.source ? " AND source = ?" : "";
    // This filter has no parameter, so nothing is bound for it.
    sql += filter.outsideFlowOnly ? " AND outside_flow = 1" : "";
    sql += " ORDER BY asked_at DESC, id DESC LIMIT ?";
    // The SQL text is built outside the mutex; only the database work is serialised.
    const std::lock_guard lock(m_mutex);
    Query select(m_db, sql);
    for (const std::string& plate : filter.plates) {
        select.bind(plate);
    }
    if (filter.sinceDay) {
        select.bind(*filter.sinceDay);
    }
    if (filter.untilDay) {
        // untilDay names the last day wanted: it is bound as the start of the following day under
        // a strict `<`, so that whole day is included.
        select.bind(NextDayStart(*filter.untilDay));
    }
    if (filter.source) {
        select.bind(static_cast<std::int64_t>(*filter.source));
    }
    select.bind(static_cast<std::int64_t>(filter.limit));
    std::vector<TLogEntry> entries;
    while (select.step()) {
        // Rows come newest first, and id orders entries asked within the same second.
        entries.push_back(readEntry(select));
    }
    return entries;
}

TSpend TLocationLog::spend(std::int64_t from, std::int64_t to, const std::vector<std::string>& plates) const {
    // The window is half-open, from `from` up to but not including `to`; entries without a charge
    // are left out, so a vehicle appears only when it spent something.
    std::string sql = "SELECT plate, SUM(charge_fen) FROM locates WHERE asked_at >= ? AND asked_at < ? AND "
                      "charge_fen > 0";
    if (!plates.empty()) {
        // An empty plate list means the whole fleet.
        sql += " AND plate IN (" + marks(plates.size()) + ")";
    }
    sql += " GROUP BY plate";
    const std::lock_guard lock(m_mutex);
    Query select(m_db, sql);
    select.bind(from).bind(to);
    for (const std::string& plate : plates) {
        select.bind(plate);
    }
    TSpend spent;
    while (select.step()) {
        const long long fen = select.integer(1);
        spent.perVehicle[select.text(0)] = fen;
        // Per-plate sums of 300 and 150 fen give a total of 450.
        spent.total += fen;
    }
    return spent;
}

TSpendReport TLocationLog::spendReport(std::int64_t at, const std::vector<std::string>& plates) const {
    // The first part covers today from local midnight, the second the month so far from its first
    // day's midnight; both end at the next midnight.
    const std::int64_t nextDay = NextDayStart(at);
    return {spend(DayStart(at), nextDay, plates), spend(AtLocalHour(at, 0, true), nextDay, plates)};
}

long long TLocationLog::spentToday() const {
    return spend(DayStart(now()), NextDayStart(now())).total;
}

std::map<std::string, std::int64_t> TLocationLog::lastLocated() const {
    const std::lock_guard lock(m_mutex);
    // located_at 0 marks an entry that never got a position, so those are skipped, and a plate
    // with no position is absent from the map.
    Query select(m_db, "SELECT plate, MAX(located_at) FROM locates WHERE located_at > 0 GROUP BY plate");
    std::map<std::string, std::int64_t> last;
    while (select.step()) {
        last[select.text(0)] = select.integer(1);
    }
    return last;
}

long long TLocationLog::prune(int days) {
    const std::lock_guard lock(m_mutex);
    Query remove(m_db, "DELETE FROM locates WHERE asked_at < ?");
    // prune(30) deletes the entries asked more than 30 × 86400 seconds before now; the count of
    // deleted rows is returned, or 0 when the delete fails.
    if (!remove.bind(now() - static_cast<std::int64_t>(days) * 24 * 3600).run()) {
        return 0;
    }
    return sqlite3_changes(m_db);
}

std::optional<TWatchSettings> TLocationLog::watchSettings() const {
    const std::lock_guard lock(m_mutex);
    // The CHECK on id keeps at most one row; no row means no settings were saved.
    Query select(m_db, "SELECT plates, registered, every_minutes, from_hour, to_hour, budget_fen FROM watch_settings");
    if (!select.step()) {
        return std::nullopt;
    }
    TWatchSettings settings;
    const std::string plates = select.text(0);
    // Splits on line breaks: an empty text gives no plates and "A\nB" gives two.
    for (std::size_t start = 0; start < plates.size();) {
        const std::size_t end = std::min(plates.find('\n', start), plates.size());
        settings.plates.push_back(plates.substr(start, end - start));
        start = end + 1;
    }
    settings.registered = select.integer(1) != 0;
    settings.everyMinutes = static_cast<int>(select.integer(2));
    settings.fromHour = static_cast<int>(select.integer(3));
    settings.toHour = static_cast<int>(select.integer(4));
    settings.budgetFen = select.integer(5);
    return settings;
}

bool TLocationLog::saveWatchSettings(const TWatchSettings& settings) {
    // Plates hold no line break (the vehicle rules refuse control
    // characters), so one a line keeps them apart.
    std::string plates;
    for (const std::string& plate : settings.plates) {
        plates += (plates.empty() ? "" : "\n") + plate;
    }
    const std::lock_guard lock(m_mutex);
    // The update part leaves last_run_at alone, so saving settings keeps the last run time, while
    // a first insert starts it at 0.
    Query upsert(m_db, "INSERT INTO watch_settings (id, plates, registered, every_minutes, from_hour, to_hour, "
                       "budget_fen) VALUES (1, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET plates = "
                       "excluded.plates, registered = excluded.registered, every_minutes = excluded.every_minutes, "
                       "from_hour = excluded.from_hour, to_hour = excluded.to_hour, budget_fen = excluded.budget_fen");
    // The flag and the ints are widened to 64-bit values; true is stored as 1.
    upsert.bind(plates).bind(std::int64_t{settings.registered}).bind(std::int64_t{settings.everyMinutes});
    return upsert.bind(std::int64_t{settings.fromHour})
        .bind(std::int64_t{settings.toHour})
        .bind(settings.budgetFen)
        .run();
}

bool TLocationLog::clearWatchSettings() {
    const std::lock_guard lock(m_mutex);
    // With the row gone, lastWatchRun gives 0 and noteWatchRun updates no row yet still reports
    // success.
    return exec(m_db, "DELETE FROM watch_settings");
}

std::int64_t TLocationLog::lastWatchRun() const {
    const std::lock_guard lock(m_mutex);
    Query select(m_db, "SELECT last_run_at FROM watch_settings");
    // 0 when no settings are saved or no run was noted.
    return select.step() ? select.integer(0) : 0;
}

bool TLocationLog::noteWatchRun(std::int64_t at) {
    const std::lock_guard lock(m_mutex);
    // No WHERE is needed because the table holds at most one row.
    Query update(m_db, "UPDATE watch_settings SET last_run_at = ?");
    return update.bind(at).run();
}

bool TLocationLog::takeWatchLock() {
    const std::lock_guard lock(m_mutex);
    const std::int64_t at = now();
    const std::string host = hostName();
    // The look at the holder and the write share one immediate transaction, so two processes
    // cannot both find the lock free and both take it.
    WriteTransaction tx(m_db);
    if (!tx.begun()) {
        return false;
    }
    Query holder(m_db, "SELECT host, pid, beat_at FROM watch_lock");
    if (holder.step()) {
        const bool here = holder.text(0) == host;
        const auto pid = static_cast<pid_t>(holder.integer(1));
        // A holder can count as gone only on this host, where kill with signal 0 tests its pid and
        // ESRCH means no such process; a holder on another host stays until its last beat is
        // kStaleLockSeconds old.
        const bool gone = here && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
        const bool silent = at - holder.integer(2) >= kStaleLockSeconds;
        if (!gone && !silent) {
            // Returning here lets the transaction's destructor roll it back.
            return false;
        }
    }
    // INSERT OR REPLACE overwrites the row of a gone or silent holder.
    Query take(m_db, "INSERT OR REPLACE INTO watch_lock (id, host, pid, taken_at, beat_at) VALUES (1, ?, ?, ?, ?)");
    if (!take.bind(host).bind(std::int64_t{::getpid()}).bind(at).bind(at).run() || !tx.commit()) {
        return false;
    }
    // m_lockTakenAt, with the pid, identifies this holding for the beat and the release; 0 means
    // the lock is not held.
    m_lockTakenAt = at;
    return true;
}

void TLocationLog::beatWatchLock() {
    const std::lock_guard lock(m_mutex);
    if (m_lockTakenAt != 0) {
        // The WHERE matches only this holding, so once another process has taken the lock over,
        // the beat changes nothing.
        Query beat(m_db, "UPDATE watch_lock SET beat_at = ? WHERE pid = ? AND taken_at = ?");
        beat.bind(now()).bind(std::int64_t{::getpid()}).bind(m_lockTakenAt).run();
    }
}

void TLocationLog::releaseWatchLock() {
    const std::lock_guard lock(m_mutex);
    if (m_lockTakenAt != 0) {
        // Matching host, pid and taken time means a lock since taken by someone else is never
        // deleted here.
        Query release(m_db, "DELETE FROM watch_lock WHERE host = ? AND pid = ? AND taken_at = ?");
        release.bind(hostName()).bind(std::int64_t{::getpid()}).bind(m_lockTakenAt).run();
        m_lockTakenAt = 0;
    }
}

std::int64_t AtLocalHour(std::int64_t at, int hour, bool monthStart) {
    std::time_t t = static_cast<std::time_t>(at);
    std::tm local{};
    ::localtime_r(&t, &local);
    // monthStart moves to day 1, giving the month's first day at `hour`.
    local.tm_mday = monthStart ? 1 : local.tm_mday;
    local.tm_hour = hour;
    local.tm_min = 0;
    local.tm_sec = 0;
    // -1 lets mktime work out daylight saving for the new time instead of keeping that of the
    // original one.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

std::int64_t DayStart(std::int64_t at) {
    // Local midnight that starts the day containing `at`.
    return AtLocalHour(at, 0);
}

// A day is 23 to 25 hours long where the clocks change: 36 hours after
// midnight always lies in the next day.
std::int64_t NextDayStart(std::int64_t at) {
    return DayStart(DayStart(at) + 36 * 3600);
}

std::optional<std::int64_t> ParseDay(std::string_view text) {
    int year = 0;
    int month = 0;
    int day = 0;
    // Each field must parse its exact width, since `stop` must reach `end`; a leading minus
    // parses, but the range checks below then refuse it.
    const auto number = [&text](std::size_t at, std::size_t length, int& into) {
        const char* end = text.data() + at + length;
        const auto [stop, ec] = std::from_chars(text.data() + at, end, into);
        return ec == std::errc() && stop == end;
    };
    // The accepted text is a four-digit year, a dash, a two-digit month, a dash and a two-digit
    // day, the year at least 1970; the result is that day's local midnight, since the time fields
    // stay 0.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !number(0, 4, year) || !number(5, 2, month) ||
        !number(8, 2, day) || year < 1970 || month < 1 || month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (local.tm_mday != day) { // 2024-02-30 rolled over into March
        return std::nullopt;
    }
    return static_cast<std::int64_t>(t);
}

std::string FormatTime(std::int64_t at) {
    std::time_t t = static_cast<std::time_t>(at);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32] = {};
    // The 19 characters of this format and the terminating zero fit in the buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string YuanText(long long fen) {
    const long long whole = fen / 100;
    const long long cents = (fen < 0 ? -fen : fen) % 100;
    // 1250 gives "12.50", 5 gives "0.05", -50 gives "-0.50" and -150 gives "-1.50"; the minus is
    // added only when whole is 0, because to_string already signs a negative whole.
    return (fen < 0 && whole == 0 ? "-" : "") + std::to_string(whole) + (cents < 10 ? ".0" : ".") +
           std::to_string(cents);
}

std::optional<long long> ParseYuan(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view part = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    const auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Up to nine digits before the point and one or two after: "12." and ".5" and "1.234" are
    // refused, as are signs and spaces. Nine digits times 100 stays well within long long.
    if (whole.empty() || whole.size() > 9 || !digits(whole) || part.size() > 2 || !digits(part) ||
        (dot != std::string_view::npos && part.empty())) {
        return std::nullopt;
    }
    long long fen = std::stoll(std::string(whole)) * 100;
    if (!part.empty()) {
        // A single digit after the point counts tenths: "12.5" gives 1250 fen and "12.05" gives
        // 1205.
        fen += std::stoll(std::string(part)) * (part.size() == 1 ? 10 : 1);
    }
    return fen;
}

} // namespace Zentra::Watch
