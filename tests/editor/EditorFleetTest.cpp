// SPDX-License-Identifier: Apache-2.0
// The editor wired to the fleet window as the program wires it, against
// halvek-server: what a user saves shows up in the fleet list, in the grid
// and on the service.

#include "aids/FormArea.h"
#include "editor/FormCarType.h"
#include "editor/FormInput.h"
#include "editor/ValueMenu.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FormMain.h"
#include "frame/CompanionEdit.h"
#include "frame/FormMsg.h"
#include "frame/Text.h"
#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/VehicleRequests.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"
#include "vehicle/Catalogue.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using zentra::test::ServerProcess;

namespace {

// Acts on the modal window that `open` brings up, once it is up.
template <class Window> void WithModal(const std::function<void()>& open, const std::function<void(Window&)>& act) {
    bool acted = false;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        acted = true;
        act(*window);
    });
    open();
    EXPECT_TRUE(acted);
}

class EditorFleetTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", "30"});
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override {
        core.fleet.logOut();
        Halvek::SetApiBaseUrl(s_server->apiUrl());
        ASSERT_TRUE(core.session.verify(Halvek::kVerifyUser, "demo", "demo123").success);
        m_main = std::make_unique<TFormMain>(core.fleet);
        m_main->resize(1259, 783);
        QSignalSpy loaded(m_main.get(), &TFormMain::fleetLoaded);
        m_main->show();
        ASSERT_TRUE(loaded.wait(30000));
    }
    void TearDown() override {
        m_main.reset();
        core.fleet.logOut();
    }

    // A fresh editor owned by the fleet window, its save wired to the row
    // refresh as the fleet window's actions will wire it.
    TFormInput* open(const QString& title, int mode, const Halvek::TCar* car) {
        auto* editor = new TFormInput(core.fleet, m_main.get());
        QObject::connect(editor, &TFormInput::saved, m_main.get(), &TFormMain::refreshData);
        editor->showInput(title, mode, car);
        return editor;
    }

    static std::unique_ptr<ServerProcess> s_server;
    MsgRecorder m_msgs;
    std::unique_ptr<TFormMain> m_main;
};

std::unique_ptr<ServerProcess> EditorFleetTest::s_server;

TEST_F(EditorFleetTest, ANewVehicleWithPickedRegionsAndModelShowsUpEverywhere) {
    const int rows = m_main->gridModel()->rowCount();
    TFormInput* editor = open(u"新增车辆"_s, Halvek::kModeAdd, nullptr);
    editor->txt_mobile->setText(u"13912345678"_s);
    editor->txt_code->setText(u"冀B54321"_s);
    editor->txt_driver->setText(u"孙七"_s);
    WithModal<TFormArea>([&] { editor->btn_flow_chooseClick(); },
                         [](TFormArea& picker) {
                             QTreeWidgetItem* node = picker.findNode(u"河北省"_s);
                             ASSERT_NE(node, nullptr);
                             node->setCheckState(0, Qt::Checked);
                             picker.treeStateChange(node);
                             picker.treeMouseUp();
                             QTest::mouseClick(picker.btn_ok, Qt::LeftButton);
                         });
    EXPECT_EQ(editor->txt_flow->text(), u"河北省"_s);
    WithModal<TFormCarType>([&] { editor->btn_modelClick(); },
                            [](TFormCarType& picker) {
                                picker.box(u"CM1_02"_s)->click();
                                picker.box(u"CM2_04"_s)->click();
                                QTest::mouseClick(picker.btn_OK, Qt::LeftButton);
                            });
    EXPECT_EQ(editor->txt_model->companion(), u"CM1_02,CM2_04,,"_s);
    editor->MenuLengthClick(editor->MenuLength->actions().at(3));
    editor->MenuTonnageClick(editor->MenuTonnage->actions().last());

    editor->btn_save->click();

    ASSERT_FALSE(m_msgs.calls().empty());
    EXPECT_EQ(m_msgs.calls().back().text, u"车辆数据保存成功!"_s);
    const Halvek::TCar& first = *core.store.cars()->cars->front();
    EXPECT_EQ(first.plate_number, "冀B54321");
    EXPECT_EQ(first.expected_flow, "河北省");
    const TFleetGridModel& grid = *m_main->gridModel();
    EXPECT_EQ(grid.cell(0, 0), u"冀B54321"_s);
    EXPECT_EQ(grid.cell(0, 6), u"河北省"_s);
    EXPECT_EQ(grid.cell(0, 1), ToQ(Zentra::modelName("CM1_02")) + u","_s + ToQ(Zentra::modelName("CM2_04")));
    EXPECT_EQ(grid.rowCount(), rows + 1);

    // The service has it too, and answers with the same region names.
    core.list();
    const Halvek::TCar* listed = core.store.find("冀B54321");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->expected_flow, "河北省");
    EXPECT_EQ(listed->length, "4.5");
    EXPECT_EQ(listed->tonnage, "2000吨以上");
}

// A refresh replaces every record while an editor is open on one of them;
// the save must neither use the freed record nor lose the change (the
// sanitizer build runs this too).
TEST_F(EditorFleetTest, ARefreshBetweenOpeningAndSavingLosesNothing) {
    const QString plate = m_main->gridModel()->cell(4, 0);
    TFormInput* editor = open(u"修改车辆"_s, Halvek::kModeEdit, core.store.find(ToStd(plate)));
    m_main->btn_refreshClick();
    editor->txt_driver->setText(u"周八"_s);
    editor->txt_memo->setPlainText(u"刷新后保存"_s);
    const int rows = m_main->gridModel()->rowCount();

    editor->btn_save->click();

    EXPECT_EQ(m_msgs.calls().back().text, u"车辆数据保存成功!"_s);
    const Halvek::TCar* held = core.store.find(ToStd(plate));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->driver_name, "周八");
    EXPECT_EQ(m_main->gridModel()->cell(4, 0), plate);
    EXPECT_EQ(m_main->gridModel()->cell(4, 2), u"周八"_s);
    EXPECT_EQ(m_main->gridModel()->rowCount(), rows); // rewritten, not added
}

} // namespace
