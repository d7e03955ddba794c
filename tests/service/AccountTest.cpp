// SPDX-License-Identifier: Apache-2.0
#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/Transport.h"
#include "service/VehicleRequests.h"
#include "tests/exchange/Support.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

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
    if (const TCars* cars = core.store.cars(); cars != nullptr && cars->cars) {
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
        core.fleet.logOut();
        SetApiBaseUrl(s_server->apiUrl());
    }
    void TearDown() override { core.fleet.logOut(); }

    static std::string balanceFen() {
        return s_server->queryText("SELECT balance_fen FROM accounts WHERE login_name = 'demo'");
    }

    static std::unique_ptr<ServerProcess> s_server;
};
std::unique_ptr<ServerProcess> Account::s_server;

// The service tells the balance only through a verification, which puts the
// password on the wire and makes a new token: it is read at login and when
// asked for, never by a refresh, and a locate takes off what it was charged.
TEST_F(Account, TheBalanceIsReadAtLoginFollowsChargesAndIsReadAgainOnlyWhenAsked) {
    ASSERT_TRUE(core.session.verify(kVerifyUser, "demo", "demo123").success);
    EXPECT_DOUBLE_EQ(core.session.account()->account_balance, std::stod(balanceFen()) / 100.0);
    core.list();

    std::string located;
    for (const auto& car : *core.store.cars()->cars) {
        if (car->locate_status == "1") {
            located = car->plate_number;
            break;
        }
    }
    ASSERT_TRUE(core.locate(located).success);
    EXPECT_DOUBLE_EQ(core.session.account()->account_balance, std::stod(balanceFen()) / 100.0)
        << "the charge is taken off as the service took it";

    // Topped up on the portal meanwhile: a refresh does not verify again.
    const double shown = core.session.account()->account_balance;
    s_server->execute("UPDATE accounts SET balance_fen = balance_fen + 12345 WHERE login_name = 'demo'");
    const std::string token = core.session.token();
    THalvekResult loaded;
    core.list(&loaded);
    EXPECT_TRUE(loaded.success);
    EXPECT_EQ(core.session.token(), token) << "a refresh logged in again";
    EXPECT_DOUBLE_EQ(core.session.account()->account_balance, shown);

    EXPECT_TRUE(core.session.readBalance().success);
    EXPECT_DOUBLE_EQ(core.session.account()->account_balance, std::stod(balanceFen()) / 100.0);
    // The fresh token of the reading serves the requests after it.
    core.list(&loaded);
    EXPECT_TRUE(loaded.success);

    // A balance that cannot be read (the password changed on the service)
    // keeps the account and its token, and fails nothing else.
    const std::string hash = s_server->queryText("SELECT password_hash FROM accounts WHERE login_name = 'demo'");
    s_server->execute("UPDATE accounts SET password_hash = 'x' WHERE login_name = 'demo'");
    const std::string kept = core.session.token();
    EXPECT_FALSE(core.session.readBalance().success);
    EXPECT_EQ(core.session.token(), kept);
    core.list(&loaded);
    EXPECT_TRUE(loaded.success);
    s_server->execute("UPDATE accounts SET password_hash = ? WHERE login_name = 'demo'", {hash});
}

TEST_F(Account, AfterALogOutAnotherAccountSeesOnlyItsOwnFleet) {
    // The second account, signed up and given two vehicles of its own.
    const std::string other = zentra::test::SignUp(*s_server, "other", "13500000077");
    const std::set<std::string> own{"津D10001", "津D10002"};
    int mobile = 0;
    for (const auto& plate : own) {
        const TCar car = zentra::test::ValidCar(other, plate, "1370000000" + std::to_string(++mobile));
        const THalvekResult saved = SaveCar(core.session, car, kModeAdd);
        ASSERT_TRUE(saved.success) << saved.code << saved.message << saved.detail;
    }
    core.fleet.logOut();

    ASSERT_TRUE(core.session.verify(kVerifyUser, "demo", "demo123").success);
    core.list();
    ASSERT_EQ(loadedPlates().size(), 150u);

    core.fleet.logOut();
    EXPECT_FALSE(core.session.active());
    EXPECT_EQ(core.store.cars(), nullptr);
    EXPECT_EQ(core.session.tokenItem(), "token=");
    EXPECT_FALSE(core.session.readBalance().success) << "nobody is logged in";

    ASSERT_TRUE(core.session.verify(kVerifyUser, "other", "pw-other").success);
    THalvekResult loaded;
    core.list(&loaded);
    ASSERT_TRUE(loaded.success);
    EXPECT_EQ(loadedPlates(), own);
    EXPECT_EQ(core.session.account()->company_name, "公司other");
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
    core.fleet.logOut();
    ASSERT_TRUE(ApiGet("/second", {}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers.find("Cookie"), requests[1].headers.end());
}

} // namespace
