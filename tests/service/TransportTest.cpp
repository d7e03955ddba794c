#include "service/Transport.h"

#include "service/Result.h"
#include "service/Signing.h"
#include "tests/service/FixedClock.h"
#include "tests/support/FixtureServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

using namespace Halvek;
using zentra::test::FixtureServer;

namespace {

class TransportTest : public ::testing::Test {
protected:
    // A fixed clock, so the signature the test works out afterwards is the
    // one that was sent even when a second boundary falls in between.
    void SetUp() override {
        SetApiBaseUrl(server.baseUrl());
        SetClock([] { return zentra::test::LocalTimeOf(2026, 12, 12, 9, 30, 5); });
    }
    void TearDown() override {
        HttpClient::instance().setLimits(TransportLimits{});
        SetClock({});
    }

    FixtureServer server;
};

TEST_F(TransportTest, GetSendsTheSignedQueryOverHttp11) {
    const auto body = ApiGet("/car/list", {"token=t", "page_no=1"});
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, R"({"success":true})");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& req = requests[0];
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.version, "HTTP/1.1");
    EXPECT_TRUE(req.body.empty());
    const ParamList signedItems = SignParams({"token=t", "page_no=1"});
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
            if (status / 100 == 3) {
                res.set_header("Location", "/elsewhere");
            }
            res.set_content(R"({"success":true})", "application/json");
        });
        EXPECT_EQ(ApiGet("/user/verify", {}).has_value(), c.passes) << c.status;
        EXPECT_EQ(ApiPost("/user/register", {}).has_value(), c.passes) << c.status;
    }
    // A redirect is never followed: only the two requests per status arrived.
    EXPECT_EQ(server.requests().size(), 14u);
}

TEST_F(TransportTest, RefusedConnectionAndForeignSchemesFail) {
    SetApiBaseUrl("http://127.0.0.1:" + std::to_string(zentra::test::ClosedPort()));
    EXPECT_FALSE(ApiGet("/user/verify", {}));
    SetApiBaseUrl("file:///etc");
    EXPECT_FALSE(ApiGet("/passwd", {}));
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
    limits.stallTimeout = std::chrono::seconds(1);
    HttpClient::instance().setLimits(limits);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(ApiGet("/car/list", {}));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    *release = true;
    EXPECT_LT(elapsed, std::chrono::seconds(8));
}

TEST_F(TransportTest, OversizedReplyIsAbandoned) {
    TransportLimits limits;
    limits.maxBodyBytes = 1000;
    HttpClient::instance().setLimits(limits);
    server.reply(std::string(1000, ' ') + "{}");
    EXPECT_FALSE(ApiGet("/car/list", {}));
    // Without Content-Length the cap must hold while the body streams in.
    server.setHandler([](const httplib::Request&, httplib::Response& res) {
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
    EXPECT_TRUE(ApiGet("/car/list", {}));
}

} // namespace
