// SPDX-License-Identifier: Apache-2.0
#include "server/Connections.h"

#include "server/Log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Halvek::Server {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds duration(time_t seconds, time_t microseconds) {
    return milliseconds(seconds * 1000 + microseconds / 1000);
}

// Waits up to `wait` for the socket to be ready for `events`.
bool ready(socket_t sock, short events, milliseconds wait) {
    pollfd fd{sock, events, 0};
    const auto until = Clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
        const int n = ::poll(&fd, 1, static_cast<int>(std::max<milliseconds::rep>(left.count(), 0)));
        if (n >= 0 || errno != EINTR)
            return n > 0;
    }
}

void address(socket_t sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    sockaddr* raw = reinterpret_cast<sockaddr*>(&addr);
    const int got = peer ? ::getpeername(sock, raw, &length) : ::getsockname(sock, raw, &length);
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (got != 0 ||
        ::getnameinfo(raw, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        ip.clear();
        port = -1;
        return;
    }
    ip = host;
    port = std::atoi(service);
}

// Reads and drops what the client has sent already, so that closing the
// socket does not reset the connection and lose the refusal written to it.
void dropArrived(socket_t sock) {
    std::array<char, 4096> sink{};
    for (std::size_t dropped = 0; dropped < 1024 * 1024;) {
        const ssize_t n = ::recv(sock, sink.data(), sink.size(), MSG_DONTWAIT);
        if (n <= 0)
            return;
        dropped += static_cast<std::size_t>(n);
    }
}

void closeSocket(socket_t sock) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

// A connection's bytes, read ahead in a buffer (the library reads a request
// line a byte at a time) and only until the current request's deadlines,
// with the request's head measured as the library takes it.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(socket_t sock, milliseconds readTimeout, milliseconds writeTimeout, std::string peer,
                   const ConnectionRules& rules)
        : m_sock(sock), m_readTimeout(readTimeout), m_writeTimeout(writeTimeout), m_peer(std::move(peer)),
          m_rules(rules) {}

    // Waits for the next request to begin; true when a byte is there.
    bool awaitRequest(milliseconds wait) const { return m_begin < m_end || ready(m_sock, POLLIN, wait); }
    void startRequest(Clock::time_point headDeadline, Clock::time_point deadline) {
        m_headDeadline = headDeadline;
        m_deadline = deadline;
        m_head = Head{};
    }
    bool cutOff() const { return m_cutOff; }
    // The head broke a limit and was answered so; nothing more is read or written.
    bool refused() const { return m_refused; }

    bool is_readable() const override { return m_begin < m_end || waitToRead(); }
    bool is_writable() const override { return ready(m_sock, POLLOUT, m_writeTimeout); }

    ssize_t read(char* ptr, size_t size) override {
        if (m_refused)
            return -1;
        if (m_begin == m_end) {
            if (!waitToRead())
                return -1;
            if (size >= m_buffer.size() && !m_head.open)
                return receive(ptr, size);
            const ssize_t n = receive(m_buffer.data(), m_buffer.size());
            if (n <= 0)
                return n;
            m_begin = 0;
            m_end = static_cast<std::size_t>(n);
        }
        const std::size_t n = std::min(size, m_end - m_begin);
        std::memcpy(ptr, m_buffer.data() + m_begin, n);
        m_begin += n;
        if (m_head.open && !withinHead(ptr, n)) {
            refuse();
            return -1;
        }
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override { return m_refused ? -1 : send(ptr, size); }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(m_sock, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(m_sock, false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    // The head as read so far, up to the blank line that ends it.
    struct Head {
        bool open = true;
        std::size_t bytes = 0;
        int lines = 0; // ended lines, the request line first
        std::size_t lineLength = 0;
        char last = 0;
    };

    // Counts the bytes handed to the library; false once the head is over a
    // limit. A line of CR LF alone ends it, as it does for the library.
    bool withinHead(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size && m_head.open; ++i) {
            const char c = data[i];
            if (++m_head.bytes > m_rules.maxHeadBytes)
                return false;
            ++m_head.lineLength;
            if (c == '\n') {
                if (m_head.lines > 0 && m_head.lineLength == 2 && m_head.last == '\r')
                    m_head.open = false;
                else if (++m_head.lines > m_rules.maxHeaderLines + 1)
                    return false;
                m_head.lineLength = 0;
            }
            m_head.last = c;
        }
        return true;
    }

    void refuse() {
        m_refused = true;
        const bool inRequestLine = m_head.lines == 0;
        LogLine("connection from " + m_peer + " refused: its request " +
                (inRequestLine ? "line is over " + std::to_string(m_rules.maxHeadBytes) + " bytes"
                               : "head is over " + std::to_string(m_rules.maxHeadBytes) + " bytes or " +
                                     std::to_string(m_rules.maxHeaderLines) + " header lines"));
        const std::string_view reply =
            inRequestLine
                ? "HTTP/1.1 414 URI Too Long\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"
                : "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
        send(reply.data(), reply.size());
    }

    ssize_t send(const char* ptr, size_t size) {
        if (!is_writable())
            return -1;
        for (;;) {
            const ssize_t n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
            if (n >= 0 || errno != EINTR)
                return n;
        }
    }

    // Data within the read time-out and before the deadline, whichever
    // comes first; while the head is open, its own deadline counts too.
    bool waitToRead() const {
        const Clock::time_point deadline = m_head.open ? std::min(m_headDeadline, m_deadline) : m_deadline;
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            noteCutOff();
            return false;
        }
        if (ready(m_sock, POLLIN, std::min(left, m_readTimeout)))
            return true;
        if (Clock::now() >= deadline)
            noteCutOff();
        return false;
    }

    void noteCutOff() const {
        if (!m_cutOff)
            LogLine("connection from " + m_peer + " cut off: its request " + (m_head.open ? "head " : "") +
                    "was not complete within the deadline");
        m_cutOff = true;
    }

    ssize_t receive(char* ptr, std::size_t size) {
        for (;;) {
            const ssize_t n = ::recv(m_sock, ptr, size, 0);
            if (n >= 0 || errno != EINTR)
                return n;
        }
    }

    socket_t m_sock;
    milliseconds m_readTimeout;
    milliseconds m_writeTimeout;
    std::string m_peer;
    const ConnectionRules& m_rules;
    Clock::time_point m_headDeadline = Clock::time_point::max();
    Clock::time_point m_deadline = Clock::time_point::max();
    Head m_head;
    mutable bool m_cutOff = false;
    bool m_refused = false;
    std::array<char, 4096> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

} // namespace

GuardedServer::~GuardedServer() {
    // Only a connection in service leaves others waiting, and stopping
    // serves them all; this is for a server that never ran.
    for (auto& [peer, address] : m_addresses)
        for (const Waiting& waiting : address.waiting)
            closeSocket(waiting.sock);
}

GuardedServer::Admission GuardedServer::admit(const std::string& peer, const Waiting& connection) {
    std::lock_guard lock(m_mutex);
    Address& address = m_addresses[peer];
    if (m_rules.maxPerAddress <= 0 || address.serving < m_rules.maxPerAddress) {
        ++address.serving;
        return Admission::Serve;
    }
    if (address.waiting.size() < m_rules.maxWaitingPerAddress) {
        address.waiting.push_back(connection);
        return Admission::Wait;
    }
    return Admission::Refuse;
}

bool GuardedServer::handOver(const std::string& peer, Waiting& next) {
    std::lock_guard lock(m_mutex);
    const auto it = m_addresses.find(peer);
    if (it == m_addresses.end())
        return false;
    Address& address = it->second;
    if (!address.waiting.empty()) {
        next = address.waiting.front();
        address.waiting.pop_front();
        return true;
    }
    if (--address.serving <= 0)
        m_addresses.erase(it);
    return false;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    std::string peer;
    int port = -1;
    address(sock, true, peer, port);
    Waiting connection{sock, Clock::now()};
    switch (admit(peer, connection)) {
    case Admission::Wait:
        // Served, oldest first, by the worker of a connection of its own
        // address when that one ends: waiting holds no worker, and a client
        // beside others of its address that reconnect all the time still
        // gets its turn.
        return true;
    case Admission::Refuse:
        // Closed without a word: an address with this many connections
        // open and waiting is not a browser or a client of ours.
        closeSocket(sock);
        return false;
    case Admission::Serve:
        break;
    }
    bool ret = false;
    do {
        ret = serve(connection.sock, peer, connection.arrived);
        closeSocket(connection.sock);
    } while (handOver(peer, connection));
    return ret;
}

bool GuardedServer::serve(socket_t sock, const std::string& peer, Clock::time_point arrived) {
    DeadlineStream stream(sock, duration(read_timeout_sec_, read_timeout_usec_),
                          duration(write_timeout_sec_, write_timeout_usec_), peer, m_rules);
    const milliseconds keepAlive(keep_alive_timeout_sec_ * 1000);
    bool ret = false;
    for (std::size_t left = keep_alive_max_count_; svr_sock_ != INVALID_SOCKET && left > 0; --left) {
        const Clock::time_point waiting = Clock::now();
        // A connection gets as long to say its first word as a kept-alive
        // one its next, counted from its arrival: one that waited for its
        // turn in silence is let go at once.
        const milliseconds wait =
            left == keep_alive_max_count_
                ? std::max(milliseconds(0), std::chrono::ceil<milliseconds>(arrived + keepAlive - waiting))
                : keepAlive;
        if (!stream.awaitRequest(wait))
            break;
        stream.startRequest(waiting + m_rules.headDeadline, Clock::now() + m_rules.requestDeadline);
        bool closed = false;
        ret = process_request(stream, left == 1, closed, nullptr);
        if (!ret || closed || stream.cutOff() || stream.refused())
            break;
    }
    if (stream.refused())
        dropArrived(sock);
    return ret;
}

} // namespace Halvek::Server
