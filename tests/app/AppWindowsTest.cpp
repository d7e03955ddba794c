#include "app/AppWindows.h"

#include "fleet/FleetGridModel.h"
#include "fleet/FormMain.h"
#include "frame/FormMsg.h"
#include "login/Config.h"
#include "login/FormLogin.h"
#include "login/FormRegist.h"
#include "service/ApiUrl.h"
#include "service/Company.h"
#include "tests/support/GuiTestEnv.h"
#include "tests/support/ServerProcess.h"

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
    QSignalSpy loaded(windows.FormMain(), &TFormMain::fleetLoaded);
    QTest::mouseClick(login->AdvGlowButton1, Qt::LeftButton);
    ASSERT_TRUE(loaded.wait(30000));

    // No keyring in these tests: the remembered password goes to the file,
    // and the user is told so.
    ASSERT_EQ(msgs.calls().size(), 1u);
    EXPECT_TRUE(msgs.calls()[0].text.contains(u"config.ini"_s));
    EXPECT_FALSE(login->isVisible());
    EXPECT_TRUE(windows.FormMain()->isVisible());
    EXPECT_EQ(windows.FormMain()->gridModel()->rowCount(), 30);
    EXPECT_EQ(ReadConfig().password, u"demo123"_s);
    Halvek::ResetSession();
}

} // namespace
