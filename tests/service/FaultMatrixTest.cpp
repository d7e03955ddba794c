// SPDX-License-Identifier: Apache-2.0
// What the client does with every way a service can fail it, byte for byte:
// a scripted server on a raw socket plays each fault, and each row must end
// as a failed exchange ("000"), the service's refusal or a short fleet,
// within its bound, with the process alive and its memory in check.
#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/Transport.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/TestCore.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Halvek;
using namespace std::chrono_literals;

namespace {

// Plays `script` on every connection: it gets the socket after the request
// has been read whole.
class RawServer {
public:
    using Script = std::function<void(int fd, const std::string& request)>;

    // Port 0 (from the zeroed address) lets the kernel pick a free loopback port, and getsockname
    // reads it back. The thread starts last, once m_port and the socket are ready.
    explicit RawServer(Script script) : m_script(std::move(script)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // m_script may be a lambda that refers to this very server; it only runs once a client
        // connects, after the constructor has returned.
        m_thread = std::thread([this] { serve(); });
    }
    // m_stop is set before the shutdown so that a script stalling in Stall sees it. The shutdown
    // then makes the blocked accept fail, serve returns, and the join cannot hang.
    ~RawServer() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    bool stopping() const { return m_stop; }

private:
    // Serves one connection at a time. The request is read only until its blank line; any body the
    // client sends after the headers stays unread.
    void serve() {
        while (!m_stop) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            // Fails once the destructor has shut the socket down; this is the only way out of the
            // loop while a script is running.
            if (client < 0) {
                return;
            }
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                // A client that closes or errs early still gets the script, with the part of the
                // request read so far.
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(n));
            }
            m_script(client, request);
            ::close(client);
        }
    }

    Script m_script;
    int m_fd = -1;
    int m_port = 0;
    // Written by the test thread and polled by the server thread through stopping().
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void Send(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // Loops because send may write only part of the buffer. MSG_NOSIGNAL turns writing to a
        // closed peer into an error return instead of SIGPIPE, which would kill the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return; // the client gave up: that is what these rows are about
        }
        sent += static_cast<std::size_t>(n);
    }
}

// `extra` must end each header it adds with "\r\n"; the lone "\r\n" that follows closes the header
// block. The reason phrase is always "X".
std::string Reply(int status, const std::string& body, const std::string& extra = {}) {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
           "\r\n" + body;
}

// Sends `total` bytes of blanks in 1 MB pieces, however the body is framed.
void SendHuge(int fd, const std::string& head, std::size_t total, bool chunked) {
    Send(fd, head);
    // For chunked framing each 1 MiB piece is prefixed by its size in hex, "100000\r\n", and
    // followed by "\r\n". 100 MiB is exactly 100 pieces.
    const std::string piece(1 << 20, ' ');
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    for (std::size_t sent = 0; sent < total; sent += piece.size()) {
        const std::string bytes = chunked ? size + piece + "\r\n" : piece;
        // The client closing the connection ends the loop here, which is what a bounded client is
        // expected to do well before the last piece.
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) <= 0) {
            return;
        }
    }
}

// Polls every 10 ms rather than sleeping the whole span, so tearing the server down ends a stall
// within about 10 ms.
void Stall(const RawServer& server, std::chrono::milliseconds upTo) {
    const auto until = std::chrono::steady_clock::now() + upTo;
    while (!server.stopping() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
}

// ru_maxrss is the peak resident size in kilobytes (as Linux reports it), so dividing by 1024
// gives MiB. Being a peak, it never falls; a row only shows growth past the highest mark reached
// so far.
long PeakResidentMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// A well-formed successful login reply, used to build the cut and damaged variants below.
const std::string kAccount = R"({"success":true,"result":{"register_contact_number":"13800000000",)"
                             R"("company_name":"演示物流","account_balance":1,"token":"t"}})";

// The longest any fault may take; the bounds injected below are far shorter.
// ThreadSanitizer watches every byte of a 100 MB body go by, which takes
// seconds of its own.
#ifdef ZENTRA_TSAN
constexpr auto kFaultBound = 20s;
#else
constexpr auto kFaultBound = 5s;
#endif

TEST(FaultMatrix, EveryFaultOfTheExchangeEndsAsAFailedLoginWithinItsBound) {
    // A one-second stall limit makes the silent rows fail in about a second, far below
    // kFaultBound. The client is process-wide, so these limits are put back to their defaults at
    // the end.
    TransportLimits limits;
    limits.stallTimeout = 1s;
    limits.connectTimeout = 2000ms;
    HttpClient::instance().setLimits(limits);
    // Opening brackets only, never closed: the depth cap must refuse it before the missing closers
    // matter.
    const std::string nested(100000, '[');
    const struct {
        const char* name;
        std::function<void(RawServer&, int, const std::string&)> play;
        // Every other row is expected to fail with the code given: "000" for a failed exchange, or
        // the service's own code.
        std::string code; // "" for a login that succeeds
    } rows[] = {
        {"accepted, never answered", [](RawServer& s, int, const std::string&) { Stall(s, 20s); }, "000"},
        {"stops half way and stalls",
         [](RawServer& s, int fd, const std::string&) {
             // The status line and headers end before byte 80, so both this cut and the one at 140
             // fall inside the body.
             Send(fd, Reply(200, kAccount).substr(0, 120));
             Stall(s, 20s);
         },
         "000"},
        {"reset in the middle of the body",
         [](RawServer&, int fd, const std::string&) {
             Send(fd, Reply(200, kAccount).substr(0, 140));
             // Linger on with a zero timeout makes the close that serve does next send a reset
             // instead of a normal end of stream.
             linger reset{1, 0};
             ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
         },
         "000"},
        {"301", [](RawServer&, int fd, const std::string&) { Send(fd, Reply(301, "", "Location: /x\r\n")); }, "000"},
        {"302", [](RawServer&, int fd, const std::string&) { Send(fd, Reply(302, "", "Location: /x\r\n")); }, "000"},
        {"404", [](RawServer&, int fd, const std::string&) { Send(fd, Reply(404, "not here")); }, "000"},
        {"500 with a success body", [](RawServer&, int fd, const std::string&) { Send(fd, Reply(500, kAccount)); },
         "000"},
        {"not JSON", [](RawServer&, int fd, const std::string&) { Send(fd, Reply(200, "<html>ok</html>")); }, "000"},
        {"empty", [](RawServer&, int fd, const std::string&) { Send(fd, Reply(200, "")); }, "000"},
        {"100 MB with a length",
         [](RawServer&, int fd, const std::string&) {
             // With the stall limit at one second, these rows can only end quickly if the client
             // caps the body size; the memory check below shows it does not keep the bytes either.
             SendHuge(fd, "HTTP/1.1 200 X\r\nContent-Length: 104857600\r\n\r\n", 100u << 20, false);
         },
         "000"},
        {"100 MB chunked",
         [](RawServer&, int fd, const std::string&) {
             SendHuge(fd, "HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\n\r\n", 100u << 20, true);
         },
         "000"},
        {"100 MB to the close",
         [](RawServer&, int fd, const std::string&) {
             SendHuge(fd, "HTTP/1.1 200 X\r\nConnection: close\r\n\r\n", 100u << 20, false);
         },
         "000"},
        {"100,000 levels of nesting",
         [&nested](RawServer&, int fd, const std::string&) { Send(fd, Reply(200, nested)); }, "000"},
        {"success as a text",
         [](RawServer&, int fd, const std::string&) { Send(fd, Reply(200, R"({"success":"true","result":{}})")); },
         "000"},
        {"result as a list",
         [](RawServer&, int fd, const std::string&) { Send(fd, Reply(200, R"({"success":true,"result":[]})")); },
         "000"},
        {"token as a number",
         [](RawServer&, int fd, const std::string&) {
             Send(fd, Reply(200, R"({"success":true,"result":{"register_contact_number":"1","company_name":"c",)"
                                 R"("account_balance":1,"token":7}})"));
         },
         "000"},
        {"invalid UTF-8",
         [](RawServer&, int fd, const std::string&) {
             Send(fd, Reply(200, R"({"success":true,"result":{"register_contact_number":"1","company_name":")"
                                 "\xff\xfe"
                                 R"(","account_balance":1,"token":"t"}})"));
         },
         "000"},
        {"a refusal",
         [](RawServer&, int fd, const std::string&) {
             Send(fd, Reply(200, R"({"success":false,"error":{"code":"201","message":"用户名或密码错误"}})"));
         },
         "201"},
        {"a 10 MB company name",
         [](RawServer&, int fd, const std::string&) {
             Send(fd, Reply(200, R"({"success":true,"result":{"register_contact_number":"1","company_name":")" +
                                     std::string(10u << 20, 'x') + R"(","account_balance":1,"token":"t"}})"));
         },
         ""},
    };
    for (const auto& row : rows) {
        // Each row starts with nobody logged in, so a row that wrongly succeeded cannot hide
        // behind an earlier session.
        core.fleet.logOut();
        // A fresh server per row gets a fresh port, and its destructor at the end of the iteration
        // stops any script still stalling.
        RawServer server([&](int fd, const std::string& request) { row.play(server, fd, request); });
        SetApiBaseUrl(server.url());
        const long peakBefore = PeakResidentMiB();
        const auto started = std::chrono::steady_clock::now();
        const THalvekResult result = core.session.verify(kVerifyUser, "demo", "demo123");
        const auto elapsed = std::chrono::steady_clock::now() - started;

        // Only a row that ends within kFaultBound passes; a hung client would instead stall the
        // whole test run.
        EXPECT_LT(elapsed, kFaultBound) << row.name;
#ifndef ZENTRA_SANITIZED
        // (AddressSanitizer keeps freed memory in quarantine and pads every
        // block, so the figure means nothing there.)
        EXPECT_LT(PeakResidentMiB() - peakBefore, 100) << row.name << ": memory grew past the cap";
#else
        (void)peakBefore;
#endif
        // Only the 10 MB name row succeeds: a body that large is still within the client's limits.
        if (row.code.empty()) {
            EXPECT_TRUE(result.success) << row.name;
            ASSERT_TRUE(core.session.active()) << row.name;
        } else {
            EXPECT_FALSE(result.success) << row.name;
            EXPECT_EQ(result.code, row.code) << row.name;
            EXPECT_FALSE(core.session.active()) << row.name << ": nobody may be logged in";
        }
    }
    // Refused outright.
    SetApiBaseUrl("http://127.0.0.1:" + std::to_string(zentra::test::ClosedPort()));
    // A closed port refuses the connection at once; that too must come back as "000".
    EXPECT_EQ(core.session.verify(kVerifyUser, "demo", "demo123").code, "000");
    // Restores the shared client's default limits and logs out, so later tests see the
    // process-wide state they expect.
    HttpClient::instance().setLimits(TransportLimits{});
    core.fleet.logOut();
}

TEST(FaultMatrix, ABrokenFleetEndsShortAndAlwaysEnds) {
    const std::string car =
        R"({"locate_number":"13800001000","plate_number":"京A10000","driver_name":"张三","expected_flow":"",)"
        R"("driver_gender":"男","driver_id_number":"","model_1":"01","model_2":"21","model_3":"","model_4":"",)"
        R"("length":"9.6","tonnage":"17","volume":"","width":"","height":"2.4","description":"","location":"",)"
        R"("located_time":"","locate_status":"1"})";
    auto pageOf = [](const std::string& total, const std::string& cars) {
        // A list page with the given total_results text and car entries; the total is spliced in
        // raw, so it can be any JSON number text.
        return R"({"success":true,"result":{"total_results":)" + total + R"(,"car_lists":[)" + cars + "]}}";
    };
    const struct {
        const char* name;
        std::string first;
        std::string later;
        // How many vehicles must remain in the list once the broken fetch is over.
        std::size_t kept;
    } rows[] = {
        {"an absurd total, then empty pages", pageOf("1e300", car), pageOf("1e300", ""), 1},
        {"a vehicle with a boolean height on page 2", pageOf("150", car),
         pageOf("150", std::string(car).replace(car.find(R"("2.4")"), 5, "true")), 1},
        {"page 2 not JSON", pageOf("150", car), "<html>", 1},
        {"a negative total", pageOf("-5", car), pageOf("-5", car), 0},
    };
    for (const auto& row : rows) {
        core.fleet.logOut();
        zentra::test::FixtureServer server;
        // Page 1 is the first request the server sees.
        std::atomic<int> seen{0};
        server.setHandler([&](const httplib::Request&, httplib::Response& res) {
            // The server may handle requests on several threads, so the counter is atomic; exactly
            // one request, the first, gets the first page.
            res.set_content(seen++ == 0 ? row.first : row.later, "application/json");
        });
        SetApiBaseUrl(server.baseUrl());
        const auto started = std::chrono::steady_clock::now();
        THalvekResult outcome;
        const TCars& fleet = core.list(&outcome);
        EXPECT_LT(std::chrono::steady_clock::now() - started, kFaultBound) << row.name;
        // The list may carry no vehicles at all, hence the null check before counting.
        EXPECT_EQ(fleet.cars ? fleet.cars->size() : 0u, row.kept) << row.name;
        // Page 1 plus at most two rounds of kParallelPages requests: an absurd or negative total
        // must not turn into endless or enormous fetching.
        EXPECT_LE(seen.load(), 1 + 2 * kParallelPages) << row.name;
    }
    core.fleet.logOut();
}

} // namespace
