// SPDX-License-Identifier: Apache-2.0
#include "watch/LocationLog.h"

#include "exchange/Sheet.h"
#include "tests/watch/Support.h"
#include "watch/LogSheet.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Zentra::Watch;
using zentra::test::DataHome;
using zentra::test::LocalAt;
using zentra::test::MovedClock;

namespace {

// Returns only the permission bits (masked with 0777) of a path, or -1 when stat fails, so a
// missing file never matches an expected mode.
int modeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 0777) : -1;
}

// A located entry: found one second after it was asked, charged 20 fen, placed in 浙江省 unless the
// caller names another place.
TLogEntry located(const std::string& plate, std::int64_t at, Source source = Source::single,
                  const std::string& place = "浙江省杭州市") {
    TLogEntry entry;
    entry.plate = plate;
    entry.askedAt = at;
    entry.locatedAt = at + 1;
    entry.place = place;
    entry.chargeFen = 20;
    entry.source = source;
    return entry;
}

// A refused batch entry with a refusal text and code; locatedAt, place and chargeFen keep their
// defaults, so it counts as not located and costs nothing.
TLogEntry refused(const std::string& plate, std::int64_t at) {
    TLogEntry entry;
    entry.plate = plate;
    entry.askedAt = at;
    entry.source = Source::batch;
    entry.refusal = "车辆未开通定位(402)";
    entry.refusalCode = "402";
    return entry;
}

// Removes the encoded folder under DataHome first, so each test starts from an empty log; EXPECT
// is used instead of ASSERT because gtest's ASSERT macros can only sit in functions returning
// void.
std::unique_ptr<TLocationLog> openFresh(const std::string& name, const Clock& clock = SystemNow) {
    std::filesystem::remove_all(DataHome() / "zentra" / EncodeLoginName(name));
    std::string error;
    auto log = TLocationLog::OpenFor(name, error, clock);
    EXPECT_NE(log, nullptr) << error;
    return log;
}

// Each name here must be refused both by LogFolder, which returns an empty path and fills the
// error, and by OpenFor, which returns null: empty, ".", "..", names with a slash, "../x", a name
// with an embedded NUL and a 65-character name.
TEST(LocationLog, ALoginNameIsOneFolderNameOrRefused) {
    // Called first so XDG_DATA_HOME points at the test folder before any log folder is worked out.
    DataHome();
    // The (pointer, 3) constructor keeps the NUL byte inside the name; a plain literal would end
    // at it and give "a".
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                    std::string("../x"), std::string("a\0b", 3), std::string(65, 'a')}) {
        std::string error;
        EXPECT_EQ(LogFolder(name, error), "") << name;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(TLocationLog::OpenFor(name, error), nullptr);
    }
    // Letters, digits, '.', '-' and '_' stay as they are, dots inside a name included, but a
    // leading dot, a space, '%' and each UTF-8 byte of 张三 become %XX in upper-case hex.
    const std::pair<std::string, std::string> encoded[] = {
        {"demo", "demo"},     {"a.b-c_D9", "a.b-c_D9"}, {".x", "%2Ex"}, {"张三", "%E5%BC%A0%E4%B8%89"},
        {"a b%", "a%20b%25"}, {"a..b", "a..b"},
    };
    for (const auto& [name, folder] : encoded) {
        std::string error;
        EXPECT_EQ(LogFolder(name, error), (DataHome() / "zentra" / folder).string());
    }
}

// With umask 022 the default modes would be 0755 and 0644, so the 0700 and 0600 checks show the
// log sets its own modes.
TEST(LocationLog, TheFolderAndTheFilesAreTheOwnersAlone) {
    ::umask(022);
    auto log = openFresh("modes");
    ASSERT_TRUE(log->add({located("浙A00001", 100)}));
    const std::string folder = (DataHome() / "zentra" / "modes").string();
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(log->path()), 0600);
    // The write-ahead file beside the database gets the owner-only mode as well.
    EXPECT_EQ(modeOf(log->path() + "-wal"), 0600);
    // An earlier, wider file and folder are narrowed.
    log.reset();
    ::chmod(folder.c_str(), 0755);
    ::chmod((folder + "/locations.db").c_str(), 0644);
    std::string error;
    // Reopening after the chmod calls must narrow the wider folder and file back to 0700 and 0600.
    log = TLocationLog::OpenFor("modes", error);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(log->path()), 0600);
}

TEST(LocationLog, EntriesAndSettingsSurviveAReopen) {
    auto log = openFresh("reopen");
    TLogEntry outside = located("浙A00001", 100, Source::watch, "广东省广州市");
    outside.outsideFlow = true;
    ASSERT_TRUE(log->add({outside, refused("浙A00002", 200)}));
    TWatchSettings settings;
    settings.plates = {"浙A00001", "浙A00002"};
    settings.everyMinutes = 90;
    settings.fromHour = 22;
    settings.toHour = 6;
    settings.budgetFen = 1234;
    ASSERT_TRUE(log->saveWatchSettings(settings));
    ASSERT_TRUE(log->noteWatchRun(555));
    log.reset();

    std::string error;
    log = TLocationLog::OpenFor("reopen", error);
    ASSERT_NE(log, nullptr) << error;
    // The empty filter returns everything newest first, so the refusal asked at 200 comes before
    // the entry asked at 100.
    const std::vector<TLogEntry> all = log->query({});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].plate, "浙A00002");
    EXPECT_EQ(all[0].refusalCode, "402");
    EXPECT_FALSE(all[0].located());
    EXPECT_EQ(all[1].place, "广东省广州市");
    EXPECT_EQ(all[1].source, Source::watch);
    EXPECT_TRUE(all[1].outsideFlow);
    EXPECT_EQ(all[1].chargeFen, 20);
    const std::optional<TWatchSettings> kept = log->watchSettings();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->plates, settings.plates);
    // registered was never set, so its default comes back from the settings table.
    EXPECT_FALSE(kept->registered);
    EXPECT_EQ(kept->everyMinutes, 90);
    EXPECT_EQ(kept->fromHour, 22);
    EXPECT_EQ(kept->toHour, 6);
    EXPECT_EQ(kept->budgetFen, 1234);
    // Reads back the time that noteWatchRun stored before the reopen.
    EXPECT_EQ(log->lastWatchRun(), 555);
}

TEST(LocationLog, TwoProcessesWriteAtOnceAndLoseNothing) {
    auto log = openFresh("writers");
    constexpr int kEach = 300;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child opens its own log instead of using the handle it inherited, so two separate
    // openers write to one file; _exit skips static destructors, so the child never runs
    // DataHome's cleanup and removes the folder the parent still uses.
    if (child == 0) {
        std::string error;
        auto own = TLocationLog::OpenFor("writers", error);
        bool ok = own != nullptr;
        for (int i = 0; ok && i < kEach; ++i) {
            ok = own->add({located("浙B00001", i)});
        }
        ::_exit(ok ? 0 : 1);
    }
    // ok is false after the first failed add, and the && then stops further adds.
    bool ok = true;
    for (int i = 0; i < kEach; ++i) {
        ok = ok && log->add({located("浙A00001", i)});
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // 300 rows for each plate means neither writer lost a row to the other.
    EXPECT_EQ(log->vehicle("浙A00001").size(), static_cast<std::size_t>(kEach));
    EXPECT_EQ(log->vehicle("浙B00001").size(), static_cast<std::size_t>(kEach));
}

TEST(LocationLog, QueriesFilterAndPutTheNewestFirst) {
    // The moved clock decides what "today" and "now" mean for spentToday, spendReport and prune
    // below.
    MovedClock clock;
    auto log = openFresh("queries", clock.clock());
    const std::int64_t may1 = LocalAt(2024, 5, 1, 9);
    // may2 at 23:59 and may3 at 00:01 sit on either side of midnight, to test the day filters at a
    // calendar boundary.
    const std::int64_t may2 = LocalAt(2024, 5, 2, 23, 59);
    const std::int64_t may3 = LocalAt(2024, 5, 3, 0, 1);
    TLogEntry away = located("浙A00001", may3, Source::watch, "广东省广州市");
    away.outsideFlow = true;
    ASSERT_TRUE(
        log->add({located("浙A00001", may1), located("浙A00002", may2, Source::cli), away, refused("浙A00002", may3)}));
    const auto plates = [](const std::vector<TLogEntry>& entries) {
        std::vector<std::string> out;
        for (const TLogEntry& e : entries) {
            // FormatTime gives "YYYY-MM-DD HH:MM:SS", so substr(5, 5) keeps "MM-DD".
            out.push_back(e.plate + "@" + FormatTime(e.askedAt).substr(5, 5));
        }
        return out;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(plates(log->vehicle("浙A00001")), (Names{"浙A00001@05-03", "浙A00001@05-01"}));
    // The second argument limits the result to the newest n entries.
    EXPECT_EQ(plates(log->vehicle("浙A00001", 1)), (Names{"浙A00001@05-03"}));
    TLogFilter days;
    days.sinceDay = ParseDay("2024-05-02");
    days.untilDay = ParseDay("2024-05-02");
    // A since and until of the same day cover that whole local day, so only the 23:59 entry of
    // 05-02 matches.
    EXPECT_EQ(plates(log->query(days)), (Names{"浙A00002@05-02"}));
    TLogFilter source;
    source.source = Source::watch;
    EXPECT_EQ(plates(log->query(source)), (Names{"浙A00001@05-03"}));
    TLogFilter outside;
    outside.outsideFlowOnly = true;
    outside.plates = {"浙A00001", "浙A00002"};
    // outsideFlowOnly together with a plate list keeps only the marked entry among those plates.
    EXPECT_EQ(plates(log->query(outside)), (Names{"浙A00001@05-03"}));

    // Spend: the refusal costs nothing; a day is the local calendar's.
    clock.set(may3 + 3600);
    // At 01:01 on May 3 today's entries are the away entry (20 fen) and the refusal (0), so 20.
    EXPECT_EQ(log->spentToday(), 20);
    const TSpendReport report = log->spendReport(clock.at->load());
    EXPECT_EQ(report.today.total, 20);
    EXPECT_EQ(report.today.perVehicle, (std::map<std::string, long long>{{"浙A00001", 20}}));
    // May has three located entries at 20 fen: 浙A00001 twice (40) and 浙A00002 once (20), total 60.
    EXPECT_EQ(report.month.total, 60);
    EXPECT_EQ(report.month.perVehicle, (std::map<std::string, long long>{{"浙A00001", 40}, {"浙A00002", 20}}));
    EXPECT_EQ(log->spendReport(clock.at->load(), {"浙A00002"}).month.total, 20);
    // A June date sees none of May's charges.
    EXPECT_EQ(log->spendReport(LocalAt(2024, 6, 1, 12)).month.total, 0);
    // Only located entries count: 浙A00002's refusal at may3 is skipped, leaving its may2 entry,
    // located at may2 + 1.
    EXPECT_EQ(log->lastLocated(),
              (std::map<std::string, std::int64_t>{{"浙A00001", may3 + 1}, {"浙A00002", may2 + 1}}));

    // Pruning by age: entries asked for more than a day before now go.
    EXPECT_EQ(log->prune(1), 1);
    // Now is May 3 01:01, so the cutoff is May 2 01:01; only the May 1 entry is older. Of the two
    // entries asked at may3, the refusal, added later, comes first.
    EXPECT_EQ(plates(log->query({})), (Names{"浙A00002@05-03", "浙A00001@05-03", "浙A00002@05-02"}));
}

TEST(LocationLog, OneRunHoldsTheLockUntilItsHolderIsGoneOrSilent) {
    MovedClock clock;
    clock.set(1'000'000);
    auto first = openFresh("lock", clock.clock());
    std::string error;
    auto second = TLocationLog::OpenFor("lock", error, clock.clock());
    ASSERT_TRUE(first->takeWatchLock());
    // The lock belongs to the log, not the process: a second handle in the same process is
    // refused.
    EXPECT_FALSE(second->takeWatchLock()) << "a live holder in this very process";
    clock.set(1'000'000 + TLocationLog::kStaleLockSeconds - 1);
    // One second before the lock would go stale, the holder beats it and restarts its age from
    // there.
    first->beatWatchLock();
    clock.set(1'000'000 + TLocationLog::kStaleLockSeconds + 10);
    // Only 11 seconds have passed since the beat, far below kStaleLockSeconds.
    EXPECT_FALSE(second->takeWatchLock()) << "the holder showed life";
    clock.set(1'000'000 + 2 * TLocationLog::kStaleLockSeconds);
    // Now kStaleLockSeconds + 1 seconds have passed since the last beat, so the lock counts as
    // stale and second takes it.
    EXPECT_TRUE(second->takeWatchLock()) << "silent for too long";
    second->releaseWatchLock();
    EXPECT_TRUE(first->takeWatchLock());
    first->releaseWatchLock();

    // A holder that died without letting go.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child takes the lock and exits without releasing it.
    if (child == 0) {
        std::string own;
        auto log = TLocationLog::OpenFor("lock", own, clock.clock());
        ::_exit(log && log->takeWatchLock() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The clock has not moved since the child took the lock, so age cannot explain the take: the
    // log sees that the holder's process is gone.
    EXPECT_TRUE(first->takeWatchLock());
}

TEST(LocationLog, AnExportHasTheColumnsAndOneRowAnEntry) {
    auto log = openFresh("export");
    TLogEntry away = located("浙A00001", LocalAt(2024, 5, 3, 8), Source::watch, "广东省广州市");
    away.outsideFlow = true;
    // A plate starting with '=' must come back from the file exactly as written.
    ASSERT_TRUE(log->add({away, refused("=cmd", LocalAt(2024, 5, 3, 9))}));
    const std::string path = (DataHome() / "log.csv").string();
    std::string error;
    ASSERT_TRUE(ExportLog(log->query({}), path, error)) << error;
    const auto rows = Zentra::Exchange::ReadSheet(path, kLogColumns, error);
    ASSERT_TRUE(rows) << error;
    // One header row plus one row for each of the two entries.
    ASSERT_EQ(rows->size(), 3u);
    // The newest entry, the 09:00 refusal, comes first: no located time or place, a charge of
    // 0.00, the batch source label, the refusal text and no outside mark.
    EXPECT_EQ((*rows)[1].cells, (std::vector<std::string>{"2024-05-03 09:00:00", "=cmd", "", "", "0.00", "批量定位",
                                                          "车辆未开通定位(402)", ""}));
    // The located entry shows its charge in yuan (20 fen is 0.20) and the outside-flow mark 偏离.
    EXPECT_EQ((*rows)[2].cells, (std::vector<std::string>{"2024-05-03 08:00:00", "浙A00001", "2024-05-03 08:00:01",
                                                          "广东省广州市", "0.20", "定时定位", "", "偏离"}));
    // A path ending in .txt is refused, even with no entries to write.
    EXPECT_FALSE(ExportLog({}, (DataHome() / "log.txt").string(), error));
}

TEST(LocationLog, MoneyAndDaysAreReadStrictly) {
    // YuanText always prints two decimals: 5 fen becomes 0.05.
    EXPECT_EQ(YuanText(0), "0.00");
    EXPECT_EQ(YuanText(1234), "12.34");
    EXPECT_EQ(YuanText(5), "0.05");
    // ParseYuan accepts whole yuan or at most two decimals; three decimals, an empty text, a sign,
    // a dot with no digits on one side, an exponent and the ten-digit amount all give nullopt.
    const std::pair<const char*, std::optional<long long>> yuan[] = {
        {"12", 1200},          {"12.5", 1250},
        {"0.05", 5},           {"12.345", std::nullopt},
        {"", std::nullopt},    {"-1", std::nullopt},
        {"1.", std::nullopt},  {".5", std::nullopt},
        {"1e3", std::nullopt}, {"1234567890", std::nullopt},
    };
    for (const auto& [text, fen] : yuan) {
        EXPECT_EQ(ParseYuan(text), fen) << text;
    }
    // A day reads as local midnight of that date.
    EXPECT_EQ(ParseDay("2024-05-03"), LocalAt(2024, 5, 3, 0));
    // Rejects an impossible date, unpadded month or day, other separators, no separators, month 13
    // and letters.
    for (const char* bad : {"2024-02-30", "2024-5-3", "2024/05/03", "20240503", "2024-13-01", "abcd-ef-gh"}) {
        EXPECT_EQ(ParseDay(bad), std::nullopt) << bad;
    }
}

} // namespace
