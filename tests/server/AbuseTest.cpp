// halvek-server under attack: guessed passwords and sign-up codes, clients
// that trickle their requests to hold the workers, and tokens left unused.
// The times are the server's options, set short here.
#include "tests/server/ApiClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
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

// Wrong, wrong, ... refused even when right, waited, right. Whatever locked,
// the name or the address, the refusal never tells whether the name exists.
TEST(Throttle, FiveWrongPasswordsLockTheNameOrTheAddressUntilTheWaitIsOver) {
    ServerProcess server({"--login-lockout", std::to_string(kLockoutSeconds)});
    ApiClient setup(server.apiPort(), "127.0.2.1");
    signUp(setup, server, "victim");
    signUp(setup, server, "bystander");

    const struct {
        const char* name;
        // Which names the five wrong guesses go to, and which address sends them.
        std::vector<std::string> guessed;
        std::string attacker;
        // Then the right password of this account, from this address, is refused...
        std::string account;
        std::string from;
        // ...while this one from this address is let through at once.
        std::string spared;
        std::string sparedFrom;
    } cases[] = {
        {"the name, from any address", {"victim"}, "127.0.2.2", "victim", "127.0.2.3", "bystander", "127.0.2.8"},
        {"the address, for any name",
         {"nobody-1", "bystander", "nobody-2", "nobody-3", "nobody-4"},
         "127.0.2.4",
         "bystander",
         "127.0.2.4",
         "bystander",
         "127.0.2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApiClient attacker(server.apiPort(), c.attacker);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(tryLogin(attacker, c.guessed[i % c.guessed.size()], "guess").code(), "201") << i;

        ApiClient owner(server.apiPort(), c.from);
        const Reply refused = tryLogin(owner, c.account, "secret");
        EXPECT_EQ(refused.code(), "207");
        EXPECT_EQ(refused.body["error"].value("message", ""), "登录失败次数过多,请稍后再试");
        ApiClient other(server.apiPort(), c.sparedFrom);
        EXPECT_TRUE(tryLogin(other, c.spared, "secret").ok()) << "the lock covers only what guessed";
    }
    // An unknown name locks exactly like a known one: the answer cannot be
    // used to find out which names exist.
    ApiClient prober(server.apiPort(), "127.0.2.6");
    ApiClient prober2(server.apiPort(), "127.0.2.7");
    for (int i = 0; i < 5; ++i) {
        tryLogin(prober, "bystander", "guess");
        tryLogin(prober2, "nobody-at-all", "guess");
    }
    EXPECT_EQ(tryLogin(prober, "bystander", "guess").raw, tryLogin(prober2, "nobody-at-all", "guess").raw);

    std::this_thread::sleep_for(std::chrono::milliseconds(kLockoutSeconds * 1000 + 300));
    for (const auto& c : cases) {
        ApiClient owner(server.apiPort(), c.from);
        EXPECT_TRUE(tryLogin(owner, c.account, "secret").ok()) << c.name << ": the wait is over";
    }
    EXPECT_EQ(server.log().find("secret"), std::string::npos);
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
    EXPECT_EQ(refused.body["error"].value("message", ""), "验证码错误次数过多,请稍后再试");
    ApiClient neighbour(server.apiPort(), "127.0.3.2");
    EXPECT_TRUE(registerWith(neighbour, codes[1].first, codes[1].second).ok()) << "another address signs up";

    std::this_thread::sleep_for(std::chrono::milliseconds(kLockoutSeconds * 1000 + 300));
    ApiClient back(server.apiPort(), "127.0.3.1"); // the server closed the idle connection
    EXPECT_TRUE(registerWith(back, codes[0].first, codes[0].second).ok()) << "the wait is over";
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

// True once the server has closed the connection (or reset it).
bool closedByServer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// 64 clients trickle a request that never ends, a byte every 100 ms, from
// one address. The cap lets a few of them in, the deadline cuts those off,
// and an honest client from elsewhere is answered at once all the while.
TEST(Deadline, TricklingClientsAreCutOffAndAnHonestOneIsServedMeanwhile) {
    constexpr int kDeadlineSeconds = 3;
    constexpr int kTricklers = 64;
    ServerProcess server({"--request-deadline", std::to_string(kDeadlineSeconds)});

    // Each trickles until the server closes its connection, or gives up
    // after far longer than any deadline.
    std::vector<double> heldFor(kTricklers, -1.0); // seconds from connect to the close; -1: never
    std::vector<std::thread> tricklers;
    for (int i = 0; i < kTricklers; ++i) {
        tricklers.emplace_back([&, i] {
            // One after another, 20 ms apart: the library listens with a
            // backlog of 5, and a handshake the kernel drops is only retried
            // a second or three later, which would count as held here.
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * i));
            const int fd = connectFrom("127.0.4.1", server.apiPort());
            if (fd < 0)
                return;
            const auto start = Clock::now();
            const std::string request = "GET /user/verify?key=58392&parameters=";
            for (std::size_t at = 0; Clock::now() - start < 30s; ++at) {
                const char byte = at < request.size() ? request[at] : 'A';
                if (closedByServer(fd) || ::send(fd, &byte, 1, MSG_NOSIGNAL) <= 0) {
                    heldFor[i] = std::chrono::duration<double>(Clock::now() - start).count();
                    break;
                }
                std::this_thread::sleep_for(100ms);
            }
            ::close(fd);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * kTricklers + 300)); // all are in

    ApiClient honest(server.apiPort());
    const auto asked = Clock::now();
    const Reply reply = honest.get("/user/verify", {"verify_for=access"});
    const auto answered = Clock::now() - asked;
    EXPECT_TRUE(reply.ok()) << reply.raw;
    EXPECT_LT(answered, 1s);

    for (std::thread& t : tricklers)
        t.join();
    int cutAtDeadline = 0;
    for (int i = 0; i < kTricklers; ++i) {
        ASSERT_GE(heldFor[i], 0.0) << "trickler " << i << " was never cut off";
        EXPECT_LT(heldFor[i], kDeadlineSeconds + 2.0) << "trickler " << i;
        if (heldFor[i] > kDeadlineSeconds - 0.5)
            ++cutAtDeadline;
    }
    // The ones let in were held to the deadline; the rest refused at once.
    EXPECT_GE(cutAtDeadline, 1);
    EXPECT_LE(cutAtDeadline, 16) << "the cap of connections per address";
    std::printf("abuse: honest request answered in %.1f ms beside %d tricklers; %d held to the %d s deadline, "
                "%d refused at once\n",
                std::chrono::duration<double, std::milli>(answered).count(), kTricklers, cutAtDeadline,
                kDeadlineSeconds, kTricklers - cutAtDeadline);
    EXPECT_NE(server.log().find("cut off"), std::string::npos);
}

TEST(Tokens, AnUnusedTokenExpiresAndGetsTheNotLoggedInReply) {
    ServerProcess server({"--token-idle", "3"});
    ApiClient client(server.apiPort());
    const Account account = signUp(client, server, "sleeper");
    ParamList list = account.head();
    list.push_back("page_no=1");
    list.push_back("page_size=99");

    // In use, it lives past its idle time. (A fresh connection after each
    // pause: the server closes an idle one after a second.)
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(ApiClient(server.apiPort()).get("/car/list", list).ok()) << i;
        std::this_thread::sleep_for(1s);
    }
    std::this_thread::sleep_for(4500ms);
    ApiClient later(server.apiPort());
    const Reply expired = later.get("/car/list", list);
    EXPECT_EQ(expired.code(), "103");
    EXPECT_EQ(expired.body["error"].value("message", ""), "登录已失效,请重新登录");
    EXPECT_EQ(later.post("/car/add", saveItems(account, validCar("鲁A99999", "13300009999"))).code(), "103");
    EXPECT_EQ(server.queryText("SELECT count(*) FROM vehicles"), "0") << "a refused save changes nothing";
    EXPECT_FALSE(login(later, "sleeper", "secret").empty()) << "a new login gets a new token";
}

} // namespace
