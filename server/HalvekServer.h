// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "server/Accounts.h"
#include "server/Api.h"
#include "server/Connections.h"
#include "server/Fleet.h"
#include "server/Options.h"
#include "server/Portal.h"
#include "server/Sqlite.h"

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

// The running service: the API and the portal on two listeners over one
// database, and the timer that plays the owners answering authorisation
// texts and forgets dead tokens.
namespace Halvek::Server {

class HalvekServer {
public:
    // Opens (or creates) the database and seeds it when asked; throws
    // std::runtime_error with a message for the user.
    explicit HalvekServer(const Options& options);
    ~HalvekServer();
    HalvekServer(const HalvekServer&) = delete;
    HalvekServer& operator=(const HalvekServer&) = delete;

    // Binds both listeners and starts serving; throws when a port is taken.
    void start();
    // Stops listening, lets the requests in progress finish, and returns.
    void stop();

    int apiPort() const { return m_apiPort; }
    int portalPort() const { return m_portalPort; }

private:
    void serveApi(const httplib::Request& request, httplib::Response& response, std::string_view raw);
    void servePortal(const httplib::Request& request, httplib::Response& response);
    void timerLoop();

    Options m_options;
    Database m_db;
    Accounts m_accounts;
    Fleet m_fleet;
    Api m_api;
    Portal m_portal;

    GuardedServer m_apiServer;
    GuardedServer m_portalServer;
    std::thread m_apiThread;
    std::thread m_portalThread;
    int m_apiPort = 0;
    int m_portalPort = 0;

    std::thread m_timer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_rescheduled = false;
};

} // namespace Halvek::Server
