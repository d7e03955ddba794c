// SPDX-License-Identifier: Apache-2.0
#include "tests/support/ServerProcess.h"

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to posix_spawn so the server inherits the test's environment.
extern char** environ;

#ifndef ZENTRA_HALVEK_SERVER_PATH
#error "ZENTRA_HALVEK_SERVER_PATH must name the built halvek-server"
#endif

namespace zentra::test {
namespace {

// mkdtemp fills in the trailing XXXXXX in place and creates the folder, so the same string now
// holds the folder's real name.
std::string makeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvek-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder for halvek-server");
    return pattern;
}

// Reads one line from fd, waiting at most until the deadline; empty on end of
// file or timeout.
std::string readLine(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string line;
    while (true) {
        // Recomputed on each pass so all polls share one deadline: with a 120 s timeout and 30 s
        // gone, poll gets 90000 ms.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        // One byte per read, so the line stops exactly at its newline; text gathered before a
        // timeout or end of file is dropped.
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        if (c == '\n')
            return line;
        line.push_back(c);
    }
}

// Opened read-write without create, so a missing file fails instead of giving an empty database;
// each use in this file makes a fresh Db and calls run once.
class Db {
public:
    explicit Db(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + path);
        }
        // The running server may hold a lock; sqlite then retries for up to 10000 ms rather than
        // failing at once as busy.
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~Db() {
        sqlite3_finalize(m_stmt);
        sqlite3_close(m_db);
    }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Prepares, binds and takes the first step; true when there is a row.
    bool run(const std::string& sql, const std::vector<std::string>& params) {
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("bad SQL: ") + sqlite3_errmsg(m_db));
        // Placeholders count from 1, so params[0] fills the first "?"; SQLITE_TRANSIENT makes
        // sqlite copy each text.
        for (std::size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(m_stmt, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
        // One step runs an UPDATE to its end but reads only the first row of a SELECT.
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw std::runtime_error(std::string("SQL failed: ") + sqlite3_errmsg(m_db));
        return rc == SQLITE_ROW;
    }
    // Meaningful only after run returned true; a NULL column gives an empty string.
    std::string text(int column) const {
        const auto* data = sqlite3_column_text(m_stmt, column);
        return data == nullptr ? std::string() : reinterpret_cast<const char*>(data);
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace

// Members are built in declaration order, so m_folder exists before m_database is formed from it.
ServerProcess::ServerProcess(std::vector<std::string> extraArgs, std::chrono::seconds startTimeout)
    : m_args(std::move(extraArgs)), m_startTimeout(startTimeout), m_folder(makeFolder()),
      m_database(m_folder + "/halvek.db") {
    // A throwing constructor never reaches the destructor, so the folder is removed here before
    // rethrowing.
    try {
        start();
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        throw;
    }
}

ServerProcess::~ServerProcess() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void ServerProcess::start() {
    if (running())
        stop();
    // Port 0 lets the server pick free ports, which it reports in its first line.
    std::vector<std::string> args{ZENTRA_HALVEK_SERVER_PATH, "--db", m_database, "--api-port", "0",
                                  "--portal-port",           "0"};
    args.insert(args.end(), m_args.begin(), m_args.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps both ends out of the server; dup2 onto standard output makes a copy
    // without the flag, so only fd 1 carries the write end.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create a pipe for halvek-server");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The request log goes to a file of the test's own, so that a test can
    // read what the server wrote about it.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        m_pid = -1;
        throw std::runtime_error(std::string("cannot start ") + argv[0]);
    }

    // The parent's write end is already closed, so a server that dies before writing gives end of
    // file at once, not a wait for the whole timeout.
    const std::string line = readLine(out[0], std::chrono::steady_clock::now() + m_startTimeout);
    // The server writes nothing else to standard output; once the line is
    // read the pipe has done its work.
    ::close(out[0]);
    int api = 0;
    int portal = 0;
    // A line such as "listening api=41234 portal=41235" fills both numbers; an empty line from a
    // timeout or an exit fails here.
    if (std::sscanf(line.c_str(), "listening api=%d portal=%d", &api, &portal) != 2) {
        // Zero grace kills a server still running at once, so no process outlives the exception.
        reap(std::chrono::milliseconds(0));
        throw std::runtime_error("halvek-server did not start: \"" + line + "\"; its log:\n" + log());
    }
    m_apiPort = api;
    m_portalPort = portal;
    m_apiUrl = "http://127.0.0.1:" + std::to_string(api);
    m_portalUrl = "http://127.0.0.1:" + std::to_string(portal);
}

// Polls every 5 ms until the child exits or the grace runs out, then sends SIGKILL and waits
// without limit; it never sends SIGTERM.
void ServerProcess::reap(std::chrono::milliseconds grace) {
    if (m_pid <= 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = -1;
}

int ServerProcess::stop() {
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    const pid_t pid = m_pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            m_pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = -1;
    // An exit code of 3 comes back as 3; a death by signal, such as SIGTERM with no handler, gives
    // -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ServerProcess::kill() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

void ServerProcess::execute(const std::string& sql, const std::vector<std::string>& params) const {
    Db(m_database).run(sql, params);
}

std::string ServerProcess::queryText(const std::string& sql, const std::vector<std::string>& params) const {
    Db db(m_database);
    return db.run(sql, params) ? db.text(0) : std::string();
}

void ServerProcess::ageTokens(std::chrono::seconds idle) const {
    // The number is bound as text and subtracted in every row: an idle of 3600 s turns a last_used
    // of 5000 into 1400.
    execute("UPDATE tokens SET last_used = last_used - ?", {std::to_string(idle.count())});
}

// start opens this file for append, so it collects the log of every start.
std::string ServerProcess::logPath() const {
    return m_folder + "/server.log";
}

std::string ServerProcess::log() const {
    std::ifstream file(logPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string ServerProcess::lastTextTo(const std::string& mobile) const {
    return queryText("SELECT text FROM sms_outbox WHERE mobile = ? ORDER BY id DESC LIMIT 1", {mobile});
}

// Returns the first run of exactly six digits: a seventh digit carries the run past 6 so it never
// matches again; in "13912345678 code 654321" it returns "654321".
std::string ServerProcess::lastCodeTo(const std::string& mobile) const {
    const std::string text = lastTextTo(mobile);
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        run = text[i] >= '0' && text[i] <= '9' ? run + 1 : 0;
        if (run == 6 && (i + 1 == text.size() || text[i + 1] < '0' || text[i + 1] > '9')) {
            return text.substr(i - 5, 6);
        }
    }
    return {};
}

} // namespace zentra::test
