// SPDX-License-Identifier: Apache-2.0
// The client's side of the history windows against the real helper program
// and, for the bookkeeping, against stand-in helpers written in sh.
#include "history/HistoryWindows.h"

#include "service/ApiUrl.h"
#include "service/Company.h"
#include "service/Portal.h"
#include "tests/support/ProcessTree.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Qt::StringLiterals;
using namespace zentra::test;

namespace {

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Waits, serving events, until the signal has come `count` times in all.
bool WaitFor(QSignalSpy& spy, int count, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    while (spy.count() < count && !deadline.hasExpired()) {
        spy.wait(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    return spy.count() >= count;
}

class HistoryHelper : public ::testing::Test {
protected:
    void SetUp() override { THistoryWindows::SetHelperProgram(QStringLiteral(ZENTRA_HISTORY_PROGRAM)); }
    void TearDown() override {
        THistoryWindows::SetHelperProgram({});
        core.fleet.logOut();
    }

    // halvek-server with the demo account logged in; the track link of one
    // of its vehicles.
    std::string LoggedInTrackLink() {
        server = std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", "3"});
        core.fleet.logOut();
        Halvek::SetApiBaseUrl(server->apiUrl());
        Halvek::SetPortalBaseUrl(server->portalUrl());
        EXPECT_TRUE(core.session.verify(Halvek::kVerifyUser, "demo", "demo123").success);
        token = core.session.account()->token;
        EXPECT_FALSE(token.empty());
        return Halvek::PortalUrl(core.session.token(), "cars_orbit_view",
                                 server->queryText("SELECT plate_number FROM vehicles LIMIT 1"));
    }

    std::unique_ptr<ServerProcess> server;
    std::string token;
};

// Two requests, two windows in one helper, two track pages served to it;
// the token is nowhere a process listing shows; the helper and the
// browser's processes below it end with the client's side.
TEST_F(HistoryHelper, OpensEachRequestInTheHelperAndEndsItWithTheClient) {
#ifdef ZENTRA_SANITIZED
    GTEST_SKIP() << "the embedded browser is not run under AddressSanitizer";
#endif
    const QString link = QString::fromStdString(LoggedInTrackLink());
    auto windows = std::make_unique<THistoryWindows>();
    QSignalSpy shown(windows.get(), &THistoryWindows::windowShown);
    ASSERT_TRUE(windows->open(link, {}, QPoint(500, 400)));
    ASSERT_TRUE(windows->open(link));
    const pid_t helper = static_cast<pid_t>(windows->helperPid());
    ASSERT_GT(helper, 0);
    ASSERT_TRUE(WaitFor(shown, 2));
    EXPECT_EQ(windows->openWindows(), 2);
    EXPECT_EQ(windows->helperPid(), helper) << "one helper hosts every window";

    QTRY_COMPARE_WITH_TIMEOUT(Count(server->log(), "portal GET /user/login_by_api ok"), 2, 60000);
    std::vector<pid_t> tree = Descendants(helper);
    tree.push_back(helper);
    EXPECT_GT(tree.size(), 1u) << "the browser runs its pages in processes of its own";
    for (const pid_t pid : tree) {
        EXPECT_FALSE(ProcFile(pid, "cmdline").contains(QByteArray::fromStdString(token))) << pid;
        EXPECT_FALSE(ProcFile(pid, "environ").contains(QByteArray::fromStdString(token))) << pid;
    }

    windows.reset();
    EXPECT_TRUE(WaitAllGone(tree, 10000));
}

// A client that dies closes the helper's input; the helper then closes its
// windows and exits on its own, and says nothing of the address it had.
TEST_F(HistoryHelper, TheHelperLeavesWhenItsInputEnds) {
#ifdef ZENTRA_SANITIZED
    GTEST_SKIP() << "the embedded browser is not run under AddressSanitizer";
#endif
    const std::string link = LoggedInTrackLink();
    QProcess helper;
    helper.start(QStringLiteral(ZENTRA_HISTORY_PROGRAM), {});
    ASSERT_TRUE(helper.waitForStarted());
    helper.write("- - " + QByteArray::fromStdString(link) + '\n');
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += helper.readAllStandardOutput()).contains("shown\n"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(Count(server->log(), "portal GET /user/login_by_api ok"), 1, 60000);
    std::vector<pid_t> tree = Descendants(static_cast<pid_t>(helper.processId()));

    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(20000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_TRUE(WaitAllGone(tree, 10000));
    out += helper.readAllStandardOutput();
    EXPECT_EQ(out, "shown\nclosed\n");
    EXPECT_FALSE(helper.readAllStandardError().contains(QByteArray::fromStdString(token)));
}

// The bookkeeping, with stand-ins that answer as the helper does: the
// helper is let go once its last window closed (so its memory goes back),
// the next request starts a fresh one, and a helper that dies takes its
// windows with it.
TEST_F(HistoryHelper, TheHelperGoesWithItsLastWindowAndAFreshOneServesTheNextRequest) {
    // Each window closes as soon as it is shown; the helper stays until its
    // input ends.
    THistoryWindows::SetHelperProgram(u"/bin/sh"_s,
                                      {u"-c"_s, u"while read -r x y url; do echo shown; echo closed; done"_s});
    THistoryWindows windows;
    QSignalSpy closed(&windows, &THistoryWindows::windowClosed);
    QSignalSpy finished(&windows, &THistoryWindows::helperFinished);
    ASSERT_TRUE(windows.open(u"http://127.0.0.1:9/a"_s));
    const qint64 first = windows.helperPid();
    ASSERT_TRUE(WaitFor(closed, 1, 20000));
    EXPECT_EQ(windows.openWindows(), 0);
    EXPECT_EQ(windows.helperPid(), 0);
    ASSERT_TRUE(WaitFor(finished, 1, 20000)) << "the helper without windows was not let go";
    EXPECT_FALSE(ProcessAlive(static_cast<pid_t>(first)));

    ASSERT_TRUE(windows.open(u"http://127.0.0.1:9/b"_s));
    EXPECT_NE(windows.helperPid(), 0);
    EXPECT_NE(windows.helperPid(), first);
    ASSERT_TRUE(WaitFor(finished, 2, 20000));

    // A helper that dies with two windows open.
    THistoryWindows::SetHelperProgram(u"/bin/sh"_s, {u"-c"_s, u"read -r line; echo shown; read -r line; exit 3"_s});
    closed.clear();
    ASSERT_TRUE(windows.open(u"http://127.0.0.1:9/c"_s));
    ASSERT_TRUE(windows.open(u"http://127.0.0.1:9/d"_s));
    EXPECT_EQ(windows.openWindows(), 2);
    ASSERT_TRUE(WaitFor(closed, 2, 20000));
    EXPECT_EQ(windows.openWindows(), 0);
    EXPECT_EQ(windows.helperPid(), 0);
}

TEST_F(HistoryHelper, RefusesWhatIsNotOneLineAndAHelperThatIsMissing) {
    THistoryWindows windows;
    for (const QString& url :
         {QString(), u"http://127.0.0.1:9/\n- - http://127.0.0.1:9/b"_s, u"http://127.0.0.1:9/\r"_s}) {
        EXPECT_FALSE(windows.open(url)) << url.toStdString();
        EXPECT_EQ(windows.helperPid(), 0);
    }
    THistoryWindows::SetHelperProgram(u"/nonexistent/zentra-history"_s);
    EXPECT_FALSE(windows.open(u"http://127.0.0.1:9/"_s));
    EXPECT_EQ(windows.openWindows(), 0);
}

} // namespace
