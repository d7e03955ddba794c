// SPDX-License-Identifier: Apache-2.0
#include "protocol/Encoding.h"
#include "tests/server/ApiClient.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace halvek::test;
using zentra::test::ServerProcess;

namespace {

// The text between `open` and `close` that follows the first `after` in html.
std::string between(const std::string& html, const std::string& after, const std::string& open,
                    const std::string& close) {
    // When after is absent, start stays npos and the result is empty. When close is absent, end is
    // npos and the unsigned subtraction makes substr take the rest of html. Example: for html
    // holding <polyline points="1,2 3,4"/>, the call between(html, "<polyline", "points=\"", "\"")
    // gives 1,2 3,4.
    const std::size_t anchor = html.find(after);
    const std::size_t start = anchor == std::string::npos ? anchor : html.find(open, anchor);
    if (start == std::string::npos)
        return {};
    const std::size_t end = html.find(close, start + open.size());
    return html.substr(start + open.size(), end - start - open.size());
}

class Portal : public ::testing::Test {
protected:
    // Each test starts from one account holding one vehicle with locating opened and three locates
    // done. At 20 fen a locate from the 5.00 a sign-up gives, that leaves the 4.40 元 the start
    // page must show, and three track points for the track page.
    void SetUp() override {
        account = signUp(api, server, "portal");
        Car car = validCar("京A12345", "13800000000");
        // The two region codes are the two cities the track page test expects to find by name.
        car["expected_flow"] = "330100,320100";
        ASSERT_TRUE(api.post("/car/add", saveItems(account, car)).ok());
        // Markup the service's rules no longer let in, as a database written
        // before them may hold it: the page must escape whatever it shows.
        server.execute("UPDATE vehicles SET locate_number = '<i>13800</i>' WHERE plate_number = '京A12345'");
        // With --auto-authorise 0 the locates succeed right after open_locate, and each writes one
        // track point.
        ASSERT_TRUE(api.get("/car/open_locate", vehicleItems(account, "京A12345")).ok());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(api.get("/car/locate", vehicleItems(account, "京A12345")).ok());
    }

    // The request goes to the portal port, not the API port, and query must already be
    // URL-encoded.
    httplib::Result page(const std::string& query) { return portal.Get("/user/login_by_api?" + query); }

    ServerProcess server{{"--auto-authorise", "0"}};
    ApiClient api{server.apiPort()};
    httplib::Client portal{"127.0.0.1", server.portalPort()};
    Account account;
};

TEST_F(Portal, AnInvalidTokenGetsAPlainErrorPage) {
    const std::string access = api.get("/user/verify", {"verify_for=access"}).body["result"]["token"];
    // The empty token and a token from verify_for=access are refused like plain garbage: each gets
    // 403 with the expired-login text.
    for (const std::string& token : {std::string("nonsense"), std::string(), access}) {
        const auto reply = page("token=" + token);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 403) << token;
        EXPECT_NE(reply->body.find("登录已失效"), std::string::npos);
        // The error page must show none of the account's fleet.
        EXPECT_EQ(reply->body.find("京A12345"), std::string::npos);
    }
}

TEST_F(Portal, StartPageShowsTheAccountFleetAndTextsEscaped) {
    const auto reply = page("token=" + account.token);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(reply->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    const std::string& html = reply->body;
    // In the link the plate is percent-encoded UTF-8, and the & between parameters is written as
    // &amp;.
    for (const char* expected : {"测试物流", "4.40 元", "京A12345", "&lt;i&gt;13800&lt;/i&gt;", "同意请回复Y",
                                 "url_for=cars_orbit_view&amp;plate_number=%E4%BA%ACA12345"})
        EXPECT_NE(html.find(expected), std::string::npos) << expected;
    // The markup planted in SetUp must appear only in its escaped form.
    EXPECT_EQ(html.find("<i>13800"), std::string::npos);
}

TEST_F(Portal, TrackPageDrawsThePointsAndListsThemNewestFirst) {
    const auto reply = page("token=" + account.token + "&client_for_windows=1&url_for=cars_orbit_view&plate_number=" +
                            Halvek::FormUrlEncode("京A12345"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    const std::string& html = reply->body;

    // Three track points give three x,y pairs, so the points attribute holds exactly three commas.
    const std::string points = between(html, "<polyline", "points=\"", "\"");
    EXPECT_EQ(std::count(points.begin(), points.end(), ','), 3);
    for (const char* city : {">杭州市</text>", ">南京市</text>"})
        EXPECT_NE(html.find(city), std::string::npos) << city;

    // The table rows: newest first, the same order the ids were written in.
    const std::string newest = server.queryText("SELECT place FROM track_points ORDER BY id DESC LIMIT 1");
    std::vector<std::string> places;
    // The next search starts at row + 1 to get past the current match. Each row's text after its
    // first cell, up to the row's end, is taken as its place.
    for (std::size_t row = html.find("<tr><td>"); row != std::string::npos; row = html.find("<tr><td>", row + 1))
        places.push_back(between(html.substr(row), "<tr><td>", "</td><td>", "</td></tr>"));
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0], newest);
    // The simulation alternates between the flow's two cities on each locate, so neighbouring rows
    // differ.
    EXPECT_NE(places[0], places[1]) << "the vehicle moved between locates";

    // A plate that is not in the account's fleet gets a 404 page rather than an empty track.
    const auto missing =
        page("token=" + account.token + "&url_for=cars_orbit_view&plate_number=" + Halvek::FormUrlEncode("京B00000"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_NE(missing->body.find("车辆不存在"), std::string::npos);
}

} // namespace
