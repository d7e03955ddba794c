// SPDX-License-Identifier: Apache-2.0
#include "watch/Watch.h"

#include "service/ApiUrl.h"
#include "service/VehicleRequests.h"
#include "tests/support/CliRun.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"
#include "tests/watch/Support.h"
#include "vehicle/Regions.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Zentra::Watch;
using zentra::test::CliRun;
using zentra::test::DataHome;
using zentra::test::LocalAt;
using zentra::test::MovedClock;
using zentra::test::ServerProcess;

namespace {

// Scheduled runs and the log against halvek-server: the demo account, every
// vehicle able to be located, money enough unless a test says otherwise.
class WatchRuns : public ::testing::Test {
protected:
    // Starts one server for the whole suite and sets DataHome first, so the server and every CLI
    // run share the test folder; tests share the server state, which is why SetUp resets the
    // balance.
    static void SetUpTestSuite() {
        DataHome();
        s_server =
            std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", "30", "--auto-authorise", "-1"});
        s_server->execute("UPDATE vehicles SET locate_status = '1'");
    }
    static void TearDownTestSuite() { s_server.reset(); }
    // Gives every test a full balance, since AWatchStopsAtNoBalance lowers it, then logs in and
    // lists the fleet. The plates are sorted so plates(from, count) names the same vehicles in
    // every test.
    void SetUp() override {
        s_server->execute("UPDATE accounts SET balance_fen = 100000");
        Halvek::SetApiBaseUrl(s_server->apiUrl());
        core.fleet.logOut();
        ASSERT_TRUE(core.login("demo", "demo123").success);
        core.list();
        for (const auto& car : *core.store.cars()->cars) {
            m_plates.push_back(car->plate_number);
        }
        std::sort(m_plates.begin(), m_plates.end());
    }
    // The recorder is a local of its test and keeps a reference to that test's log, so it must be
    // detached before both go away.
    void TearDown() override {
        core.fleet.setRecorder(nullptr);
        core.fleet.logOut();
    }

    // A fresh log of its own for a test.
    static std::unique_ptr<TLocationLog> freshLog(const std::string& name, const Clock& clock = SystemNow) {
        // Removes the name unencoded; this works because every name passed here is plain ASCII
        // that the folder encoding keeps as it is.
        std::filesystem::remove_all(DataHome() / "zentra" / name);
        std::string error;
        auto log = TLocationLog::OpenFor(name, error, clock);
        EXPECT_NE(log, nullptr) << error;
        return log;
    }
    // Runs the command-line program against this server with the demo account's password, writing
    // its stderr to a file in the test folder.
    static CliRun cli(const std::vector<std::string>& args) {
        return zentra::test::RunCli(ZENTRA_CLI_PATH, args, "demo123", (DataHome() / "stderr.txt").string(),
                                    s_server->apiUrl());
    }
    // The plates in the sorted range [from, from + count); from + count must not exceed the number
    // of listed vehicles.
    std::vector<std::string> plates(std::size_t from, std::size_t count) const {
        return {m_plates.begin() + static_cast<std::ptrdiff_t>(from),
                m_plates.begin() + static_cast<std::ptrdiff_t>(from + count)};
    }

    static std::unique_ptr<ServerProcess> s_server;
    std::vector<std::string> m_plates;
};

std::unique_ptr<ServerProcess> WatchRuns::s_server;

// Counts only the entries that got a place, not the refusals.
std::size_t located(const TWatchRun& run) {
    return static_cast<std::size_t>(
        std::count_if(run.entries.begin(), run.entries.end(), [](const TLogEntry& e) { return e.located(); }));
}

TEST_F(WatchRuns, TheBudgetHoldsOverRunsOfADayAndRenewsTheNextDay) {
    MovedClock clock;
    clock.set(LocalAt(2024, 5, 1, 10));
    auto log = freshLog("budget", clock.clock());
    TWatchSettings settings;
    settings.plates = plates(0, 5);
    settings.budgetFen = 3 * Halvek::kLocateChargeFen + 10; // pays for three, not four

    // Plates are asked in order until the budget runs out: 0 to 2 are located and 3 and 4 are left
    // out, each still written as an over-budget refusal, so five entries.
    const TWatchRun first = RunWatch(core.session, core.store, *log, settings);
    EXPECT_FALSE(first.busy);
    EXPECT_EQ(first.asked, plates(0, 3));
    EXPECT_EQ(first.leftOut, plates(3, 2));
    EXPECT_EQ(located(first), 3u);
    EXPECT_FALSE(first.complete());
    ASSERT_EQ(first.entries.size(), 5u);
    EXPECT_EQ(first.entries[4].refusal, kOverBudget);
    // Only the three locates are charged; the refusals cost nothing.
    EXPECT_EQ(log->spentToday(), 3 * Halvek::kLocateChargeFen);

    clock.set(LocalAt(2024, 5, 1, 23, 59));
    // Late the same day the 10 fen left cannot pay for a locate, so nothing is asked and all five
    // are left out.
    const TWatchRun second = RunWatch(core.session, core.store, *log, settings);
    EXPECT_TRUE(second.asked.empty());
    EXPECT_EQ(second.leftOut.size(), 5u);
    EXPECT_EQ(second.spentBefore, 3 * Halvek::kLocateChargeFen);
    EXPECT_EQ(log->spentToday(), 3 * Halvek::kLocateChargeFen);

    // A new day, a new budget: the two never located go first.
    clock.set(LocalAt(2024, 5, 2, 0, 1));
    const TWatchRun third = RunWatch(core.session, core.store, *log, settings);
    EXPECT_EQ(third.spentBefore, 0);
    ASSERT_EQ(third.asked.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(third.asked.begin(), third.asked.begin() + 2), plates(3, 2));
    // Each run writes one entry for every plate, asked or not: 3 × 5 = 15.
    EXPECT_EQ(log->query({}).size(), 15u) << "every outcome of the three runs is in the log";
}

TEST_F(WatchRuns, ARunThatFindsTheLockTakenSkips) {
    auto log = freshLog("busy");
    std::string error;
    auto other = TLocationLog::OpenFor("busy", error);
    // Another handle on the same log holds the watch lock, so the run must report busy without
    // asking or logging anything.
    ASSERT_TRUE(other->takeWatchLock());
    TWatchSettings settings;
    settings.plates = plates(0, 2);
    settings.budgetFen = 1000;
    const TWatchRun run = RunWatch(core.session, core.store, *log, settings);
    EXPECT_TRUE(run.busy);
    EXPECT_TRUE(run.asked.empty());
    EXPECT_TRUE(log->query({}).empty());
}

TEST_F(WatchRuns, TheWindowAndTheCommandLineShareOneBudgetAndOneLog) {
    // The window's side: its batch goes into the account's log.
    auto log = freshLog("demo");
    // Single locates are logged as Source::single and batch locates as Source::batch.
    TLogRecorder recorder(*log, core.store, Source::single, Source::batch);
    core.fleet.setRecorder(&recorder);
    ASSERT_TRUE(core.locate(m_plates[0]).success);
    // The same plate twice in one batch.
    core.batch(Halvek::BatchAction::locate, {m_plates[1], m_plates[1]});
    const std::vector<TLogEntry> window = log->query({});
    ASSERT_EQ(window.size(), 2u) << "a plate asked twice is charged and written once";
    // Newest first: the batch entry follows the single locate.
    EXPECT_EQ(window[0].source, Source::batch);
    EXPECT_EQ(window[1].source, Source::single);

    // The terminal's watch: 0.80 元 today leaves two locates after the
    // window's two.
    std::vector<std::string> args{"--user", "demo", "watch"};
    for (const std::string& plate : plates(2, 4)) {
        args.push_back(plate);
    }
    // 0.80 元 is 80 fen; the window already spent 40 in the same "demo" log, so only two of the
    // four plates can be located.
    args.insert(args.end(), {"--budget", "0.80", "--once"});
    const CliRun run = cli(args);
    // Exit status 1 because some plates were left out.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5) << run.out;
    EXPECT_NE(run.out.find(std::string(kOverBudget)), std::string::npos) << run.out;
    // The summary counts the window's spend together with the watch's own.
    EXPECT_NE(run.out.find("今日已花费 0.80 元, 预算 0.80 元"), std::string::npos) << run.out;
    EXPECT_EQ(log->spentToday(), 80);

    // A second run of the day finds nothing left, and says so.
    EXPECT_EQ(cli(args).status, 1);
    // The second run locates nothing, so the day's spend stays at 80 fen.
    EXPECT_EQ(log->spentToday(), 80);

    // --spend: today's and this month's charges per vehicle and in all.
    const CliRun spend = cli({"--user", "demo", "log", "--spend"});
    EXPECT_EQ(spend.status, 0) << spend.err;
    // Each line is plate, today's charge and this month's charge, tab-separated; m_plates[0] was
    // located once by the window.
    EXPECT_NE(spend.out.find(m_plates[0] + "\t0.20\t0.20\n"), std::string::npos) << spend.out;
    EXPECT_NE(spend.out.find("合计\t0.80\t0.80\n"), std::string::npos) << spend.out;
    const CliRun one = cli({"--user", "demo", "log", "--spend", m_plates[1]});
    // With a plate named, the report holds the header, that plate's row and a total of that plate
    // alone; m_plates[1] was charged once although the batch asked it twice.
    EXPECT_EQ(one.out, "车牌\t今日(元)\t本月(元)\n" + m_plates[1] + "\t0.20\t0.20\n合计\t0.20\t0.20\n");
    const CliRun lines = cli({"--user", "demo", "log", m_plates[0]});
    // The plain log of one plate prints one line for its one entry, with the charge in yuan.
    EXPECT_EQ(std::count(lines.out.begin(), lines.out.end(), '\n'), 1) << lines.out;
    EXPECT_NE(lines.out.find("\t0.20 元"), std::string::npos) << lines.out;
}

TEST_F(WatchRuns, APlaceOutsideTheFlowIsMarkedAndOneInsideIsNot) {
    // Both vehicles are bound for 浙江省 on the server.
    const std::string zhejiang = Zentra::RegionCodes("浙江省");
    s_server->execute("UPDATE vehicles SET expected_flow = ? WHERE plate_number IN (?, ?)",
                      {zhejiang, m_plates[0], m_plates[1]});
    // The client's store now holds 浙江省 as the flow of both vehicles.
    core.list(); // the client knows both as bound for 浙江省
    // The first is then driven to 广州 (the service places a vehicle on its
    // flow as the service holds it).
    s_server->execute("UPDATE vehicles SET expected_flow = ? WHERE plate_number = ?",
                      {Zentra::RegionCodes("广州市"), m_plates[0]});
    auto log = freshLog("flows");
    TWatchSettings settings;
    settings.plates = plates(0, 2);
    settings.budgetFen = 1000;
    // The run judges each place against the flow the client holds, 浙江省, so the vehicle the service
    // places in 广州 is outside.
    const TWatchRun run = RunWatch(core.session, core.store, *log, settings);
    ASSERT_EQ(run.entries.size(), 2u);
    for (const TLogEntry& entry : run.entries) {
        const bool away = entry.plate == m_plates[0];
        EXPECT_EQ(entry.place.starts_with(away ? "广东省广州市" : "浙江省"), true) << entry.place;
        EXPECT_EQ(entry.outsideFlow, away) << entry.plate;
    }
    TLogFilter outside;
    outside.outsideFlowOnly = true;
    ASSERT_EQ(log->query(outside).size(), 1u);
    // "--user flows" reads the log that freshLog("flows") made.
    const CliRun lines = cli({"--user", "flows", "log"});
    EXPECT_EQ(lines.status, 0);
    for (const std::string& line : {m_plates[0], m_plates[1]}) {
        const auto at = lines.out.find(line);
        ASSERT_NE(at, std::string::npos) << lines.out;
        const std::string rest = lines.out.substr(at, lines.out.find('\n', at) - at);
        // Only the away vehicle's line ends in the outside mark.
        EXPECT_EQ(rest.ends_with("\t偏离"), line == m_plates[0]) << rest;
    }
}

TEST_F(WatchRuns, AWatchStopsAtNoBalance) {
    // The balance pays for two locates while the 100 元 budget would pay for many more, so the
    // balance, not the budget, stops the run.
    s_server->execute("UPDATE accounts SET balance_fen = ?", {std::to_string(2 * Halvek::kLocateChargeFen)});
    auto log = freshLog("demo");
    std::vector<std::string> args{"--user", "demo", "watch"};
    for (const std::string& plate : plates(0, 12)) {
        args.push_back(plate);
    }
    args.insert(args.end(), {"--budget", "100", "--once"});
    const CliRun run = cli(args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(log->spentToday(), 2 * Halvek::kLocateChargeFen);
    const std::vector<TLogEntry> entries = log->query({});
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const TLogEntry& e) { return e.located(); }), 2);
    const auto heldBack = std::count_if(entries.begin(), entries.end(),
                                        [](const TLogEntry& e) { return e.refusal == "未发送(余额不足)"; });
    EXPECT_GT(heldBack, 0) << "the locates after the refusal were never sent";
    EXPECT_NE(run.out.find("余额不足"), std::string::npos) << run.out;
}

TEST_F(WatchRuns, TheCommandLineRefusesWhatItCannotDo) {
    // Usage errors: no plates, plates with --registered, a missing or zero budget, an interval
    // under 30 or over 1440 minutes, an hour window of 22-22 or 6-22, an impossible --since day,
    // --since with --spend, --once for log, --spend for list and a login name with a slash.
    const std::vector<std::vector<std::string>> usage = {
        {"--user", "demo", "watch", "--budget", "1"},
        {"--user", "demo", "watch", "京A1", "--registered", "--budget", "1"},
        {"--user", "demo", "watch", "京A1"},
        {"--user", "demo", "watch", "京A1", "--budget", "0"},
        {"--user", "demo", "watch", "京A1", "--budget", "1", "--every", "29"},
        {"--user", "demo", "watch", "京A1", "--budget", "1", "--every", "1441"},
        {"--user", "demo", "watch", "京A1", "--budget", "1", "--hours", "22-22"},
        {"--user", "demo", "watch", "京A1", "--budget", "1", "--hours", "6-22"},
        {"--user", "demo", "log", "--since", "2024-02-30"},
        {"--user", "demo", "log", "--since", "2024-05-01", "--spend"},
        {"--user", "demo", "log", "--once"},
        {"--user", "demo", "list", "--spend"},
        {"--user", "../x", "log"},
    };
    for (const auto& args : usage) {
        const CliRun run = cli(args);
        // Status 2 with nothing on stdout marks a refused command line.
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST(WatchSchedule, TheNextRunKeepsTheIntervalAndTheHours) {
    TWatchSettings day;
    day.everyMinutes = 240;
    day.fromHour = 6;
    day.toHour = 22;
    TWatchSettings night = day;
    night.fromHour = 22;
    night.toHour = 6;
    struct Case {
        const TWatchSettings* settings;
        std::int64_t lastRun;
        std::int64_t now;
        std::int64_t next;
    };
    // Worked cases with a 240-minute interval: 10:00 + 4 h gives 14:00; 19:00 + 4 h is 23:00,
    // outside 6–22, so the next opening at 06:00; the night window 22–6 moves 23:00 to 03:00, but
    // 03:00 + 4 h is 07:00, outside, so 22:00.
    const Case cases[] = {
        {&day, 0, LocalAt(2024, 5, 1, 10), LocalAt(2024, 5, 1, 10)}, // never ran: now
        {&day, LocalAt(2024, 5, 1, 10), LocalAt(2024, 5, 1, 11), LocalAt(2024, 5, 1, 14)},
        {&day, LocalAt(2024, 5, 1, 19), LocalAt(2024, 5, 1, 20), LocalAt(2024, 5, 2, 6)}, // 23:00 is out of hours
        {&day, 0, LocalAt(2024, 5, 1, 3), LocalAt(2024, 5, 1, 6)},
        {&day, LocalAt(2024, 4, 1, 10), LocalAt(2024, 5, 1, 12), LocalAt(2024, 5, 1, 12)}, // long closed: at once
        {&night, LocalAt(2024, 5, 1, 23), LocalAt(2024, 5, 1, 23), LocalAt(2024, 5, 2, 3)},
        {&night, LocalAt(2024, 5, 2, 3), LocalAt(2024, 5, 2, 3), LocalAt(2024, 5, 2, 22)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatTime(NextRunAt(*c.settings, c.lastRun, c.now)), FormatTime(c.next))
            << FormatTime(c.lastRun) << " / " << FormatTime(c.now);
    }
}

TEST(WatchSchedule, TheSchedulerKeepsItsSettingsAndTellsTheStatusBar) {
    MovedClock clock;
    clock.set(LocalAt(2024, 5, 1, 10));
    std::filesystem::remove_all(DataHome() / "zentra" / "scheduler");
    std::string error;
    auto log = TLocationLog::OpenFor("scheduler", error, clock.clock());
    ASSERT_NE(log, nullptr);
    // Before any settings are saved there is no next run and the status text is empty.
    TWatchScheduler scheduler(*log);
    EXPECT_EQ(scheduler.nextRunAt(), std::nullopt);
    EXPECT_EQ(scheduler.statusText(), "");
    TWatchSettings settings;
    settings.registered = true;
    settings.budgetFen = 0;
    // setSettings returns the reason the settings are refused, or nullopt when they are saved.
    EXPECT_EQ(scheduler.setSettings(settings)->why, "请填写每日预算(元)");
    settings.budgetFen = 1000;
    settings.everyMinutes = 20;
    EXPECT_EQ(scheduler.setSettings(settings)->why, "定位间隔应在 30 分钟到 24 小时之间");
    settings.everyMinutes = 120;
    settings.fromHour = 6;
    settings.toHour = 22;
    EXPECT_EQ(scheduler.setSettings(settings), std::nullopt);
    // Due at once, because no watch run has been noted yet.
    EXPECT_TRUE(scheduler.due());
    // A located 20-fen entry stands for today's spend shown in the status text.
    ASSERT_TRUE(log->add(
        {TLogEntry{0, "浙A1", clock.at->load(), clock.at->load(), "浙江省", 20, Source::single, "", "", false}}));
    log->noteWatchRun(clock.at->load());
    EXPECT_FALSE(scheduler.due());
    // Last run 10:00 plus 120 minutes gives 12:00; the budget of 1000 fen shows as 10.00 元.
    EXPECT_EQ(scheduler.statusText(), "定时定位: 下次 12:00, 今日 0.20 / 10.00 元");
    clock.set(LocalAt(2024, 5, 1, 23));
    // At 23:00 the next run falls on the next day, so the date is shown as well: 06:00, the start
    // of the hours.
    EXPECT_EQ(scheduler.statusText(), "定时定位: 下次 05-02 06:00, 今日 0.20 / 10.00 元");
    // clear removes the saved settings, leaving no next run.
    EXPECT_TRUE(scheduler.clear());
    EXPECT_EQ(scheduler.nextRunAt(), std::nullopt);
}

} // namespace
