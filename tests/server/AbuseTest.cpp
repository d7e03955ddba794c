// SPDX-License-Identifier: Apache-2.0
// halvek-server under attack: guessed passwords and sign-up codes, floods of
// access tokens and codes, clients that trickle their requests to hold the
// workers or flood header lines to take the memory, and tokens left unused.
// The times are the server's options, set short here.
#include "tests/server/ApiClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace halvek::test;
using zentra::test::ServerProcess;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLockoutSeconds = 2;

Reply tryLogin(ApiClient& client, const std::string& name, const std::string& password) {
    return client.get("/user/verify", {"verify_for=user", "login_name=" + name, "password=" + password});
}

Reply tryLogin(const std::string& from, int port, const std::string& name, const std::string& password) {
    ApiClient client(port, from);
    return tryLogin(client, name, password);
}

// Five wrong passwords lock a name, from any address, until the oldest is
// out of the window; five wrong passwords from one address for other names
// only slow a right one from there. Whatever locked, the refusal never tells
// whether the name exists, and it says how long to wait.
TEST(Throttle, WrongPasswordsLockTheNameButOnlySlowDownTheirAddress) {
    ServerProcess server({"--login-lockout", std::to_string(kLockoutSeconds)});
    const int port = server.apiPort();
    ApiClient setup(port, "127.0.2.1");
    signUp(setup, server, "victim");
    signUp(setup, server, "bystander");

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tryLogin("127.0.2.2", port, "victim", "guess").code(), "201") << i;
    const Reply refused = tryLogin("127.0.2.3", port, "victim", "secret");
    EXPECT_EQ(refused.code(), "207") << "the name is locked from every address";
    EXPECT_EQ(refused.body["error"].value("message", ""), "登录失败次数过多,请 1 分钟后再试");
    EXPECT_TRUE(tryLogin("127.0.2.2", port, "bystander", "secret").ok()) << "another name from the guessing address";

    // Every local client shares 127.0.0.1, and behind a proxy every user
    // shares one address: the right password from there still logs in.
    Clock::time_point fifth;
    for (const char* name : {"nobody-1", "nobody-2", "nobody-3", "nobody-4", "nobody-5"}) {
        fifth = Clock::now();
        EXPECT_EQ(tryLogin("127.0.2.4", port, name, "guess").code(), "201") << name;
    }
    EXPECT_TRUE(tryLogin("127.0.2.4", port, "bystander", "secret").ok()) << "slowed, not refused";
    const double slowed = std::chrono::duration<double>(Clock::now() - fifth).count();
    EXPECT_GE(slowed, 0.5) << "the address's sixth login begins half a second after its fifth";
    EXPECT_LT(slowed, 3.0);

    // An unknown name locks exactly like a known one: the answer cannot be
    // used to find out which names exist.
    for (int i = 0; i < 5; ++i) {
        tryLogin("127.0.2.6", port, "bystander", "guess");
        tryLogin("127.0.2.7", port, "nobody-at-all", "guess");
    }
    EXPECT_EQ(tryLogin("127.0.2.6", port, "bystander", "guess").raw,
              tryLogin("127.0.2.7", port, "nobody-at-all", "guess").raw);

    std::this_thread::sleep_for(std::chrono::milliseconds(kLockoutSeconds * 1000 + 300));
    EXPECT_TRUE(tryLogin("127.0.2.3", port, "victim", "secret").ok()) << "the wrong ones left the window";
    EXPECT_EQ(server.log().find("secret"), std::string::npos);
}

// Guesses sent all at once are counted before any is checked: the name's
// five are checked, the rest refused without hashing, from whatever
// address they come.
TEST(Throttle, ParallelGuessesForOneNameCheckFiveAtMost) {
    ServerProcess server;
    ApiClient setup(server.apiPort());
    signUp(setup, server, "target");

    constexpr int kGuesses = 30;
    std::vector<std::string> codes(kGuesses);
    std::vector<std::thread> guessers;
    for (int i = 0; i < kGuesses; ++i)
        guessers.emplace_back([&, i] {
            codes[i] = tryLogin("127.0.7." + std::to_string(i + 1), server.apiPort(), "target", "guess").code();
        });
    for (std::thread& t : guessers)
        t.join();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "201"), 5) << "checked";
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "207"), kGuesses - 5) << "refused unchecked";
    const Reply refused = tryLogin("127.0.7.100", server.apiPort(), "target", "secret");
    EXPECT_EQ(refused.body["error"].value("message", ""), "登录失败次数过多,请 10 分钟后再试");
}

TEST(Throttle, FiveWrongSignUpCodesLockTheAddressUntilTheWaitIsOver) {
    ServerProcess server({"--login-lockout", std::to_string(kLockoutSeconds)});
    ApiClient guesser(server.apiPort(), "127.0.3.1");
    const std::string token = guesser.get("/user/verify", {"verify_for=access"}).body["result"]["token"];
    auto registerWith = [&](ApiClient& client, const std::string& mobile, const std::string& code) {
        return client.post("/user/register", {"token=" + token, "username=u" + mobile, "password=pw", "company=某公司",
                                              "contact_number=" + mobile, "captcha=" + code});
    };
    // One wrong code for each of five mobiles: no mobile reaches its own
    // limit, the address does.
    std::vector<std::pair<std::string, std::string>> codes;
    for (int i = 0; i < 5; ++i) {
        const std::string mobile = "1380000000" + std::to_string(i);
        ASSERT_TRUE(guesser.get("/user/captcha", {"token=" + token, "register_contact_number=" + mobile}).ok());
        const std::string code = server.lastCodeTo(mobile);
        codes.emplace_back(mobile, code);
        EXPECT_EQ(registerWith(guesser, mobile, code == "000000" ? "000001" : "000000").code(), "203");
    }
    const Reply refused = registerWith(guesser, codes[0].first, codes[0].second);
    EXPECT_EQ(refused.code(), "208");
    EXPECT_EQ(refused.body["error"].value("message", ""), "验证码错误次数过多,请 1 分钟后再试");
    ApiClient neighbour(server.apiPort(), "127.0.3.2");
    EXPECT_TRUE(registerWith(neighbour, codes[1].first, codes[1].second).ok()) << "another address signs up";

    std::this_thread::sleep_for(std::chrono::milliseconds(kLockoutSeconds * 1000 + 300));
    ApiClient back(server.apiPort(), "127.0.3.1"); // the server closed the idle connection
    EXPECT_TRUE(registerWith(back, codes[0].first, codes[0].second).ok()) << "the wait is over";
}

// A code belongs to the access token that asked for it: a burst of wrong
// codes, or a new code asked for the same mobile, sent with another token
// leaves it good.
TEST(Throttle, WrongCodesWithAnotherTokenLeaveAPendingCodeGood) {
    ServerProcess server;
    ApiClient owner(server.apiPort(), "127.0.8.1");
    const auto accessToken = [](ApiClient& client) {
        return client.get("/user/verify", {"verify_for=access"}).body["result"].value("token", "");
    };
    const std::string mine = accessToken(owner);
    const std::string mobile = "13800000077";
    ASSERT_TRUE(owner.get("/user/captcha", {"token=" + mine, "register_contact_number=" + mobile}).ok());
    const std::string code = server.lastCodeTo(mobile);
    const auto registerWith = [&](ApiClient& client, const std::string& token, const std::string& name,
                                  const std::string& guess) {
        return client.post("/user/register", {"token=" + token, "username=" + name, "password=pw", "company=某公司",
                                              "contact_number=" + mobile, "captcha=" + guess});
    };

    ApiClient attacker(server.apiPort(), "127.0.8.2");
    const std::string theirs = accessToken(attacker);
    // Each from an address of its own, so no address reaches its limit.
    for (int i = 0; i < 8; ++i) {
        ApiClient from(server.apiPort(), "127.0.8." + std::to_string(10 + i));
        const std::string guess = i == 7 ? code : "00000" + std::to_string(i);
        EXPECT_EQ(registerWith(from, theirs, "thief", guess).code(), "203") << "guess " << i + 1;
    }
    server.execute("UPDATE sms_outbox SET sent_at = '2000-01-01 00:00:00' WHERE mobile = ?", {mobile});
    ASSERT_TRUE(attacker.get("/user/captcha", {"token=" + theirs, "register_contact_number=" + mobile}).ok());

    EXPECT_TRUE(registerWith(owner, mine, "owner", code).ok()) << "the owner's code is still good";
    EXPECT_EQ(registerWith(attacker, theirs, "thief", server.lastCodeTo(mobile)).code(), "203")
        << "every code for the mobile ends with its account";
}

// Access tokens and sign-up codes cost a row and a text message: an address
// gets so many within ten minutes, others are not held up, and dead tokens
// go on a timer, with nobody logging in (every two seconds for tokens of
// eight seconds' idle time; which ones are dead is
// tests/server/TokenClockTest.cpp).
TEST(Throttle, AccessTokensAndCodesAreRationedPerAddress) {
    ServerProcess server({"--tokens-per-address", "5", "--codes-per-address", "3", "--token-idle", "8"});
    ApiClient flood(server.apiPort(), "127.0.9.1");
    std::vector<std::string> tokens;
    for (int i = 0; i < 5; ++i) {
        const Reply reply = flood.get("/user/verify", {"verify_for=access"});
        ASSERT_TRUE(reply.ok()) << i;
        tokens.push_back(reply.body["result"]["token"]);
    }
    const Reply noToken = flood.get("/user/verify", {"verify_for=access"});
    EXPECT_EQ(noToken.code(), "209");
    EXPECT_EQ(noToken.body["error"].value("message", ""), "请求过于频繁,请 10 分钟后再试");

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(
            flood.get("/user/captcha", {"token=" + tokens[0], "register_contact_number=1380000010" + std::to_string(i)})
                .ok())
            << i;
    EXPECT_EQ(flood.get("/user/captcha", {"token=" + tokens[1], "register_contact_number=13800000109"}).code(), "209");
    EXPECT_EQ(server.queryText("SELECT count(*) FROM sms_outbox"), "3");

    ApiClient other(server.apiPort(), "127.0.9.2");
    const Reply access = other.get("/user/verify", {"verify_for=access"});
    ASSERT_TRUE(access.ok()) << "another address is not held up";
    EXPECT_TRUE(other
                    .get("/user/captcha",
                         {"token=" + access.body["result"].value("token", ""), "register_contact_number=13800000109"})
                    .ok());

    EXPECT_EQ(server.queryText("SELECT count(*) FROM tokens"), "6");
    server.ageTokens(20s);
    const auto deadline = Clock::now() + 10s;
    while (server.queryText("SELECT count(*) FROM tokens") != "0" && Clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.queryText("SELECT count(*) FROM tokens"), "0") << "purged without a login";
}

int connectFrom(const char* source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `whole` at once, then `request` a byte every 100 ms and 'A's after
// it, until the server answers or closes the connection (or `stop` is set);
// the seconds from the connect to that, or -1 when it never came.
double trickle(const char* from, int port, const std::string& whole, const std::string& request,
               const std::atomic<bool>& stop) {
    const int fd = connectFrom(from, port);
    if (fd < 0)
        return -1;
    ::send(fd, whole.data(), whole.size(), MSG_NOSIGNAL);
    const auto start = Clock::now();
    double held = -1;
    for (std::size_t at = 0; !stop; ++at) {
        pollfd p{fd, POLLIN, 0};
        const char byte = at < request.size() ? request[at] : 'A';
        if (::poll(&p, 1, 0) > 0 || ::send(fd, &byte, 1, MSG_NOSIGNAL) <= 0) {
            held = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    ::close(fd);
    return held;
}

// 16 clients from one address trickle request heads that never end, each
// connecting again as soon as it is cut off, so that every connection its
// address may have is always taken. The head deadline cuts each off, an
// honest client of the same address gets the first connection that comes
// free, one from elsewhere is answered at once, and a body trickled after
// a whole head is cut off at the request's deadline.
TEST(Deadline, AnHonestRequestBesideTricklersFromItsOwnAddressIsAnswered) {
    constexpr int kTricklers = 16;
    constexpr double kHeadDeadline = 2.0;
    constexpr int kRequestDeadline = 4;
    ServerProcess server({"--request-deadline", std::to_string(kRequestDeadline)});
    const int port = server.apiPort();

    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<double> held; // per trickling connection, seconds from connect to cut
    std::vector<std::thread> tricklers;
    for (int i = 0; i < kTricklers; ++i) {
        tricklers.emplace_back([&, i] {
            // 20 ms apart: the library listens with a backlog of 5, and a
            // handshake the kernel drops is only retried a second later.
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * i));
            while (!stop) {
                const double seconds = trickle("127.0.4.1", port, "", "GET /user/verify?key=58392&parameters=", stop);
                if (seconds >= 0) {
                    std::lock_guard lock(mutex);
                    held.push_back(seconds);
                }
            }
        });
    }
    double bodyHeld = -1;
    std::thread body([&] {
        bodyHeld = trickle("127.0.4.3", port,
                           "POST /car/add HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           "Content-Length: 100000\r\n\r\n",
                           "", stop);
    });
    std::this_thread::sleep_for(1s); // every slot of the address is taken

    const auto timed = [](ApiClient& client) {
        const auto asked = Clock::now();
        const bool ok = client.get("/user/verify", {"verify_for=access"}).ok();
        return ok ? std::chrono::duration<double>(Clock::now() - asked).count() : -1.0;
    };
    ApiClient beside(port, "127.0.4.1");
    ApiClient elsewhere(port, "127.0.4.2");
    const double sameAddress = timed(beside);
    const double otherAddress = timed(elsewhere);
    EXPECT_GE(sameAddress, 0.0) << "answered";
    EXPECT_LT(sameAddress, 3.0);
    EXPECT_GE(otherAddress, 0.0) << "answered";
    EXPECT_LT(otherAddress, 1.0);

    std::this_thread::sleep_for(std::chrono::seconds(kRequestDeadline));
    stop = true;
    for (std::thread& t : tricklers)
        t.join();
    body.join();
    ASSERT_GE(held.size(), static_cast<std::size_t>(kTricklers)) << "every trickler was cut off";
    // Served at once or after waiting for one cut of its address at most.
    for (double seconds : held)
        EXPECT_LT(seconds, 2 * kHeadDeadline + 1.0);
    EXPECT_GT(bodyHeld, kRequestDeadline - 0.5);
    EXPECT_LT(bodyHeld, kRequestDeadline + 1.5);
    std::printf("abuse: beside %d tricklers, an honest request from their address answered in %.0f ms, from "
                "another in %.0f ms; %zu trickling connections cut off\n",
                kTricklers, sameAddress * 1000, otherAddress * 1000, held.size());
    EXPECT_NE(server.log().find("cut off"), std::string::npos);
}

// The resident size of the running server, or its peak so far, in MB.
double residentMegabytes(const ServerProcess& server, const char* field) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream cmdline(entry.path() / "cmdline");
        const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (args.find("halvek-server") == std::string::npos || args.find(server.databasePath()) == std::string::npos)
            continue;
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(field, 0) == 0)
                return std::stod(line.substr(std::strlen(field))) / 1024.0;
    }
    return -1;
}

// A request head is read up to 16 KB and 100 header lines; past that it is
// answered 431 (414 for a request line alone) and the connection closed.
TEST(HeadLimits, AHeadOverItsLimitsIsRefusedAtOnce) {
    ServerProcess server;
    const auto statusOf = [&](const std::string& head) {
        const int fd = connectFrom("127.0.5.1", server.apiPort());
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        std::string reply;
        char buffer[1024];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 3000) > 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return reply.substr(0, reply.find("\r\n"));
    };
    const auto headers = [](int lines, std::size_t valueLength) {
        std::string out;
        for (int i = 0; i < lines; ++i)
            out += "X-" + std::to_string(i) + ": " + std::string(valueLength, 'v') + "\r\n";
        return out;
    };
    const std::string get = "GET /user/verify HTTP/1.1\r\nHost: x\r\n";
    const struct {
        const char* name;
        std::string head;
        const char* status;
    } cases[] = {
        {"99 header lines and Host", get + headers(99, 10) + "\r\n", "HTTP/1.1 200 OK"},
        {"101 header lines", get + headers(100, 1) + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
        {"a header of 17 KB", get + headers(1, 17 * 1024) + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
        {"lines without their blank line", get + headers(5000, 1), "HTTP/1.1 431 Request Header Fields Too Large"},
        {"a path of 17 KB", "GET /" + std::string(17 * 1024, 'p') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414 URI Too Long"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statusOf(c.head), c.status) << c.name;
}

// Header lines sent without end from four connections at a time, each
// connecting again when it is refused: the server stays small, and an
// honest client is answered all the while.
TEST(HeadLimits, AHeaderFloodDoesNotTakeTheMemory) {
    ServerProcess server;
    const int port = server.apiPort();
    std::atomic<bool> stop{false};
    std::atomic<long long> sent{0};
    std::atomic<int> connections{0};
    std::vector<std::thread> floods;
    for (int i = 0; i < 4; ++i) {
        floods.emplace_back([&, i] {
            std::string lines = "GET /user/verify HTTP/1.1\r\n";
            for (int n = 0; n < 1000; ++n)
                lines += "A: b\r\n";
            const std::string from = "127.0.5." + std::to_string(10 + i);
            while (!stop) {
                const int fd = connectFrom(from.c_str(), port);
                connections += fd >= 0 ? 1 : 0;
                while (fd >= 0 && !stop && ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL) > 0)
                    sent += static_cast<long long>(lines.size());
                if (fd >= 0)
                    ::close(fd);
            }
        });
    }
    int answered = 0;
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(300ms);
        ApiClient honest(port);
        answered += honest.get("/user/verify", {"verify_for=access"}).ok() ? 1 : 0;
    }
    stop = true;
    for (std::thread& t : floods)
        t.join();
    const double peak = residentMegabytes(server, "VmHWM:");
    EXPECT_EQ(answered, 10);
    EXPECT_GT(peak, 0.0);
#ifdef ZENTRA_SANITIZED
    // AddressSanitizer keeps up to 256 MB of freed memory aside before it
    // reuses any, and a fast machine frees that much within the flood: the
    // server levels off near 450 MB there (a flood of 60 s; 12 MB without
    // the sanitizer). A head kept without limit grows by gigabytes in these
    // 3 s, so the bound still tells.
    EXPECT_LT(peak, 768.0);
#else
    EXPECT_LT(peak, 150.0);
#endif
    std::printf("abuse: %.0f MB of header lines over %d connections in 3 s; the server's peak resident size %.1f MB, "
                "now %.1f MB\n",
                static_cast<double>(sent) / 1e6, connections.load(), peak, residentMegabytes(server, "VmRSS:"));
}

// What a client is told of a token that died unused (how long a token lives
// in use and unused is tests/server/TokenClockTest.cpp, on a clock moved by
// hand).
TEST(Tokens, AnUnusedTokenExpiresAndGetsTheNotLoggedInReply) {
    ServerProcess server;
    ApiClient client(server.apiPort());
    const Account account = signUp(client, server, "sleeper");
    ParamList list = account.head();
    list.push_back("page_no=1");
    list.push_back("page_size=99");

    EXPECT_TRUE(client.get("/car/list", list).ok());
    server.ageTokens(std::chrono::hours(24) + 1s);
    ApiClient later(server.apiPort());
    const Reply expired = later.get("/car/list", list);
    EXPECT_EQ(expired.code(), "103");
    EXPECT_EQ(expired.body["error"].value("message", ""), "登录已失效,请重新登录");
    EXPECT_EQ(later.post("/car/add", saveItems(account, validCar("鲁A99999", "13300009999"))).code(), "103");
    EXPECT_EQ(server.queryText("SELECT count(*) FROM vehicles"), "0") << "a refused save changes nothing";
    EXPECT_FALSE(login(later, "sleeper", "secret").empty()) << "a new login gets a new token";
}

} // namespace
