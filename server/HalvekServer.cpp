// SPDX-License-Identifier: Apache-2.0
#include "server/HalvekServer.h"

#include "server/Log.h"
#include "server/Schema.h"
#include "server/Seed.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Halvek::Server {
namespace {

// Far above the largest real request (a vehicle with a full memo is a few KB).
constexpr std::size_t kMaxBody = 1024 * 1024;

std::string_view rawQuery(const std::string& target) {
    const std::size_t mark = target.find('?');
    return mark == std::string::npos ? std::string_view() : std::string_view(target).substr(mark + 1);
}

// The database holds password hashes and live tokens: its files are the
// owner's alone. SQLite gives the -wal and -shm files the main file's mode,
// so the main file is created 0600 before SQLite opens it, and files an
// earlier version left readable by others are narrowed.
void keepPrivate(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::string file = path + suffix;
        struct stat status {};
        if (::stat(file.c_str(), &status) != 0 || (status.st_mode & 077) == 0)
            continue;
        if (::chmod(file.c_str(), status.st_mode & 0700) != 0)
            LogLine("cannot make " + file + " private: " + std::strerror(errno));
    }
}

std::string openDatabasePath(const Options& options) {
    std::string path = options.database.empty() ? DefaultDatabasePath() : options.database;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!parent.empty())
        std::filesystem::create_directories(parent, error);
    keepPrivate(path);
    return path;
}

AccountRules accountRules(const Options& options) {
    AccountRules rules;
    rules.tokenIdleSeconds = options.tokenIdleSeconds;
    rules.guessWindow = std::chrono::seconds(options.lockoutSeconds);
    rules.accessTokensPerAddress = options.accessTokensPerAddress;
    rules.codesPerAddress = options.codesPerAddress;
    return rules;
}

ConnectionRules connectionRules(const Options& options) {
    ConnectionRules rules;
    rules.requestDeadline = std::chrono::seconds(options.requestDeadlineSeconds);
    rules.maxPerAddress = options.maxConnectionsPerAddress;
    return rules;
}

Database& prepared(Database& db) {
    auto connection = db.connection();
    CreateSchema(*connection);
    return db;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void logRequest(std::string_view listener, const httplib::Request& request, std::string_view outcome,
                std::chrono::steady_clock::time_point start) {
    // The path only: queries and bodies carry tokens, passwords and codes.
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.2fms", millisecondsSince(start));
    LogLine(std::string(listener) + " " + request.method + " " + request.path + " " + std::string(outcome) + " " +
            duration);
}

// The library closes the connection after an HTTP/1.0 request that did not
// ask for keep-alive, yet answers as if it kept it open; a client that then
// sends its next request on that connection fails. Say so in the reply.
void markClosing(const httplib::Request& request, httplib::Response& response) {
    if (request.version != "HTTP/1.0")
        return;
    std::string connection = request.get_header_value("Connection");
    for (char& c : connection)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (connection != "keep-alive")
        response.set_header("Connection", "close");
}

// The connections waiting for a worker, served newest first. A flood of
// connections that never send a request holds every worker until its read
// times out; in arrival order a client that came after the flood would wait
// behind all of it, newest first it waits for one worker to come free.
class NewestFirstQueue : public httplib::TaskQueue {
public:
    explicit NewestFirstQueue(std::size_t threads) {
        for (std::size_t i = 0; i < threads; ++i)
            m_workers.emplace_back([this] { work(); });
    }
    ~NewestFirstQueue() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(fn));
        }
        m_ready.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_all();
        for (std::thread& worker : m_workers)
            if (worker.joinable())
                worker.join();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
                // Queued connections are still served when stopping: each
                // task owns its socket and closes it.
                if (m_tasks.empty())
                    return;
                task = std::move(m_tasks.back());
                m_tasks.pop_back();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_workers;
    bool m_stopping = false;
};

void configure(httplib::Server& server, std::size_t threads) {
    // The library's default adds SO_REUSEPORT, with which a second server
    // started on the same port would quietly share it and get half of the
    // requests. SO_REUSEADDR alone still allows a quick restart.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.new_task_queue = [threads] { return new NewestFirstQueue(threads); };
    server.set_payload_max_length(kMaxBody);
    server.set_keep_alive_max_count(1000);
    // An idle kept-alive connection holds a worker, and stopping waits for
    // it: one second keeps shutdown quick, and a reconnect over loopback
    // costs next to nothing.
    server.set_keep_alive_timeout(1);
    // A client that stops in the middle of a request holds a worker this
    // long at most, and never past the request's deadlines.
    server.set_read_timeout(3);
    server.set_write_timeout(10);
    server.set_tcp_nodelay(true);
}

void bindListener(httplib::Server& server, const std::string& host, int port, int& bound, const char* name) {
    if (port == 0) {
        bound = server.bind_to_any_port(host);
    } else {
        bound = server.bind_to_port(host, port) ? port : -1;
    }
    if (bound <= 0)
        throw std::runtime_error(std::string("无法在 ") + host + ":" + std::to_string(port) + " 上启动" + name +
                                 ",端口可能已被占用");
}

} // namespace

HalvekServer::HalvekServer(const Options& options)
    : m_options(options), m_db(openDatabasePath(options)), m_accounts(prepared(m_db), accountRules(options)),
      m_fleet(m_db, options.autoAuthoriseSeconds()), m_api(m_accounts, m_fleet), m_portal(m_accounts, m_fleet),
      m_apiServer(connectionRules(options)), m_portalServer(connectionRules(options)) {
    if (options.seedDemo >= 0) {
        const auto start = std::chrono::steady_clock::now();
        if (SeedDemo(m_db, m_fleet, options.seedDemo))
            LogLine("demo account created with " + std::to_string(options.seedDemo) + " vehicles in " +
                    std::to_string(static_cast<long long>(millisecondsSince(start))) + " ms");
        else
            LogLine("demo account exists already; its fleet is left as it is");
    }
    m_fleet.onScheduled([this] {
        std::lock_guard lock(m_mutex);
        m_rescheduled = true;
        m_wake.notify_all();
    });

    // Requests: 32 at once on the API (a client keeps its connection open),
    // fewer on the portal, which only browsers visit.
    configure(m_apiServer, 32);
    configure(m_portalServer, 4);
    m_apiServer.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        serveApi(request, response, rawQuery(request.target));
    });
    // With a content reader the library hands over the raw form body instead
    // of parsing it (and refusing bodies over 8 KB); the size cap above stays.
    m_apiServer.Post(".*", [this](const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader& reader) {
        // The library does not hold a body read this way to its size cap,
        // so the cap is kept here: nobody may make the server buffer more.
        std::string body;
        bool tooLarge = false;
        const bool whole = reader([&body, &tooLarge](const char* data, std::size_t length) {
            tooLarge = body.size() + length > kMaxBody;
            if (tooLarge)
                return false;
            body.append(data, length);
            return true;
        });
        // The library itself refuses a declared length over the cap before
        // a byte of the body is handed over.
        const std::string declared = request.get_header_value("Content-Length");
        if (tooLarge || (!declared.empty() && std::strtoull(declared.c_str(), nullptr, 10) > kMaxBody)) {
            response.status = 413;
            LogLine("api POST " + request.path + " refused: body over " + std::to_string(kMaxBody) + " bytes");
            return;
        }
        if (!whole) {
            // The body broke off or missed the request's deadline; nobody
            // is left to read an answer.
            response.status = 408;
            return;
        }
        serveApi(request, response, body);
    });
    m_portalServer.Get(
        ".*", [this](const httplib::Request& request, httplib::Response& response) { servePortal(request, response); });
}

HalvekServer::~HalvekServer() {
    stop();
}

void HalvekServer::start() {
    bindListener(m_apiServer, m_options.bind, m_options.apiPort, m_apiPort, "接口服务");
    bindListener(m_portalServer, m_options.bind, m_options.portalPort, m_portalPort, "门户网站");
    m_apiThread = std::thread([this] { m_apiServer.listen_after_bind(); });
    m_portalThread = std::thread([this] { m_portalServer.listen_after_bind(); });
    // stop() must not run before the listeners are up, or they would never see it.
    while (!m_apiServer.is_running() || !m_portalServer.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_timer = std::thread([this] { timerLoop(); });
}

void HalvekServer::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
    }
    if (m_timer.joinable())
        m_timer.join();
    m_apiServer.stop();
    m_portalServer.stop();
    if (m_apiThread.joinable())
        m_apiThread.join();
    if (m_portalThread.joinable())
        m_portalThread.join();
}

void HalvekServer::serveApi(const httplib::Request& request, httplib::Response& response, std::string_view raw) {
    const auto start = std::chrono::steady_clock::now();
    if (m_options.latencyMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_options.latencyMs));
    const ApiReply reply = m_api.handle(request.path, raw, request.remote_addr);
    response.status = reply.status;
    markClosing(request, response);
    response.set_header("Cache-Control", "no-store");
    response.set_content(reply.body, "application/json; charset=utf-8");
    logRequest("api", request, reply.outcome, start);
}

void HalvekServer::servePortal(const httplib::Request& request, httplib::Response& response) {
    const auto start = std::chrono::steady_clock::now();
    PortalReply reply;
    try {
        reply = m_portal.handle(request.path, rawQuery(request.target));
    } catch (const std::exception& error) {
        LogLine(std::string("internal error on portal ") + request.path + ": " + error.what());
        reply = {500,
                 "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>服务器错误</title></head>"
                 "<body><h1>服务器内部错误</h1><p>请稍后再试。</p></body></html>\n",
                 "500"};
    }
    response.status = reply.status;
    markClosing(request, response);
    // Values are escaped already; the policy makes sure that even a slip
    // could never run a script, and the token in the address never leaks
    // to another site through the Referer header.
    response.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Cache-Control", "no-store");
    response.set_content(reply.html, "text/html; charset=utf-8");
    logRequest("portal", request, reply.outcome, start);
}

void HalvekServer::timerLoop() {
    using Clock = std::chrono::system_clock;
    // Dead tokens and codes go on a timer of their own, so that a flood of
    // access tokens that nobody logs in after never stays: a quarter of a
    // token's idle time, between a second and ten minutes.
    const auto purgeEvery = std::clamp<Clock::duration>(std::chrono::seconds(m_options.tokenIdleSeconds / 4),
                                                        std::chrono::seconds(1), std::chrono::minutes(10));
    const bool authorising = m_options.autoAuthoriseSeconds() > 0;
    Clock::time_point nextPurge = Clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_rescheduled = false;
        lock.unlock();
        Clock::time_point wake = Clock::time_point::max();
        if (authorising) {
            try {
                if (const std::optional<std::int64_t> next = m_fleet.applyDueAuthorisations(std::time(nullptr)))
                    wake = Clock::from_time_t(static_cast<std::time_t>(*next));
            } catch (const std::exception& error) {
                LogLine(std::string("authorisation timer: ") + error.what());
                wake = Clock::now() + std::chrono::seconds(5); // try again shortly
            }
        }
        if (Clock::now() >= nextPurge) {
            try {
                m_accounts.forgetStale();
            } catch (const std::exception& error) {
                LogLine(std::string("purge timer: ") + error.what());
            }
            nextPurge = Clock::now() + purgeEvery;
        }
        lock.lock();
        m_wake.wait_until(lock, std::min(wake, nextPurge), [this] { return m_stopping || m_rescheduled; });
    }
}

} // namespace Halvek::Server
