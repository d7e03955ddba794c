// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

// The listeners' guard against clients that hold workers or memory: a
// request head must arrive whole and small within a short deadline, the
// whole request within a longer one, however slowly its bytes keep coming,
// and one source address may have only so many connections in service at
// once; the ones past that wait their turn without a worker.
namespace Halvek::Server {

struct ConnectionRules {
    // From when the server starts waiting for a request to the blank line
    // that ends its head. An honest client sends its head in one piece.
    std::chrono::milliseconds headDeadline{2000};
    // From the first byte of a request to its last; past it the connection
    // is closed.
    std::chrono::milliseconds requestDeadline{10000};
    // A head over either is answered 431 (414 while still in the request
    // line) and the connection closed: the library keeps every header line
    // it reads, with no limit of its own.
    std::size_t maxHeadBytes = 16 * 1024;
    int maxHeaderLines = 100;
    // Connections one address may have in service at once; 0: no cap.
    int maxPerAddress = 16;
    // Connections of an address past its cap that wait for one of its
    // connections to end, oldest first; more are closed at once.
    std::size_t maxWaitingPerAddress = 64;
};

class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(ConnectionRules rules) : m_rules(rules) {}
    ~GuardedServer() override;

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        socket_t sock;
        Clock::time_point arrived;
    };
    struct Address {
        int serving = 0;
        std::deque<Waiting> waiting;
    };
    enum class Admission { Serve, Wait, Refuse };

    // Takes over from the library's own: the same keep-alive loop, but every
    // request read through a stream that keeps its limits, and the address
    // counted first.
    bool process_and_close_socket(socket_t sock) override;
    // Serves one connection until it ends; the caller closes it.
    bool serve(socket_t sock, const std::string& peer, Clock::time_point arrived);

    Admission admit(const std::string& peer, const Waiting& connection);
    // The address's oldest waiting connection, which takes over the slot of
    // the one that ended; false when none waits and the slot is given back.
    bool handOver(const std::string& peer, Waiting& next);

    ConnectionRules m_rules;
    std::mutex m_mutex;
    std::unordered_map<std::string, Address> m_addresses;
};

} // namespace Halvek::Server
