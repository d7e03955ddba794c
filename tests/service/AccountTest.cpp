#include "service/Account.h"

#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/Transport.h"
#include "service/VehicleRequests.h"
#include "tests/exchange/Support.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/ServerProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

using namespace Halvek;
using zentra::test::FixtureServer;
using zentra::test::ServerProcess;

// The account's balance read afresh, and a log out after which another
// account starts clean.
namespace {

std::set<std::string> loadedPlates() {
    std::set<std::string> plates;
    if (const TCars* cars = CurrentCars(); cars != nullptr && cars->cars) {
        for (const auto& car : *cars->cars) {
            plates.insert(car->plate_number);
        }
    }
    return plates;
}

class Account : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server =
            std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", "150", "--auto-authorise", "0"});
    }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        LogOut();
        SetApiBaseUrl(s_server->apiUrl());
    }
    void TearDown() override { LogOut(); }

    static std::string balanceFen() {
        return s_server->queryText("SELECT balance_fen FROM accounts WHERE login_name = 'demo'");
    }

    static std::unique_ptr<ServerProcess> s_server;
};
std::unique_ptr<ServerProcess> Account::s_server;

TEST_F(Account, ARefreshReadsTheBalanceTheServiceHoldsNow) {
    ASSERT_TRUE(VerifyUser(kVerifyUser, "demo", "demo123").success);
    const std::string rcn = CurrentCompany()->register_contact_number;
    EXPECT_DOUBLE_EQ(CurrentCompany()->account_balance, std::stod(balanceFen()) / 100.0);
    ListCars(rcn);

    // A locate is charged, and the account is topped up on the portal meanwhile.
    std::string located;
    for (const auto& car : *CurrentCars()->cars) {
        if (car->locate_status == "1") {
            located = car->plate_number;
            break;
        }
    }
    ASSERT_TRUE(LocateCar(rcn, located).success);
    s_server->execute("UPDATE accounts SET balance_fen = balance_fen + 12345 WHERE login_name = 'demo'");
    const double now = std::stod(balanceFen()) / 100.0;

    THalvekResult loaded;
    THalvekResult balance;
    ListCars(rcn, &loaded, {}, &balance);
    EXPECT_TRUE(loaded.success);
    EXPECT_TRUE(balance.success);
    EXPECT_DOUBLE_EQ(CurrentCompany()->account_balance, now);
    EXPECT_EQ(CurrentCars()->cars->size(), 150u);
    EXPECT_EQ(CurrentCompany()->register_contact_number, rcn);

    s_server->execute("UPDATE accounts SET balance_fen = 777 WHERE login_name = 'demo'");
    EXPECT_TRUE(ReadBalance().success);
    EXPECT_DOUBLE_EQ(CurrentCompany()->account_balance, 7.77);
    // The fresh token of the reading serves the requests after it.
    THalvekResult after;
    ListCars(rcn, &after);
    EXPECT_TRUE(after.success);

    // A balance that cannot be read (the password changed on the service)
    // keeps the company and fails nothing else.
    s_server->execute("UPDATE accounts SET balance_fen = 100 WHERE login_name = 'demo'");
    const std::string token = TokenItem();
    const std::string hash = s_server->queryText("SELECT password_hash FROM accounts WHERE login_name = 'demo'");
    s_server->execute("UPDATE accounts SET password_hash = 'x' WHERE login_name = 'demo'");
    THalvekResult refused;
    ListCars(rcn, &loaded, {}, &refused);
    EXPECT_FALSE(refused.success);
    EXPECT_TRUE(loaded.success);
    EXPECT_DOUBLE_EQ(CurrentCompany()->account_balance, 7.77);
    EXPECT_EQ(TokenItem(), token);
    EXPECT_FALSE(ReadBalance().success);
    s_server->execute("UPDATE accounts SET password_hash = ? WHERE login_name = 'demo'", {hash});
}

TEST_F(Account, AfterALogOutAnotherAccountSeesOnlyItsOwnFleet) {
    // The second account, signed up and given two vehicles of its own.
    const std::string other = zentra::test::SignUp(*s_server, "other", "13500000077");
    const std::set<std::string> own{"津D10001", "津D10002"};
    int mobile = 0;
    for (const auto& plate : own) {
        const TCar car = zentra::test::ValidCar(other, plate, "1370000000" + std::to_string(++mobile));
        const THalvekResult saved = SaveCar(car, kModeAdd);
        ASSERT_TRUE(saved.success) << saved.code << saved.message << saved.detail;
    }
    LogOut();

    ASSERT_TRUE(VerifyUser(kVerifyUser, "demo", "demo123").success);
    ListCars(CurrentCompany()->register_contact_number);
    ASSERT_EQ(loadedPlates().size(), 150u);

    LogOut();
    EXPECT_EQ(CurrentCompany(), nullptr);
    EXPECT_EQ(CurrentCars(), nullptr);
    EXPECT_EQ(TokenItem(), "token=");
    EXPECT_FALSE(ReadBalance().success) << "nobody is logged in";

    ASSERT_TRUE(VerifyUser(kVerifyUser, "other", "pw-other").success);
    THalvekResult loaded;
    ListCars(CurrentCompany()->register_contact_number, &loaded);
    ASSERT_TRUE(loaded.success);
    EXPECT_EQ(loadedPlates(), own);
    EXPECT_EQ(CurrentCompany()->company_name, "公司other");
}

TEST(LogOut, TheNextRequestCarriesNoCookieOfTheOldSession) {
    FixtureServer server;
    server.setHandler([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/first") {
            res.set_header("Set-Cookie", "session=abc123; Path=/");
        }
        res.set_content(R"({"success":true})", "application/json");
    });
    SetApiBaseUrl(server.baseUrl());
    ASSERT_TRUE(ApiGet("/first", {}));
    LogOut();
    ASSERT_TRUE(ApiGet("/second", {}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers.find("Cookie"), requests[1].headers.end());
}

} // namespace
