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

// A connection's bytes, read ahead in a buffer (the library reads a request
// line a byte at a time) and only until the current request's deadline.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(socket_t sock, milliseconds readTimeout, milliseconds writeTimeout, std::string peer)
        : m_sock(sock), m_readTimeout(readTimeout), m_writeTimeout(writeTimeout), m_peer(std::move(peer)) {}

    // Waits for the next request to begin; true when a byte is there.
    bool awaitRequest(milliseconds wait) const { return m_begin < m_end || ready(m_sock, POLLIN, wait); }
    void startRequest(Clock::time_point deadline) { m_deadline = deadline; }
    bool cutOff() const { return m_cutOff; }

    bool is_readable() const override { return m_begin < m_end || waitToRead(); }
    bool is_writable() const override { return ready(m_sock, POLLOUT, m_writeTimeout); }

    ssize_t read(char* ptr, size_t size) override {
        if (m_begin == m_end) {
            if (!waitToRead())
                return -1;
            if (size >= m_buffer.size())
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
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable())
            return -1;
        for (;;) {
            const ssize_t n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
            if (n >= 0 || errno != EINTR)
                return n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(m_sock, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(m_sock, false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    // Data within the read time-out and before the deadline, whichever
    // comes first.
    bool waitToRead() const {
        const auto left = std::chrono::ceil<milliseconds>(m_deadline - Clock::now());
        if (left.count() <= 0) {
            noteCutOff();
            return false;
        }
        if (ready(m_sock, POLLIN, std::min(left, m_readTimeout)))
            return true;
        if (Clock::now() >= m_deadline)
            noteCutOff();
        return false;
    }

    void noteCutOff() const {
        if (!m_cutOff)
            LogLine("connection from " + m_peer + " cut off: its request was not complete within the deadline");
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
    Clock::time_point m_deadline = Clock::time_point::max();
    mutable bool m_cutOff = false;
    std::array<char, 4096> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

} // namespace

bool GuardedServer::admit(const std::string& address) {
    std::lock_guard lock(m_mutex);
    int& open = m_open[address];
    if (m_rules.maxPerAddress > 0 && open >= m_rules.maxPerAddress)
        return false;
    ++open;
    return true;
}

void GuardedServer::release(const std::string& address) {
    std::lock_guard lock(m_mutex);
    const auto it = m_open.find(address);
    if (it != m_open.end() && --it->second <= 0)
        m_open.erase(it);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    std::string peer;
    int port = -1;
    address(sock, true, peer, port);
    bool ret = false;
    // Refused connections are closed at once, without a word: an address
    // that has this many open is not a browser or a client of ours.
    if (admit(peer)) {
        DeadlineStream stream(sock, duration(read_timeout_sec_, read_timeout_usec_),
                              duration(write_timeout_sec_, write_timeout_usec_), peer);
        const milliseconds keepAlive(keep_alive_timeout_sec_ * 1000);
        for (std::size_t left = keep_alive_max_count_;
             svr_sock_ != INVALID_SOCKET && left > 0 && stream.awaitRequest(keepAlive); --left) {
            stream.startRequest(Clock::now() + m_rules.requestDeadline);
            bool closed = false;
            ret = process_request(stream, left == 1, closed, nullptr);
            if (!ret || closed || stream.cutOff())
                break;
        }
        release(peer);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ret;
}

} // namespace Halvek::Server
