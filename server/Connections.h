#pragma once

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

// The listeners' guard against clients that hold workers: a request must be
// read whole within a deadline, however slowly its bytes keep coming, and
// one source address may hold only so many connections at once.
namespace Halvek::Server {

struct ConnectionRules {
    // From the first byte of a request to its last; past it the connection
    // is closed.
    std::chrono::milliseconds requestDeadline{10000};
    // Connections one address may have in service at once; 0: no cap.
    int maxPerAddress = 16;
};

class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(ConnectionRules rules) : m_rules(rules) {}

private:
    // Takes over from the library's own: the same keep-alive loop, but every
    // request read through a stream that keeps its deadline, and the address
    // counted first.
    bool process_and_close_socket(socket_t sock) override;

    bool admit(const std::string& address);
    void release(const std::string& address);

    ConnectionRules m_rules;
    std::mutex m_mutex;
    std::unordered_map<std::string, int> m_open;
};

} // namespace Halvek::Server
