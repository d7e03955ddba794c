// SPDX-License-Identifier: Apache-2.0
#include "frame/FormMsg.h"
#include "frame/Text.h"
#include "login/FormRegist.h"
#include "protocol/Result.h"
#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;
using zentra::test::ServerProcess;

namespace {

// Runs the event loop until done() or 10 s.
template <class Done> bool WaitFor(Done done) {
    // Polls done(), running pending events for up to 20 ms per turn, and returns done() once more
    // after the loop so a condition met at the deadline still counts.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// The service process is shared by the whole suite, while a fresh form is made for each test and
// shown before the test body runs.
class RegistTest : public ::testing::Test {
protected:
    // Started once for the suite, so every test talks to the same service.
    static void SetUpTestSuite() { s_server = std::make_unique<ServerProcess>(); }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        core.fleet.logOut();
        // Reset on every test because WithTheServiceDownBothButtonsShowTheNetworkFailure points
        // the API at a closed port.
        Halvek::SetApiBaseUrl(s_server->apiUrl());
        // A new form per test, so typed text and the send-code countdown do not carry over.
        form = std::make_unique<TFormRegist>();
        Open();
    }
    void TearDown() override {
        form.reset();
        core.fleet.logOut();
    }

    // Shows the window as the login window does and waits for the access
    // token its showing asks for.
    void Open() {
        // The token from before showing is kept so that a token left from an earlier showing
        // cannot satisfy the wait.
        const std::string before = form->access().token();
        form->show();
        // An ASSERT in a helper returns only from the helper, not from the calling test.
        ASSERT_TRUE(WaitFor([&] { return form->access().active() && form->access().token() != before; }));
    }

    void Fill(const QString& account, const QString& password, const QString& again, const QString& company,
              const QString& mobile, const QString& code) {
        form->txt_account->setText(account);
        form->txt_password->setText(password);
        form->txt_repassword->setText(again);
        form->txt_company->setText(company);
        form->txt_mobile->setText(mobile);
        form->txt_verify->setText(code);
    }

    // Same order as Fill's arguments, so comparing two lists checks all six boxes at once.
    QStringList Texts() const {
        return {form->txt_account->text(), form->txt_password->text(), form->txt_repassword->text(),
                form->txt_company->text(), form->txt_mobile->text(),   form->txt_verify->text()};
    }

    static std::unique_ptr<ServerProcess> s_server;
    MsgRecorder messages;
    std::unique_ptr<TFormRegist> form;
};
// Definition of the static server pointer that SetUpTestSuite fills and TearDownTestSuite
// releases.
std::unique_ptr<ServerProcess> RegistTest::s_server;

TEST_F(RegistTest, EachCheckNamesItsFieldInOrder) {
    const struct {
        const char* name;
        std::array<const char*, 6> fields; // account, password, again, company, mobile, code
        QString text;
        // Pointer to the member box that must hold focus after the message.
        QLineEdit* TFormRegist::*focus;
    } cases[] = {
        {"all empty", {"", "", "", "", "", ""}, u"登录帐号不能为空!"_s, &TFormRegist::txt_account},
        {"blank account", {" \t", "p", "p", "c", "139", "1"}, u"登录帐号不能为空!"_s, &TFormRegist::txt_account},
        {"blank password", {"a", "  ", "  ", "c", "139", "1"}, u"登录密码不能为空!"_s, &TFormRegist::txt_password},
        {"confirmation with a trailing blank",
         {"a", "pw", "pw ", "c", "139", "1"},
         u"两次密码输入不一致!"_s,
         &TFormRegist::txt_password},
        {"confirmation in other case",
         {"a", "pw", "PW", "c", "139", "1"},
         u"两次密码输入不一致!"_s,
         &TFormRegist::txt_password},
        {"blank company", {"a", "pw", "pw", " ", "139", "1"}, u"公司名称不能为空!"_s, &TFormRegist::txt_company},
        {"mobile of blanks", {"a", "pw", "pw", "c", "   ", "1"}, u"手机号码不能为空!"_s, &TFormRegist::txt_mobile},
        {"no code", {"a", "pw", "pw", "c", "139", ""}, u"验证码不能为空!"_s, &TFormRegist::txt_verify},
    };
    // Makes the form the active window so that QApplication::focusWidget reflects the focus the
    // checks set.
    QApplication::setActiveWindow(form.get());
    for (const auto& c : cases) {
        messages.clear();
        // Turns the i-th raw field into a QString for Fill.
        auto f = [&c](int i) { return QString::fromUtf8(c.fields[static_cast<std::size_t>(i)]); };
        Fill(f(0), f(1), f(2), f(3), f(4), f(5));
        QTest::mouseClick(form->btn_register, Qt::LeftButton);
        ASSERT_EQ(messages.calls().size(), 1u) << c.name;
        EXPECT_EQ(messages.calls()[0].title, u"错误"_s) << c.name;
        EXPECT_EQ(messages.calls()[0].text, c.text) << c.name;
        EXPECT_EQ(QApplication::focusWidget(), form.get()->*c.focus) << c.name;
        EXPECT_TRUE(form->isVisible()) << c.name;
    }
}

// An empty mobile is refused on the form, but a mobile of blanks is sent for a code and the
// service rejects it with code 204.
TEST_F(RegistTest, AMobileOfBlanksIsSentForACodeAsTyped) {
    Fill(u"a"_s, u"pw"_s, u"pw"_s, u"c"_s, u""_s, u""_s);
    QTest::mouseClick(form->btn_send_code, Qt::LeftButton);
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].text, u"手机号码不能为空!"_s);

    messages.clear();
    form->txt_mobile->setText(u"   "_s);
    QTest::mouseClick(form->btn_send_code, Qt::LeftButton);
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].title, u"错误"_s);
    EXPECT_TRUE(messages.calls()[0].text.endsWith(u"[错误代码:204]"_s)) << "the service judged the blanks";
}

TEST_F(RegistTest, ARegistrationWithTheTextedCodeLogsInToAnEmptyFleet) {
    const std::string mobile = "13812340001";
    Fill(u"新客户"_s, u"pw 1"_s, u"pw 1"_s, u"新运物流"_s, ToQ(mobile), u""_s);
    QTest::mouseClick(form->btn_send_code, Qt::LeftButton);
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].title, u"注册提示"_s);
    EXPECT_EQ(messages.calls()[0].text, u"验证码已发送，请注意查收!"_s);
    EXPECT_TRUE(messages.calls()[0].confirm);

    // The button counts down the minute the service asks for, and a click
    // meanwhile sends nothing; the service would refuse it anyway.
    EXPECT_FALSE(form->btn_send_code->isEnabled());
    EXPECT_EQ(form->focusWidget(), form->txt_verify) << "the code is typed next";
    // The countdown starts at 60 seconds.
    EXPECT_EQ(form->btn_send_code->text(), u"60 秒"_s);
    messages.clear();
    QTest::mouseClick(form->btn_send_code, Qt::LeftButton);
    EXPECT_TRUE(messages.calls().empty());
    // Asking the service directly for another code to the same mobile during the countdown is
    // answered with code 205.
    EXPECT_EQ(form->access().requestCaptcha(mobile).code, "205");

    // A wrong code is refused and every text stays.
    const std::string code = s_server->lastCodeTo(mobile);
    ASSERT_EQ(code.size(), 6u);
    // Picks a code that surely differs: "000001" if the real code is "000000", otherwise "000000".
    form->txt_verify->setText(code == "000000" ? u"000001"_s : u"000000"_s);
    const QStringList typed = Texts();
    messages.clear();
    QTest::keyClick(form->txt_verify, Qt::Key_Return); // Return in the code box registers
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].text, u"验证码错误或已过期[错误代码:203]"_s);
    // After the refusal, all six boxes still hold what was typed.
    EXPECT_EQ(Texts(), typed);
    EXPECT_TRUE(form->isVisible());

    form->txt_verify->setText(ToQ(code));
    messages.clear();
    QSignalSpy registered(form.get(), &TFormRegist::registered);
    QTest::mouseClick(form->btn_register, Qt::LeftButton);
    ASSERT_EQ(registered.count(), 1);
    // The registered signal's first argument is the account name.
    EXPECT_EQ(registered.constFirst().constFirst().toString(), u"新客户"_s);
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].title, u"提示"_s);
    EXPECT_EQ(messages.calls()[0].text, u"用户注册成功!"_s);
    EXPECT_FALSE(form->isVisible());

    // The account exists: the next opening starts a new one, empty.
    Open();
    // Showing the form again after the registration asks for a new token, and all six boxes are
    // empty; QStringList(6) holds six empty strings.
    EXPECT_EQ(Texts(), QStringList(6));

    // The new account logs in with the password it was registered with, spaces included.
    ASSERT_TRUE(core.session.verify(Halvek::kVerifyUser, "新客户", "pw 1").success);
    Halvek::THalvekResult outcome;
    const Halvek::TCars& fleet = core.list(&outcome);
    EXPECT_TRUE(outcome.success);
    // The fleet list succeeds and either has no cars field or an empty one.
    EXPECT_FALSE(fleet.cars.has_value() && !fleet.cars->empty());
}

TEST_F(RegistTest, WithTheServiceDownBothButtonsShowTheNetworkFailure) {
    // Nothing listens on this port, so both buttons' requests fail at the network level.
    Halvek::SetApiBaseUrl("http://127.0.0.1:" + std::to_string(zentra::test::ClosedPort()));
    Fill(u"a"_s, u"pw"_s, u"pw"_s, u"c"_s, u"13812340002"_s, u"123456"_s);
    QTest::mouseClick(form->btn_send_code, Qt::LeftButton);
    QTest::mouseClick(form->btn_register, Qt::LeftButton);
    // The expected text comes from the same ErrorText function applied to NetworkFailure.
    const QString failure = ToQ(Halvek::ErrorText(Halvek::NetworkFailure(), false));
    // One error message per button click.
    ASSERT_EQ(messages.calls().size(), 2u);
    for (const auto& call : messages.calls()) {
        EXPECT_EQ(call.title, u"错误"_s);
        EXPECT_EQ(call.text, failure);
    }
    EXPECT_TRUE(failure.contains(u"[错误代码:000]"_s));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(RegistTest, CancelClosesAndEditsTurnOrangeWhileFocused) {
    QApplication::setActiveWindow(form.get());
    form->txt_company->setFocus();
    // The focused box's style sheet has white text while an unfocused box has black.
    EXPECT_TRUE(form->txt_company->styleSheet().contains(u"color: white"_s));
    EXPECT_TRUE(form->txt_account->styleSheet().contains(u"color: black"_s));
    // Return on 取消 cancels: it does not register instead.
    form->btn_cancel->setFocus();
    QTest::keyClick(form->btn_cancel, Qt::Key_Return);
    EXPECT_TRUE(messages.calls().empty());
    EXPECT_FALSE(form->isVisible());
    // Cancelling leaves mrCancel as the form's result.
    EXPECT_EQ(form->result(), mrCancel);
}

} // namespace

TEST_F(RegistTest, TabFollowsTheScreenSoTypedTextLandsInTheBoxItFollows) {
    QApplication::setActiveWindow(form.get());
    form->txt_account->setFocus();
    // The list ends with the account box: Tab from 取消 wraps back to the first box.
    const QWidget* expected[] = {form->txt_password, form->txt_repassword, form->txt_company,
                                 form->txt_mobile,   form->txt_verify,     form->btn_send_code,
                                 form->btn_register, form->btn_cancel,     form->txt_account};
    for (const QWidget* next : expected) {
        // Each Tab is sent to whatever has focus now, so every step starts where the previous one
        // moved focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // A mobile typed after Tab from the company goes into the mobile box.
    form->txt_company->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Typing goes to the widget focused after one Tab from the company box.
    QTest::keyClicks(QApplication::focusWidget(), u"13900000000"_s);
    EXPECT_EQ(form->txt_mobile->text(), u"13900000000"_s);
}
