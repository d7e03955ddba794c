// SPDX-License-Identifier: Apache-2.0
#include "service/Transport.h"

#include "protocol/Result.h"
#include "service/ApiUrl.h"
#include "tests/service/FixedClock.h"
#include "tests/support/FixtureServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Halvek;
using zentra::test::FixtureServer;

namespace {

// Each test gets a fresh FixtureServer, built before SetUp and so already listening when the base
// URL is pointed at it.
class TransportTest : public ::testing::Test {
protected:
    // A fixed clock, so the signature the test works out afterwards is the
    // one that was sent even when a second boundary falls in between.
    void SetUp() override {
        SetApiBaseUrl(server.baseUrl());
        SetClock([] { return zentra::test::LocalTimeOf(2026, 12, 12, 9, 30, 5); });
    }
    void TearDown() override {
        // HttpClient::instance() is one object for the whole process, so limits lowered by the
        // stall and size tests are set back to a default-constructed TransportLimits before the
        // next test.
        HttpClient::instance().setLimits(TransportLimits{});
        SetClock({});
    }

    // Destroyed after TearDown; its destructor stops the server and joins its thread, so a handler
    // still running holds the test up until it returns.
    FixtureServer server;
};

TEST_F(TransportTest, GetSendsTheSignedQueryOverHttp11) {
    const auto body = ApiGet("/car/list", {"token=t", "page_no=1"});
    // A body comes back only for a passing exchange, as the later tests that expect false show.
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, R"({"success":true})");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& req = requests[0];
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.version, "HTTP/1.1");
    EXPECT_TRUE(req.body.empty());
    // Because the clock is fixed, signing the same items again here yields exactly what ApiGet
    // sent.
    const ParamList signedItems = SignParams({"token=t", "page_no=1"});
    // A GET carries everything in the target: path, '?', then key, parameters and sign joined by
    // '&', and no body.
    EXPECT_EQ(req.target, "/car/list?" + signedItems[0] + "&" + signedItems[1] + "&" + signedItems[2]);
}

TEST_F(TransportTest, PostSendsTheSignedFormOverHttp10) {
    const auto body = ApiPost("/car/add", {"token=t", "plate_number=京A12345"});
    ASSERT_TRUE(body);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& req = requests[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/car/add");
    // POST goes out as HTTP/1.0 with the signed items as a form body and a bare target, unlike the
    // HTTP/1.1 GET above.
    EXPECT_EQ(req.version, "HTTP/1.0");
    const auto type = req.headers.find("Content-Type");
    ASSERT_NE(type, req.headers.end());
    EXPECT_EQ(type->second, "application/x-www-form-urlencoded");
    const ParamList signedItems = SignParams({"token=t", "plate_number=京A12345"});
    EXPECT_EQ(req.body, signedItems[0] + "&" + signedItems[1] + "&" + signedItems[2]);
}

TEST_F(TransportTest, ReturnsCookiesTheServiceSet) {
    server.setHandler([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/first") {
            // Only the first path sets a cookie, so a Cookie header on the second request can only
            // have come from this reply.
            res.set_header("Set-Cookie", "session=abc123; Path=/");
        }
        res.set_content(R"({"success":true})", "application/json");
    });
    ASSERT_TRUE(ApiGet("/first", {}));
    ASSERT_TRUE(ApiPost("/second", {}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto cookie = requests[1].headers.find("Cookie");
    ASSERT_NE(cookie, requests[1].headers.end());
    // The cookie crosses from a GET to a POST on another path, and only its name and value are
    // sent back, without the Path attribute.
    EXPECT_EQ(cookie->second, "session=abc123");
}

TEST_F(TransportTest, OnlySuccessStatusesPass) {
    const struct {
        int status;
        bool passes;
    } cases[] = {{200, true}, {201, true}, {299, true}, {301, false}, {302, false}, {404, false}, {500, false}};
    for (const auto& c : cases) {
        server.setHandler([status = c.status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            // Redirects carry a Location, so a client that followed one would make an extra
            // request that the count after the loop would show.
            if (status / 100 == 3) {
                res.set_header("Location", "/elsewhere");
            }
            res.set_content(R"({"success":true})", "application/json");
        });
        // Seven statuses, each tried with a GET and a POST, give the fourteen requests counted
        // below; 299 passes and 301 fails, so only the 2xx range succeeds.
        EXPECT_EQ(ApiGet("/user/verify", {}).has_value(), c.passes) << c.status;
        EXPECT_EQ(ApiPost("/user/register", {}).has_value(), c.passes) << c.status;
    }
    // A redirect is never followed: only the two requests per status arrived.
    EXPECT_EQ(server.requests().size(), 14u);
}

TEST_F(TransportTest, RefusedConnectionAndForeignSchemesFail) {
    // Nothing listens at ClosedPort(), so the connection is refused.
    SetApiBaseUrl("http://127.0.0.1:" + std::to_string(zentra::test::ClosedPort()));
    EXPECT_FALSE(ApiGet("/user/verify", {}));
    SetApiBaseUrl("file:///etc");
    EXPECT_FALSE(ApiGet("/passwd", {}));
    // This base points at the live fixture's port, so the empty record below shows the scheme is
    // turned away before a request reaches the server.
    SetApiBaseUrl("ftp://127.0.0.1:" + std::to_string(server.port()));
    EXPECT_FALSE(ApiPost("/user/verify", {}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TransportTest, StalledReplyEndsWithinTheStallBound) {
    // Shared with the handler, which outlives this body until the server stops.
    auto release = std::make_shared<std::atomic<bool>>(false);
    server.setHandler([release](const httplib::Request&, httplib::Response& res) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!*release && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        res.set_content(R"({"success":true})", "application/json");
    });
    TransportLimits limits;
    // One second without progress is allowed; the 8-second bound below leaves margin over that
    // second yet stays far under the handler's 20-second hold.
    limits.stallTimeout = std::chrono::seconds(1);
    HttpClient::instance().setLimits(limits);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(ApiGet("/car/list", {}));
    // Measured before the release flag is set, so the handler's wake-up is not counted; releasing
    // afterwards lets the server stop quickly when the fixture is torn down.
    const auto elapsed = std::chrono::steady_clock::now() - started;
    *release = true;
    EXPECT_LT(elapsed, std::chrono::seconds(8));
}

TEST_F(TransportTest, OversizedReplyIsAbandoned) {
    TransportLimits limits;
    limits.maxBodyBytes = 1000;
    HttpClient::instance().setLimits(limits);
    // 1000 spaces plus "{}" is 1002 bytes, two over the cap of 1000.
    server.reply(std::string(1000, ' ') + "{}");
    EXPECT_FALSE(ApiGet("/car/list", {}));
    // Without Content-Length the cap must hold while the body streams in.
    server.setHandler([](const httplib::Request&, httplib::Response& res) {
        // Two 600-byte chunks make 1200 bytes, with no length known before the body arrives.
        res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
            const std::string chunk(600, ' ');
            sink.write(chunk.data(), chunk.size());
            sink.write(chunk.data(), chunk.size());
            sink.done();
            return true;
        });
    });
    EXPECT_FALSE(ApiGet("/car/list", {}));
    server.reply(std::string(998, ' ') + "{}");
    // 998 spaces plus "{}" is exactly 1000 bytes and passes, so the cap admits a body equal to
    // maxBodyBytes.
    EXPECT_TRUE(ApiGet("/car/list", {}));
}

// A server that, like many, answers an HTTP/1.0 request as if it kept the
// connection and then closes it. The client must open a new connection for
// the request after such an exchange, or that request fails while it is sent.
TEST_F(TransportTest, NoConnectionIsReusedAfterAnHttp10Exchange) {
    httplib::Server keeping;
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> seen; // method, client port
    auto record = [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            seen.emplace_back(req.method, req.remote_port);
        }
        res.set_content(R"({"success":true})", "application/json");
    };
    keeping.Get(".*", record);
    keeping.Post(".*", record);
    // The server keeps connections open for up to 1000 requests, so any reuse by the client would
    // show as a repeated client port.
    keeping.set_keep_alive_max_count(1000);
    keeping.set_keep_alive_timeout(1); // stopping waits for the client's idle connection
    keeping.set_tcp_nodelay(true);
    const int port = keeping.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { keeping.listen_after_bind(); });
    // listen_after_bind runs on the other thread; waiting for is_running keeps the first request
    // from racing the start.
    while (!keeping.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SetApiBaseUrl("http://127.0.0.1:" + std::to_string(port));

    int failures = 0;
    // Each round sends a POST then a GET, so seen alternates POST, GET and ends with 200 entries.
    for (int i = 0; i < 100; ++i) {
        failures += ApiPost("/car/edit", {"token=t"}) ? 0 : 1;
        failures += ApiGet("/car/list", {"token=t"}) ? 0 : 1;
    }
    // Stopped and joined before seen is read, so no handler is still appending to it.
    keeping.stop();
    thread.join();

    EXPECT_EQ(failures, 0);
    ASSERT_EQ(seen.size(), 200u);
    // Each POST on a connection of its own: not one kept from the GET before
    // it, and not kept for the GET after it.
    for (std::size_t i = 0; i + 1 < seen.size(); i += 2) {
        ASSERT_EQ(seen[i].first, "POST");
        // The client port names the connection: for i = 2 the POST at seen[2] must differ in port
        // from the GET at seen[1] before it and from the GET at seen[3] after it.
        EXPECT_NE(seen[i].second, seen[i + 1].second) << "the GET after POST " << i / 2 << " reused its connection";
        if (i > 0) {
            EXPECT_NE(seen[i - 1].second, seen[i].second) << "POST " << i / 2 << " went on a kept connection";
        }
    }
}

TEST_F(TransportTest, CancelEndsTheExchangeAtOnceAndFailsLaterOnesUntilAllowed) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    server.setHandler([release](const httplib::Request&, httplib::Response& res) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!*release && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        res.set_content(R"({"success":true})", "application/json");
    });
    std::thread canceller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Called from another thread while ApiGet is still blocked on the held reply.
        HttpClient::instance().cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(ApiGet("/car/list", {}));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    canceller.join();
    // The reply is held for up to 20 seconds, so returning within 1.5 seconds, 200 ms of which is
    // the canceller's delay, shows cancel ends the exchange rather than waiting for it.
    EXPECT_LT(elapsed, std::chrono::milliseconds(1500));

    // Still cancelled: a later request fails without being sent.
    const std::size_t sent = server.requests().size();
    EXPECT_FALSE(ApiGet("/car/list", {}));
    // The server's record did not grow, so while cancelled the client fails without sending.
    EXPECT_EQ(server.requests().size(), sent);

    *release = true;
    // allow() lifts the cancel; the release just before lets the first, still held handler finish,
    // so the next GET gets a prompt reply.
    HttpClient::instance().allow();
    EXPECT_TRUE(ApiGet("/car/list", {}));
}

TEST_F(TransportTest, ABatchRunsInParallelWithinItsWindowAndStopsWhenAsked) {
    // Exchange 0 is slow; the others answer at once. With a window of 4 the
    // batch may not run past exchange 3 until exchange 0 is done.
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    server.setHandler([&](const httplib::Request& req, httplib::Response& res) {
        // inFlight counts handlers running at once; the compare_exchange_weak loop raises
        // mostInFlight to now, reloading most on each failed exchange, and ends once now is no
        // larger or the store succeeds.
        const int now = ++inFlight;
        int most = mostInFlight;
        while (now > most && !mostInFlight.compare_exchange_weak(most, now)) {
        }
        if (req.path == "/0") {
            // Exchange 0 is held 300 ms so the fast ones finish while it is still open.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        --inFlight;
        res.set_content(req.path, "text/plain");
    });
    std::vector<std::size_t> order;
    std::vector<std::size_t> startedBeforeZeroEnded;
    bool zeroEnded = false;
    // Going by the assertions below, no more than 3 exchanges run at once, and no index past 3
    // starts before exchange 0 is reported, matching the window of 4 named above.
    HttpClient::instance().perform(
        10, 3, 4,
        [&](std::size_t index) {
            if (!zeroEnded) {
                startedBeforeZeroEnded.push_back(index);
            }
            return Exchange{server.baseUrl() + "/" + std::to_string(index), std::nullopt};
        },
        [&](std::size_t index, std::optional<std::string> body) {
            // The handler echoes the path, so each body must be "/" plus its own index; a failed
            // exchange would show as <failed>.
            EXPECT_EQ(body.value_or("<failed>"), "/" + std::to_string(index));
            zeroEnded = zeroEnded || index == 0;
            order.push_back(index);
            return index < 6; // stop at the first from 6 on: nothing is reported after it
        });
    // Indices 0 to 3 start while 0 is held; 4 waits even though 1 to 3 have finished.
    EXPECT_EQ(startedBeforeZeroEnded, (std::vector<std::size_t>{0, 1, 2, 3}));
    // At least 2 at once shows the exchanges overlap.
    EXPECT_GE(mostInFlight.load(), 2);
    EXPECT_LE(mostInFlight.load(), 3);
    ASSERT_FALSE(order.empty());
    EXPECT_GE(order.back(), 6u);
    // Exactly one index of 6 or more is reported and it is the last, so the batch stops at the
    // first false returned by the callback.
    EXPECT_EQ(std::count_if(order.begin(), order.end(), [](std::size_t i) { return i >= 6; }), 1);
}

} // namespace
