// SPDX-License-Identifier: Apache-2.0
#include "protocol/Encoding.h"
#include "protocol/Reply.h"
#include "service/ApiUrl.h"
#include "service/BatchRequests.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/FleetStore.h"
#include "service/Transport.h"
#include "service/VehicleRequests.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"
#include "vehicle/Catalogue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <thread>

using namespace Halvek;
using zentra::test::ServerProcess;

// The service operations against the real local server over loopback.
namespace {

class LiveService : public ::testing::Test {
protected:
    // One server process per suite: 250 seeded demo vehicles, with locating authorised only on
    // request.
    static void SetUpTestSuite() {
        s_server =
            std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", "250", "--auto-authorise", "0"});
    }
    static void TearDownTestSuite() { s_server.reset(); }
    // Each test starts logged out, on this suite's server, then logs in as the demo account; rcn
    // keeps its contact number for building vehicles.
    void SetUp() override {
        core.fleet.logOut();
        SetApiBaseUrl(s_server->apiUrl());
        ASSERT_TRUE(core.session.verify(1, "demo", "demo123").success);
        rcn = core.session.account()->register_contact_number;
    }
    void TearDown() override { core.fleet.logOut(); }

    // A vehicle meant to pass the server's checks, filled from catalogue entries by index; the
    // flow is given as two region codes.
    TCar validCar(const std::string& plate, const std::string& mobile) const {
        TCar car;
        car.register_contact_number = rcn;
        car.plate_number = plate;
        car.locate_number = mobile;
        car.driver_name = "钱七";
        car.driver_gender = "女";
        car.model_1 = Zentra::ModelGroupEntries(1)[2].code;
        car.model_2 = Zentra::ModelGroupEntries(2)[3].code;
        car.length = std::string(Zentra::LengthValues()[5]);
        car.tonnage = std::string(Zentra::TonnageValues()[5]);
        car.expected_flow = "130100,130200";
        car.description = "冷链 零担 优先";
        return car;
    }

    // Shared by every suite derived from this fixture; Session points it at its own server in its
    // own suite setup.
    static std::unique_ptr<ServerProcess> s_server;
    std::string rcn;
};
std::unique_ptr<ServerProcess> LiveService::s_server;

TEST_F(LiveService, LoadsTheSeededFleetPageByPage) {
    THalvekResult outcome;
    const TCars& cars = core.list(&outcome);
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(cars.total_results, 250);
    ASSERT_TRUE(cars.cars);
    // All 250 vehicles arrive, though the server hands them out page by page.
    ASSERT_EQ(cars.cars->size(), 250u);
    std::set<std::string> plates;
    for (const auto& car : *cars.cars) {
        plates.insert(car->plate_number);
    }
    // The seeded plates are distinct, so 250 distinct plates show that no page came twice and none
    // was missed.
    EXPECT_EQ(plates.size(), 250u); // no page repeated or skipped
    EXPECT_GT(core.store.locatableCount(), 0);
}

TEST_F(LiveService, AddEditDeleteRoundTrip) {
    core.list();
    TCar car = validCar("津C5A7B9", "13700000001");
    // The last argument is the mode: 1 adds, 2 edits.
    const THalvekResult added = SaveCar(core.session, car, 1);
    ASSERT_TRUE(added.success) << added.code << added.message << added.detail;
    const TCars& afterAdd = core.list();
    ASSERT_EQ(afterAdd.total_results, 251);
    const TCar* stored = core.store.find("津C5A7B9");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->description, "冷链 零担 优先");
    // The list reports the flow as names, not the codes that were saved.
    EXPECT_EQ(stored->expected_flow, "石家庄市,唐山市"); // stored as codes, listed as names

    car.driver_name = "孙八";
    car.description.clear();
    // An edit with an empty description must store it as empty, not keep the old text.
    ASSERT_TRUE(SaveCar(core.session, car, 2).success);
    core.list();
    EXPECT_EQ(core.store.find("津C5A7B9")->driver_name, "孙八");
    EXPECT_EQ(core.store.find("津C5A7B9")->description, "");

    // Adding the same plate again is refused with 301.
    const THalvekResult twice = SaveCar(core.session, car, 1);
    EXPECT_FALSE(twice.success);
    EXPECT_EQ(twice.code, "301") << "the plate is taken";

    ASSERT_TRUE(DeleteCar(core.session, "津C5A7B9").success);
    // The delete puts the fleet back to 250, which other tests count on.
    EXPECT_EQ(core.list().total_results, 250);
    const THalvekResult gone = DeleteCar(core.session, "津C5A7B9");
    EXPECT_FALSE(gone.success);
    EXPECT_EQ(gone.code, "302");
    EXPECT_EQ(gone.message, "车辆不存在");
}

// A save goes out as HTTP/1.0; the request after it must never find a
// connection the server has closed.
TEST_F(LiveService, RequestsRightAfterASaveNeverFailTheExchange) {
    TCar car = validCar("津C5A7B8", "13700000002");
    ASSERT_TRUE(SaveCar(core.session, car, kModeAdd).success);
    int networkFailures = 0;
    // 300 rounds, each an edit (driver names alternate so every save changes something) followed
    // at once by a list request; any exchange failure in either is counted.
    for (int i = 0; i < 300; ++i) {
        car.driver_name = i % 2 == 0 ? "孙八" : "钱七";
        const THalvekResult saved = SaveCar(core.session, car, kModeEdit);
        networkFailures += saved.code == kNetworkFailureCode ? 1 : 0;
        THalvekResult listed;
        ListCarsPage(core.session, 1, &listed);
        networkFailures += listed.code == kNetworkFailureCode ? 1 : 0;
    }
    ASSERT_TRUE(DeleteCar(core.session, "津C5A7B8").success);
    EXPECT_EQ(networkFailures, 0);
}

#ifdef ZENTRA_CHECK_STATE_OWNER
// The fleet changes only on the thread that owns it; a worker that wrote to
// it would race the windows' painting.
TEST(FleetOwnerDeathTest, AChangeFromAnotherThreadAborts) {
    // The death statement runs in a re-executed child, which the worker thread inside it needs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TFleetStore store;
            std::thread worker([&store] { store.insert(std::make_unique<TCar>()); });
            worker.join();
        },
        "changed off the thread that owns it");
    // Reading from another thread is what the windows' workers do.
    TFleetStore store;
    store.insert(std::make_unique<TCar>());
    std::thread reader([&store] { EXPECT_NE(store.cars(), nullptr); });
    reader.join();
}
#endif

TEST_F(LiveService, RefusedSaveCarriesValidationLinesInDocumentOrder) {
    // The plate "XYZ" and the empty model_1 are both refused, so the reply carries at least two
    // validation lines.
    TCar bad = validCar("XYZ", "13700000009");
    bad.model_1.clear();
    const THalvekResult refused = SaveCar(core.session, bad, 1);
    ASSERT_FALSE(refused.success);
    EXPECT_EQ(refused.code, "301");
    EXPECT_EQ(refused.message, "车辆信息填写有误");

    // The same request's raw reply, read independently of CheckResult.
    const auto body = ApiPost(
        "/car/add", {core.session.tokenItem(), "register_contact_number=" + rcn, "plate_number=XYZ",
                     "model_1=", "model_2=" + bad.model_2, "length=" + bad.length, "tonnage=" + bad.tonnage,
                     "driver_name=" + bad.driver_name, "locate_number=13700000009",
                     "expected_flow=" + bad.expected_flow, "driver_gender=" + bad.driver_gender, "driver_id_number=",
                     "model_3=", "model_4=", "volume=", "width=", "height=", "description=" + bad.description});
    ASSERT_TRUE(body);
    // The reply is form-url-encoded JSON; value() throws if the decode fails, which fails the
    // test.
    const Json reply = Json::parse(FormUrlDecode(*body).value());
    // The expected detail is "\r\n" followed by "\r\n" and one validation line per message, in the
    // order the reply lists them: lines a and b give "\r\n\r\na\r\nb".
    std::string expected = "\r\n";
    int lines = 0;
    for (const auto& [field, messages] : reply["error"]["validates"].items()) {
        for (const auto& line : messages) {
            expected += "\r\n" + line.get<std::string>();
            ++lines;
        }
    }
    EXPECT_GE(lines, 2) << refused.detail; // plate and model
    EXPECT_EQ(refused.detail, expected);
}

TEST_F(LiveService, LocateChargesOnceAndUpdatesTheListedVehicle) {
    core.list();
    const TCar* target = nullptr;
    for (const auto& car : *core.store.cars()->cars) {
        // Status "1" marks a vehicle already authorised for locating, so locating it is charged.
        if (car->locate_status == "1") {
            target = car.get();
            break;
        }
    }
    ASSERT_NE(target, nullptr);
    const std::string plate = target->plate_number;
    const double before = core.session.account()->account_balance;

    // On success the detail holds the location text, and the listed vehicle takes it with a
    // located time in "YYYY-MM-DD hh:mm:ss" form.
    const THalvekResult located = core.locate(plate);
    ASSERT_TRUE(located.success) << located.code << located.message;
    EXPECT_FALSE(located.detail.empty());
    EXPECT_EQ(core.store.find(plate)->location, located.detail);
    EXPECT_TRUE(
        std::regex_match(core.store.find(plate)->located_time, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));

    // A new login fetches the account again, since the balance held locally is the one from the
    // last login.
    ASSERT_TRUE(core.session.verify(1, "demo", "demo123").success);
    EXPECT_NEAR(before - core.session.account()->account_balance, 0.20, 1e-9);
}

TEST_F(LiveService, OpenLocateAuthorisesTheVehicle) {
    TCar car = validCar("沪D1E2F3", "13700000002");
    const THalvekResult added = SaveCar(core.session, car, 1);
    ASSERT_TRUE(added.success) << added.code << added.message << added.detail;
    // A new vehicle has not been authorised for locating yet, so locating it is refused with 402.
    const THalvekResult refused = core.locate("沪D1E2F3");
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.code, "402") << "not authorised yet";

    ASSERT_TRUE(OpenLocate(core.session, "沪D1E2F3").success);
    // Opening a locate texts the driver's mobile; the text must contain a "Y".
    EXPECT_NE(s_server->lastTextTo("13700000002").find("Y"), std::string::npos);
    core.list();
    EXPECT_EQ(core.store.find("沪D1E2F3")->locate_status, "1"); // authorised at once in this server
    EXPECT_TRUE(core.locate("沪D1E2F3").success);
    // Deleting keeps the shared server's fleet as the other tests expect it.
    ASSERT_TRUE(DeleteCar(core.session, "沪D1E2F3").success);
}

TEST_F(LiveService, SignUpWithTheTextedCode) {
    core.fleet.logOut();
    // Mode 0 with empty credentials succeeds, which is what lets a captcha be requested before any
    // account exists.
    ASSERT_TRUE(core.session.verify(0, "", "").success);
    ASSERT_TRUE(core.session.requestCaptcha("13600000009").success);
    std::smatch code;
    const std::string text = s_server->lastTextTo("13600000009");
    ASSERT_TRUE(std::regex_search(text, code, std::regex(R"(\d{6})"))) << text;

    // A code sure to differ from the texted one, so the wrong-code attempt is refused with 203.
    const std::string miss = code.str() == "000000" ? "000001" : "000000";
    const THalvekResult wrongCode = core.session.registerUser("newco", "p&ss=1", "新公司", "13600000009", miss);
    EXPECT_FALSE(wrongCode.success);
    EXPECT_EQ(wrongCode.code, "203");
    ASSERT_TRUE(core.session.registerUser("newco", "p&ss=1", "新公司", "13600000009", code.str()).success);

    const THalvekResult login =
        core.session.verify(1, "newco", "p&ss=1"); // "&" and "=" inside a value survive the trip
    ASSERT_TRUE(login.success) << login.code << login.message;
    EXPECT_EQ(core.session.account()->company_name, "新公司");
    EXPECT_EQ(core.session.account()->register_contact_number, "13600000009");

    const THalvekResult wrong = core.session.verify(1, "newco", "p&ss=2");
    EXPECT_FALSE(wrong.success);
    EXPECT_EQ(wrong.code, "201");
    EXPECT_EQ(wrong.message, "用户名或密码错误");
}

// A client left open past its token's idle time: every request that carries
// the token logs in again once with the session's name and password and is
// repeated; a new login that fails is the answer.
class Session : public LiveService {
protected:
    // Its own server with three vehicles, kept apart from the 250-vehicle suite so tokens can be
    // aged without disturbing it.
    static void SetUpTestSuite() {
        s_server =
            std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", "3", "--auto-authorise", "0"});
    }
    // A list right after login makes sure the session works before the token is aged.
    void SetUp() override {
        LiveService::SetUp();
        ASSERT_TRUE(core.list().cars);
    }

    // Moves the token past its idle time (a day by default), so no token
    // dies but the ones the test means to.
    static void letTheTokenExpire() { s_server->ageTokens(std::chrono::hours(25)); }

    // Counts logins by "GET /user/verify" lines in the server's log; each search starts one past
    // the last match.
    static std::size_t loginsSoFar() {
        const std::string log = s_server->log();
        std::size_t count = 0;
        for (std::size_t at = log.find("GET /user/verify"); at != std::string::npos;
             at = log.find("GET /user/verify", at + 1))
            ++count;
        return count;
    }
};

TEST_F(Session, EveryRequestAfterTheTokenExpiredSucceedsAfterOneNewLogin) {
    ASSERT_TRUE(SaveCar(core.session, validCar("津D00001", "13700000101"), kModeAdd).success);
    const std::string plate = "津D00001";
    // The balance in fen: the 20 fen expected below is the 0.20 that one locate costs.
    const auto balance = [] {
        return std::stoll(s_server->queryText("SELECT balance_fen FROM accounts WHERE login_name = 'demo'"));
    };
    const long long balanceBefore = balance();
    const struct {
        const char* name;
        std::function<THalvekResult()> request;
    } cases[] = {
        {"save", [&] { return SaveCar(core.session, validCar("津D00002", "13700000102"), kModeAdd); }},
        {"open locate", [&] { return OpenLocate(core.session, plate); }},
        {"locate", [&] { return core.locate(plate); }},
        {"list",
         [&] {
             THalvekResult outcome;
             core.list(&outcome);
             return outcome;
         }},
        {"batch",
         [&] {
             // The same plate twice: the first request sees the dead token and triggers the one
             // new login, and the second must succeed with the new token.
             const TBatchResult batch = core.batch(BatchAction::authorise, {plate, plate});
             return batch.vehicles.size() == 2 && batch.vehicles[1].result.success ? batch.vehicles[0].result
                                                                                   : THalvekResult{};
         }},
        {"delete", [&] { return DeleteCar(core.session, plate); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ages the token again, so each must log in once more, and with a token it has
        // not used before.
        const std::string oldToken = core.session.account()->token;
        letTheTokenExpire();
        const std::size_t before = loginsSoFar();
        const THalvekResult result = c.request();
        EXPECT_TRUE(result.success) << result.code << " " << result.message;
        EXPECT_EQ(loginsSoFar(), before + 1) << "exactly one new login";
        EXPECT_NE(core.session.account()->token, oldToken);
        EXPECT_EQ(core.session.account()->login_name, "demo");
    }
    // The save repeated after the new login must not leave a second row.
    EXPECT_EQ(s_server->queryText("SELECT count(*) FROM vehicles WHERE plate_number = '津D00002'"), "1")
        << "the repeated save landed once";
    // The locate refused for the dead token is not charged; only its repeat is.
    EXPECT_EQ(balance(), balanceBefore - 20) << "the refused locate was not charged, the repeat once";
    // The delete case removed the first plate.
    EXPECT_EQ(s_server->queryText("SELECT count(*) FROM vehicles WHERE plate_number = '津D00001'"), "0");
}

TEST_F(Session, AWrongRememberedPasswordIsTheRefusalShown) {
    // The password was changed elsewhere since this session logged in.
    s_server->execute("UPDATE accounts SET password_hash = 'changed' WHERE login_name = 'demo'");
    const std::string saved = s_server->queryText("SELECT count(*) FROM vehicles");
    letTheTokenExpire();
    const std::size_t before = loginsSoFar();
    // The save triggers exactly one new login; its refusal is the result, and the save is not sent
    // again.
    const THalvekResult result = SaveCar(core.session, validCar("津D00003", "13700000103"), kModeAdd);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.code, "201");
    // The error text joins the message and the code in this form when the second argument is true.
    EXPECT_EQ(ErrorText(result, true), "用户名或密码错误[错误代码:201]");
    EXPECT_EQ(loginsSoFar(), before + 1) << "one try, no loop";
    // Nothing was saved: the vehicle count is unchanged.
    EXPECT_EQ(s_server->queryText("SELECT count(*) FROM vehicles"), saved);
    EXPECT_EQ(core.session.account()->login_name, "demo") << "the session is kept for a later try";
}

} // namespace
