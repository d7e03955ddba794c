// SPDX-License-Identifier: Apache-2.0
#include "server/Sqlite.h"

#include <sqlite3.h>

namespace Halvek::Server {

// SQLite extended codes keep the primary code in the low byte. Masking with 0xFF therefore maps
// SQLITE_CONSTRAINT_UNIQUE (2067) to SQLITE_CONSTRAINT (19).
bool DatabaseError::isConstraint() const {
    return (code & 0xFF) == SQLITE_CONSTRAINT;
}

// The handle stays cached in its Connection. Resetting it and clearing its bindings lets the next
// prepare() of the same SQL text start with a fresh cursor and every parameter back to NULL.
Statement::~Statement() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void Statement::bindOne(int index, std::string_view value) {
    // SQLITE_TRANSIENT: SQLite copies the text, so temporaries are safe to bind.
    sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void Statement::bindOne(int index, std::int64_t value) {
    sqlite3_bind_int64(m_stmt, index, value);
}

void Statement::bindOne(int index, double value) {
    sqlite3_bind_double(m_stmt, index, value);
}

void Statement::bindOne(int index, std::nullptr_t) {
    sqlite3_bind_null(m_stmt, index);
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3* db = sqlite3_db_handle(m_stmt);
    throw DatabaseError(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

void Statement::run() {
    while (step()) {
    }
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(m_stmt, column);
}

// sqlite3_column_text is called before sqlite3_column_bytes so the byte count refers to the
// converted text. A NULL column comes back as an empty string, so isNull() is what tells NULL from
// ''.
std::string Statement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return data == nullptr ? std::string()
                           : std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// NOMUTEX turns SQLite's per-connection locking off. A connection must be used by one thread at a
// time, which a Database lease gives.
Connection::Connection(const std::string& path, std::mutex* writeLock) : m_writeLock(writeLock) {
    const int rc =
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, so its message is read before
        // the handle is closed.
        const std::string message = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError("cannot open " + path + ": " + message, rc);
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Writers queue behind each other instead of failing at once.
    sqlite3_busy_timeout(m_db, 10000);
    exec("PRAGMA foreign_keys = ON");
    exec("PRAGMA journal_mode = WAL");
    // In WAL mode NORMAL still writes every commit to the log before
    // answering, so a killed process loses nothing it acknowledged; only a
    // power cut can drop the last commits, never corrupt the file.
    exec("PRAGMA synchronous = NORMAL");
}

Connection::~Connection() {
    for (auto& [sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

void Connection::fail(int code, std::string_view what) const {
    throw DatabaseError(std::string(what) + ": " + sqlite3_errmsg(m_db), code);
}

// Statements are cached by their exact SQL text for the connection's lifetime and finalized only
// in the destructor. The same text always yields the same handle, so only one Statement per text
// may be in use at a time. A failed prepare throws and caches nothing.
Statement Connection::prepare(std::string_view sql) {
    auto found = m_statements.find(std::string(sql));
    if (found == m_statements.end()) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                          &stmt, nullptr);
        if (rc != SQLITE_OK)
            fail(rc, "prepare");
        found = m_statements.emplace(std::string(sql), stmt).first;
    }
    return Statement(found->second);
}

void Connection::exec(const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error != nullptr ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw DatabaseError(message, rc);
    }
}

std::int64_t Connection::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

int Connection::changes() const {
    return sqlite3_changes(m_db);
}

// The process mutex is taken before BEGIN IMMEDIATE; if BEGIN throws, the already-built m_writer
// releases it. Since m_writer is declared first, it is destroyed last, so the mutex is held until
// after the destructor's ROLLBACK.
Transaction::Transaction(Connection& db, Kind kind) : m_db(db) {
    if (kind == Write && db.m_writeLock != nullptr)
        m_writer = std::unique_lock(*db.m_writeLock);
    m_db.exec(kind == Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (m_open) {
        try {
            m_db.exec("ROLLBACK");
        } catch (const DatabaseError&) {
            // SQLite may already have rolled back on its own after an I/O error.
        }
    }
}

// m_open is cleared only once COMMIT succeeds, so a failed commit still rolls back in the
// destructor.
void Transaction::commit() {
    m_db.exec("COMMIT");
    m_open = false;
}

// A moved-from lease has no connection and returns nothing. Otherwise the connection goes onto the
// idle stack, which keeps as many connections as were ever leased at once.
Database::Lease::~Lease() {
    if (m_connection) {
        std::lock_guard lock(m_owner->m_mutex);
        m_owner->m_idle.push_back(std::move(m_connection));
    }
}

Database::Database(std::string path) : m_path(std::move(path)) {
    m_idle.push_back(open()); // fails here, at start-up, when the file cannot be opened
}

Database::~Database() = default;

std::unique_ptr<Connection> Database::open() {
    return std::make_unique<Connection>(m_path, &m_writeLock);
}

// This hands out the most recently returned idle connection. The pool mutex is released before
// open(), so setting up a new connection does not block other threads taking or returning leases.
Database::Lease Database::connection() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(connection));
        }
    }
    return Lease(*this, open());
}

} // namespace Halvek::Server
