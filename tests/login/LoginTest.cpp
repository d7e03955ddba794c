#include "TestEnv.h"

#include <AppWindows.h>
#include <Company.h>
#include <Config.h>
#include <Encoding.h>
#include <FixtureServer.h>
#include <FormLogin.h>
#include <FleetModel.h>
#include <FormMain.h>
#include <FormMsg.h>
#include <FormRegist.h>
#include <ServerProcess.h>
#include <Signing.h>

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

const std::string kWelcome = R"({"success":true,"result":{"register_contact_number":"13800000000",)"
                             R"("company_name":"演示物流","account_balance":12.5,"token":"tok-1"}})";

// The items a request carried, as the service reads them: "ts=...&a=b&...".
std::string SentItems(const RecordedRequest& request) {
    const auto start = request.target.find("parameters=");
    if (start == std::string::npos) {
        return {};
    }
    const auto end = request.target.find('&', start);
    const std::string p = request.target.substr(start + 11, end - start - 11);
    const auto decoded = Halvek::Base64Decode(p);
    if (!decoded) {
        return {};
    }
    return Halvek::FormUrlDecode(*decoded).value_or(std::string());
}

class LoginTest : public testing::Test {
protected:
    void SetUp() override {
        ResetFiles();
        Halvek::ResetSession();
        Halvek::SetApiBaseUrl(m_server.baseUrl());
        m_server.reply(kWelcome);
    }
    void TearDown() override { Halvek::ResetSession(); }

    // The login window as the program shows it, reading the current settings.
    std::unique_ptr<TFormLogin> Open() {
        auto login = std::make_unique<TFormLogin>();
        login->show();
        return login;
    }
    void Fill(TFormLogin& login, const QString& user, const QString& password, bool remember = false,
              bool autologin = false) {
        login.txt_code->setText(user);
        login.txt_password->setText(password);
        login.cb_remember->setChecked(remember);
        login.cb_autologin->setChecked(autologin);
    }

    FixtureServer m_server;
    MsgRecorder m_msgs;
};

TEST_F(LoginTest, BlankUserNameOrPasswordIsPromptedAndNothingIsSent) {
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

        QTest::mouseClick(login->AdvGlowButton1, Qt::LeftButton);

        ASSERT_EQ(m_msgs.calls().size(), 1u);
        EXPECT_EQ(m_msgs.calls()[0].title, u"提示"_s);
        EXPECT_EQ(m_msgs.calls()[0].text, c.prompt);
        EXPECT_EQ(login->focusWidget(), c.focusOnUser ? login->txt_code : login->txt_password);
    }
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_FALSE(QFileInfo::exists(ConfigPath()));
}

TEST_F(LoginTest, ASuccessfulLoginSavesTheSettingsAndHandsOver) {
    auto login = Open();
    QSignalSpy loggedIn(login.get(), &TFormLogin::loggedIn);
    // A leading space is no blank: it is sent and saved as typed.
    Fill(*login, u" demo"_s, u"pw 1"_s, true, true);

    QTest::mouseClick(login->AdvGlowButton1, Qt::LeftButton);

    EXPECT_TRUE(m_msgs.calls().empty());
    ASSERT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(m_server.requests()[0].path, "/user/verify");
    const std::string items = SentItems(m_server.requests()[0]);
    EXPECT_NE(items.find("&verify_for=user&login_name= demo&password=pw 1"), std::string::npos) << items;

    EXPECT_EQ(loggedIn.count(), 1);
    EXPECT_FALSE(login->isVisible());
    ASSERT_NE(Halvek::CurrentCompany(), nullptr);
    EXPECT_EQ(Halvek::CurrentCompany()->token, "tok-1");
    EXPECT_EQ(ReadFile(ConfigPath()), QByteArray("[HALVEK]\nuser= demo\npassword=pw 1\nremember=1\nautologin=1\n"));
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
            QTest::mouseClick(login->AdvGlowButton1, Qt::LeftButton);
            ASSERT_FALSE(login->isVisible());
        }
        auto next = Open();
        EXPECT_EQ(next->txt_code->text(), u"用户"_s);
        EXPECT_EQ(next->txt_password->text(), c.remember ? u"密码"_s : QString());
        EXPECT_EQ(next->cb_remember->isChecked(), c.remember);
        EXPECT_EQ(next->cb_autologin->isChecked(), c.autologin);
        EXPECT_EQ(ReadConfig().password, c.remember ? u"密码"_s : QString());
    }
}

TEST_F(LoginTest, AFailedLoginShowsTheErrorAndChangesNothing) {
    const QByteArray saved = "[GRID]\ncol0=99\n\n[HALVEK]\nuser=kept\npassword=\nremember=0\nautologin=1\n";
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
        WriteFile(ConfigPath(), saved);
        m_msgs.clear();
        m_server.reply(c.reply, c.status);
        Halvek::SetApiBaseUrl(c.deadServer ? "http://127.0.0.1:" + std::to_string(closed) : m_server.baseUrl());
        auto login = Open();
        QSignalSpy loggedIn(login.get(), &TFormLogin::loggedIn);
        Fill(*login, u"demo"_s, u"wrong"_s, true, false);

        QTest::mouseClick(login->AdvGlowButton1, Qt::LeftButton);

        ASSERT_EQ(m_msgs.calls().size(), 1u);
        EXPECT_EQ(m_msgs.calls()[0].title, u"错误"_s);
        EXPECT_EQ(m_msgs.calls()[0].text, c.text);
        EXPECT_EQ(loggedIn.count(), 0);
        EXPECT_TRUE(login->isVisible());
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

    QTest::keyClick(login->txt_password, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(m_server.requests().empty());

    QTest::keyClick(login->txt_password, Qt::Key_Return);
    EXPECT_EQ(loggedIn.count(), 1);
    EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST_F(LoginTest, TheFocusedBoxTurnsItsTextWhite) {
    auto login = Open();
    QApplication::setActiveWindow(login.get());
    login->txt_password->setFocus();
    login->txt_code->setFocus();

    EXPECT_TRUE(login->txt_code->styleSheet().contains(u"color: white"_s));
    EXPECT_TRUE(login->txt_password->styleSheet().contains(u"color: black"_s));
}

TEST_F(LoginTest, StartUpWritesTheShortcutAndRegisterOpensTheSignUpWindowModally) {
    TAppWindows windows;
    EXPECT_TRUE(QFileInfo(DesktopPath() + u"/Zentra.desktop"_s).isExecutable());
    EXPECT_EQ(TFormBase::MainWindow(), windows.FormLogin());
    windows.FormLogin()->show();

    bool shownModally = false;
    QTimer::singleShot(0, windows.FormRegist(), [&] {
        shownModally = QApplication::activeModalWidget() == windows.FormRegist();
        windows.FormRegist()->Img_closeClick();
    });
    QTest::mouseClick(windows.FormLogin()->AdvGlowButton3, Qt::LeftButton);

    EXPECT_TRUE(shownModally);
    EXPECT_FALSE(windows.FormRegist()->isVisible());
    EXPECT_EQ(windows.FormRegist()->Label_title->text(), u"用户注册"_s);
}

// Against the real local service: the demo account logs in and the fleet
// window takes over with its vehicles; a wrong password gets the service's
// own code and message.
TEST(LoginServiceTest, TheDemoAccountReachesTheFleetWindow) {
    ResetFiles();
    Halvek::ResetSession();
    ServerProcess server({"--seed-demo", "30"});
    Halvek::SetApiBaseUrl(server.apiUrl());
    MsgRecorder msgs;
    TAppWindows windows;
    TFormLogin* login = windows.FormLogin();
    login->show();

    login->txt_code->setText(u"demo"_s);
    login->txt_password->setText(u"wrong"_s);
    QTest::mouseClick(login->AdvGlowButton1, Qt::LeftButton);
    ASSERT_EQ(msgs.calls().size(), 1u);
    EXPECT_EQ(msgs.calls()[0].text, u"用户名或密码错误[错误代码:201]"_s);
    EXPECT_FALSE(windows.FormMain()->isVisible());

    msgs.clear();
    login->txt_password->setText(u"demo123"_s);
    login->cb_remember->setChecked(true);
    QTest::mouseClick(login->AdvGlowButton1, Qt::LeftButton);

    EXPECT_TRUE(msgs.calls().empty());
    EXPECT_FALSE(login->isVisible());
    EXPECT_TRUE(windows.FormMain()->isVisible());
    EXPECT_EQ(windows.FormMain()->gridModel()->rowCount(), 30);
    EXPECT_EQ(ReadConfig().password, u"demo123"_s);
    Halvek::ResetSession();
}

} // namespace
