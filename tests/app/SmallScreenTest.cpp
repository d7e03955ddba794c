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
#include "editor/ValueMenu.h"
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
#include "service/VehicleRequests.h"
#include "tests/editor/KeypadPlace.h"
#include "tests/support/FindPart.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/GuiTestEnv.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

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
    // Shrunk and scrolling, it still opens with the first field taking
    // what is typed.
    EXPECT_EQ(editor->focusWidget(), editor->txt_mobile);
    // Too tall for this screen: it shrank, and its fields scroll.
    ASSERT_NE(editor->findChild<QScrollArea*>(u"contentScroll"_s), nullptr);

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

// The buttons that end `window` are shown inside it, never in the part that
// scrolls, each at the horizontal place it has in `twin`, the same window
// never shown (and so never fitted to the screen).
void ExpectEndingButtons(const TFormBase& window, const TFormBase& twin, const QList<QPushButton*>& buttons,
                         const QList<QPushButton*>& twins, const char* name) {
    const auto* scroll = window.findChild<const QScrollArea*>(u"contentScroll"_s);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const QPushButton* button = buttons[i];
        const std::string what = std::string(name) + " " + button->text().toStdString();
        EXPECT_EQ(button->isVisibleTo(&window), !twins[i]->isHidden()) << what;
        if (twins[i]->isHidden()) {
            continue;
        }
        const QRect place(button->mapTo(&window, QPoint(0, 0)), button->size());
        EXPECT_TRUE(window.rect().contains(place)) << what << " at " << place.y() << " of " << window.height();
        if (scroll != nullptr) {
            EXPECT_FALSE(scroll->widget()->isAncestorOf(button)) << what << " scrolls";
        }
        EXPECT_EQ(place.x(), twins[i]->mapTo(&twin, QPoint(0, 0)).x()) << what;
    }
}

TEST_F(SmallScreen, TheButtonsThatEndAWindowNeverScrollAway) {
    for (const int mode : {Halvek::kModeAdd, Halvek::kModeView}) {
        QPointer<TFormInput> editor = new TFormInput(core.fleet);
        TFormInput twin(core.fleet);
        twin.setMode(mode);
        editor->showInput(u"车辆"_s, mode, nullptr);
        QApplication::processEvents();
        ASSERT_NE(editor->findChild<QScrollArea*>(u"contentScroll"_s), nullptr);
        ExpectEndingButtons(*editor, twin, {editor->btn_check, editor->btn_save, editor->btn_cancel},
                            {twin.btn_check, twin.btn_save, twin.btn_cancel}, "editor");
        if (mode == Halvek::kModeAdd) {
            // Tab from the memo still reaches 保存, then 放弃.
            editor->txt_memo->setFocus();
            QTest::keyClick(editor->txt_memo, Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), editor->btn_save);
            QTest::keyClick(editor->btn_save, Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), editor->btn_cancel);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(editor.isNull() || !editor->isVisible()) << "Esc ends the editor";
        delete editor.data();
    }

    TFormCarType picker;
    TFormCarType pickerTwin;
    QTimer::singleShot(0, &picker, [&] {
        ASSERT_NE(picker.findChild<QScrollArea*>(u"contentScroll"_s), nullptr);
        ExpectEndingButtons(picker, pickerTwin, {picker.btn_OK, picker.btn_cancel},
                            {pickerTwin.btn_OK, pickerTwin.btn_cancel}, "model picker");
        picker.CM[3].back()->setFocus();
        QTest::keyClick(picker.CM[3].back(), Qt::Key_Tab);
        EXPECT_EQ(picker.focusWidget(), picker.btn_OK);
        QTest::keyClick(picker.btn_OK, Qt::Key_Tab);
        EXPECT_EQ(picker.focusWidget(), picker.btn_cancel);
        // Return on a tick box is still 确定.
        picker.CM[0].front()->setFocus();
        QTest::keyClick(picker.CM[0].front(), Qt::Key_Return);
    });
    EXPECT_EQ(picker.showCarType(TCarType{}), mrOk);
    QTimer::singleShot(0, &picker, [&] { QTest::keyClick(picker.CM[0].front(), Qt::Key_Escape); });
    EXPECT_EQ(picker.showCarType(TCarType{}), mrCancel);

    TFormArea area;
    TFormArea areaTwin;
    TCompanionEdit flow;
    QTimer::singleShot(0, &area, [&] {
        ExpectEndingButtons(area, areaTwin, {area.btn_ok}, {areaTwin.btn_ok}, "region picker");
        QTest::keyClick(area.tree, Qt::Key_Return);
    });
    EXPECT_EQ(area.execFor(&flow), mrOk);

    TFormMobile mobile(core.store);
    TFormMobile mobileTwin(core.store);
    QTimer::singleShot(0, &mobile, [&] {
        ExpectEndingButtons(mobile, mobileTwin, {mobile.btn_save, mobile.btn_cancel},
                            {mobileTwin.btn_save, mobileTwin.btn_cancel}, "change mobile");
        QTest::keyClick(mobile.txt_newmobile, Qt::Key_Escape);
    });
    EXPECT_EQ(mobile.showMobile(u"13900000000"_s), mrCancel);
}

TEST_F(SmallScreen, KeypadsAndMenusStayBesideTheirFieldsInTheScrolledEditor) {
    auto* editor = new TFormInput(core.fleet);
    editor->showInput(u"新增车辆"_s, Halvek::kModeAdd, nullptr);
    QApplication::processEvents();

    editor->txt_code->setFocus();
    zentra::test::ExpectKeypadClear("plate", *editor, editor->pan_code, editor->txt_code, editor->txt_driver);
    // A key clicked types into the field and leaves it the focus: the
    // scrolled part is no stop of its own to take a click.
    QTest::mouseClick(editor->codeKey(u"京"_s), Qt::LeftButton);
    EXPECT_EQ(editor->txt_code->text(), u"京"_s);
    EXPECT_EQ(QApplication::focusWidget(), editor->txt_code);
    EXPECT_TRUE(editor->pan_code->isVisible());
    QTest::keyClicks(editor->txt_code, u"A12345"_s);
    EXPECT_EQ(editor->txt_code->text(), u"京A12345"_s);
    // Tab brings the volume into view; its keypad follows it there.
    editor->btn_tonnage->setFocus();
    QTest::keyClick(editor->btn_tonnage, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), editor->txt_volume);
    zentra::test::ExpectKeypadClear("volume", *editor, editor->pan_num, editor->txt_volume, editor->txt_memo);

    // The tonnage menu opens at its button, in the fields' size. Its 49
    // values are taller than this screen: it keeps itself on the screen,
    // in columns, starting at the button's left edge.
    QCursor::setPos(editor->btn_tonnage->mapToGlobal(editor->btn_tonnage->rect().center()));
    editor->btn_tonnageClick();
    ASSERT_TRUE(editor->MenuTonnage->isVisible());
    const QRect button(editor->btn_tonnage->mapToGlobal(QPoint(0, 0)), editor->btn_tonnage->size());
    const QRect menu = editor->MenuTonnage->geometry();
    EXPECT_EQ(menu.x(), button.x());
    EXPECT_EQ(QFontInfo(editor->MenuTonnage->font()).pixelSize(), QFontInfo(editor->txt_tonnage->font()).pixelSize());
    editor->MenuTonnage->hide();
    editor->close();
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
