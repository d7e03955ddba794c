// SPDX-License-Identifier: Apache-2.0
#include "fleet/FormMain.h"

#include "fleet/FleetGridModel.h"
#include "fleet/FleetStatus.h"
#include "fleet/GridHeader.h"
#include "fleet/GridPager.h"
#include "fleet/GridSorting.h"
#include "fleet/StatusBar.h"
#include "frame/CompanionEdit.h"
#include "frame/FormMsg.h"
#include "frame/Platform.h"
#include "frame/Settings.h"
#include "frame/Text.h"
#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/VehicleRequests.h"
#include "tests/fleet/ShownFleetWindow.h"
#include "tests/support/FindPart.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"
#include "vehicle/CarFields.h"
#include "vehicle/Catalogue.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Halvek;
using zentra::test::ServerProcess;
using zentra::test::ShowAndLoad;

namespace {

// Texts of the first four status bar panels, in the order the tests compare them: total, vehicles
// with locating enabled, page count, current page.
QStringList panels(const TFormMain& form) {
    QStringList out;
    for (int i = 0; i < 4; ++i) {
        out << zentra::test::Part<TStatusBar>(form, "statusBar")->panelText(i);
    }
    return out;
}

// The grid's current row, zero-based, unlike `SelectedRow()`, which is one-based and returns 0
// when there is none.
int currentRow(const TFormMain& form) {
    return zentra::test::Part<QTableView>(form, "grid")->currentIndex().row();
}

// Logs out of any earlier session first, then points the service calls at this server and logs in
// as demo.
void login(const ServerProcess& server) {
    core.fleet.logOut();
    SetApiBaseUrl(server.apiUrl());
    ASSERT_TRUE(core.session.verify(1, "demo", "demo123").success);
}

// A vehicle that passes the service's checks.
TCar newCar(const std::string& plate, const std::string& mobile) {
    // Every catalogue and list field takes its first entry, so each vehicle built here has the
    // same model, length and tonnage.
    TCar car;
    car.register_contact_number = core.session.account()->register_contact_number;
    car.plate_number = plate;
    car.locate_number = mobile;
    car.driver_name = "赵六";
    car.driver_gender = "男";
    car.model_1 = Zentra::ModelGroupEntries(1).front().code;
    car.model_2 = Zentra::ModelGroupEntries(2).front().code;
    car.length = std::string(Zentra::LengthValues().front());
    car.tonnage = std::string(Zentra::TonnageValues().front());
    return car;
}

// One server with 250 seeded vehicles serves the whole suite. Each test deletes the settings file,
// so widths and filters saved by another test do not carry over, and opens a new window at a fixed
// size, so the page arithmetic stays the same from test to test.
class FleetWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", "250"});
    }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        QFile::remove(SettingsFilePath());
        login(*s_server);
        form = std::make_unique<TFormMain>(core.fleet);
        form->resize(1259, 783);
    }
    void TearDown() override {
        // The window is destroyed before the fleet it shows is logged out.
        form.reset();
        core.fleet.logOut();
    }

    static std::unique_ptr<ServerProcess> s_server;
    MsgRecorder messages;
    std::unique_ptr<TFormMain> form;
};
// Definition of the static server the suite shares.
std::unique_ptr<ServerProcess> FleetWindow::s_server;

TEST_F(FleetWindow, ShowsTheWholeFleetInStoredOrder) {
    ShowAndLoad(*form);
    const TFleetGridModel& model = *form->gridModel();
    const TCars* fleet = core.store.cars();
    ASSERT_NE(fleet, nullptr);
    ASSERT_EQ(model.rowCount(), 250);
    EXPECT_EQ(form->SelectedRow(), 1) << "the first row is selected, as in a freshly filled grid";
    EXPECT_EQ(form->SelectedPlate(), ToQ((*fleet->cars)[0]->plate_number));
    // 250 vehicles on pages of 99 need 3 pages; the seed yields 92 with locating enabled.
    EXPECT_EQ(panels(*form), (QStringList{QStringLiteral("车辆总数:250"), QStringLiteral("开通定位车辆:92"),
                                          QStringLiteral("总页数:3"), QStringLiteral("当前页:1")}));
    EXPECT_EQ(zentra::test::Part<TStatusBar>(*form, "statusBar")->panelText(5), QStringLiteral("当前用户:demo"));
    EXPECT_EQ(zentra::test::Part<TStatusBar>(*form, "statusBar")->panelText(6), QStringLiteral("网络:联机"));
    bool sawRegistered = false;
    bool sawUnregistered = false;
    for (int row = 0; row < model.rowCount(); ++row) {
        const TCar& car = *(*fleet->cars)[static_cast<std::size_t>(row)];
        ASSERT_EQ(model.cell(row, 0), ToQ(car.plate_number)) << row;
        EXPECT_EQ(model.cell(row, 1), ToQ(car.vehicle_info));
        EXPECT_TRUE(model.cell(row, 1).startsWith(ToQ(std::string(Zentra::modelName(car.model_1))))) << row;
        EXPECT_FALSE(model.cell(row, 6).isEmpty()); // an empty flow reads "全国"
        const bool registered = car.locate_status == "1";
        EXPECT_EQ(model.cell(row, 7), registered ? QStringLiteral("已注册") : QStringLiteral("未注册"));
        // Only registered rows carry a background colour.
        EXPECT_EQ(model.data(model.index(row, 0), Qt::BackgroundRole).isValid(), registered);
        sawRegistered |= registered;
        sawUnregistered |= !registered;
    }
    // The seed must contain both kinds, or one branch of the loop above goes unchecked.
    EXPECT_TRUE(sawRegistered && sawUnregistered);
    EXPECT_TRUE(messages.calls().empty());
}

// Ctrl+Home moves the current row to the top and leaves the highlight on
// the row the user picked: the single actions work on that one, never on a
// vehicle the user cannot see picked.
TEST_F(FleetWindow, TheHighlightedRowIsTheOneActedOnAfterCtrlMovedTheCurrentRow) {
    ShowAndLoad(*form);
    auto* grid = zentra::test::Part<QTableView>(*form, "grid");
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    // Ctrl+Home moves the current row without selecting, so the selection stays on the third row
    // and `SelectedRow()` reports 3.
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(currentRow(*form), 0) << "Ctrl+Home moves the current row";
    EXPECT_EQ(form->SelectedRow(), 3);
    EXPECT_EQ(form->SelectedPlate(), form->gridModel()->cell(2, 0));

    // With the highlight taken away (a Ctrl+click on it), the current row.
    grid->selectionModel()->clearSelection();
    EXPECT_EQ(form->SelectedRow(), 1);
}

TEST_F(FleetWindow, RowFillFollowsTheModelCodesAndFlow) {
    // `model_1` is empty and `model_4` is an unknown code. The grid joins model names with commas:
    // the empty model adds nothing, while the unknown one still adds its comma after an empty
    // name, which gives "second,third,".
    TCar car = newCar("京A00001", "13000000001");
    car.model_1.clear();
    car.model_3 = Zentra::ModelGroupEntries(3).front().code;
    car.model_4 = "zz"; // no such model: its comma stays, its name is empty
    car.expected_flow.clear();
    // Fills `vehicle_info` and turns an empty flow into 全国, both checked on the record as well as
    // on the row.
    Halvek::PrepareListedVehicle(car);
    const auto row = TFleetGridModel::RowOf(car);
    const QString second = ToQ(std::string(Zentra::modelName(car.model_2)));
    const QString third = ToQ(std::string(Zentra::modelName(car.model_3)));
    EXPECT_EQ(row[1], second + QStringLiteral(",") + third + QStringLiteral(","));
    EXPECT_EQ(ToQ(car.vehicle_info), row[1]);
    EXPECT_EQ(row[6], QStringLiteral("全国"));
    EXPECT_EQ(car.expected_flow, "全国");
    // With no models at all, the model column is empty rather than a lone comma.
    car.model_2.clear();
    car.model_3.clear();
    car.model_4.clear();
    Halvek::PrepareListedVehicle(car);
    EXPECT_EQ(TFleetGridModel::RowOf(car)[1], QString());
}

TEST_F(FleetWindow, RefreshDataInsertsNewAndRewritesKnownRows) {
    ShowAndLoad(*form);
    // As the editor does after a save: the fleet list first, then the grid
    // with the record the list holds.
    core.store.insert(std::make_unique<TCar>(newCar("新A00001", "13000000001")));
    form->refreshData(QString(), *core.store.find("新A00001"));
    ASSERT_EQ(form->gridModel()->rowCount(), 251);
    EXPECT_EQ(form->gridModel()->cell(0, 0), QStringLiteral("新A00001"));
    EXPECT_FALSE(form->gridModel()->cell(0, 1).isEmpty()) << "vehicle_info is made when the vehicle is saved";
    EXPECT_EQ(form->gridModel()->cell(0, 1), ToQ(core.store.find("新A00001")->vehicle_info));

    // Replacing a vehicle destroys its old record: the grid, which holds
    // vehicles by address, must not paint from it, before or after it hears.
    const QString second = form->gridModel()->cell(1, 0);
    TCar changed = newCar(ToStd(second), "13000000002");
    changed.driver_name = "改过的";
    // `replace` destroys the old record. The repaint comes before `refreshData`, so the grid
    // paints while it still holds the old address, and must not read it.
    core.store.replace(ToStd(second), std::make_unique<TCar>(changed));
    zentra::test::Part<QTableView>(*form, "grid")->viewport()->repaint();
    form->refreshData(second, *core.store.find(ToStd(second)));
    EXPECT_EQ(form->gridModel()->cell(1, 2), QStringLiteral("改过的"));

    // A plate the grid does not hold leaves the row count and the rows unchanged.
    const auto before = form->gridModel()->rowTexts(5);
    TCar stranger = newCar("无此车", "13000000003");
    form->refreshData(QStringLiteral("无此车"), stranger);
    EXPECT_EQ(form->gridModel()->rowCount(), 251);
    EXPECT_EQ(form->gridModel()->rowTexts(5), before);
}

TEST_F(FleetWindow, PageButtonsMoveTheViewAndTheRowByScreenfulsFromWhatIsShown) {
    ShowAndLoad(*form);
    QCoreApplication::processEvents();
    auto* grid = zentra::test::Part<QTableView>(*form, "grid");
    const auto top = [grid] { return grid->rowAt(0); };
    // Rows that fit in the viewport at the default row height; more than 5 are needed for the
    // paging checks to mean anything.
    const int screenful = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
    ASSERT_GT(screenful, 5);

    // From the top, one page down shows the next screenful, not one row more.
    form->pager()->next();
    EXPECT_EQ(top(), screenful);
    EXPECT_EQ(currentRow(*form), screenful);
    form->pager()->next();
    EXPECT_EQ(top(), 2 * screenful);
    form->pager()->previous();
    EXPECT_EQ(top(), screenful);
    EXPECT_EQ(currentRow(*form), screenful);
    // The grid's own PageDown key does the same.
    QTest::keyClick(grid, Qt::Key_PageDown);
    EXPECT_EQ(top(), 2 * screenful);

    // After the wheel moved the view away from the current row, "首页"
    // still goes to the top, and "下一页" pages on from what is shown.
    form->pager()->first();
    // Scrolling moves the view but not the current row; "首页" still goes to row 0, and "下一页" pages
    // on from the top row shown.
    grid->scrollTo(form->gridModel()->index(100, 0), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(top(), 100);
    form->pager()->first();
    EXPECT_EQ(top(), 0);
    EXPECT_EQ(currentRow(*form), 0);
    grid->scrollTo(form->gridModel()->index(100, 0), QAbstractItemView::PositionAtTop);
    form->pager()->next();
    EXPECT_EQ(top(), 100 + screenful);
    EXPECT_EQ(currentRow(*form), 100 + screenful);
    // "当前页:" names the page of 99 rows that holds the current row.
    EXPECT_EQ(panels(*form)[3], QStringLiteral("当前页:%1").arg((100 + screenful) / 99 + 1));

    form->pager()->last();
    EXPECT_EQ(currentRow(*form), 249);
    EXPECT_EQ(grid->rowAt(grid->viewport()->height() - 1), 249);
    EXPECT_EQ(panels(*form)[3], QStringLiteral("当前页:3"));
    // At the bottom a page down keeps the last row; a page up from there
    // moves a whole screenful.
    form->pager()->next();
    EXPECT_EQ(currentRow(*form), 249);
    const int bottomTop = top();
    form->pager()->previous();
    EXPECT_EQ(top(), bottomTop - screenful);
    form->pager()->first();
    EXPECT_EQ(currentRow(*form), 0);
    EXPECT_EQ(form->SelectedRow(), 1);
    EXPECT_EQ(form->SelectedPlate(), form->gridModel()->cell(0, 0));
    EXPECT_EQ(panels(*form)[3], QStringLiteral("当前页:1"));
}

TEST_F(FleetWindow, SearchAndSortHoldAcrossARefreshAndTheStatusBarCountsTheMatches) {
    ShowAndLoad(*form);
    auto* search = zentra::test::Part<TCompanionEdit>(*form, "txt_search");
    // The first character of the row 3 plate; the asserts below need it to match more than one
    // vehicle but not all 250.
    const QString text = form->gridModel()->cell(3, 0).left(1);
    search->setText(text);
    // The first click sorts column 0 ascending, the second turns it descending.
    form->sorting()->gridHeaderSort(0);
    form->sorting()->gridHeaderSort(0); // descending
    QStringList shown;
    for (int row = 0; row < form->gridModel()->rowCount(); ++row) {
        shown << form->gridModel()->cell(row, 0);
    }
    ASSERT_GT(shown.size(), 1);
    ASSERT_LT(shown.size(), 250);
    const QString total = QStringLiteral("车辆总数:250  搜索到:%1").arg(shown.size());
    EXPECT_EQ(panels(*form)[0], total);

    // A refresh reloads from the service, yet the search, the sort and the count must come back
    // the same, with the first row selected.
    form->btn_refreshClick();
    QStringList after;
    for (int row = 0; row < form->gridModel()->rowCount(); ++row) {
        after << form->gridModel()->cell(row, 0);
    }
    EXPECT_EQ(after, shown) << "narrowed and ordered as the box and the arrow say";
    EXPECT_EQ(form->sorting()->SortMarks[0], TGridSorting::kSortDescending);
    EXPECT_EQ(panels(*form)[0], total);
    EXPECT_EQ(form->SelectedRow(), 1);

    // Nothing matches: said in words, and no row is highlighted.
    search->setText(QStringLiteral("没有这辆车"));
    auto* none = zentra::test::Part<QLabel>(*form, "noMatch");
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->text(), QStringLiteral("没有符合条件的车辆"));
    EXPECT_FALSE(zentra::test::Part<QTableView>(*form, "grid")->currentIndex().isValid());
    EXPECT_EQ(form->SelectedRow(), 0);
    EXPECT_EQ(panels(*form)[0], QStringLiteral("车辆总数:250  搜索到:0"));
    form->btn_refreshClick();
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(form->SelectedRow(), 0);

    search->clear();
    EXPECT_FALSE(none->isVisible());
    EXPECT_EQ(panels(*form)[0], QStringLiteral("车辆总数:250"));
    EXPECT_EQ(form->SelectedRow(), 1);
}

TEST_F(FleetWindow, ColumnWidthsComeBackFromTheSettingsFile) {
    ShowAndLoad(*form);
    auto* grid = zentra::test::Part<QTableView>(*form, "grid");
    // With no settings file, columns 0 to 6 take their design widths and column 7 stretches to
    // fill the viewport.
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(grid->columnWidth(c), TGridSorting::kDesignWidths[c]) << c;
    }
    // The last column fills the rest of the width.
    EXPECT_GE(grid->columnWidth(7), TGridSorting::kDesignWidths[7]);
    EXPECT_EQ(zentra::test::Part<TGridHeader>(*form, "gridHeader")->length(), grid->viewport()->width());
    // Drag a column's right border in the header, grabbed on either side of
    // the line and both ways: the dragged column's width is what is saved,
    // wherever the release lands.
    QWidget* header = zentra::test::Part<TGridHeader>(*form, "gridHeader")->viewport();
    // `grab` is the offset from the border line where the press lands, -1 just left of it and +2
    // just right; `by` is how far the mouse then moves.
    const struct {
        int column;
        int grab; // from the border line
        int by;
    } drags[] = {{1, -1, 40}, {2, +2, 40}, {3, -1, -60}, {4, +2, -60}};
    for (const auto& d : drags) {
        // The border's x is the column's start in the viewport plus its width.
        const int border = zentra::test::Part<TGridHeader>(*form, "gridHeader")->sectionViewportPosition(d.column) +
                           zentra::test::Part<QTableView>(*form, "grid")->columnWidth(d.column);
        const QPoint from(border + d.grab, 10);
        QTest::mousePress(header, Qt::LeftButton, {}, from);
        // The move is made in two steps before the release, so the resize follows the mouse and
        // the release point alone does not set the width.
        QTest::mouseMove(header, from + QPoint(d.by / 2, 0));
        QTest::mouseMove(header, from + QPoint(d.by, 0));
        QTest::mouseRelease(header, Qt::LeftButton, {}, from + QPoint(d.by, 0));
        const int dragged = zentra::test::Part<QTableView>(*form, "grid")->columnWidth(d.column);
        // The new width is the design width plus `by`, and the same width is saved as colN.
        EXPECT_EQ(dragged, TGridSorting::kDesignWidths[d.column] + d.by) << d.column;
        EXPECT_EQ(ReadIntSetting(form->sorting()->section(), QStringLiteral("col%1").arg(d.column), 0), dragged)
            << d.column;
    }
    // Columns never dragged have no saved width.
    for (int c : {0, 5, 6, 7, 8}) {
        EXPECT_TRUE(ReadSetting(form->sorting()->section(), QStringLiteral("col%1").arg(c)).isEmpty()) << c;
    }
    // A double click on a border leaves the width alone.
    const int border = zentra::test::Part<TGridHeader>(*form, "gridHeader")->sectionViewportPosition(0) +
                       zentra::test::Part<QTableView>(*form, "grid")->columnWidth(0) - 1;
    QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(border, 10));
    EXPECT_EQ(zentra::test::Part<QTableView>(*form, "grid")->columnWidth(0), TGridSorting::kDesignWidths[0]);

    // A width no header could hold is not taken from the file.
    WriteSettings(form->sorting()->section(), {{QStringLiteral("col0"), QStringLiteral("2000000000")}});
    TFormMain again(core.fleet);
    ShowAndLoad(again);
    for (const auto& d : drags) {
        EXPECT_EQ(zentra::test::Part<QTableView>(again, "grid")->columnWidth(d.column),
                  TGridSorting::kDesignWidths[d.column] + d.by)
            << d.column;
    }
    EXPECT_EQ(zentra::test::Part<QTableView>(again, "grid")->columnWidth(0), TGridSorting::kDesignWidths[0]);
}

// The quick filters a user leaves set come back at their next login, the
// strip shown and the grid narrowed; hiding the strip turns them off for
// good, and a province no longer offered is no filter.
TEST_F(FleetWindow, QuickFiltersComeBackAtTheNextLogin) {
    ShowAndLoad(*form);
    // The search button shows the filter strip; the two filters are set on it.
    form->btn_searchClick();
    zentra::test::Part<QComboBox>(*form, "cb_service")->setCurrentText(QString::fromUtf8(Zentra::kRegistered));
    zentra::test::Part<QComboBox>(*form, "cb_located")->setCurrentText(QStringLiteral("从未定位"));
    const long long narrowed = form->gridModel()->rowCount();
    ASSERT_LT(narrowed, 250);

    // Replacing `form` destroys the old window, so the new one can only get the filters from the
    // saved settings.
    const auto reopen = [this] {
        form = std::make_unique<TFormMain>(core.fleet);
        form->resize(1259, 783);
        ShowAndLoad(*form);
    };
    reopen();
    EXPECT_TRUE(zentra::test::Part<QWidget>(*form, "pan_Search")->isVisible());
    EXPECT_EQ(zentra::test::Part<QComboBox>(*form, "cb_service")->currentText(),
              QString::fromUtf8(Zentra::kRegistered));
    EXPECT_EQ(zentra::test::Part<QComboBox>(*form, "cb_located")->currentText(), QStringLiteral("从未定位"));
    EXPECT_EQ(form->gridModel()->rowCount(), narrowed);
    for (int row = 0; row < form->gridModel()->rowCount(); ++row) {
        EXPECT_EQ(form->gridModel()->cell(row, 7), QString::fromUtf8(Zentra::kRegistered)) << row;
        EXPECT_TRUE(form->gridModel()->cell(row, 5).isEmpty()) << row;
    }

    // Hiding the strip clears the filters, so after the next reopen all 250 rows are back.
    form->btn_searchClick(); // hidden: every filter off
    reopen();
    EXPECT_FALSE(zentra::test::Part<QWidget>(*form, "pan_Search")->isVisible());
    EXPECT_EQ(form->gridModel()->rowCount(), 250);

    // A province the combo does not offer leaves the combo at index 0 and the strip hidden.
    WriteSettings(form->sorting()->section(), {{QStringLiteral("filterProvince"), QStringLiteral("不存在省")}});
    reopen();
    EXPECT_FALSE(zentra::test::Part<QWidget>(*form, "pan_Search")->isVisible());
    EXPECT_EQ(zentra::test::Part<QComboBox>(*form, "cb_province")->currentIndex(), 0);
}

TEST_F(FleetWindow, ClosingAsksFirst) {
    ShowAndLoad(*form);
    QTest::keyClick(zentra::test::Part<QTableView>(*form, "grid"),
                    Qt::Key_Escape); // no cancel button: Esc is not a way out
    EXPECT_TRUE(messages.calls().empty());
    EXPECT_TRUE(form->isVisible());

    // With 取消 as the answer, `close()` returns false and the window stays open after one confirm
    // question.
    messages.setAnswer(mrCancel);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].title, QStringLiteral("退出提示"));
    EXPECT_EQ(messages.calls()[0].text, QStringLiteral("确认要退出系统吗?"));
    EXPECT_TRUE(messages.calls()[0].confirm);
}

TEST_F(FleetWindow, FailedLoadIsReported) {
    // Nothing listens on this port, so the load fails: one error message, the network panel reads
    // 脱机, and the grid shows its single blank row.
    SetApiBaseUrl("http://127.0.0.1:" + std::to_string(zentra::test::ClosedPort()));
    ShowAndLoad(*form);
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].title, QStringLiteral("错误"));
    EXPECT_EQ(
        messages.calls()[0].text,
        QStringLiteral("网络连接失败[错误代码:000]\r\n\r\n请检查本机网络链接是否正常!\r\n或者请联系客服协助解决!"));
    EXPECT_EQ(zentra::test::Part<TStatusBar>(*form, "statusBar")->panelText(6), QStringLiteral("网络:脱机"));
    EXPECT_EQ(form->gridModel()->rowCount(), 1);

    messages.clear();
    // Still unreachable: the refresh reports the error again and gives no success notice.
    form->btn_refreshClick(); // still down: no success notice over an empty grid
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].title, QStringLiteral("错误"));
}

// Each test gets its own server with no vehicles, since the tests add vehicles to it and delete
// them again.
class EmptyFleetWindow : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", "0"});
        login(*server);
    }
    void TearDown() override { core.fleet.logOut(); }
    std::unique_ptr<ServerProcess> server;
    MsgRecorder messages;
};

TEST_F(EmptyFleetWindow, ShowsOneBlankRowAndRefreshesBackToIt) {
    TFormMain form(core.fleet);
    ShowAndLoad(form);
    EXPECT_EQ(panels(form), (QStringList{QStringLiteral("车辆总数:0"), QStringLiteral("开通定位车辆:0"),
                                         QStringLiteral("总页数:1"), QStringLiteral("当前页:1")}));
    // An empty fleet still shows one blank row, but it counts as no selection: `SelectedRow()` is
    // 0.
    ASSERT_EQ(form.gridModel()->rowCount(), 1);
    EXPECT_EQ(form.SelectedRow(), 0);

    const std::string rcn = core.session.account()->register_contact_number;
    // Saved straight to the service, bypassing the window, so only the refresh can bring the two
    // vehicles into the grid.
    ASSERT_TRUE(SaveCar(core.session, newCar("京B12345", "13100000001"), 1).success);
    ASSERT_TRUE(SaveCar(core.session, newCar("京B12346", "13100000002"), 1).success);
    form.btn_refreshClick();
    EXPECT_EQ(form.gridModel()->rowCount(), 2);
    EXPECT_EQ(form.SelectedRow(), 1) << "a refresh selects the first row again";
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].text, QStringLiteral("我的车队更新成功!"));

    // Once both are deleted, the refresh brings back the single blank row, all eight cells empty.
    ASSERT_TRUE(DeleteCar(core.session, "京B12345").success);
    ASSERT_TRUE(DeleteCar(core.session, "京B12346").success);
    form.btn_refreshClick();
    ASSERT_EQ(form.gridModel()->rowCount(), 1);
    for (int c = 0; c < 8; ++c) {
        EXPECT_TRUE(form.gridModel()->cell(0, c).isEmpty()) << c;
    }
    EXPECT_EQ(zentra::test::Part<TStatusBar>(form, "statusBar")->panelText(0), QStringLiteral("车辆总数:0"));
}

TEST(PagesPanel, CountsWholePages) {
    // 99 vehicles fit one page; the 100th starts the second.
    const struct {
        int vehicles;
        const char* text;
    } cases[] = {{0, "总页数:1"}, {99, "总页数:1"}, {100, "总页数:2"}, {198, "总页数:2"}, {199, "总页数:3"}};
    MsgRecorder messages;
    for (const auto& c : cases) {
        // Logging out empties the store, so each case counts only the vehicles inserted for it; no
        // server is involved.
        core.fleet.logOut();
        for (int i = 0; i < c.vehicles; ++i) {
            auto car = std::make_unique<TCar>();
            car->plate_number = "京A" + std::to_string(i);
            core.store.insert(std::move(car));
        }
        TFormMain form(core.fleet);
        form.updateFleetFigures();
        EXPECT_EQ(zentra::test::Part<TStatusBar>(form, "statusBar")->panelText(2), QString::fromUtf8(c.text))
            << c.vehicles;
    }
    core.fleet.logOut();
}

// A broken or hostile service may name the company with megabytes: the bar
// stays one line, keeps the clock and contacts in view, and shows the name
// elided with the rest in its tooltip.
TEST(StatusBarTest, AHugeServiceTextIsElidedToItsPanel) {
    TFormMain form(core.fleet);
    form.resize(1259, 783);
    zentra::test::Part<TStatusBar>(form, "statusBar")->setPanelText(4, QStringLiteral("企业:演示物流"));
    zentra::test::Part<TStatusBar>(form, "statusBar")->adjustSize();
    // Height of the bar with a short company text, the baseline for a single line.
    const int oneLine = zentra::test::Part<TStatusBar>(form, "statusBar")->sizeHint().height();

    // Ten million characters after the label; laying out and painting the whole window must still
    // take under 2 seconds.
    const QString huge = QStringLiteral("企业:") + QString(10 * 1024 * 1024, QChar(u'物'));
    QElapsedTimer timer;
    timer.start();
    zentra::test::Part<TStatusBar>(form, "statusBar")->setPanelText(4, huge);
    form.grab(); // lays out and paints the whole window
    EXPECT_LT(timer.elapsed(), 2000);

    auto* panel =
        zentra::test::Part<TStatusBar>(form, "statusBar")->findChild<QLabel*>(QStringLiteral("panel_company"));
    ASSERT_NE(panel, nullptr);
    // The panel stays at most 320 pixels wide and ends in an ellipsis (U+2026); the tooltip shows
    // the start of the name, cut to at most 1000 characters.
    EXPECT_LE(panel->sizeHint().width(), 320);
    EXPECT_TRUE(panel->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(panel->toolTip().startsWith(QStringLiteral("企业:物物")));
    EXPECT_LE(panel->toolTip().size(), 1000);
    EXPECT_EQ(zentra::test::Part<TStatusBar>(form, "statusBar")->sizeHint().height(), oneLine);
    EXPECT_TRUE(zentra::test::Part<TStatusBar>(form, "statusBar")
                    ->panelText(static_cast<int>(FleetPanel::contacts))
                    .contains(QStringLiteral("客服电话")));

    // Back to a short name: it shows whole, and the tooltip is empty again.
    zentra::test::Part<TStatusBar>(form, "statusBar")->setPanelText(4, QStringLiteral("企业:演示物流"));
    EXPECT_EQ(panel->text(), QStringLiteral("企业:演示物流"));
    EXPECT_TRUE(panel->toolTip().isEmpty());
}

} // namespace
