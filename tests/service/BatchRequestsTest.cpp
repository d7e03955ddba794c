// SPDX-License-Identifier: Apache-2.0
#include "service/BatchRequests.h"

#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/Transport.h"
#include "service/VehicleRequests.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Halvek;
using zentra::test::ServerProcess;

// Locate, authorise and delete over several vehicles against the real local
// server, and what each leaves in the fleet held in memory.
namespace {

// One plate is named with no count; two or three plates give the count and every plate; from four
// on, only the first three are listed and the rest are marked with 等.
TEST(BatchQuestions, DeleteNamesTheCountAndTheFirstPlates) {
    const struct {
        std::vector<std::string> plates;
        const char* text;
    } cases[] = {
        {{"京A00001"}, "是否删除 [京A00001] 的车辆数据?"},
        {{"京A00001", "京A00002"}, "是否删除所选的 2 辆车 [京A00001, 京A00002] 的车辆数据?"},
        {{"京A00001", "京A00002", "京A00003"}, "是否删除所选的 3 辆车 [京A00001, 京A00002, 京A00003] 的车辆数据?"},
        {{"京A00001", "京A00002", "京A00003", "京A00004"},
         "是否删除所选的 4 辆车 [京A00001, 京A00002, 京A00003 等] 的车辆数据?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeleteQuestion(c.plates), c.text);
    }
}

// The batch text multiplies the single 0.2 charge by the count and drops trailing zeros: 3 gives
// 0.6, 100 gives 20 rather than 20.0, and 1001 gives 200.2.
TEST(BatchQuestions, LocateNamesTheCountAndTheTotalCharge) {
    EXPECT_EQ(LocateChargeText(), "使用该功能,将从你的帐户中扣除0.2元!");
    const struct {
        long long count;
        const char* text;
    } cases[] = {
        {1, "将定位所选的 1 辆车,使用该功能,将从你的帐户中扣除0.2元!"},
        {3, "将定位所选的 3 辆车,使用该功能,将从你的帐户中扣除0.6元!"},
        {7, "将定位所选的 7 辆车,使用该功能,将从你的帐户中扣除1.4元!"},
        {100, "将定位所选的 100 辆车,使用该功能,将从你的帐户中扣除20元!"},
        {1001, "将定位所选的 1001 辆车,使用该功能,将从你的帐户中扣除200.2元!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BatchLocateChargeText(c.count), c.text) << c.count;
    }
}

// One server process serves the whole suite, seeded with 300 demo vehicles and answering each
// request 40 ms late. Every test logs in afresh as the demo account and loads the fleet, so each
// starts from the service's current list, not from what an earlier test left in memory.
class Batch : public ::testing::Test {
protected:
    // Latency makes the six requests at once overlap for sure, so a cancel
    // lands while some are under way and others not yet sent.
    static void SetUpTestSuite() {
        s_server = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--seed-demo", "300", "--auto-authorise", "-1", "--latency-ms", "40"});
    }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        core.fleet.logOut();
        // The shared client may still carry the cancel from the cancelling test, so it is allowed
        // again before any request of this test.
        HttpClient::instance().allow();
        SetApiBaseUrl(s_server->apiUrl());
        ASSERT_TRUE(core.session.verify(kVerifyUser, "demo", "demo123").success);
        rcn = core.session.account()->register_contact_number;
        THalvekResult loaded;
        core.list(&loaded);
        ASSERT_TRUE(loaded.success);
    }
    void TearDown() override {
        HttpClient::instance().allow();
        core.fleet.logOut();
    }

    // Plates of the loaded fleet whose locating is (or is not) enabled and
    // that no other test has used.
    std::vector<std::string> plates(bool authorised, std::size_t count) {
        std::vector<std::string> out;
        for (const auto& car : *core.store.cars()->cars) {
            if ((car->locate_status == "1") == authorised && s_used.insert(car->plate_number).second) {
                out.push_back(car->plate_number);
                if (out.size() == count) {
                    break;
                }
            }
        }
        EXPECT_EQ(out.size(), count) << "the demo fleet is too small for the test";
        return out;
    }
    // Read straight from the server's table, so a count changes only when the service really
    // located the vehicle.
    int timesLocated(const std::string& plate) const {
        return std::stoi(s_server->queryText("SELECT locate_count FROM vehicles WHERE plate_number = ?", {plate}));
    }

    static std::unique_ptr<ServerProcess> s_server;
    static std::set<std::string> s_used;
    std::string rcn;
};
std::unique_ptr<ServerProcess> Batch::s_server;
std::set<std::string> Batch::s_used;

// A balance for three locates and twenty asked for: the refusal for want of
// money stops the sending; what was under way gets its answer, and the rest
// is told as not sent and why.
TEST_F(Batch, ALocateStopsSendingWhenTheMoneyRunsOut) {
    const auto balance = [] {
        return s_server->queryText("SELECT balance_fen FROM accounts WHERE login_name = 'demo'");
    };
    const std::string before = balance();
    // At 0.2 yuan, that is 20 fen, per locate, 60 fen pays for exactly three: 60 / 20 = 3.
    s_server->execute("UPDATE accounts SET balance_fen = 60 WHERE login_name = 'demo'");
    const std::vector<std::string> selection = plates(true, 20);
    int countsBefore = 0;
    for (const auto& plate : selection) {
        countsBefore += timesLocated(plate);
    }
    const TBatchResult batch = core.batch(BatchAction::locate, selection);
    // The balance is restored right after the batch, before any check runs, so a failed
    // expectation cannot leave later tests with 60 fen.
    s_server->execute("UPDATE accounts SET balance_fen = ? WHERE login_name = 'demo'", {before});

    EXPECT_TRUE(batch.outOfBalance);
    EXPECT_FALSE(batch.cancelled);
    long long located = 0;
    long long refused = 0;
    long long sent = 0;
    long long heldBack = 0;
    for (const TBatchOutcome& outcome : batch.vehicles) {
        located += outcome.result.success ? 1 : 0;
        // 401 is the code the service gives this refusal for want of money; at least one request
        // in flight must have met it.
        refused += outcome.result.code == "401" ? 1 : 0;
        sent += outcome.sent ? 1 : 0;
        if (outcome.heldBack) {
            ++heldBack;
            EXPECT_FALSE(outcome.sent);
            EXPECT_EQ(BatchOutcomeText(BatchAction::locate, outcome), "未发送(余额不足)");
        }
    }
    EXPECT_EQ(located, 3);
    EXPECT_GE(refused, 1);
    // Up to kParallelPages requests run at once, so besides the three that succeeded, only those
    // already sent when the first refusal came back can have been sent.
    EXPECT_LE(sent, 3 + kParallelPages) << "only what was under way when the money ran out";
    // Every vehicle that was not sent must be marked as held back, and none of the held-back ones
    // may have been sent.
    EXPECT_EQ(heldBack, 20 - sent);
    int countsAfter = 0;
    for (const auto& plate : selection) {
        countsAfter += timesLocated(plate);
    }
    EXPECT_EQ(countsAfter - countsBefore, 3) << "charged exactly for what the service located";
}

TEST_F(Batch, LocatesGiveLocationsOrReasonsInSelectionOrderAndUpdateTheRecords) {
    const std::vector<std::string> located = plates(true, 2);
    const std::vector<std::string> refused = plates(false, 1);
    const std::vector<std::string> selection{located[0], refused[0], located[1]};
    const std::string refusedTimeBefore = core.store.find(refused[0])->located_time;
    const std::string refusedPlaceBefore = core.store.find(refused[0])->location;
    // Each progress report is recorded as (done, total) so the first and last can be checked.
    std::vector<std::pair<long long, long long>> reports;
    std::map<std::string, int> countsBefore;
    for (const auto& plate : selection) {
        countsBefore[plate] = timesLocated(plate);
    }

    const TBatchResult batch = core.batch(BatchAction::locate, selection,
                                          [&](long long done, long long total) { reports.emplace_back(done, total); });

    EXPECT_FALSE(batch.cancelled);
    ASSERT_EQ(batch.vehicles.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(batch.vehicles[i].plate, selection[i]);
    }
    // Indexes 0 and 2 are the locatable plates. Their answer's detail becomes the shown text, the
    // record's location and the service's stored location, and each count rises by exactly one.
    for (const std::size_t i : {0u, 2u}) {
        const TBatchOutcome& outcome = batch.vehicles[i];
        ASSERT_TRUE(outcome.result.success) << outcome.result.message;
        EXPECT_FALSE(outcome.result.detail.empty());
        EXPECT_EQ(BatchOutcomeText(BatchAction::locate, outcome), outcome.result.detail);
        const TCar* car = core.store.find(outcome.plate);
        EXPECT_EQ(car->location, outcome.result.detail);
        EXPECT_EQ(car->location,
                  s_server->queryText("SELECT location FROM vehicles WHERE plate_number = ?", {outcome.plate}));
        // The located time must be a full timestamp of 19 characters.
        EXPECT_EQ(car->located_time.size(), 19u) << car->located_time;
        EXPECT_EQ(timesLocated(outcome.plate), countsBefore[outcome.plate] + 1);
    }
    const TBatchOutcome& failed = batch.vehicles[1];
    EXPECT_FALSE(failed.result.success);
    EXPECT_EQ(failed.result.code, "402");
    EXPECT_EQ(BatchOutcomeText(BatchAction::locate, failed), "该车辆未开通定位,请先发送定位授权短信[错误代码:402]");
    // A refused locate leaves the vehicle's time and place as they were before the batch.
    EXPECT_EQ(core.store.find(refused[0])->located_time, refusedTimeBefore);
    EXPECT_EQ(core.store.find(refused[0])->location, refusedPlaceBefore);
    ASSERT_FALSE(reports.empty());
    // Progress starts at 0 of 3 before any answer arrives and ends at 3 of 3.
    EXPECT_EQ(reports.front(), std::make_pair(0LL, 3LL));
    EXPECT_EQ(reports.back(), std::make_pair(3LL, 3LL));
}

// Stopped after the first answer, either way a batch can be stopped: the
// request box's "取消" cancels the client; a caller's stop check says so.
TEST_F(Batch, ACancelledBatchSendsNothingAfterTheCancelAndChangesOnlyWhatWasAnswered) {
    // Two rounds, each with 20 fresh plates. In the first, the progress callback cancels the
    // client once one vehicle is done, and the stop check always says go on. In the second, the
    // stop check says stop whenever it is asked.
    for (const bool throughClient : {true, false}) {
        SCOPED_TRACE(throughClient ? "HttpClient::cancel" : "stop check");
        // The first round left the client cancelled, so the second must allow it again before it
        // starts.
        HttpClient::instance().allow();
        const std::vector<std::string> selection = plates(true, 20);
        std::map<std::string, std::string> timesBefore;
        std::map<std::string, int> countsBefore;
        for (const auto& plate : selection) {
            timesBefore[plate] = core.store.find(plate)->located_time;
            countsBefore[plate] = timesLocated(plate);
        }
        bool cancelled = false;
        const TBatchResult batch = core.batch(
            BatchAction::locate, selection,
            [&](long long done, long long) {
                if (done == 1 && throughClient) {
                    HttpClient::instance().cancel();
                    cancelled = true;
                }
            },
            [&] {
                if (throughClient) {
                    return false;
                }
                cancelled = true;
                return true;
            });
        // Allowed at once, before the checks, so that a failed assertion does not leave the client
        // cancelled for the next round or the next test.
        HttpClient::instance().allow();
        ASSERT_TRUE(cancelled);
        EXPECT_TRUE(batch.cancelled);
        ASSERT_EQ(batch.vehicles.size(), selection.size());
        int answered = 0;
        int sent = 0;
        for (const TBatchOutcome& outcome : batch.vehicles) {
            SCOPED_TRACE(outcome.plate);
            // An outcome counts as answered when its result was not cancelled; a cancelled result
            // must leave the record's located time unchanged.
            answered += outcome.result.cancelled ? 0 : 1;
            sent += outcome.sent ? 1 : 0;
            if (!outcome.sent) {
                // Never sent: the service never saw it.
                EXPECT_EQ(timesLocated(outcome.plate), countsBefore[outcome.plate]);
                EXPECT_EQ(BatchOutcomeText(BatchAction::locate, outcome), "已取消(未发送)");
            }
            if (outcome.result.cancelled) {
                EXPECT_EQ(core.store.find(outcome.plate)->located_time, timesBefore[outcome.plate]);
            } else {
                EXPECT_TRUE(outcome.result.success);
                EXPECT_EQ(core.store.find(outcome.plate)->location, outcome.result.detail);
            }
        }
        // Answers that arrived together with the first one count (the
        // service acted on them); nothing was sent after it, so at most the
        // six under way then.
        EXPECT_GE(answered, 1);
        // Only a sent request can be answered. Sending stopped at the cancel, so no more than
        // kParallelPages can have gone out.
        EXPECT_LE(answered, sent);
        EXPECT_LE(sent, kParallelPages);
    }
}

TEST_F(Batch, DeletesRemoveExactlyTheVehiclesTheServiceDeleted) {
    std::vector<std::string> selection = plates(false, 3);
    // Put second so that a refusal sits between successes; the service answers 302 for a plate it
    // does not hold.
    selection.insert(selection.begin() + 1, "京X00000"); // not in the fleet: refused
    std::set<std::string> before;
    for (const auto& car : *core.store.cars()->cars) {
        before.insert(car->plate_number);
    }

    const TBatchResult batch = core.batch(BatchAction::remove, selection);

    ASSERT_EQ(batch.vehicles.size(), 4u);
    EXPECT_EQ(batch.vehicles[1].result.code, "302");
    EXPECT_EQ(BatchOutcomeText(BatchAction::remove, batch.vehicles[0]), "已删除");
    // The fleet expected afterwards is the one before the batch, less exactly the three vehicles
    // the service deleted.
    std::set<std::string> expected = before;
    for (const std::size_t i : {0u, 2u, 3u}) {
        EXPECT_TRUE(batch.vehicles[i].result.success) << batch.vehicles[i].result.message;
        expected.erase(selection[i]);
    }
    std::set<std::string> local;
    for (const auto& car : *core.store.cars()->cars) {
        local.insert(car->plate_number);
    }
    EXPECT_EQ(local, expected);
    // Reloading from the service checks that the local list and the service's list agree.
    THalvekResult reloaded;
    std::set<std::string> service;
    for (const auto& car : *core.list(&reloaded).cars) {
        service.insert(car->plate_number);
    }
    ASSERT_TRUE(reloaded.success);
    EXPECT_EQ(service, expected);
}

TEST_F(Batch, AuthorisationTextsGoToEveryVehicleAndAPlateTwiceIsSentOnce) {
    const std::vector<std::string> chosen = plates(false, 2);
    // The first plate is asked for twice. All three outcomes report success with the same text,
    // but the outbox must hold one text per vehicle's mobile.
    const std::vector<std::string> selection{chosen[0], chosen[1], chosen[0]};
    const TBatchResult batch = core.batch(BatchAction::authorise, selection);
    ASSERT_EQ(batch.vehicles.size(), 3u);
    for (const TBatchOutcome& outcome : batch.vehicles) {
        EXPECT_TRUE(outcome.result.success) << outcome.result.message;
        EXPECT_EQ(BatchOutcomeText(BatchAction::authorise, outcome), "定位授权短信已发送,同意请回复Y");
    }
    for (const auto& plate : chosen) {
        const std::string mobile = core.store.find(plate)->locate_number;
        EXPECT_EQ(s_server->queryText("SELECT COUNT(*) FROM sms_outbox WHERE mobile = ?", {mobile}), "1") << plate;
    }
}

} // namespace
