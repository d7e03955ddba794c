// SPDX-License-Identifier: Apache-2.0
#include "frame/RequestRunner.h"

#include "frame/FormMsg.h"
#include "protocol/Result.h"
#include "service/ApiUrl.h"
#include "service/BatchRequests.h"
#include "service/Transport.h"
#include "tests/support/TestCore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A port that accepts connections and never answers them.
class SilentServer {
public:
    // Binds to the loopback address with a zero port, so the kernel picks a free one. It listens
    // with a backlog of 8 but never accepts or reads, so a client's connection is queued and its
    // request is never answered.
    SilentServer() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 8);
        // The bound port is read back here because bind was given port 0 and only the kernel knows
        // which port it chose.
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        // The port arrives in network byte order and ntohs turns it into a host number.
        m_port = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(m_fd); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Returns the wait box only while it is visible, or nullptr when none is shown. The tests poll
// this to act on the box once it appears and to check that it has gone.
QWidget* RequestBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u"requestBox"_s && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// A service request as the windows make them: a failed exchange is "000".
Halvek::THalvekResult listRequest() {
    // An answered call maps to a success with empty fields and cancelled false. Any other outcome
    // takes whatever NetworkFailure reports.
    return Halvek::ApiGet("/car/list", {}) ? Halvek::THalvekResult{true, {}, {}, {}, false} : Halvek::NetworkFailure();
}

class RequestRunnerTest : public ::testing::Test {
protected:
    // The box delay is cut to 100 here so the box shows up well within the tests' waits. The shown
    // window is the parent every RunRequest is given.
    void SetUp() override {
        SetRequestBoxDelay(100);
        window.resize(400, 300);
        window.show();
    }
    // Puts the delay back at 1000 so the shortened value does not leak into other tests.
    void TearDown() override { SetRequestBoxDelay(1000); }

    QWidget window;
};

TEST_F(RequestRunnerTest, TheWindowsKeepTickingAndPaintingWhileTheRequestRuns) {
    // The counter is atomic because the timer on the main thread writes it while the request's
    // thread reads it.
    std::atomic<int> ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(20);

    // The request lasts until the windows' clock has ticked 8 times: a
    // frozen thread never gets there, and a slow machine only takes longer.
    const auto mainThread = std::this_thread::get_id();
    bool offThread = false;
    // The lambda's return value comes back as RunRequest's result, and the event loop keeps
    // running while it waits, so the timer can tick.
    const int answer = RunRequest(
        [&] {
            offThread = std::this_thread::get_id() != mainThread;
            // The 20 s deadline makes a frozen loop end as a failed check on ticks rather than a
            // hung test.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (ticks < 8 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return 42;
        },
        &window);

    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(offThread);
    EXPECT_GE(ticks.load(), 8) << "the clock stood still while the request ran";
    EXPECT_EQ(RequestBox(), nullptr) << "the box goes when the request ends";
}

TEST_F(RequestRunnerTest, InputDuringTheRequestIsDroppedNotReplayed) {
    auto* button = new QPushButton(u"x"_s, &window);
    auto* edit = new QLineEdit(&window);
    edit->move(0, 40);
    button->show();
    edit->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // This fires about 50 ms into the 300 ms request, so all this input arrives while the wait is
    // in progress.
    QTimer::singleShot(50, [&] {
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClicks(edit, u"abc"_s);
        QTest::keyClick(&window, Qt::Key_Escape);
        // Closing through the window handle goes through the window-system path. The check below
        // expects the window to stay visible.
        window.windowHandle()->close(); // as the window system's close button does
    });

    RunRequest(
        [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return 0;
        },
        &window);
    // Flushing queued events here means any input held back and replayed after the wait would be
    // counted before the checks.
    QApplication::processEvents();

    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(window.isVisible());
    // And input works again afterwards.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(RequestRunnerTest, ShortcutsAndNestedRequestsDuringAWaitNeverRun) {
    // A shortcut on the window, as F5 or Ctrl+L on the fleet window: pressed
    // during the wait it must neither run nor start a request inside this one.
    int shortcutRuns = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutRuns; });
    auto* edit = new QLineEdit(&window);
    edit->show();
    // The window must be active for its shortcut to fire. Otherwise the baseline check of one run
    // before the wait would fail.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(shortcutRuns, 1) << "the shortcut works before the wait";
    bool nestedRan = false;
    Halvek::THalvekResult nested;
    QTimer::singleShot(50, [&] {
        QTest::keyClick(edit, Qt::Key_L, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_F5);
        // The program itself asking (a timer during the wait): refused, quietly.
        nested = RunRequest(
            [&] {
                nestedRan = true;
                return Halvek::THalvekResult{true, {}, {}, {}, false};
            },
            &window);
    });
    const int answer = RunRequest(
        [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return 7;
        },
        &window);
    QApplication::processEvents();

    EXPECT_EQ(answer, 7);
    EXPECT_EQ(shortcutRuns, 1) << "a shortcut ran during the wait";
    EXPECT_FALSE(nestedRan) << "a request inside a request ran";
    EXPECT_FALSE(nested.success);
    EXPECT_TRUE(nested.cancelled) << "a refused request is handled silently";
    // The recorder collects what ShowError reports, so an empty list means the refusal stayed
    // silent.
    MsgRecorder messages;
    ShowError(nested);
    EXPECT_TRUE(messages.calls().empty());
    // Afterwards the shortcut works again.
    QTest::keyClick(edit, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(shortcutRuns, 2);
}

TEST_F(RequestRunnerTest, CancelEndsASilentRequestAtOnceWithoutAnErrorBox) {
    SilentServer silent;
    // Pointing the service at the silent port makes the request stall until it is cancelled.
    Halvek::SetApiBaseUrl(silent.url());
    bool boxShown = false;
    QTimer poll;
    // Polls every 20 ms until the box appears, then stops polling and checks the box's button and
    // message before clicking the button.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* box = RequestBox()) {
            boxShown = true;
            poll.stop();
            auto* cancel = box->findChild<QPushButton*>(u"btn_cancel"_s);
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), u"取消"_s);
            EXPECT_NE(box->findChild<QLabel*>(u"lbl_message"_s)->text().indexOf(u"正在连接服务,请稍候..."_s), -1);
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    poll.start(20);

    QElapsedTimer elapsed;
    elapsed.start();
    const Halvek::THalvekResult result = RunRequest([] { return listRequest(); }, &window);

    EXPECT_TRUE(boxShown);
    EXPECT_FALSE(result.success);
    EXPECT_LT(elapsed.elapsed(), 3000) << "the stall bound is 120 s; cancel must not wait for it";
    EXPECT_TRUE(result.cancelled) << "the cancel comes back with the result";
    MsgRecorder messages;
    ShowError(result);
    EXPECT_TRUE(messages.calls().empty()) << "the user cancelled: no error box";
    // An ordinary failure with code "103" is not cancelled, so exactly one report must be
    // recorded.
    ShowError(Halvek::THalvekResult{false, "103", "登录已过期", "", false});
    EXPECT_EQ(messages.calls().size(), 1u) << "other failures are still shown";

    // The next request is not cancelled, and its failure is reported again.
    Halvek::SetApiBaseUrl("http://127.0.0.1:1");
    const Halvek::THalvekResult next = RunRequest([] { return listRequest(); }, &window);
    EXPECT_FALSE(next.success);
    EXPECT_FALSE(next.cancelled);
    // Cleared so that only the report for next is counted.
    messages.clear();
    ShowError(next);
    EXPECT_EQ(messages.calls().size(), 1u);
}

TEST_F(RequestRunnerTest, KeysTypedIntoTheBoxDoNotCancelButEscDoes) {
    SilentServer silent;
    Halvek::SetApiBaseUrl(silent.url());
    bool stillRunning = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* box = RequestBox()) {
            poll.stop();
            // Return and Space go to the focused widget, or to the box if nothing has focus.
            // Neither may cancel, which is checked before Esc is sent.
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
                QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : box, key);
            }
            stillRunning = RequestRunning() && box->findChild<QPushButton*>(u"btn_cancel"_s)->isEnabled();
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    poll.start(20);
    const Halvek::THalvekResult result = RunRequest([] { return listRequest(); }, &window);
    EXPECT_TRUE(stillRunning) << "Return and Space left the request running";
    EXPECT_TRUE(result.cancelled) << "Esc cancelled it";
}

TEST_F(RequestRunnerTest, TheBoxCountsTheProgressTheOperationReports) {
    QString shown;
    // The first report comes at about 0 ms and the second at about 150 ms, and the operation ends
    // at about 650 ms. At 400 ms the label must therefore show the latest count: 594 of 100000.
    QTimer::singleShot(400, [&] {
        if (QWidget* box = RequestBox()) {
            shown = box->findChild<QLabel*>(u"lbl_message"_s)->text();
        }
    });
    RunRequestWithProgress(
        [](RequestProgress& progress) {
            progress.report(99, 100000);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            progress.report(594, 100000);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return 0;
        },
        &window, FleetLoadingText());
    EXPECT_EQ(shown, u"正在读取车队: 已收到 594 / 100000 辆"_s);
}

} // namespace

// A batch through the runner: the box counts the vehicles, and "取消" ends
// the batch with every vehicle without an answer reported cancelled.
TEST_F(RequestRunnerTest, ABatchCountsItsVehiclesAndItsCancelReachesEveryVehicle) {
    SilentServer silent;
    // With the silent server no vehicle is ever answered, so the box's first count is 0 of 8.
    Halvek::SetApiBaseUrl(silent.url());
    QString shown;
    QString stopping;
    QString giveUp;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* box = RequestBox()) {
            poll.stop();
            shown = box->findChild<QLabel*>(u"lbl_message"_s)->text();
            // A locate is charged: the first "取消" stops the sending and
            // waits for what left; the second gives up waiting.
            auto* button = box->findChild<QPushButton*>(u"btn_cancel"_s);
            // After the first click, the label and button text are captured to show the stopping
            // state. The second click then gives up the wait.
            QTest::mouseClick(button, Qt::LeftButton);
            stopping = box->findChild<QLabel*>(u"lbl_message"_s)->text();
            giveUp = button->text();
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    poll.start(20);
    const std::vector<std::string> plates{"京A00001", "京A00002", "京A00003", "京A00004",
                                          "京A00005", "京A00006", "京A00007", "京A00008"};

    const Halvek::TBatchResult batch = RunRequestWithProgress(
        [&](RequestProgress& progress) {
            return core.fleet.batch(Halvek::BatchAction::locate, plates,
                                    [&](long long done, long long total) { progress.report(done, total); });
        },
        &window, BatchText(Halvek::BatchAction::locate));

    EXPECT_EQ(shown, u"正在定位: 0 / 8 辆"_s);
    EXPECT_EQ(stopping, u"请求已发出, 将按服务结果更新"_s);
    EXPECT_EQ(giveUp, u"放弃等待"_s);
    EXPECT_TRUE(batch.cancelled);
    // Every plate comes back in its original order and is marked cancelled, whether or not its
    // request was sent.
    ASSERT_EQ(batch.vehicles.size(), plates.size());
    for (std::size_t i = 0; i < plates.size(); ++i) {
        const Halvek::TBatchOutcome& vehicle = batch.vehicles[i];
        EXPECT_EQ(vehicle.plate, plates[i]);
        EXPECT_TRUE(vehicle.result.cancelled);
        // Six went out at once; the other two never did.
        EXPECT_EQ(vehicle.sent, i < 6) << i;
    }
}
