// SPDX-License-Identifier: Apache-2.0
// halvek-server under pressure, over loopback only and bounded in count and
// time. ZENTRA_LOAD_REQUESTS sets the requests per client (default 60 in the
// suite; 500 by hand), and the test prints throughput and latency.
#include "tests/server/ApiClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

using namespace halvek::test;
using zentra::test::ServerProcess;
using namespace std::chrono_literals;

namespace {

constexpr int kClients = 8;

int RequestsPerClient() {
    const char* text = std::getenv("ZENTRA_LOAD_REQUESTS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? std::min(n, 5000) : 60;
}

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What each client knows the service acknowledged: its vehicles and their
// drivers.
struct Ledger {
    std::map<std::string, std::string> drivers; // plate -> driver name
};

TEST(Load, MixedClientsGetRightAnswersAndLoseNoAcknowledgedWrite) {
    ServerProcess server({"--auto-authorise", "0"});
    ApiClient setup(server.apiPort());
    const Account account = signUp(setup, server, "load");
    server.execute("UPDATE accounts SET balance_fen = 100000000 WHERE login_name = 'load'");
    const int each = RequestsPerClient();

    std::atomic<int> wrong{0};
    std::mutex mutex;
    std::vector<double> latencies;
    std::vector<Ledger> ledgers(kClients);
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            ApiClient client(server.apiPort());
            Ledger& ledger = ledgers[static_cast<std::size_t>(c)];
            std::vector<double> mine;
            int added = 0;
            for (int i = 0; i < each; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                bool right = true;
                switch (i % 6) {
                case 0:
                case 1: { // add
                    Car car = validCar(plateOf(c, added), mobileOf(c, added));
                    const Reply reply = client.post("/car/add", saveItems(account, car));
                    right = reply.ok();
                    if (right) {
                        ledger.drivers[car["plate_number"]] = car["driver_name"];
                        ++added;
                    }
                    break;
                }
                case 2: { // a page of the list
                    const Reply reply =
                        client.get("/car/list", {account.head()[0], account.head()[1], "page_no=1", "page_size=99"});
                    right = reply.ok() && reply.body["result"]["car_lists"].is_array();
                    break;
                }
                case 3: { // edit the newest of our own
                    if (ledger.drivers.empty()) {
                        break;
                    }
                    const std::string plate = ledger.drivers.rbegin()->first;
                    Car car = validCar(plate, mobileOf(c, 50000 + i));
                    car["driver_name"] = "改" + std::to_string(i % 7);
                    const Reply reply = client.post("/car/edit", saveItems(account, car));
                    right = reply.ok();
                    if (right) {
                        ledger.drivers[plate] = car["driver_name"];
                    }
                    break;
                }
                case 4: { // locate one of our own
                    if (ledger.drivers.empty()) {
                        break;
                    }
                    const std::string plate = ledger.drivers.begin()->first;
                    client.get("/car/open_locate", vehicleItems(account, plate));
                    const Reply reply = client.get("/car/locate", vehicleItems(account, plate));
                    right = reply.ok() && reply.body["result"]["location"].is_string();
                    break;
                }
                case 5: { // delete the oldest of our own
                    if (ledger.drivers.size() < 2) {
                        break;
                    }
                    const std::string plate = ledger.drivers.begin()->first;
                    const Reply reply = client.post("/car/delete", vehicleItems(account, plate));
                    right = reply.ok();
                    if (right) {
                        ledger.drivers.erase(plate);
                    }
                    break;
                }
                }
                if (!right) {
                    ++wrong;
                }
                mine.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    EXPECT_EQ(wrong.load(), 0);
    // Every acknowledged write is there, and nothing else is.
    std::map<std::string, std::string> expected;
    for (const Ledger& ledger : ledgers) {
        expected.insert(ledger.drivers.begin(), ledger.drivers.end());
    }
    std::map<std::string, std::string> stored;
    for (const Json& car : listAll(setup, account)) {
        stored[car["plate_number"].get<std::string>()] = car["driver_name"].get<std::string>();
    }
    EXPECT_EQ(stored, expected);

    std::sort(latencies.begin(), latencies.end());
    const double p50 = latencies[latencies.size() / 2];
    const double p99 = latencies[latencies.size() * 99 / 100];
    std::printf("load: %d clients x %d requests in %.2f s: %.0f requests/s, p50 %.2f ms, p99 %.2f ms\n", kClients, each,
                seconds, static_cast<double>(latencies.size()) / seconds, p50, p99);
}

// Hostile or broken clients are refused or cut off, and a well-behaved client
// is served all the while.
TEST(Load, AbusiveConnectionsDoNotHarmOtherClients) {
    // Every connection here comes from one address; without the cap per
    // address this shows the order of service alone (AbuseTest has the cap).
    ServerProcess server({"--max-connections-per-address", "0"});
    ApiClient client(server.apiPort());
    const auto served = [&] { return client.get("/user/verify", {"verify_for=access"}).ok(); };
    ASSERT_TRUE(served());

    // A body over the limit, a path and a header of 100 KB.
    const std::string huge(100 * 1024, 'a');
    EXPECT_EQ(client.postRaw("/car/add", std::string(2 * 1024 * 1024, 'x')).status, 413);
    EXPECT_NE(client.getRaw("/car/" + huge, "key=1").status, 200);
    {
        httplib::Client raw("127.0.0.1", server.apiPort());
        const auto reply = raw.Get("/user/verify", {{"X-Junk", huge}});
        EXPECT_TRUE(!reply || reply->status != 200);
    }
    EXPECT_TRUE(served());

    // Slow clients that trickle their request, one byte at a time.
    std::atomic<bool> stop{false};
    std::vector<std::thread> trickles;
    for (int i = 0; i < 4; ++i) {
        trickles.emplace_back([&] {
            const int fd = Connect(server.apiPort());
            const std::string request = "GET /user/verify?key=58392 HTTP/1.1\r\nHost: x\r\n";
            for (std::size_t at = 0; fd >= 0 && !stop && at < request.size(); ++at) {
                if (::send(fd, request.data() + at, 1, MSG_NOSIGNAL) <= 0) {
                    break;
                }
                std::this_thread::sleep_for(200ms);
            }
            if (fd >= 0) {
                ::close(fd);
            }
        });
    }
    // And 1,000 connections opened at once that never send anything: the
    // connects are not waited for, as a flood would not.
    std::vector<int> idle;
    for (int i = 0; i < 1000; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(server.apiPort()));
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        idle.push_back(fd);
    }
    std::this_thread::sleep_for(500ms); // the flood reaches the server
    const auto t0 = std::chrono::steady_clock::now();
    int ok = 0;
    for (int i = 0; i < 20; ++i) {
        // A new connection every time, each behind the flood.
        ApiClient fresh(server.apiPort());
        ok += fresh.get("/user/verify", {"verify_for=access"}).ok() ? 1 : 0;
    }
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    stop = true;
    for (int fd : idle) {
        ::close(fd);
    }
    for (std::thread& t : trickles) {
        t.join();
    }
    EXPECT_EQ(ok, 20);
    EXPECT_LT(elapsed, 30s) << "the honest client waited behind the abusive ones";
    std::printf("load: 20 honest requests beside 1,000 idle and 4 trickling connections in %.2f s\n",
                std::chrono::duration<double>(elapsed).count());
    EXPECT_TRUE(served());
}

} // namespace
