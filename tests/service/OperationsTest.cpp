// SPDX-License-Identifier: Apache-2.0
#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/Portal.h"
#include "service/VehicleRequests.h"
#include "tests/service/FixedClock.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/RequestDecoding.h"
#include "tests/support/TestCore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Halvek;
using zentra::test::FixtureServer;
using zentra::test::SentItems;

namespace {

// Login reply for SetUp. Its company_name, account_balance and token are read back by
// VerifyUserKeepsTheAccountOnlyWhenTheReplyIsWhole, so changing a value here means changing those
// expectations too.
constexpr const char* kLogin = R"({"success":true,"result":{"company_name":"顺达物流","account_balance":12.5,)"
                               R"("register_contact_number":"13900000000","token":"tok"}})";

// Builds one vehicle entry whose plate is "京A" followed by 10000 + n, so n = 0 gives 京A10000 and n
// = 249 gives 京A10249; the paging tests check order against this formula. length and tonnage are
// JSON numbers here, yet ListCarsRequestsEveryPage expects them back as the strings "9.6" and
// "17".
std::string carJson(int n) {
    return R"({"locate_number":"1380000)" + std::to_string(1000 + n) + R"(","plate_number":"京A)" +
           std::to_string(10000 + n) +
           R"(","driver_name":"张三","expected_flow":"河北省","driver_gender":"男","driver_id_number":"",)"
           R"("model_1":"01","model_2":"21","model_3":"","model_4":"","length":9.6,"tonnage":17,"volume":"",)"
           R"("width":"","height":"2.4","description":"","location":"","located_time":"","locate_status":"1"})";
}

// `from` must occur in `text`: if find returns npos, std::string::replace throws
// std::out_of_range. Only the first occurrence is replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// Wraps entries in a successful page whose total_results is fixed at 250, the fleet size that
// AFailedPageEndsTheLoadAndIsReported gives serveFleet.
std::string pageOf(const std::string& cars) {
    return R"({"success":true,"result":{"total_results":250,"car_lists":[)" + cars + "]}}";
}

// Serves a fleet of `total` vehicles in pages of 99; `brokenPage`, when set,
// gets `brokenReply` instead.
void serveFleet(FixtureServer& server, int total, int brokenPage = 0, std::string brokenReply = {}) {
    // The handler captures by value because it outlives this call. The page number is read after
    // "page_no=" (8 characters), and stoi stops at the next '&'. Page p covers indexes (p-1)*99 up
    // to min(total, p*99)-1. For total 250, page 3 yields indexes 198..249, which is 52 entries; a
    // page past the end yields an empty list.
    server.setHandler([=](const httplib::Request& req, httplib::Response& res) {
        const std::string items = SentItems(req);
        const auto at = items.find("page_no=");
        const int page = std::stoi(items.substr(at + 8));
        // Pages are numbered from 1, so the default brokenPage of 0 never matches and the whole
        // fleet is served.
        if (page == brokenPage) {
            res.set_content(brokenReply, "application/json");
            return;
        }
        std::string list;
        for (int i = (page - 1) * 99; i < std::min(total, page * 99); ++i) {
            list += (list.empty() ? "" : ",") + carJson(i);
        }
        res.set_content(R"({"success":true,"result":{"total_results":)" + std::to_string(total) + R"(,"car_lists":[)" +
                            list + "]}}",
                        "application/json");
    });
}

class OperationsTest : public ::testing::Test {
protected:
    // Logs out state left in the shared core, points the API at this fixture's server, and logs in
    // as "demo"/"pw" with kLogin. It then clears the recorded requests so each test sees only its
    // own traffic. The ASSERT aborts the test if login fails.
    void SetUp() override {
        core.fleet.logOut();
        SetApiBaseUrl(server.baseUrl());
        server.reply(kLogin);
        ASSERT_TRUE(core.session.verify(1, "demo", "pw").success);
        server.clearRequests();
    }
    void TearDown() override { core.fleet.logOut(); }

    // Formats each request as "METHOD path items", with items decoded by SentItems from the query
    // or the body, so GET and POST requests compare the same way.
    std::vector<std::string> sentItems() const {
        std::vector<std::string> out;
        for (const auto& req : server.requests()) {
            out.push_back(req.method + " " + req.path + " " + SentItems(req.method, req.target, req.body));
        }
        return out;
    }

    FixtureServer server;
};

TEST_F(OperationsTest, EveryOperationSendsItsItemsInOrder) {
    // location and vehicle_info are set but are absent from `saved` below, which shows SaveCar
    // leaves them out; description keeps "a&b=c" raw in the decoded items.
    TCar car;
    car.register_contact_number = "13900000000";
    car.plate_number = "京A12345";
    car.model_1 = "01";
    car.model_2 = "21";
    car.length = "9.6米";
    car.tonnage = "17吨";
    car.driver_name = "李四";
    car.locate_number = "13800001111";
    car.expected_flow = "130100,130200";
    car.driver_gender = "男";
    car.description = "a&b=c";
    car.location = "not sent";
    car.vehicle_info = "not sent";

    // Logging out first means verify(0, ...) starts with no token and sends only
    // verify_for=access; the reply's token "acc" then authorises captcha and register.
    core.fleet.logOut();
    server.reply(R"({"success":true,"result":{"token":"acc"}})");
    core.session.verify(0, "", "");
    // The leading space and the & and = characters in the login name and password must survive
    // intact in the decoded items.
    core.session.verify(1, " demo", "p&w=1");
    server.reply(R"({"success":true,"result":{"location":"北京"}})");
    core.session.requestCaptcha("13800000000");
    core.session.registerUser("new", "pw", "公司", "13800000000", "123456");
    // The vehicle requests name the account the session acts for.
    core.actFor("13900000000", "acc");
    // Page 3 is sent as page_no=3 with page_size=99.
    ListCarsPage(core.session, 3);
    // The expected list shows mode 2 posting to /car/edit, while modes 1 and 7 both post to
    // /car/add, all with identical items.
    SaveCar(core.session, car, 1);
    SaveCar(core.session, car, 2);
    SaveCar(core.session, car, 7);
    DeleteCar(core.session, "京A12345");
    // core.locate sends the same three items as DeleteCar and OpenLocate, only to /car/locate.
    core.locate("京A12345");
    OpenLocate(core.session, "京A12345");

    // Items follow the order SaveCar sends, not the order the fields were assigned above; fields
    // never set are still sent, empty.
    const std::string saved = "token=acc&register_contact_number=13900000000&plate_number=京A12345&model_1=01&"
                              "model_2=21&length=9.6米&tonnage=17吨&driver_name=李四&locate_number=13800001111&"
                              "expected_flow=130100,130200&driver_gender=男&driver_id_number=&model_3=&model_4=&"
                              "volume=&width=&height=&description=a&b=c";
    const std::string vehicle = "token=acc&register_contact_number=13900000000&plate_number=京A12345";
    const std::vector<std::string> expected{
        "GET /user/verify verify_for=access",
        "GET /user/verify verify_for=user&login_name= demo&password=p&w=1",
        "GET /user/captcha token=acc&register_contact_number=13800000000",
        "POST /user/register token=acc&username=new&password=pw&company=公司&contact_number=13800000000&"
        "captcha=123456",
        "GET /car/list token=acc&register_contact_number=13900000000&page_no=3&page_size=99",
        "POST /car/add " + saved,
        "POST /car/edit " + saved,
        "POST /car/add " + saved,
        "GET /car/delete " + vehicle,
        "GET /car/locate " + vehicle,
        "GET /car/open_locate " + vehicle,
    };
    // Comparing whole vectors checks count, order and content, so an extra, missing or reordered
    // request fails.
    EXPECT_EQ(sentItems(), expected);
}

// SetUp's login stored the account. The loop then shows that a refused reply, a mistyped token or
// a missing result leaves it untouched, with login_name still "demo".
TEST_F(OperationsTest, VerifyUserKeepsTheAccountOnlyWhenTheReplyIsWhole) {
    const std::optional<TCompany> company = core.session.account();
    ASSERT_TRUE(company.has_value());
    EXPECT_EQ(company->company_name, "顺达物流");
    EXPECT_EQ(company->account_balance, 12.5);
    EXPECT_EQ(company->login_name, "demo");
    EXPECT_EQ(company->password, "pw");
    EXPECT_EQ(company->token, "tok");

    const struct {
        const char* reply;
        const char* code;
    } failures[] = {
        {R"({"success":false,"error":{"code":"201","message":"用户名或密码错误"}})", "201"},
        {R"({"success":true,"result":{"company_name":"x","token":7}})", "000"},
        {R"({"success":true})", "000"},
        {R"({"success":false,"error":{"code":"201","message":"a+b%"}})", "201"}, // read as received
    };
    for (const auto& f : failures) {
        server.reply(f.reply);
        const THalvekResult r = core.session.verify(1, "other", "x");
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.code, f.code) << f.reply;
        EXPECT_EQ(core.session.account()->login_name, "demo") << f.reply;
    }
    // The server still returns the last failure; verify hands its message back unchanged, while
    // CheckResult in ResultTest turns '+' into a space.
    EXPECT_EQ(core.session.verify(1, "other", "x").message, "a+b%");
}

// Without the access token that verify(0, ...) provides, both calls fail with "000" before
// anything reaches the server.
TEST_F(OperationsTest, SignUpWithoutAccessTokenSendsNothing) {
    core.fleet.logOut();
    EXPECT_EQ(core.session.requestCaptcha("13800000000").code, "000");
    EXPECT_EQ(core.session.registerUser("a", "b", "c", "d", "e").code, "000");
    EXPECT_TRUE(server.requests().empty());
}

// Request counts are total/99 rounded up, with at least one: 0 and 1 still fetch page 1, 100 needs
// 2, and 250 needs 3 (99+99+52).
TEST_F(OperationsTest, ListCarsRequestsEveryPage) {
    const struct {
        int total;
        std::size_t requests;
    } cases[] = {{0, 1}, {1, 1}, {99, 1}, {100, 2}, {198, 2}, {250, 3}};
    for (const auto& c : cases) {
        serveFleet(server, c.total);
        server.clearRequests();
        THalvekResult outcome;
        const TCars& cars = core.list(&outcome);
        EXPECT_EQ(server.requests().size(), c.requests) << c.total;
        EXPECT_TRUE(outcome.success) << c.total;
        EXPECT_EQ(cars.total_results, c.total);
        // An empty fleet leaves cars unset rather than holding an empty vector.
        EXPECT_EQ(cars.cars.has_value(), c.total > 0) << c.total;
        ASSERT_EQ(cars.cars ? cars.cars->size() : 0u, static_cast<std::size_t>(c.total));
        if (c.total > 0) {
            EXPECT_EQ(cars.cars->front()->plate_number, "京A10000");
            EXPECT_EQ(cars.cars->back()->plate_number, "京A" + std::to_string(10000 + c.total - 1));
            EXPECT_EQ(cars.cars->front()->length, "9.6");
            EXPECT_EQ(cars.cars->front()->tonnage, "17");
        }
    }
}

// kept counts the entries from pages before the broken one: 0 for page 1, 99 for page 2, 198 for
// page 3. A refusal reports its own code "103"; a page that cannot be read whole (missing field,
// null, boolean or non-JSON) reports "000" and loses every entry on that page.
TEST_F(OperationsTest, AFailedPageEndsTheLoadAndIsReported) {
    const std::string refusal = R"({"success":false,"error":{"code":"103","message":"登录已过期"}})";
    const struct {
        const char* name;
        int brokenPage;
        std::string reply;
        std::size_t kept;
        const char* code;
    } cases[] = {
        {"page 2 refused", 2, refusal, 99, "103"},
        {"page 2 missing height", 2, pageOf(carJson(1) + "," + replaced(carJson(2), R"("height":"2.4",)", "")), 99,
         "000"},
        {"page 1 with a null key", 1,
         R"({"success":true,"result":{"total_results":250,"car_lists":[{"locate_number":null}]}})", 0, "000"},
        {"page 1 unreadable", 1, "<html>", 0, "000"},
        {"page 3 with a null height", 3, pageOf(replaced(carJson(2), R"("2.4")", "null")), 198, "000"},
        {"page 3 with a boolean value", 3, pageOf(replaced(carJson(2), R"("2.4")", "true")), 198, "000"},
    };
    for (const auto& c : cases) {
        serveFleet(server, 250, c.brokenPage, c.reply);
        THalvekResult outcome;
        const TCars& cars = core.list(&outcome);
        EXPECT_FALSE(outcome.success) << c.name;
        EXPECT_EQ(outcome.code, c.code) << c.name;
        EXPECT_EQ(cars.cars ? cars.cars->size() : 0u, c.kept) << c.name;
    }
}

// The second pass, with page 5 broken, relies on the 900 vehicles the first pass left in
// core.store.
TEST_F(OperationsTest, PagesJoinInPageOrderWhateverOrderTheyArriveIn) {
    // Page 2 answers last; a refused page 5 ends the list there even though
    // the pages after it arrived whole.
    const std::string refusal = R"({"success":false,"error":{"code":"103","message":"登录已过期"}})";
    for (const int brokenPage : {0, 5}) {
        server.setHandler([refusal, brokenPage](const httplib::Request& req, httplib::Response& res) {
            const std::string items = SentItems(req);
            // Page 2 is delayed so it arrives after later pages. The trailing '&' keeps pages 20
            // to 29 from matching.
            if (items.find("page_no=2&") != std::string::npos) {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
            const int page = std::stoi(items.substr(items.find("page_no=") + 8));
            if (page == brokenPage) {
                res.set_content(refusal, "application/json");
                return;
            }
            std::string list;
            // A total of 900 takes ten pages: 9*99 = 891, so page 10 carries the last 9.
            for (int i = (page - 1) * 99; i < std::min(900, page * 99); ++i) {
                list += (list.empty() ? "" : ",") + carJson(i);
            }
            res.set_content(R"({"success":true,"result":{"total_results":900,"car_lists":[)" + list + "]}}",
                            "application/json");
        });
        if (brokenPage != 0) {
            // A reload that fails keeps the whole fleet loaded before it.
            ASSERT_EQ(core.store.cars()->cars->size(), 900u);
            THalvekResult failed;
            const TCars& kept = core.list(&failed);
            EXPECT_FALSE(failed.success);
            // The same object as the store's fleet is returned, not a copy, so the address check
            // proves the failed reload kept it.
            EXPECT_EQ(&kept, core.store.cars());
            EXPECT_EQ(kept.cars->size(), 900u) << "a failed reload emptied or cut the fleet";
            EXPECT_FALSE(kept.partial);
            // With no complete fleet before it, what arrived is kept, marked.
            core.store.reset();
        }
        std::vector<std::pair<long long, long long>> progress;
        THalvekResult outcome;
        const TCars& cars =
            core.list(&outcome, [&](long long received, long long total) { progress.emplace_back(received, total); });
        // With page 5 refused, pages 1 to 4 remain: 4*99 = 396 vehicles, flagged partial.
        const std::size_t expected = brokenPage == 0 ? 900 : 4 * 99;
        ASSERT_EQ(cars.cars->size(), expected) << brokenPage;
        EXPECT_EQ(cars.partial, brokenPage != 0);
        for (std::size_t i = 0; i < expected; ++i) {
            ASSERT_EQ((*cars.cars)[i]->plate_number, "京A" + std::to_string(10000 + i)) << brokenPage;
        }
        EXPECT_EQ(outcome.success, brokenPage == 0);
        EXPECT_EQ(outcome.code, brokenPage == 0 ? "" : "103");
        ASSERT_FALSE(progress.empty());
        // The first report comes after page 1 (99 of 900); the last equals the number of vehicles
        // kept.
        EXPECT_EQ(progress.front(), (std::pair<long long, long long>{99, 900}));
        EXPECT_EQ(progress.back(), (std::pair<long long, long long>{static_cast<long long>(expected), 900}));
    }
}

TEST_F(OperationsTest, AnAbsurdTotalWithEmptyPagesEndsTheLoad) {
    // A service that counts 1e300 vehicles and then sends empty pages.
    server.setHandler([](const httplib::Request& req, httplib::Response& res) {
        // Only page 1 carries vehicles; every other page is empty despite the huge total.
        const bool first = SentItems(req).find("page_no=1&") != std::string::npos;
        res.set_content(R"({"success":true,"result":{"total_results":1e300,"car_lists":[)" +
                            (first ? carJson(1) + "," + carJson(2) : std::string()) + "]}}",
                        "application/json");
    });
    THalvekResult outcome;
    const TCars& cars = core.list(&outcome);
    EXPECT_TRUE(outcome.success) << "the fleet changed on the service: no failure to report";
    EXPECT_EQ(cars.cars->size(), 2u);
    // At most page 1 plus two rounds of kParallelPages requests, so empty pages stop the load long
    // before the total is reached.
    EXPECT_LE(server.requests().size(), 1u + 2u * kParallelPages);

    const struct {
        long long total;
        long long pages;
    } limits[] = {{0, 0}, {99, 1}, {100, 2}, {2'000'000, 20'203}, {2'000'001, 20'203}, {1'000'000'000'000'000, 20'203}};
    for (const auto& c : limits) {
        EXPECT_EQ(PagesToLoad(c.total), c.pages) << c.total;
    }
}

TEST_F(OperationsTest, APageBeyondTheTotalHasNoList) {
    // The total of 99 fits in page 1, so page 2 reads as having no list even though this reply
    // carries an entry.
    server.reply(R"({"success":true,"result":{"total_results":99,"car_lists":[)" + carJson(1) + "]}}");
    const auto page = ListCarsPage(core.session, 2);
    EXPECT_EQ(page->total_results, 99);
    EXPECT_FALSE(page->cars.has_value());
}

TEST_F(OperationsTest, LocateCarUpdatesOnlyAListedVehicle) {
    serveFleet(server, 3);
    core.list();
    // The stored located_time comes from this fixed clock, not from the reply's located_time.
    SetClock([] { return zentra::test::LocalTimeOf(2026, 12, 12, 8, 0, 0); });
    server.reply(R"({"success":true,"result":{"location":"河北省石家庄市","located_time":"1999-01-01 00:00:00"}})");
    THalvekResult r = core.locate("京A10001");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.detail, "河北省石家庄市");
    EXPECT_EQ(core.store.find("京A10001")->location, "河北省石家庄市");
    EXPECT_EQ(core.store.find("京A10001")->located_time, "2026-12-12 08:00:00");

    // An unlisted plate still returns the located place in detail, but changes no stored vehicle.
    r = core.locate("京Z99999");
    EXPECT_EQ(r.detail, "河北省石家庄市");
    EXPECT_EQ(core.store.find("京A10000")->location, "");

    // A numeric location fails with "000".
    server.reply(R"({"success":true,"result":{"location":12}})");
    EXPECT_EQ(core.locate("京A10002").code, "000");
    // A refusal gives detail "" and leaves the stored location empty.
    server.reply(R"({"success":false,"error":{"code":"401","message":"余额不足","validates":{"a":["b"]}}})");
    r = core.locate("京A10002");
    EXPECT_EQ(r.code, "401");
    EXPECT_EQ(r.detail, "");
    EXPECT_EQ(core.store.find("京A10002")->location, "");
    // Resets the clock so later tests use the real time.
    SetClock({});
}

TEST_F(OperationsTest, PortalLinks) {
    // With no url_for and no plate, only the token is appended. The plate is form-encoded as
    // UTF-8, with space as '+' and '&' as %26, while url_for is appended unencoded.
    SetPortalBaseUrl("http://portal.example:8632/");
    const std::string base = "http://portal.example:8632/user/login_by_api?token=tok";
    EXPECT_EQ(PortalUrl(core.session.token(), "", ""), base);
    EXPECT_EQ(PortalUrl(core.session.token(), "cars_orbit_view", "京A12345"),
              base + "&client_for_windows=1&url_for=cars_orbit_view&plate_number=%E4%BA%ACA12345");
    EXPECT_EQ(PortalUrl(core.session.token(), "", "A B&C"), base + "&plate_number=A+B%26C");
    EXPECT_EQ(PortalUrl(core.session.token(), "a&b=c d", ""), base + "&client_for_windows=1&url_for=a&b=c d");
}

} // namespace
