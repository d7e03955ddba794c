// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A thin RAII layer over SQLite. Every value reaches SQL as a bound
// parameter; statement texts are constants of the program and are prepared
// once per connection.
namespace Halvek::Server {

struct DatabaseError : std::runtime_error {
    DatabaseError(const std::string& what, int resultCode) : std::runtime_error(what), code(resultCode) {}
    int code; // the extended SQLite result code
    bool isConstraint() const;
};

// One prepared statement in use. Destruction resets it for the next user.
class Statement {
public:
    explicit Statement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1 in the order given.
    template <class... Values> Statement& bind(const Values&... values) {
        int index = 0;
        (bindOne(++index, values), ...);
        return *this;
    }

    // True while there is a row to read.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    void bindOne(int index, std::string_view value);
    void bindOne(int index, const std::string& value) { bindOne(index, std::string_view(value)); }
    void bindOne(int index, const char* value) { bindOne(index, std::string_view(value)); }
    void bindOne(int index, std::int64_t value);
    void bindOne(int index, int value) { bindOne(index, static_cast<std::int64_t>(value)); }
    void bindOne(int index, double value);
    void bindOne(int index, std::nullptr_t);

    sqlite3_stmt* m_stmt;
};

class Connection {
public:
    // writeLock, when given, is held by every write transaction on this
    // connection (see Transaction).
    explicit Connection(const std::string& path, std::mutex* writeLock = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Statement prepare(std::string_view sql);
    void exec(const char* sql);
    std::int64_t lastInsertId() const;
    int changes() const;

private:
    [[noreturn]] void fail(int code, std::string_view what) const;

    sqlite3* m_db = nullptr;
    std::mutex* m_writeLock;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
    friend class Transaction;
};

// BEGIN (a read snapshot) or BEGIN IMMEDIATE (takes the write lock at once,
// so two writers never deadlock upgrading); rolls back unless committed.
// Writers of one process queue on a mutex first: SQLite's own busy wait
// sleeps in steps of milliseconds, far longer than a write takes.
class Transaction {
public:
    enum Kind { Read, Write };
    Transaction(Connection& db, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    std::unique_lock<std::mutex> m_writer;
    Connection& m_db;
    bool m_open = true;
};

// Connections to one database file, handed out one per request thread. The
// file is in WAL mode with foreign keys on, so readers never wait for the
// writer and a killed process leaves every committed transaction behind.
class Database {
public:
    explicit Database(std::string path);
    ~Database();

    class Lease {
    public:
        Lease(Database& owner, std::unique_ptr<Connection> connection)
            : m_owner(&owner), m_connection(std::move(connection)) {}
        ~Lease();
        Lease(Lease&&) = default;
        Lease& operator=(Lease&&) = delete;
        Connection& operator*() const { return *m_connection; }
        Connection* operator->() const { return m_connection.get(); }

    private:
        Database* m_owner;
        std::unique_ptr<Connection> m_connection;
    };

    Lease connection();
    const std::string& path() const { return m_path; }

private:
    std::unique_ptr<Connection> open();

    std::string m_path;
    std::mutex m_writeLock;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

} // namespace Halvek::Server
