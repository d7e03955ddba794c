// SPDX-License-Identifier: Apache-2.0
// The remembered password in a real Secret Service, and the auto-login that
// uses it. The binary starts its own session bus with gnome-keyring-daemon
// in it (dbus-run-session), unlocked with a password of its own, so the
// desktop's keyring is never touched; without those programs the keyring
// tests are skipped with the reason, and the auto-login tests run on the
// file.
#include "login/Keyring.h"

#include "app/AppWindows.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FormMain.h"
#include "frame/FormMsg.h"
#include "frame/RequestRunner.h"
#include "login/Config.h"
#include "login/FormLogin.h"
#include "service/ApiUrl.h"
#include "service/Company.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/GuiTestEnv.h"
#include "tests/support/RequestDecoding.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace zentra::test;

namespace {

// dbus-run-session running gnome-keyring-daemon, for the whole binary.
class KeyringSession : public testing::Environment {
public:
    void SetUp() override {
        for (const QString& program : {u"dbus-run-session"_s, u"gnome-keyring-daemon"_s, u"secret-tool"_s}) {
            if (QStandardPaths::findExecutable(program).isEmpty()) {
                s_missing = program + u" is not installed (scripts/install-deps installs it)"_s;
                return;
            }
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, m_home.path());
        env.insert(u"XDG_DATA_HOME"_s, m_home.path() + u"/data"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, m_home.path());
        env.insert(u"ZENTRA_KEYRING_UNLOCK"_s, u"zentra-test-unlock"_s);
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        // The daemon forks once it serves; the session lasts until our end
        // of `cat` closes, and the daemon leaves with the bus.
        const QString script = u"printf '%s' \"$ZENTRA_KEYRING_UNLOCK\" | "
                               u"gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1\n"
                               u"echo \"$DBUS_SESSION_BUS_ADDRESS\"\n"
                               u"exec cat >/dev/null\n"_s;
        m_session.setProcessEnvironment(env);
        m_session.setProcessChannelMode(QProcess::SeparateChannels);
        m_session.start(u"dbus-run-session"_s, {u"--"_s, u"sh"_s, u"-c"_s, script});
        ASSERT_TRUE(m_session.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        while (!m_session.canReadLine() && m_session.state() == QProcess::Running && waited.elapsed() < 30000) {
            m_session.waitForReadyRead(100);
        }
        const QByteArray address = m_session.readLine().trimmed();
        ASSERT_FALSE(address.isEmpty()) << "the keyring session did not start: "
                                        << m_session.readAllStandardError().toStdString();
        // Before the first keyring job of the process, which connects once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.path()));
        s_running = true;
    }
    void TearDown() override {
        if (m_session.state() == QProcess::Running) {
            m_session.closeWriteChannel();
            if (!m_session.waitForFinished(10000)) {
                m_session.kill();
                m_session.waitForFinished(5000);
            }
        }
    }

    static bool running() { return s_running; }
    static const QString& missing() { return s_missing; }

private:
    QTemporaryDir m_home;
    QProcess m_session;
    static inline bool s_running = false;
    static inline QString s_missing;
};

testing::Environment* const g_session = testing::AddGlobalTestEnvironment(new KeyringSession);

// What the Secret Service holds for us, read by another program than ours;
// nullopt when it holds nothing.
std::optional<QString> InKeyring() {
    QProcess tool;
    tool.start(u"secret-tool"_s, {u"lookup"_s, u"server"_s, QString::fromUtf16(Keyring::kService), u"user"_s,
                                  QString::fromUtf16(Keyring::kKey)});
    tool.waitForFinished(10000);
    if (tool.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Runs the event loop until `done` holds or the time is up.
bool WaitUntil(const std::function<bool()>& done, int milliseconds = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QTest::qWait(10);
    }
    return done();
}

QWidget* RequestBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u"requestBox"_s && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Starts a test with nothing of ours in the keyring (when there is one).
void ClearKeyring() {
    if (KeyringSession::running()) {
        TFormLogin owner(core.session);
        ASSERT_EQ(Keyring::RemovePassword(&owner), Keyring::Outcome::done);
    }
}

const std::string kWelcome = R"({"success":true,"result":{"register_contact_number":"13800000000",)"
                             R"("company_name":"演示物流","account_balance":12.5,"token":"tok-1"}})";

class KeyringTest : public testing::Test {
protected:
    void SetUp() override {
        if (!KeyringSession::running()) {
            GTEST_SKIP() << KeyringSession::missing().toStdString();
        }
        ResetFiles();
        core.fleet.logOut();
        Halvek::SetApiBaseUrl(m_server.baseUrl());
        m_server.reply(kWelcome);
        ClearKeyring();
    }
    void TearDown() override { core.fleet.logOut(); }

    // A login window as at a start, once its keyring read is over.
    std::unique_ptr<TFormLogin> Start(const QString& expectedPassword) {
        auto login = std::make_unique<TFormLogin>(core.session);
        login->show();
        EXPECT_TRUE(WaitUntil([&] { return login->txt_password->text() == expectedPassword; }))
            << login->txt_password->text().toStdString();
        return login;
    }
    void LogIn(TFormLogin& login, const QString& password, bool remember) {
        login.txt_password->setText(password);
        login.cb_remember->setChecked(remember);
        m_server.clearRequests();
        QTest::mouseClick(login.btn_login, Qt::LeftButton);
        ASSERT_FALSE(login.isVisible());
        ASSERT_EQ(m_server.requests().size(), 1u);
        EXPECT_EQ(SentItems(m_server.requests()[0]),
                  "verify_for=user&login_name=demo&password=" + password.toStdString());
    }

    FixtureServer m_server;
    MsgRecorder m_msgs;
};

// Stored, read back at the next start, moved over from the file, replaced,
// and removed from both; config.ini keeps its four keys in their order with
// the password empty, byte for byte.
TEST_F(KeyringTest, ThePasswordLivesInTheKeyringAndConfigIniKeepsItsKeysWithoutIt) {
    // An older run kept the password in the file.
    WriteFile(ConfigPath(), "[HALVEK]\nuser=demo\npassword=old pw=1\nremember=1\nautologin=0\n");
    {
        auto login = Start(u"old pw=1"_s);
        LogIn(*login, u"old pw=1"_s, true);
    }
    EXPECT_EQ(InKeyring(), u"old pw=1"_s) << "moved into the keyring";
    EXPECT_EQ(ReadFile(ConfigPath()), QByteArray("[HALVEK]\nuser=demo\npassword=\nremember=1\nautologin=0\n"));

    {
        auto login = Start(u"old pw=1"_s); // read from the keyring: the file has none
        LogIn(*login, u"新密码"_s, true);
    }
    EXPECT_EQ(InKeyring(), u"新密码"_s);
    EXPECT_EQ(ReadFile(ConfigPath()), QByteArray("[HALVEK]\nuser=demo\npassword=\nremember=1\nautologin=0\n"));

    // The keyring comes first: a password left in the file is not shown.
    WriteFile(ConfigPath(), "[HALVEK]\nuser=demo\npassword=stale\nremember=1\nautologin=0\n");
    {
        auto login = Start(u"新密码"_s);
        LogIn(*login, u"新密码"_s, false); // 记住密码 unticked
    }
    EXPECT_EQ(InKeyring(), std::nullopt) << "removed from the keyring";
    EXPECT_EQ(ReadFile(ConfigPath()), QByteArray("[HALVEK]\nuser=demo\npassword=\nremember=0\nautologin=0\n"));
    {
        auto login = Start(QString());
        EXPECT_TRUE(login->txt_password->text().isEmpty());
    }
    EXPECT_TRUE(m_msgs.calls().empty()) << "with a keyring there is nothing to tell";
    EXPECT_FALSE(PasswordFileNoticeShown());
}

// A keyring that holds no password of ours leaves the file's on the screen.
TEST_F(KeyringTest, WithNothingInTheKeyringTheFilesPasswordIsShown) {
    WriteFile(ConfigPath(), "[HALVEK]\nuser=demo\npassword=from-file\nremember=1\nautologin=0\n");
    auto login = Start(u"from-file"_s);
    QTest::qWait(200); // the read is over, and changed nothing
    EXPECT_EQ(login->txt_password->text(), u"from-file"_s);
    EXPECT_EQ(InKeyring(), std::nullopt);
}

// Auto-login against the real service: a start with 记住密码 and 自动登录
// and the password in the keyring reaches the fleet window by itself.
TEST(AutoLogin, AStartWithBothBoxesTickedReachesTheFleetWindowByItself) {
    ResetFiles();
    ClearKeyring();
    core.fleet.logOut();
    ServerProcess server({"--seed-demo", "12"});
    Halvek::SetApiBaseUrl(server.apiUrl());
    MsgRecorder msgs;
    {
        // The run that remembers: a login by hand with both boxes ticked.
        TAppWindows first;
        first.FormLogin()->show();
        first.FormLogin()->txt_code->setText(u"demo"_s);
        first.FormLogin()->txt_password->setText(u"demo123"_s);
        first.FormLogin()->cb_remember->setChecked(true);
        first.FormLogin()->cb_autologin->setChecked(true);
        QTest::mouseClick(first.FormLogin()->btn_login, Qt::LeftButton);
        ASSERT_TRUE(first.FormMain()->isVisible());
    }
    if (KeyringSession::running()) {
        EXPECT_EQ(InKeyring(), u"demo123"_s);
    }
    core.fleet.logOut();
    msgs.clear();

    // The next start: nobody presses anything.
    TAppWindows next;
    next.FormLogin()->show();
    ASSERT_TRUE(WaitUntil([&] { return next.FormMain()->isVisible(); }, 30000));
    EXPECT_TRUE(WaitUntil([&] { return next.FormMain()->gridModel()->rowCount() == 12; }));
    EXPECT_FALSE(next.FormLogin()->isVisible());
    EXPECT_TRUE(msgs.calls().empty());
    ASSERT_TRUE(next.Fleet().session().active());
    EXPECT_EQ(next.Fleet().session().account()->login_name, "demo");
}

class AutoLoginTest : public testing::Test {
protected:
    void SetUp() override {
        ResetFiles();
        core.fleet.logOut();
        Halvek::SetApiBaseUrl(m_server.baseUrl());
        SetRequestBoxDelay(50);
        // The password in the file; with a keyring running, the start moves
        // nothing: only a login does.
        ClearKeyring();
        WriteFile(ConfigPath(), kConfig);
    }
    void TearDown() override {
        SetRequestBoxDelay(1000);
        core.fleet.logOut();
    }

    void ExpectUntouched(const TFormLogin& login) {
        EXPECT_TRUE(login.isVisible());
        EXPECT_EQ(login.txt_code->text(), u"demo"_s);
        EXPECT_EQ(login.txt_password->text(), u"demo123"_s);
        EXPECT_TRUE(login.cb_remember->isChecked());
        EXPECT_TRUE(login.cb_autologin->isChecked());
        EXPECT_EQ(ReadFile(ConfigPath()), kConfig);
        EXPECT_FALSE(core.session.active());
    }

    static inline const QByteArray kConfig = "[HALVEK]\nuser=demo\npassword=demo123\nremember=1\nautologin=1\n";
    FixtureServer m_server;
    MsgRecorder m_msgs;
};

// 取消 in the request box during the auto-login: the login window stays as
// it was, nothing is shown, and nothing is tried again.
TEST_F(AutoLoginTest, CancelDuringItLeavesTheLoginWindowAsItWas) {
    std::atomic<bool> release{false};
    m_server.setHandler([&](const httplib::Request&, httplib::Response& response) {
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        response.set_content(kWelcome, "application/json");
    });
    // The auto-login waits inside the request runner's own loop: the box is
    // found and 取消 pressed from there.
    bool pressed = false;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (QWidget* box = RequestBox()) {
            if (auto* cancel = box->findChild<QPushButton*>(u"btn_cancel"_s)) {
                presser.stop();
                QTest::mouseClick(cancel, Qt::LeftButton);
                pressed = true;
            }
        }
    });
    presser.start(10);
    TFormLogin login(core.session);
    QSignalSpy loggedIn(&login, &TFormLogin::loggedIn);
    login.show();
    const bool ended = WaitUntil([&] { return pressed && !RequestRunning(); });
    release = true;
    ASSERT_TRUE(ended);
    QTest::qWait(300);

    ExpectUntouched(login);
    EXPECT_EQ(loggedIn.count(), 0);
    EXPECT_TRUE(m_msgs.calls().empty());
    EXPECT_EQ(m_server.requests().size(), 1u) << "one try";
}

// A refused auto-login shows the refusal and waits; it is not tried again.
TEST_F(AutoLoginTest, ARefusalIsShownOnceAndTheWindowWaits) {
    m_server.reply(R"({"success":false,"error":{"code":"201","message":"用户名或密码错误"}})");
    TFormLogin login(core.session);
    login.show();
    ASSERT_TRUE(WaitUntil([&] { return !m_msgs.calls().empty(); }));
    QTest::qWait(300);
    ASSERT_EQ(m_msgs.calls().size(), 1u);
    EXPECT_EQ(m_msgs.calls()[0].text, u"用户名或密码错误[错误代码:201]"_s);
    ExpectUntouched(login);
    EXPECT_EQ(m_server.requests().size(), 1u);
}

// Without both boxes ticked and a password, a start logs in nobody.
TEST_F(AutoLoginTest, OnlyBothBoxesAndARememberedPasswordStartIt) {
    m_server.reply(kWelcome);
    const QByteArray configs[] = {
        "[HALVEK]\nuser=demo\npassword=demo123\nremember=1\nautologin=0\n",
        "[HALVEK]\nuser=demo\npassword=demo123\nremember=0\nautologin=1\n",
        "[HALVEK]\nuser=demo\npassword=\nremember=1\nautologin=1\n",
    };
    for (const QByteArray& config : configs) {
        SCOPED_TRACE(config.toStdString());
        WriteFile(ConfigPath(), config);
        TFormLogin login(core.session);
        login.show();
        QTest::qWait(300);
        EXPECT_TRUE(login.isVisible());
        EXPECT_TRUE(m_server.requests().empty());
    }
}

} // namespace
