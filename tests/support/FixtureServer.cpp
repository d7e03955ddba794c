// SPDX-License-Identifier: Apache-2.0
#include "tests/support/FixtureServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zentra::test {

// The default reply is installed before the listener starts, so even the first request finds a
// handler.
FixtureServer::FixtureServer() {
    reply(R"({"success":true})");
    // The handler is copied under the lock and called after it is released, so a slow handler does
    // not block requests() or setHandler(), and a handler replaced mid-request does not change the
    // one already running.
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the handler runs, so a request counts even when its handler stalls.
            m_requests.push_back({req.method, req.path, req.target, req.version, req.body, req.headers});
            handler = m_handler;
        }
        handler(req, res);
    };
    m_server.Get(".*", record);
    m_server.Post(".*", record);
    // One request per connection, so stopping never waits on an idle
    // kept-alive connection of the client under test.
    m_server.set_keep_alive_max_count(1);
    // A connection that sends nothing is given up after one second.
    m_server.set_read_timeout(1);
    // Binding here, before the thread starts, makes the port known as soon as the constructor
    // returns.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // Waits until the listener runs, so a request sent right after construction does not race the
    // start.
    while (!m_server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FixtureServer::~FixtureServer() {
    // stop() makes listen_after_bind return, after which the thread can be joined.
    m_server.stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void FixtureServer::setHandler(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void FixtureServer::reply(std::string body, int status) {
    setHandler([body = std::move(body), status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "application/json; charset=utf-8");
    });
}

std::vector<RecordedRequest> FixtureServer::requests() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy, so callers may read it while the server thread keeps appending.
    return m_requests;
}

void FixtureServer::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd); // bound but never listened on, then released: connections are refused
    // sin_port is in network byte order; ntohs turns it into the host's number.
    return ntohs(addr.sin_port);
}

} // namespace zentra::test
