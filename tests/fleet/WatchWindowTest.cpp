// SPDX-License-Identifier: Apache-2.0
// The fleet window's side of the watch: its settings window, a run made
// when due, the status bar's line, and the log's windows.
#include "fleet/FleetGridModel.h"
#include "fleet/FleetStatus.h"
#include "fleet/FormLocateLog.h"
#include "fleet/FormMain.h"
#include "fleet/FormWatch.h"
#include "fleet/VehicleActions.h"
#include "fleet/WatchActions.h"
#include "tests/fleet/ShownFleetWindow.h"
#include "tests/support/FindPart.h"
#include "tests/support/TestCore.h"
#include "vehicle/Regions.h"
#include "watch/AccountLog.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

class WatchWindow : public zentra::test::ShownFleetWindow {};

// A statement on the log's file through a connection of its own.
bool Sql(const std::string& path, const char* statement) {
    sqlite3* db = nullptr;
    const bool done = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

TEST_F(WatchWindow, AWatchSetInItsWindowRunsWhenDueWithinItsBudgetAndIsLogged) {
    Open({"--seed-demo", "40", "--auto-authorise", "0"});
    Zentra::Watch::TAccountLog locations(core.fleet);
    ASSERT_TRUE(locations.open());
    form->watch()->setLocations(&locations);

    // No budget, no watch: it is the user's consent to what a run costs.
    {
        TFormWatch window(*locations.scheduler(), {}, form.get());
        EXPECT_TRUE(window.rb_registered->isChecked()) << "nothing selected: every registered vehicle";
        window.spin_from->setValue(0);
        window.spin_to->setValue(24);
        window.spin_budget->setValue(0);
        window.show();
        QTest::mouseClick(window.btn_save, Qt::LeftButton);
        ASSERT_EQ(messages.calls().size(), 1u);
        EXPECT_EQ(messages.calls()[0].text, u"请填写每日预算(元)"_s);
        EXPECT_FALSE(locations.scheduler()->settings().has_value());
        EXPECT_EQ(window.focusWidget(), window.spin_budget) << "the budget is what to mend";
        EXPECT_TRUE(window.isVisible());
        window.spin_budget->setValue(1.0); // five locates of 0.20
        EXPECT_EQ(window.save(), std::nullopt);
    }
    ASSERT_TRUE(locations.scheduler()->due()) << "a new watch runs at once";

    EXPECT_TRUE(form->watch()->runIfDue());
    EXPECT_EQ(locations.log()->spentToday(), 100) << "past the budget";
    EXPECT_FALSE(locations.scheduler()->due()) << "the next run waits its interval";
    EXPECT_TRUE(form->status()->text(FleetPanel::watch).startsWith(u"定时定位"_s))
        << form->status()->text(FleetPanel::watch).toStdString();
    EXPECT_TRUE(form->status()->text(FleetPanel::watch).contains(u"1.00 / 1.00 元"_s))
        << form->status()->text(FleetPanel::watch).toStdString();

    // A located vehicle's 定位记录, newest first; the whole log exported.
    std::string located;
    for (const Zentra::Watch::TLogEntry& entry : locations.log()->query({})) {
        if (entry.located()) {
            located = entry.plate;
        }
    }
    ASSERT_FALSE(located.empty());
    TFormLocateLog vehicle(*locations.log(), located, form.get());
    ASSERT_GE(vehicle.grid->rowCount(), 1);
    EXPECT_EQ(vehicle.grid->item(0, 1)->text(), QString::fromStdString(located));
    EXPECT_EQ(vehicle.windowTitle(), u"定位记录 - "_s + QString::fromStdString(located));

    TFormLocateLog all(*locations.log(), std::nullopt, form.get());
    const int rows = all.grid->rowCount();
    EXPECT_GE(rows, 5);
    QTemporaryDir folder;
    EXPECT_EQ(all.exportTo(folder.filePath(u"log.csv"_s)), u"已导出 %1 条定位记录!"_s.arg(rows));
    locations.close();
    form->watch()->showStatus();
    EXPECT_EQ(form->status()->text(FleetPanel::watch), QString());
}

// A vehicle located outside its expected flow, from any path (here one
// vehicle from the window): told of once, its place marked in the grid, and
// found by the quick filter 偏离流向.
TEST_F(WatchWindow, ALocateOutsideTheFlowIsToldOfMarkedAndFiltered) {
    Open({"--seed-demo", "40", "--auto-authorise", "0"});
    Zentra::Watch::TAccountLog locations(core.fleet);
    ASSERT_TRUE(locations.open());
    form->watch()->setLocations(&locations);
    QStringList told;
    QObject::connect(form->watch(), &TWatchActions::outsideFlow,
                     [&](const QString& plate, const QString&) { told << plate; });
    int row = 0;
    while (row < form->gridModel()->rowCount() && Cell(row, 7) != u"已注册"_s) {
        ++row;
    }
    ASSERT_LT(row, form->gridModel()->rowCount());
    const std::string plate = Cell(row, 0).toStdString();
    // The client knows the vehicle as bound for 浙江省; the service then
    // drives it to 广州 (it places a vehicle on its flow as it holds it).
    server->execute("UPDATE vehicles SET expected_flow = ? WHERE plate_number = ?",
                    {Zentra::RegionCodes("浙江省"), plate});
    form->btn_refreshClick();
    server->execute("UPDATE vehicles SET expected_flow = ? WHERE plate_number = ?",
                    {Zentra::RegionCodes("广州市"), plate});
    row = 0;
    while (Cell(row, 0).toStdString() != plate) {
        ++row;
    }
    zentra::test::Part<QTableView>(*form, "grid")->setCurrentIndex(form->gridModel()->index(row, 0));
    form->actions()->btn_locateClick();
    ASSERT_TRUE(Cell(row, 4).startsWith(u"广东省广州市"_s)) << Cell(row, 4).toStdString();
    EXPECT_EQ(told, QStringList{QString::fromStdString(plate)});
    EXPECT_TRUE(form->gridModel()
                    ->data(form->gridModel()->index(row, 4), Qt::ToolTipRole)
                    .toString()
                    .startsWith(TFleetGridModel::kOutsideFlowNote));
    EXPECT_EQ(form->gridModel()->data(form->gridModel()->index(row, 4), Qt::ForegroundRole).value<QColor>(),
              TFleetGridModel::kOutsideFlowText);

    zentra::test::Part<QComboBox>(*form, "cb_located")->setCurrentText(u"偏离流向"_s);
    ASSERT_EQ(form->gridModel()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0).toStdString(), plate);
    locations.close();
}

// The log refuses the entries of a locate (here a trigger stands for a
// full disk): the locate still shows in the grid, the user is told the
// charge went unrecorded, and the watch, whose budget counts from the log,
// pauses rather than spend what it can no longer count.
TEST_F(WatchWindow, ALocateTheLogRefusesIsToldOfAndPausesTheWatch) {
    Open({"--seed-demo", "20", "--auto-authorise", "0"});
    Zentra::Watch::TAccountLog locations(core.fleet);
    ASSERT_TRUE(locations.open());
    form->watch()->setLocations(&locations);
    Zentra::Watch::TWatchSettings settings;
    settings.registered = true;
    settings.budgetFen = 1000;
    locations.scheduler()->clear(); // a new watch, that no earlier run has used
    ASSERT_EQ(locations.scheduler()->setSettings(settings), std::nullopt);
    ASSERT_TRUE(locations.scheduler()->due());
    ASSERT_TRUE(Sql(locations.log()->path(),
                    "CREATE TRIGGER refuse BEFORE INSERT ON locates BEGIN SELECT RAISE(ABORT, 'full'); END"));
    int row = 0;
    while (row < form->gridModel()->rowCount() && Cell(row, 7) != u"已注册"_s) {
        ++row;
    }
    ASSERT_LT(row, form->gridModel()->rowCount());
    zentra::test::Part<QTableView>(*form, "grid")->setCurrentIndex(form->gridModel()->index(row, 0));
    messages.clear();
    form->actions()->btn_locateClick();
    QApplication::processEvents();
    EXPECT_FALSE(Cell(row, 4).isEmpty()) << "the place the service gave shows";
    bool told = false;
    for (const MsgRecorder::Call& call : messages.calls()) {
        told = told || (call.text.contains(u"定位记录无法写入"_s) && call.text.contains(u"定时定位已暂停"_s));
    }
    EXPECT_TRUE(told);
    EXPECT_TRUE(form->watch()->paused());
    EXPECT_EQ(form->status()->text(FleetPanel::watch), u"定时定位已暂停: 定位记录无法写入"_s);
    EXPECT_FALSE(form->watch()->runIfDue()) << "due, but paused";
    EXPECT_TRUE(Sql(locations.log()->path(), "DROP TRIGGER refuse")); // the account's log serves other tests
    locations.close();
}

// A watched vehicle that goes a day without a position is told of once; one
// never located counts from when the window first saw the watch, so a new
// watch does not alarm at once; one located again is told of again only
// when overdue again.
TEST_F(WatchWindow, AWatchedVehicleADayWithoutAPositionIsToldOfOnce) {
    Open({"--seed-demo", "20", "--auto-authorise", "0"});
    std::int64_t now = Zentra::Watch::SystemNow();
    Zentra::Watch::TAccountLog locations(core.fleet, [&now] { return now; });
    ASSERT_TRUE(locations.open());
    form->watch()->setLocations(&locations);
    const std::string a = Cell(0, 0).toStdString();
    const std::string b = Cell(1, 0).toStdString();
    Zentra::Watch::TWatchSettings settings;
    settings.plates = {a, b};
    settings.budgetFen = 100;
    locations.scheduler()->clear();
    ASSERT_EQ(locations.scheduler()->setSettings(settings), std::nullopt);
    QList<QStringList> told;
    QObject::connect(form->watch(), &TWatchActions::notLocated, [&](const QStringList& plates, int hours) {
        EXPECT_EQ(hours, 24);
        told << plates;
    });
    const auto check = [&](std::int64_t later) {
        now += later;
        form->watch()->noticeNotLocated();
    };
    check(0);
    EXPECT_TRUE(told.isEmpty()) << "a new watch does not alarm at once";
    check(25 * 3600);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0], (QStringList{QString::fromStdString(a), QString::fromStdString(b)}));
    check(TWatchActions::kNotLocatedCheckSeconds);
    EXPECT_EQ(told.size(), 1) << "told once";

    Zentra::Watch::TLogEntry located;
    located.plate = b;
    located.askedAt = now;
    located.locatedAt = now;
    located.place = "河北省石家庄市";
    ASSERT_TRUE(locations.log()->add({located}));
    check(TWatchActions::kNotLocatedCheckSeconds);
    EXPECT_EQ(told.size(), 1);
    check(25 * 3600);
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[1], QStringList{QString::fromStdString(b)});

    const auto [summary, body] = TWatchActions::NotLocatedText(told[0], 24);
    EXPECT_EQ(summary, u"2 辆车超过24小时未定位"_s);
    EXPECT_EQ(body, QString::fromStdString(a + "、" + b));
    locations.close();
}

} // namespace
