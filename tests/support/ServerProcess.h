// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// The built halvek-server as a child process on free loopback ports, with a
// fresh database in a temporary folder of its own:
//
//     ServerProcess server({"--seed-demo", "250"});
//     Halvek::SetApiBaseUrl(server.apiUrl());
//
// The constructor returns once the server listens (it throws
// std::runtime_error if it exits or stays silent past the timeout); the
// destructor stops it and removes the folder. Its log goes to a file in
// that folder (see log()).
namespace zentra::test {

class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> extraArgs = {},
                           std::chrono::seconds startTimeout = std::chrono::seconds(120));
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // "http://127.0.0.1:<port>", without a trailing "/".
    const std::string& apiUrl() const { return m_apiUrl; }
    const std::string& portalUrl() const { return m_portalUrl; }
    int apiPort() const { return m_apiPort; }
    int portalPort() const { return m_portalPort; }
    const std::string& databasePath() const { return m_database; }
    bool running() const { return m_pid > 0; }

    // SIGTERM, then waits; returns the exit status (-1 if it had to be killed).
    int stop();
    // SIGKILL, as a crash would; the database stays for start().
    void kill();
    // Starts again on the same database with the same arguments (new ports).
    void start();

    // Direct access to the database, for tests that must arrange what no
    // request can (an old token, a low balance) or look behind the API.
    // `params` are bound to the "?" placeholders in order.
    void execute(const std::string& sql, const std::vector<std::string>& params = {}) const;
    // The first column of the first row as text; empty when there is no row.
    std::string queryText(const std::string& sql, const std::vector<std::string>& params = {}) const;
    // Every token's last use moved back that far, as if the server's clock
    // had moved on: a token dies of idleness without a test waiting for it.
    // (The server's own clock is moved by hand in its in-process tests.)
    void ageTokens(std::chrono::seconds idle) const;
    // The newest text message sent to the mobile (the outbox), or empty.
    std::string lastTextTo(const std::string& mobile) const;
    // The six-digit sign-up code in that text, or empty.
    std::string lastCodeTo(const std::string& mobile) const;
    // Everything the server has written to its log (standard error) so far,
    // over all its starts.
    std::string log() const;

private:
    std::string logPath() const;
    void reap(std::chrono::milliseconds grace);

    std::vector<std::string> m_args;
    std::chrono::seconds m_startTimeout;
    std::string m_folder;
    std::string m_database;
    std::string m_apiUrl;
    std::string m_portalUrl;
    int m_apiPort = 0;
    int m_portalPort = 0;
    pid_t m_pid = -1;
};

} // namespace zentra::test
