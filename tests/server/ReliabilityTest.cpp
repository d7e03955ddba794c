// SPDX-License-Identifier: Apache-2.0
#include "tests/server/ApiClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

using namespace halvek::test;
using zentra::test::ServerProcess;

namespace {

// The two concurrency tests share this count: 8 threads, each with its own ApiClient.
constexpr int kClients = 8;

TEST(Concurrency, ParallelAddsAllLand) {
    // 8 clients × 200 adds = 1600 vehicles, all for the same account.
    constexpr int kEach = 200;
    ServerProcess server;
    ApiClient setup(server.apiPort());
    const Account account = signUp(setup, server, "parallel");

    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        // c is captured by value because the loop variable changes before the thread runs. plateOf
        // and mobileOf with distinct (c, i) give each add a plate and mobile of its own.
        clients.emplace_back([&, c] {
            ApiClient client(server.apiPort());
            for (int i = 0; i < kEach; ++i) {
                if (!client.post("/car/add", saveItems(account, validCar(plateOf(c, i), mobileOf(c, i)))).ok())
                    ++failures;
            }
        });
    }
    for (std::thread& t : clients)
        t.join();

    EXPECT_EQ(failures.load(), 0);
    const Json cars = listAll(setup, account);
    EXPECT_EQ(cars.size(), static_cast<std::size_t>(kClients * kEach));
    std::set<std::string> plates;
    for (const Json& car : cars)
        plates.insert(car["plate_number"].get<std::string>());
    // A count of 1600 could still hide a lost add replaced by a duplicate. The set of distinct
    // plates must also reach 1600.
    EXPECT_EQ(plates.size(), static_cast<std::size_t>(kClients * kEach));
}

TEST(Concurrency, ParallelLocatesChargeExactlyTwentyFenEachAndNeverOverdraw) {
    // With auto-authorise 0 every opened vehicle can be located at once, so the balance is the
    // only thing that limits the locates.
    ServerProcess server({"--auto-authorise", "0"});
    ApiClient setup(server.apiPort());
    const Account account = signUp(setup, server, "charges"); // 5.00: room for 25 locates
    for (int c = 0; c < kClients; ++c) {
        ASSERT_TRUE(setup.post("/car/add", saveItems(account, validCar(plateOf(c, 0), mobileOf(c, 0)))).ok());
        // One vehicle per client, so threads charge the same balance through different vehicles.
        ASSERT_TRUE(setup.get("/car/open_locate", vehicleItems(account, plateOf(c, 0))).ok());
    }

    constexpr int kEach = 5; // 40 attempts for 25 locates' worth of money
    std::atomic<int> located{0};
    std::atomic<int> refused{0};
    std::atomic<int> other{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            ApiClient client(server.apiPort());
            for (int i = 0; i < kEach; ++i) {
                const Reply reply = client.get("/car/locate", vehicleItems(account, plateOf(c, 0)));
                if (reply.ok())
                    ++located;
                else if (reply.code() == "401")
                    ++refused;
                else
                    ++other;
            }
        });
    }
    for (std::thread& t : clients)
        t.join();

    // 25 locates × 20 fen = 500 fen, the whole balance. The other 15 of the 40 attempts must be
    // refused, not charged.
    EXPECT_EQ(located.load(), 25);
    EXPECT_EQ(refused.load(), 15);
    EXPECT_EQ(other.load(), 0);
    // A balance of exactly 0, rather than below it, shows that no two racing charges both passed
    // the balance check.
    EXPECT_EQ(server.queryText("SELECT balance_fen FROM accounts WHERE login_name = 'charges'"), "0");
    // Each successful locate writes exactly one track point and each refused one writes none.
    EXPECT_EQ(server.queryText("SELECT count(*) FROM track_points"), "25");
}

TEST(Durability, AKilledServerKeepsEveryAcknowledgedWrite) {
    ServerProcess server;
    ApiClient setup(server.apiPort());
    const Account account = signUp(setup, server, "durable");

    // Updated only after a reply is ok, so it counts the adds the server confirmed.
    std::atomic<int> acknowledged{0};
    std::thread writer([&] {
        ApiClient client(server.apiPort());
        for (int i = 0; i < 5000; ++i) {
            if (!client.post("/car/add", saveItems(account, validCar(plateOf(0, i), mobileOf(0, i)))).ok())
                return; // the server is gone
            // Example: when the 150th add is confirmed, i is 149 and acknowledged becomes 150.
            acknowledged = i + 1;
        }
    });
    // The server is killed only once at least 150 adds are confirmed. Polling every millisecond,
    // with a 20 s deadline, keeps a slow server from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (acknowledged < 150 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The kill is unlike the stop at the end of the test, whose exit status is checked. The
    // writer's next post then fails and its thread returns.
    server.kill();
    writer.join();
    ASSERT_GE(acknowledged.load(), 150);

    // The restart uses the same database files, which must pass SQLite's integrity check.
    server.start();
    EXPECT_EQ(server.queryText("PRAGMA integrity_check"), "ok");
    ApiClient after(server.apiPort());
    const Json cars = listAll(after, account); // the token outlived the crash too
    std::set<std::string> plates;
    for (const Json& car : cars)
        plates.insert(car["plate_number"].get<std::string>());
    // Every confirmed plate must have survived the kill.
    for (int i = 0; i < acknowledged; ++i)
        EXPECT_TRUE(plates.contains(plateOf(0, i))) << plateOf(0, i);
    // At most the one request in flight may have landed without its answer.
    EXPECT_LE(plates.size(), static_cast<std::size_t>(acknowledged + 1));

    EXPECT_EQ(server.stop(), 0) << "SIGTERM ends the server cleanly";
}

// The database holds password hashes and live tokens: its files are the
// owner's alone, and files an earlier version left readable are narrowed.
TEST(Durability, TheDatabaseFilesAreTheOwnersAlone) {
    ServerProcess server;
    // The main file, its -wal and its -shm must each exist and carry permission bits 0600. The
    // mask 0777 drops the file-type bits from st_mode. An ASSERT failure inside the lambda leaves
    // only the lambda.
    const auto expectPrivate = [&](const char* when) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            struct stat status {};
            ASSERT_EQ(::stat((server.databasePath() + suffix).c_str(), &status), 0) << when << suffix;
            EXPECT_EQ(status.st_mode & 0777, 0600u) << when << ": halvek.db" << suffix;
        }
    };
    ApiClient client(server.apiPort());
    signUp(client, server, "private");
    expectPrivate("created");

    server.stop();
    // While stopped, all three files are widened to 0644. After the restart the server must narrow
    // them again.
    for (const char* suffix : {"", "-wal", "-shm"})
        ::chmod((server.databasePath() + suffix).c_str(), 0644);
    server.start();
    ApiClient again(server.apiPort());
    // The login shows the restarted server works on the narrowed files, and gives it a write
    // before the modes are checked.
    EXPECT_FALSE(login(again, "private", "secret").empty());
    expectPrivate("left readable");
}

// The first version kept one sign-up code per mobile; its database opens,
// its pending codes are dropped, and sign-up works.
TEST(Durability, ADatabaseOfTheFirstVersionOpensAndSignsUp) {
    ServerProcess server;
    server.stop();
    // The table is rebuilt keyed by mobile, holding one code per mobile. It gets one unexpired
    // pending code, and user_version is set to 1.
    server.execute("DROP TABLE captchas");
    server.execute("CREATE TABLE captchas (mobile TEXT PRIMARY KEY, code TEXT NOT NULL, expires_at INTEGER NOT NULL, "
                   "failures INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID");
    server.execute("INSERT INTO captchas VALUES ('13800000001', '123456', 9999999999, 0)");
    server.execute("PRAGMA user_version = 1");
    server.start();
    ApiClient client(server.apiPort());
    EXPECT_NO_THROW(signUp(client, server, "upgraded"));
    // On start the schema is raised to version 2 and the old pending code is dropped, so the
    // captchas table is empty.
    EXPECT_EQ(server.queryText("PRAGMA user_version"), "2");
    EXPECT_EQ(server.queryText("SELECT count(*) FROM captchas"), "0");
}

TEST(Ports, ASecondServerCannotTakeAPortInUse) {
    ServerProcess first;
    // The server's constructor throws std::runtime_error when either port is already bound. The
    // first server must keep answering afterwards.
    EXPECT_THROW(ServerProcess({"--api-port", std::to_string(first.apiPort())}), std::runtime_error);
    EXPECT_THROW(ServerProcess({"--portal-port", std::to_string(first.portalPort())}), std::runtime_error);
    ApiClient client(first.apiPort());
    EXPECT_TRUE(client.get("/user/verify", {"verify_for=access"}).ok());
}

TEST(AutoAuthorise, TheOwnerAnswersAfterTheGivenDelay) {
    // A delay of 1 means the first locate straight after open_locate gets 402. Polling every 100
    // ms for up to 5 s then waits for the answer.
    ServerProcess server({"--auto-authorise", "1"});
    ApiClient client(server.apiPort());
    const Account account = signUp(client, server, "waits");
    ASSERT_TRUE(client.post("/car/add", saveItems(account, validCar("鲁A00001", "13300000001"))).ok());
    ASSERT_TRUE(client.get("/car/open_locate", vehicleItems(account, "鲁A00001")).ok());
    EXPECT_EQ(client.get("/car/locate", vehicleItems(account, "鲁A00001")).code(), "402");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Reply reply;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        reply = client.get("/car/locate", vehicleItems(account, "鲁A00001"));
    } while (!reply.ok() && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(reply.ok()) << reply.raw;
}

TEST(AutoAuthorise, AskingAgainDoesNotPutTheAnswerOff) {
    // The delay of 30 s keeps the due time pending for the whole test.
    ServerProcess server({"--auto-authorise", "30"});
    ApiClient client(server.apiPort());
    const Account account = signUp(client, server, "asks-twice");
    ASSERT_TRUE(client.post("/car/add", saveItems(account, validCar("鲁A00002", "13300000002"))).ok());
    const auto due = [&] {
        return server.queryText("SELECT authorise_due FROM vehicles WHERE plate_number = '鲁A00002'");
    };
    ASSERT_TRUE(client.get("/car/open_locate", vehicleItems(account, "鲁A00002")).ok());
    const std::string first = due();
    ASSERT_FALSE(first.empty());
    // After 1.1 s a due time recomputed from the second open_locate would differ from first. The
    // check is that it is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // the next second
    ASSERT_TRUE(client.get("/car/open_locate", vehicleItems(account, "鲁A00002")).ok());
    EXPECT_EQ(due(), first);
}

} // namespace

namespace {

// Sends raw bytes to the API port and reads until the server closes or 2 s
// pass.
std::string rawExchange(int port, const std::string& request) {
    // SO_RCVTIMEO makes recv fail after 2 s without data, which ends the read loop. The loop also
    // ends when recv returns 0 because the server closed.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string reply;
    // A failed connect or a short send skips the read and returns an empty reply.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return reply;
}

// A client may take a connection the server keeps for reuse; after an
// HTTP/1.0 request the server closes it, so it must say so.
TEST(Connections, AnHttp10RequestIsAnsweredWithConnectionClose) {
    ServerProcess server;
    // The form's key and sign are not valid values, and the test still expects a 200 status line.
    const std::string form = "key=58392&parameters=x&sign=y";
    const struct {
        const char* name;
        std::string request;
    } cases[] = {
        {"1.0 POST", "POST /car/edit HTTP/1.0\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                     "Content-Length: " +
                         std::to_string(form.size()) + "\r\n\r\n" + form},
        {"1.0 GET", "GET /car/list?key=1 HTTP/1.0\r\nHost: x\r\n\r\n"},
        {"1.1 GET that closes", "GET /car/list?key=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
    };
    for (const auto& c : cases) {
        const std::string reply = rawExchange(server.apiPort(), c.request);
        // Only the head is searched, up to the blank line. With no blank line the whole reply is
        // searched.
        const std::string head = reply.substr(0, reply.find("\r\n\r\n"));
        EXPECT_NE(head.find("HTTP/1.1 200"), std::string::npos) << c.name << "\n" << head;
        EXPECT_NE(head.find("Connection: close"), std::string::npos) << c.name << "\n" << head;
    }
}

} // namespace
