// SPDX-License-Identifier: Apache-2.0
#include "app/AppWindows.h"

#include "fleet/FleetGridModel.h"
#include "fleet/FleetStatus.h"
#include "fleet/FormMain.h"
#include "fleet/StatusBar.h"
#include "frame/FormMsg.h"
#include "history/HistoryWindows.h"
#include "login/Config.h"
#include "login/FormLogin.h"
#include "login/FormRegist.h"
#include "service/ApiUrl.h"
#include "service/Company.h"
#include "service/VehicleRequests.h"
#include "tests/exchange/Support.h"
#include "tests/support/GuiTestEnv.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/StandInHelper.h"
#include "tests/support/TestCore.h"
#include "watch/Watch.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zentra::test;

namespace {

TEST(AppWindowsTest, StartUpWritesTheShortcutAndRegisterOpensTheSignUpWindowModally) {
    ResetFiles();
    TAppWindows windows;
    EXPECT_TRUE(QFileInfo(DesktopPath() + u"/Zentra.desktop"_s).isExecutable());
    EXPECT_EQ(TFormBase::MainWindow(), windows.FormLogin());
    windows.FormLogin()->show();

    bool shownModally = false;
    QTimer::singleShot(0, windows.FormRegist(), [&] {
        shownModally = QApplication::activeModalWidget() == windows.FormRegist();
        windows.FormRegist()->Img_closeClick();
    });
    QTest::mouseClick(windows.FormLogin()->btn_register, Qt::LeftButton);

    EXPECT_TRUE(shownModally);
    EXPECT_FALSE(windows.FormRegist()->isVisible());
    EXPECT_EQ(windows.FormRegist()->Label_title->text(), u"用户注册"_s);
}

// A sign-up offers its new account at the login: its name, and no password
// of the account typed before.
TEST(AppWindowsTest, ASignUpOffersItsNewAccountAtTheLogin) {
    ResetFiles();
    TAppWindows windows;
    TFormLogin* login = windows.FormLogin();
    login->txt_code->setText(u"demo"_s);
    login->txt_password->setText(u"demo123"_s);
    emit windows.FormRegist()->registered(u"新客户"_s);
    EXPECT_EQ(login->txt_code->text(), u"新客户"_s);
    EXPECT_TRUE(login->txt_password->text().isEmpty());
}

// F1 anywhere opens the manual's page of the window in front, through the
// web window's helper (a stand-in here that keeps what it is asked).
TEST(AppWindowsTest, F1OpensTheManualAtThePageOfTheWindowInFront) {
    ResetFiles();
    const zentra::test::StandInHelper helper;
    MsgRecorder msgs;
    TAppWindows windows;
    windows.FormLogin()->show();
    QApplication::setActiveWindow(windows.FormLogin());
    EXPECT_EQ(TAppWindows::ManualPage(), u"login"_s);
    QTest::keyClick(windows.FormLogin()->txt_code, Qt::Key_F1);
    const auto lines = [&] { return helper.lines(); };
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 1, 20000);
    EXPECT_TRUE(lines()[0].contains(u"file://"_s) && lines()[0].contains(u"/login.html "_s))
        << lines()[0].toStdString();
    EXPECT_TRUE(lines()[0].endsWith(u" Zentra 使用手册"_s));
    EXPECT_TRUE(msgs.calls().empty());

    // The fleet window's page, also from its menu.
    windows.FormMain()->show();
    QApplication::setActiveWindow(windows.FormMain());
    EXPECT_EQ(TAppWindows::ManualPage(), u"fleet"_s);
    emit windows.FormMain()->helpRequested();
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 2, 20000);
    EXPECT_TRUE(lines()[1].contains(u"/fleet.html "_s)) << lines()[1].toStdString();
    windows.FormMain()->hide();
}

// Against the real local service: the demo account logs in and the fleet
// window takes over with its vehicles; a wrong password gets the service's
// own code and message.
TEST(LoginServiceTest, TheDemoAccountReachesTheFleetWindow) {
    ResetFiles();
    core.fleet.logOut();
    ServerProcess server({"--seed-demo", "30"});
    Halvek::SetApiBaseUrl(server.apiUrl());
    MsgRecorder msgs;
    TAppWindows windows;
    TFormLogin* login = windows.FormLogin();
    login->show();

    login->txt_code->setText(u"demo"_s);
    login->txt_password->setText(u"wrong"_s);
    QTest::mouseClick(login->btn_login, Qt::LeftButton);
    ASSERT_EQ(msgs.calls().size(), 1u);
    EXPECT_EQ(msgs.calls()[0].text, u"用户名或密码错误[错误代码:201]"_s);
    EXPECT_FALSE(windows.FormMain()->isVisible());

    msgs.clear();
    login->txt_password->setText(u"demo123"_s);
    login->cb_remember->setChecked(true);
    QSignalSpy loaded(windows.FormMain(), &TFormMain::fleetLoaded);
    QTest::mouseClick(login->btn_login, Qt::LeftButton);
    ASSERT_TRUE(loaded.wait(30000));

    // No keyring in these tests: the remembered password goes to the file,
    // and the user is told so.
    ASSERT_EQ(msgs.calls().size(), 1u);
    EXPECT_TRUE(msgs.calls()[0].text.contains(u"config.ini"_s));
    EXPECT_FALSE(login->isVisible());
    EXPECT_TRUE(windows.FormMain()->isVisible());
    EXPECT_EQ(windows.FormMain()->gridModel()->rowCount(), 30);
    EXPECT_EQ(ReadConfig().password, u"demo123"_s);
    core.fleet.logOut();
}

// "退出登录" goes back to the login window without quitting, and the next
// account sees only its own fleet and name.
TEST(LoginServiceTest, LoggingOutLetsAnotherAccountLogInToItsOwnFleet) {
    ResetFiles();
    ServerProcess server({"--seed-demo", "5"});
    Halvek::SetApiBaseUrl(server.apiUrl());
    const std::string other = SignUp(server, "other", "13500000088");
    ASSERT_TRUE(Halvek::SaveCar(core.session, ValidCar(other, "沪A77777", "13700000077"), Halvek::kModeAdd).success);
    core.fleet.logOut();

    MsgRecorder msgs;
    TAppWindows windows;
    TFormLogin* login = windows.FormLogin();
    TFormMain* fleet = windows.FormMain();
    const auto logIn = [&](const QString& name, const QString& password) {
        login->show();
        login->txt_code->setText(name);
        login->txt_password->setText(password);
        QSignalSpy loaded(fleet, &TFormMain::fleetLoaded);
        QTest::mouseClick(login->btn_login, Qt::LeftButton);
        ASSERT_TRUE(loaded.wait(30000));
    };
    logIn(u"demo"_s, u"demo123"_s);
    ASSERT_EQ(fleet->gridModel()->rowCount(), 5);
    auto* bar = fleet->findChild<TStatusBar*>(u"statusBar"_s);
    EXPECT_TRUE(bar->panelText(8).startsWith(u"余额:"_s)) << bar->panelText(8).toStdString();
    // The account's location log is open, and a locate from the window,
    // refused or not, is in it.
    ASSERT_NE(windows.Locations().log(), nullptr);
    EXPECT_TRUE(windows.Locations().log()->path().ends_with("/zentra/demo/locations.db"));
    const std::string plate = fleet->gridModel()->cell(0, 0).toStdString();
    windows.Fleet().locate(plate);
    ASSERT_EQ(windows.Locations().log()->vehicle(plate).size(), 1u);
    // A watch of this account's, kept in its log.
    Zentra::Watch::TWatchSettings watch;
    watch.registered = true;
    watch.budgetFen = 100;
    ASSERT_EQ(windows.Locations().scheduler()->setSettings(watch), std::nullopt);

    fleet->logoutClick();
    ASSERT_EQ(msgs.calls().size(), 1u);
    EXPECT_EQ(msgs.calls()[0].text, u"确认要退出登录吗?"_s);
    EXPECT_FALSE(fleet->isVisible());
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(windows.Fleet().session().active());
    EXPECT_TRUE(login->txt_password->text().isEmpty()) << "not remembered: gone with the session";
    // Nothing of the account stays on the window for the next one to see.
    EXPECT_EQ(fleet->gridModel()->vehicleAt(0), nullptr);
    for (const int panel : {4, 5, 8}) {
        EXPECT_FALSE(bar->panelText(panel).contains(u"demo"_s) || bar->panelText(panel).contains(u"演示"_s) ||
                     bar->panelText(panel).contains(u"100.00"_s))
            << panel << ": " << bar->panelText(panel).toStdString();
    }
    EXPECT_EQ(windows.Locations().log(), nullptr) << "closed with the session";
    EXPECT_EQ(fleet->status()->text(FleetPanel::watch), QString()) << "the watch went with the account";

    logIn(u"other"_s, u"pw-other"_s);
    ASSERT_EQ(fleet->gridModel()->rowCount(), 1);
    EXPECT_EQ(fleet->gridModel()->cell(0, 0), u"沪A77777"_s);
    EXPECT_EQ(bar->panelText(5), u"当前用户:other"_s);
    EXPECT_EQ(bar->panelText(0), u"车辆总数:1"_s);
    EXPECT_TRUE(windows.Locations().log()->path().ends_with("/zentra/other/locations.db"));
    EXPECT_EQ(fleet->status()->text(FleetPanel::watch), QString());

    // Back as demo: its watch is in the status bar from the login on.
    fleet->logoutClick();
    logIn(u"demo"_s, u"demo123"_s);
    EXPECT_TRUE(fleet->status()->text(FleetPanel::watch).startsWith(u"定时定位"_s))
        << fleet->status()->text(FleetPanel::watch).toStdString();
    core.fleet.logOut();
}

} // namespace
