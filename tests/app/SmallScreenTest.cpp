// SPDX-License-Identifier: Apache-2.0
// On a screen of 800 × 500 (a 1600 × 1000 one at double scaling) every
// window opens inside the free area, with its caption bar on the screen to
// drag it by, and the fleet status bar leaves panels out rather than let
// them overlap.

#include "aids/FormArea.h"
#include "aids/FormKey.h"
#include "app/AppWindows.h"
#include "editor/FormCarType.h"
#include "editor/FormInput.h"
#include "editor/FormMobile.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FleetStatus.h"
#include "fleet/FormMain.h"
#include "fleet/GridDelegate.h"
#include "fleet/GridHeader.h"
#include "fleet/StatusBar.h"
#include "frame/CompanionEdit.h"
#include "frame/FormMsg.h"
#include "login/FormLogin.h"
#include "login/FormRegist.h"
#include "service/ApiUrl.h"
#include "service/Company.h"
#include "tests/support/FindPart.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/GuiTestEnv.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

using namespace Qt::StringLiterals;

namespace {

QRect Room() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

void ExpectInside(const QWidget& window, const char* name) {
    EXPECT_TRUE(Room().contains(window.frameGeometry()))
        << name << ": " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
}

// Shows a modal window through its own call and looks at it while it is up.
template <class Open> void ExpectModalInside(TFormBase& window, const char* name, Open open) {
    bool seen = false;
    QTimer::singleShot(0, &window, [&] {
        seen = window.isVisible();
        ExpectInside(window, name);
        window.done(mrCancel);
    });
    open();
    EXPECT_TRUE(seen) << name;
}

class SmallScreen : public ::testing::Test {
protected:
    void SetUp() override {
        zentra::test::ResetFiles();
        core.fleet.logOut();
        Halvek::SetApiBaseUrl("http://127.0.0.1:" + std::to_string(zentra::test::ClosedPort()));
    }
    void TearDown() override { core.fleet.logOut(); }
    MsgRecorder messages;
};

TEST_F(SmallScreen, TheTestScreenIsSmall) {
    ASSERT_EQ(Room().size(), QSize(800, 500));
}

TEST_F(SmallScreen, EveryWindowOpensInsideTheScreen) {
    TAppWindows windows;
    windows.FormLogin()->show();
    ExpectInside(*windows.FormLogin(), "login");
    ExpectModalInside(*windows.FormRegist(), "sign-up", [&] { windows.FormRegist()->exec(); });

    TFormMain& fleet = *windows.FormMain();
    QSignalSpy loaded(&fleet, &TFormMain::fleetLoaded);
    fleet.show();
    ASSERT_TRUE(loaded.wait(30000));
    ExpectInside(fleet, "fleet");

    auto* editor = new TFormInput(core.fleet, &fleet);
    editor->showInput(u"新增车辆"_s, 1, nullptr);
    ExpectInside(*editor, "editor");
    // Too tall for this screen: it shrank, and its fields scroll, the save
    // button among them.
    auto* scroll = editor->findChild<QScrollArea*>(u"contentScroll"_s);
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(editor->btn_save);
    QApplication::processEvents();
    const QRect save(editor->btn_save->mapTo(scroll->viewport(), QPoint(0, 0)), editor->btn_save->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(save))
        << save.y() << " in " << scroll->viewport()->height() << " " << editor->btn_save->isVisible();

    ExpectModalInside(*windows.FormCarType(), "model picker", [&] { windows.FormCarType()->showCarType(TCarType{}); });
    TCompanionEdit flow;
    ExpectModalInside(*windows.FormArea(), "region picker", [&] { windows.FormArea()->execFor(&flow); });
    TFormMobile mobile(core.store, editor);
    ExpectModalInside(mobile, "change mobile", [&] { mobile.showMobile(u"13900000000"_s); });
    editor->close();
}

// The fleet window, shrunk to this screen, keeps every column in sight, and
// the short texts (plates, mobiles, times) whole; the long ones are cut.
TEST_F(SmallScreen, EveryGridColumnStaysInSightWithItsShortTextsWhole) {
    zentra::test::ServerProcess server({"--seed-demo", "40"});
    Halvek::SetApiBaseUrl(server.apiUrl());
    ASSERT_TRUE(core.session.verify(Halvek::kVerifyUser, "demo", "demo123").success);
    TFormMain fleet(core.fleet);
    QSignalSpy loaded(&fleet, &TFormMain::fleetLoaded);
    fleet.show();
    ASSERT_TRUE(loaded.wait(30000));
    QApplication::processEvents();
    auto* grid = zentra::test::Part<QTableView>(fleet, "grid");
    auto* header = zentra::test::Part<TGridHeader>(fleet, "gridHeader");
    const TFleetGridModel& model = *fleet.gridModel();
    ASSERT_GT(model.rowCount(), 5);
    const int room = grid->viewport()->width();
    ASSERT_LT(room, 800) << "the window did not shrink to the screen";
    for (int c = 0; c < TFleetGridModel::kColumns; ++c) {
        EXPECT_LE(header->sectionViewportPosition(c) + grid->columnWidth(c), room) << "column " << c << " out of sight";
        EXPECT_GE(grid->columnWidth(c), header->captionWidth(c) / 2) << "column " << c;
    }
    const QFontMetrics metrics = grid->fontMetrics();
    for (int row = 0; row < 5; ++row) {
        for (const int c : {0, 3, 5}) { // the plate, the mobile, the time located
            EXPECT_GE(grid->columnWidth(c), TGridDelegate::CellWidth(metrics, model.cell(row, c)))
                << model.cell(row, c).toStdString() << " is cut";
        }
    }
}

TEST_F(SmallScreen, TheStatusBarLeavesOutPanelsRatherThanOverlap) {
    TFormMain fleet(core.fleet);
    QSignalSpy loaded(&fleet, &TFormMain::fleetLoaded);
    fleet.show();
    ASSERT_TRUE(loaded.wait(30000));
    auto* bar = zentra::test::Part<TStatusBar>(fleet, "statusBar");
    bar->setPanelText(4, u"企业:"_s + QString(40, u'物'));
    QApplication::processEvents();
    int right = 0;
    const QList<QLabel*> panels = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly); // left to right
    ASSERT_EQ(panels.size(), kFleetPanelCount);
    for (const QLabel* panel : panels) {
        const std::string name = panel->objectName().toStdString();
        if (!panel->isVisible()) {
            continue;
        }
        EXPECT_GE(panel->x(), right) << name << " overlaps the one before";
        right = panel->geometry().right() + 1;
        EXPECT_LE(right, bar->width()) << name;
        EXPECT_LE(QFontMetrics(panel->font()).horizontalAdvance(panel->text()), panel->width()) << name;
    }
    EXPECT_TRUE(bar->findChild<QLabel*>(u"panel_total"_s)->isVisible()) << "the fleet total stays";
    EXPECT_TRUE(bar->findChild<QLabel*>(u"panel_clock"_s)->isVisible()) << "the clock stays";
    EXPECT_FALSE(bar->findChild<QLabel*>(u"panel_contacts"_s)->isVisible()) << "the contacts go first";

    // A wide window has room for every panel again.
    fleet.resize(1600, 800);
    QApplication::processEvents();
    EXPECT_TRUE(bar->findChild<QLabel*>(u"panel_contacts"_s)->isVisible());
}

} // namespace
