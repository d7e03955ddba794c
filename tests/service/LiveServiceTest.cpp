#include "protocol/Encoding.h"
#include "protocol/Reply.h"
#include "service/ApiUrl.h"
#include "service/BatchRequests.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/StateOwner.h"
#include "service/Transport.h"
#include "service/VehicleRequests.h"
#include "tests/support/ServerProcess.h"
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
    static void SetUpTestSuite() {
        s_server =
            std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", "250", "--auto-authorise", "0"});
    }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        ResetSession();
        SetApiBaseUrl(s_server->apiUrl());
        ASSERT_TRUE(VerifyUser(1, "demo", "demo123").success);
        rcn = CurrentCompany()->register_contact_number;
    }
    void TearDown() override { ResetSession(); }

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

    static std::unique_ptr<ServerProcess> s_server;
    std::string rcn;
};
std::unique_ptr<ServerProcess> LiveService::s_server;

TEST_F(LiveService, LoadsTheSeededFleetPageByPage) {
    THalvekResult outcome;
    const TCars& cars = ListCars(rcn, &outcome);
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(cars.total_results, 250);
    ASSERT_TRUE(cars.cars);
    ASSERT_EQ(cars.cars->size(), 250u);
    std::set<std::string> plates;
    for (const auto& car : *cars.cars) {
        plates.insert(car->plate_number);
    }
    EXPECT_EQ(plates.size(), 250u); // no page repeated or skipped
    EXPECT_GT(LocatableCount(), 0);
}

TEST_F(LiveService, AddEditDeleteRoundTrip) {
    ListCars(rcn);
    TCar car = validCar("津C5A7B9", "13700000001");
    const THalvekResult added = SaveCar(car, 1);
    ASSERT_TRUE(added.success) << added.code << added.message << added.detail;
    const TCars& afterAdd = ListCars(rcn);
    ASSERT_EQ(afterAdd.total_results, 251);
    const TCar* stored = FindCar("津C5A7B9");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->description, "冷链 零担 优先");
    EXPECT_EQ(stored->expected_flow, "石家庄市,唐山市"); // stored as codes, listed as names

    car.driver_name = "孙八";
    car.description.clear();
    ASSERT_TRUE(SaveCar(car, 2).success);
    ListCars(rcn);
    EXPECT_EQ(FindCar("津C5A7B9")->driver_name, "孙八");
    EXPECT_EQ(FindCar("津C5A7B9")->description, "");

    const THalvekResult twice = SaveCar(car, 1);
    EXPECT_FALSE(twice.success);
    EXPECT_EQ(twice.code, "301") << "the plate is taken";

    ASSERT_TRUE(DeleteCar(rcn, "津C5A7B9").success);
    EXPECT_EQ(ListCars(rcn).total_results, 250);
    const THalvekResult gone = DeleteCar(rcn, "津C5A7B9");
    EXPECT_FALSE(gone.success);
    EXPECT_EQ(gone.code, "302");
    EXPECT_EQ(gone.message, "车辆不存在");
}

// A save goes out as HTTP/1.0; the request after it must never find a
// connection the server has closed.
TEST_F(LiveService, RequestsRightAfterASaveNeverFailTheExchange) {
    TCar car = validCar("津C5A7B8", "13700000002");
    ASSERT_TRUE(SaveCar(car, kModeAdd).success);
    int networkFailures = 0;
    for (int i = 0; i < 300; ++i) {
        car.driver_name = i % 2 == 0 ? "孙八" : "钱七";
        const THalvekResult saved = SaveCar(car, kModeEdit);
        networkFailures += saved.code == kNetworkFailureCode ? 1 : 0;
        THalvekResult listed;
        ListCarsPage(rcn, 1, &listed);
        networkFailures += listed.code == kNetworkFailureCode ? 1 : 0;
    }
    ASSERT_TRUE(DeleteCar(rcn, "津C5A7B8").success);
    EXPECT_EQ(networkFailures, 0);
}

#ifdef ZENTRA_CHECK_STATE_OWNER
// While an operation runs on a thread of its own, nothing else may touch the
// fleet or the account.
TEST(StateOwnerDeathTest, TouchingTheStateFromAnotherThreadWhileAnOperationRunsAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::atomic<bool> owned{false};
            std::thread operation([&owned] {
                StateOwnerScope owner;
                owned = true;
                std::this_thread::sleep_for(std::chrono::seconds(2));
            });
            while (!owned) {
                std::this_thread::yield();
            }
            CurrentCars();
            operation.join();
        },
        "touched by another thread");
    // With no operation running any thread may.
    EXPECT_NO_FATAL_FAILURE(CurrentCars());
}
#endif

TEST_F(LiveService, RefusedSaveCarriesValidationLinesInDocumentOrder) {
    TCar bad = validCar("XYZ", "13700000009");
    bad.model_1.clear();
    const THalvekResult refused = SaveCar(bad, 1);
    ASSERT_FALSE(refused.success);
    EXPECT_EQ(refused.code, "301");
    EXPECT_EQ(refused.message, "车辆信息填写有误");

    // The same request's raw reply, read independently of CheckResult.
    const auto body = ApiPost(
        "/car/add", {TokenItem(), "register_contact_number=" + rcn, "plate_number=XYZ",
                     "model_1=", "model_2=" + bad.model_2, "length=" + bad.length, "tonnage=" + bad.tonnage,
                     "driver_name=" + bad.driver_name, "locate_number=13700000009",
                     "expected_flow=" + bad.expected_flow, "driver_gender=" + bad.driver_gender, "driver_id_number=",
                     "model_3=", "model_4=", "volume=", "width=", "height=", "description=" + bad.description});
    ASSERT_TRUE(body);
    const Json reply = Json::parse(FormUrlDecode(*body).value());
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
    ListCars(rcn);
    const TCar* target = nullptr;
    for (const auto& car : *CurrentCars()->cars) {
        if (car->locate_status == "1") {
            target = car.get();
            break;
        }
    }
    ASSERT_NE(target, nullptr);
    const std::string plate = target->plate_number;
    const double before = CurrentCompany()->account_balance;

    const THalvekResult located = LocateCar(rcn, plate);
    ASSERT_TRUE(located.success) << located.code << located.message;
    EXPECT_FALSE(located.detail.empty());
    EXPECT_EQ(FindCar(plate)->location, located.detail);
    EXPECT_TRUE(std::regex_match(FindCar(plate)->located_time, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));

    ASSERT_TRUE(VerifyUser(1, "demo", "demo123").success);
    EXPECT_NEAR(before - CurrentCompany()->account_balance, 0.20, 1e-9);
}

TEST_F(LiveService, OpenLocateAuthorisesTheVehicle) {
    TCar car = validCar("沪D1E2F3", "13700000002");
    const THalvekResult added = SaveCar(car, 1);
    ASSERT_TRUE(added.success) << added.code << added.message << added.detail;
    const THalvekResult refused = LocateCar(rcn, "沪D1E2F3");
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.code, "402") << "not authorised yet";

    ASSERT_TRUE(OpenLocate(rcn, "沪D1E2F3").success);
    EXPECT_NE(s_server->lastTextTo("13700000002").find("Y"), std::string::npos);
    ListCars(rcn);
    EXPECT_EQ(FindCar("沪D1E2F3")->locate_status, "1"); // authorised at once in this server
    EXPECT_TRUE(LocateCar(rcn, "沪D1E2F3").success);
    ASSERT_TRUE(DeleteCar(rcn, "沪D1E2F3").success);
}

TEST_F(LiveService, SignUpWithTheTextedCode) {
    ResetSession();
    ASSERT_TRUE(VerifyUser(0, "", "").success);
    ASSERT_TRUE(RequestCaptcha("13600000009").success);
    std::smatch code;
    const std::string text = s_server->lastTextTo("13600000009");
    ASSERT_TRUE(std::regex_search(text, code, std::regex(R"(\d{6})"))) << text;

    const std::string miss = code.str() == "000000" ? "000001" : "000000";
    const THalvekResult wrongCode = RegisterUser("newco", "p&ss=1", "新公司", "13600000009", miss);
    EXPECT_FALSE(wrongCode.success);
    EXPECT_EQ(wrongCode.code, "203");
    ASSERT_TRUE(RegisterUser("newco", "p&ss=1", "新公司", "13600000009", code.str()).success);

    const THalvekResult login = VerifyUser(1, "newco", "p&ss=1"); // "&" and "=" inside a value survive the trip
    ASSERT_TRUE(login.success) << login.code << login.message;
    EXPECT_EQ(CurrentCompany()->company_name, "新公司");
    EXPECT_EQ(CurrentCompany()->register_contact_number, "13600000009");

    const THalvekResult wrong = VerifyUser(1, "newco", "p&ss=2");
    EXPECT_FALSE(wrong.success);
    EXPECT_EQ(wrong.code, "201");
    EXPECT_EQ(wrong.message, "用户名或密码错误");
}

// A client left open past its token's idle time: every request that carries
// the token logs in again once with the session's name and password and is
// repeated; a new login that fails is the answer. The same server with a
// token lifetime of one second.
class Session : public LiveService {
protected:
    static void SetUpTestSuite() {
        s_server = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--seed-demo", "3", "--auto-authorise", "0", "--token-idle", "1"});
    }
    void SetUp() override {
        LiveService::SetUp();
        ASSERT_TRUE(ListCars(rcn).cars);
    }

    // Waits until the token is past its idle time.
    static void letTheTokenExpire() { std::this_thread::sleep_for(std::chrono::milliseconds(2300)); }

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
    ASSERT_TRUE(SaveCar(validCar("津D00001", "13700000101"), kModeAdd).success);
    const std::string plate = "津D00001";
    const auto balance = [] {
        return std::stoll(s_server->queryText("SELECT balance_fen FROM accounts WHERE login_name = 'demo'"));
    };
    const long long balanceBefore = balance();
    const struct {
        const char* name;
        std::function<THalvekResult()> request;
    } cases[] = {
        {"save", [&] { return SaveCar(validCar("津D00002", "13700000102"), kModeAdd); }},
        {"open locate", [&] { return OpenLocate(rcn, plate); }},
        {"locate", [&] { return LocateCar(rcn, plate); }},
        {"list",
         [&] {
             THalvekResult outcome;
             ListCars(rcn, &outcome);
             return outcome;
         }},
        // The refresh's verification beside its first page is the one login.
        {"list with the balance",
         [&] {
             THalvekResult outcome;
             THalvekResult balance;
             ListCars(rcn, &outcome, {}, &balance);
             return outcome.success && balance.success ? outcome : THalvekResult{};
         }},
        {"batch",
         [&] {
             const TBatchResult batch = RunBatch(BatchAction::authorise, rcn, {plate, plate});
             return batch.vehicles.size() == 2 && batch.vehicles[1].result.success ? batch.vehicles[0].result
                                                                                   : THalvekResult{};
         }},
        {"delete", [&] { return DeleteCar(rcn, plate); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string oldToken = CurrentCompany()->token;
        letTheTokenExpire();
        const std::size_t before = loginsSoFar();
        const THalvekResult result = c.request();
        EXPECT_TRUE(result.success) << result.code << " " << result.message;
        EXPECT_EQ(loginsSoFar(), before + 1) << "exactly one new login";
        EXPECT_NE(CurrentCompany()->token, oldToken);
        EXPECT_EQ(CurrentCompany()->login_name, "demo");
    }
    EXPECT_EQ(s_server->queryText("SELECT count(*) FROM vehicles WHERE plate_number = '津D00002'"), "1")
        << "the repeated save landed once";
    EXPECT_EQ(balance(), balanceBefore - 20) << "the refused locate was not charged, the repeat once";
    EXPECT_EQ(s_server->queryText("SELECT count(*) FROM vehicles WHERE plate_number = '津D00001'"), "0");
}

TEST_F(Session, AWrongRememberedPasswordIsTheRefusalShown) {
    // The password was changed elsewhere since this session logged in.
    s_server->execute("UPDATE accounts SET password_hash = 'changed' WHERE login_name = 'demo'");
    const std::string saved = s_server->queryText("SELECT count(*) FROM vehicles");
    letTheTokenExpire();
    const std::size_t before = loginsSoFar();
    const THalvekResult result = SaveCar(validCar("津D00003", "13700000103"), kModeAdd);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.code, "201");
    EXPECT_EQ(ErrorText(result, true), "用户名或密码错误[错误代码:201]");
    EXPECT_EQ(loginsSoFar(), before + 1) << "one try, no loop";
    EXPECT_EQ(s_server->queryText("SELECT count(*) FROM vehicles"), saved);
    EXPECT_EQ(CurrentCompany()->login_name, "demo") << "the session is kept for a later try";
}

} // namespace
