// SPDX-License-Identifier: Apache-2.0
#include "fleet/FleetGridModel.h"
#include "fleet/FormMain.h"
#include "frame/FormMsg.h"
#include "login/Config.h"
#include "login/FormLogin.h"
#include "login/FormRegist.h"
#include "service/ApiUrl.h"
#include "service/Company.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/GuiTestEnv.h"
#include "tests/support/RequestDecoding.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zentra::test;

namespace {

// Reply the fixture server gives when a login succeeds; its token "tok-1" is what the
// successful-login test later finds on the session.
const std::string kWelcome = R"({"success":true,"result":{"register_contact_number":"13800000000",)"
                             R"("company_name":"演示物流","account_balance":12.5,"token":"tok-1"}})";

// Each test starts with reset files, a logged-out fleet and the API pointed at a local
// FixtureServer that answers with kWelcome, so no test sees a login or config file left by
// another.
class LoginTest : public testing::Test {
protected:
    void SetUp() override {
        // The config file is cleared first, so the check that blank input writes no file sees only
        // what this test did.
        ResetFiles();
        // Logging out here makes session.active() reflect only a login made by this test.
        core.fleet.logOut();
        // Set on every test because AFailedLoginShowsTheErrorAndChangesNothing moves the base URL
        // to a closed port and would otherwise leave it there.
        Halvek::SetApiBaseUrl(m_server.baseUrl());
        m_server.reply(kWelcome);
    }
    // Logs out again so a successful login cannot carry into the next test's session.
    void TearDown() override { core.fleet.logOut(); }

    // The login window as the program shows it, reading the current settings.
    std::unique_ptr<TFormLogin> Open() {
        // Built on core.session, so a successful login is visible through core.session afterwards.
        auto login = std::make_unique<TFormLogin>(core.session);
        login->show();
        return login;
    }
    void Fill(TFormLogin& login, const QString& user, const QString& password, bool remember = false,
              bool autologin = false) {
        // Both boxes are always set, and the switches default to false, so any state the form
        // loaded from the config file is overwritten.
        login.txt_code->setText(user);
        login.txt_password->setText(password);
        login.cb_remember->setChecked(remember);
        login.cb_autologin->setChecked(autologin);
    }

    // Local server that records each request it receives, with its path, and answers with the
    // reply last given to reply().
    FixtureServer m_server;
    // Records each message the forms show, with its title and text, so tests can count and compare
    // them.
    MsgRecorder m_msgs;
};

TEST_F(LoginTest, BlankUserNameOrPasswordIsPromptedAndNothingIsSent) {
    // Blanks count as empty, and the user name is checked before the password: in the third case
    // both are blank, but only the user prompt appears.
    const struct {
        QString user;
        QString password;
        QString prompt;
        bool focusOnUser;
    } cases[] = {
        {u""_s, u"pw"_s, u"请输入用户名!"_s, true},    {u"   "_s, u"pw"_s, u"请输入用户名!"_s, true},
        {u" \t "_s, u""_s, u"请输入用户名!"_s, true},  {u"demo"_s, u""_s, u"请输入密码!"_s, false},
        {u"demo"_s, u"  "_s, u"请输入密码!"_s, false},
    };
    auto login = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.user + u'|' + c.password).toStdString());
        m_msgs.clear();
        Fill(*login, c.user, c.password);
        login->txt_password->setFocus(); // the prompt has to move it, or keep it

        QTest::mouseClick(login->btn_login, Qt::LeftButton);

        // Exactly one message per click: checking stops at the first blank field.
        ASSERT_EQ(m_msgs.calls().size(), 1u);
        EXPECT_EQ(m_msgs.calls()[0].title, u"提示"_s);
        EXPECT_EQ(m_msgs.calls()[0].text, c.prompt);
        EXPECT_EQ(login->focusWidget(), c.focusOnUser ? login->txt_code : login->txt_password);
    }
    // After all five clicks nothing reached the server and no settings file was written.
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_FALSE(QFileInfo::exists(ConfigPath()));
}

TEST_F(LoginTest, ASuccessfulLoginSavesTheSettingsAndHandsOver) {
    auto login = Open();
    QSignalSpy loggedIn(login.get(), &TFormLogin::loggedIn);
    // A leading space is no blank: it is sent and saved as typed.
    Fill(*login, u" demo"_s, u"pw 1"_s, true, true);

    QTest::mouseClick(login->btn_login, Qt::LeftButton);

    // These tests have no keyring: the password goes to the file, and the
    // user is told so, once (KeyringTest has the keyring).
    ASSERT_EQ(m_msgs.calls().size(), 1u);
    EXPECT_EQ(m_msgs.calls()[0].title, u"提示"_s);
    EXPECT_TRUE(m_msgs.calls()[0].text.contains(u"config.ini"_s));
    ASSERT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(m_server.requests()[0].path, "/user/verify");
    const std::string items = SentItems(m_server.requests()[0]);
    // SentItems decodes the items sent with the request; the leading space in the user name and
    // the space inside the password arrive unchanged.
    EXPECT_EQ(items, "verify_for=user&login_name= demo&password=pw 1");

    EXPECT_EQ(loggedIn.count(), 1);
    EXPECT_FALSE(login->isVisible());
    ASSERT_TRUE(core.session.active());
    EXPECT_EQ(core.session.account()->token, "tok-1");
    // The whole file is compared byte for byte: one HALVEK section, four keys in this order,
    // switches written as 1.
    EXPECT_EQ(ReadFile(ConfigPath()), QByteArray("[HALVEK]\nuser= demo\npassword=pw 1\nremember=1\nautologin=1\n"));

    m_msgs.clear();
    auto again = Open();
    // The second login turns autologin off while keeping remember on, so only the password and the
    // switch change in the file.
    Fill(*again, u"demo"_s, u"pw 2"_s, true, false);
    QTest::mouseClick(again->btn_login, Qt::LeftButton);
    // No keyring notice this time, although the password again goes to the file.
    EXPECT_TRUE(m_msgs.calls().empty()) << "told once";
    EXPECT_EQ(ReadConfig().password, u"pw 2"_s);
}

TEST_F(LoginTest, TheNextStartShowsWhatTheLastLoginSaved) {
    // GIVEN a password remembered by an earlier run
    ASSERT_TRUE(WriteConfig(TConfig{u"old"_s, u"old-pw"_s, true, false}));
    const struct {
        bool remember;
        bool autologin;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "remember " << c.remember << " autologin " << c.autologin);
        {
            auto login = Open();
            Fill(*login, u"用户"_s, u"密码"_s, c.remember, c.autologin);
            QTest::mouseClick(login->btn_login, Qt::LeftButton);
            ASSERT_FALSE(login->isVisible());
        }
        auto next = Open();
        EXPECT_EQ(next->txt_code->text(), u"用户"_s);
        // The password is shown only when remember was on; with {false, true} autologin is checked
        // but the password box is empty.
        EXPECT_EQ(next->txt_password->text(), c.remember ? u"密码"_s : QString());
        EXPECT_EQ(next->cb_remember->isChecked(), c.remember);
        EXPECT_EQ(next->cb_autologin->isChecked(), c.autologin);
        EXPECT_EQ(ReadConfig().password, c.remember ? u"密码"_s : QString());
    }
}

TEST_F(LoginTest, AFailedLoginShowsTheErrorAndChangesNothing) {
    // The saved file has a GRID section and switches that differ from those typed, so any write
    // during a failed login would change these bytes.
    const QByteArray saved = "[GRID]\ncol0=99\n\n[HALVEK]\nuser=kept\npassword=\nremember=0\nautologin=1\n";
    // A local port with nothing listening, so a request to it fails at the network level.
    const int closed = ClosedPort();
    const struct {
        const char* what;
        std::string reply;
        int status;
        bool deadServer;
        QString text;
    } cases[] = {
        {"refused by the service", R"({"success":false,"error":{"code":"201","message":"用户名或密码错误"}})", 200,
         false, u"用户名或密码错误[错误代码:201]"_s},
        {"clock", R"({"success":false,"error":{"code":"102","message":"时间戳已过期"}})", 200, false,
         u"时间戳已过期[错误代码:102]\r\n\r\n请检查本机系统时间是否正确!"_s},
        {"dead server", "", 200, true,
         u"网络连接失败[错误代码:000]\r\n\r\n请检查本机网络链接是否正常!\r\n或者请联系客服协助解决!"_s},
        {"server error", "oops", 500, false,
         u"网络连接失败[错误代码:000]\r\n\r\n请检查本机网络链接是否正常!\r\n或者请联系客服协助解决!"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten each case so that a write in an earlier case cannot hide a write in this one.
        WriteFile(ConfigPath(), saved);
        m_msgs.clear();
        m_server.reply(c.reply, c.status);
        // The URL is set in every case: after the dead-server case, later cases must point back at
        // the fixture server.
        Halvek::SetApiBaseUrl(c.deadServer ? "http://127.0.0.1:" + std::to_string(closed) : m_server.baseUrl());
        auto login = Open();
        QSignalSpy loggedIn(login.get(), &TFormLogin::loggedIn);
        Fill(*login, u"demo"_s, u"wrong"_s, true, false);

        QTest::mouseClick(login->btn_login, Qt::LeftButton);

        ASSERT_EQ(m_msgs.calls().size(), 1u);
        EXPECT_EQ(m_msgs.calls()[0].title, u"错误"_s);
        EXPECT_EQ(m_msgs.calls()[0].text, c.text);
        EXPECT_EQ(loggedIn.count(), 0);
        EXPECT_TRUE(login->isVisible());
        // The form keeps what was typed; autologin stays unchecked although the file says
        // autologin=1, so nothing was reloaded.
        EXPECT_EQ(login->txt_code->text(), u"demo"_s);
        EXPECT_EQ(login->txt_password->text(), u"wrong"_s);
        EXPECT_TRUE(login->cb_remember->isChecked());
        EXPECT_FALSE(login->cb_autologin->isChecked());
        EXPECT_EQ(ReadFile(ConfigPath()), saved);
    }
}

TEST_F(LoginTest, EnterLogsInAndEscEnds) {
    auto login = Open();
    QSignalSpy loggedIn(login.get(), &TFormLogin::loggedIn);
    QSignalSpy cancelled(login.get(), &TFormLogin::cancelled);
    Fill(*login, u"demo"_s, u"pw"_s);

    // Escape only emits cancelled; the same form still accepts Return afterwards, as the next step
    // shows.
    QTest::keyClick(login->txt_password, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(m_server.requests().empty());

    // Return in the password box logs in the same way the button does, with exactly one request.
    QTest::keyClick(login->txt_password, Qt::Key_Return);
    EXPECT_EQ(loggedIn.count(), 1);
    EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST_F(LoginTest, TheFocusedBoxTurnsItsTextWhite) {
    auto login = Open();
    // Qt gives a widget focus only while its window is active; without this the setFocus calls
    // below would not change focus yet.
    QApplication::setActiveWindow(login.get());
    login->txt_password->setFocus();
    // Password first, then user, so the user box gets its style by gaining focus and the password
    // box by losing it.
    login->txt_code->setFocus();

    EXPECT_TRUE(login->txt_code->styleSheet().contains(u"color: white"_s));
    EXPECT_TRUE(login->txt_password->styleSheet().contains(u"color: black"_s));
}

} // namespace
