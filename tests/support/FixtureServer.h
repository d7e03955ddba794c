// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A scripted HTTP server on 127.0.0.1 with a free port, for the replies a
// real service never sends. It records every request it receives.
namespace zentra::test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string target; // path and raw query as sent
    std::string version;
    std::string body;
    httplib::Headers headers;
};

class FixtureServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    FixtureServer();
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    // Replaces the reply logic; the default answers {"success":true}.
    void setHandler(Handler handler);
    // Every request answered with this status and body (JSON content type).
    void reply(std::string body, int status = 200);

    int port() const { return m_port; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    std::vector<RecordedRequest> requests() const;
    void clearRequests();

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    Handler m_handler;
    std::vector<RecordedRequest> m_requests;
};

// A port on 127.0.0.1 where nothing listens, so a connection is refused.
int ClosedPort();

} // namespace zentra::test
