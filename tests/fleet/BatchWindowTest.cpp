// SPDX-License-Identifier: Apache-2.0
// The fleet window on several vehicles at once, against halvek-server: the
// selection, the batch locate and delete with their questions and result
// lists, and the quick filters with the search.

#include "fleet/BatchActions.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FleetStatus.h"
#include "fleet/FormBatchResult.h"
#include "fleet/FormMain.h"
#include "fleet/StatusBar.h"
#include "fleet/VehicleActions.h"
#include "frame/CompanionEdit.h"
#include "frame/FormMsg.h"
#include "frame/Text.h"
#include "service/Cars.h"
#include "service/VehicleRequests.h"
#include "tests/fleet/ShownFleetWindow.h"
#include "tests/support/FindPart.h"
#include "tests/support/TestCore.h"

#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

class BatchWindow : public zentra::test::ShownFleetWindow {
protected:
    QTableView* grid() const { return zentra::test::Part<QTableView>(*form, "grid"); }
    // Selects these rows as Ctrl+clicks would, the first one current.
    void SelectRows(const std::vector<int>& rows) {
        // The current index goes to the first row before anything is selected, so it stays the
        // single actions' vehicle; `rows` must not be empty, since `front()` is read. The loop
        // then uses Select rather than ClearAndSelect, so each row adds to what is already
        // selected, as a Ctrl+click would.
        grid()->setCurrentIndex(form->gridModel()->index(rows.front(), 0));
        for (const int row : rows) {
            grid()->selectionModel()->select(form->gridModel()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // The result list, as the window would show it.
    void CaptureResults() {
        // Swaps the window's result shower for one that only stores the result in `shown`, so a
        // test can read it without a result window opening. It must be called before the batch
        // action runs, and the action kind passed to it is ignored.
        form->actions()->batch()->setResultShower(
            [this](Halvek::BatchAction, const Halvek::TBatchResult& result) { shown = result; });
    }
    // Stays empty until a batch delivers a result, so `has_value()` tells whether a batch went
    // through at all, for example after a declined question.
    std::optional<Halvek::TBatchResult> shown;
};

// The result list shows one kind of line at a time and exports what shows.
TEST(BatchResultList, ShowsOneKindAtATimeAndExportsWhatShows) {
    Halvek::TBatchResult result;
    // Builds one outcome per call: a failure gets a balance message, and a held-back vehicle is
    // marked as never sent, so `sent` is always the inverse of `heldBack`.
    const auto add = [&](const char* plate, bool success, bool heldBack) {
        Halvek::TBatchOutcome outcome;
        outcome.plate = plate;
        outcome.result.success = success;
        outcome.result.message = success ? "" : "账户余额不足,请充值";
        outcome.sent = !heldBack;
        outcome.heldBack = heldBack;
        result.vehicles.push_back(outcome);
    };
    // One row of each kind the list can show on its own: a success, a failure that was sent, and a
    // vehicle held back before sending.
    add("京A00001", true, false);
    add("京A00002", false, false);
    add("京A00003", false, true);
    TFormBatchResult list(Halvek::BatchAction::locate, result);
    // Collects the plate in column 0 of every row the current filter leaves visible.
    const auto shownPlates = [&] {
        QStringList plates;
        for (int row = 0; row < list.grid->rowCount(); ++row) {
            if (!list.grid->isRowHidden(row)) {
                plates << list.grid->item(row, 0)->text();
            }
        }
        return plates;
    };
    // Each entry pairs a `cmb_show` index with the plates it should leave visible: 1 successes, 2
    // failures, 3 held back, 0 all. The second 2, which comes after 0, checks that rows hidden
    // again after "all" hide correctly.
    const struct {
        int kind;
        QStringList plates;
    } kinds[] = {{1, {u"京A00001"_s}},
                 {2, {u"京A00002"_s}},
                 {3, {u"京A00003"_s}},
                 {0, {u"京A00001"_s, u"京A00002"_s, u"京A00003"_s}},
                 {2, {u"京A00002"_s}}};
    for (const auto& each : kinds) {
        list.cmb_show->setCurrentIndex(each.kind);
        EXPECT_EQ(shownPlates(), each.plates) << each.kind;
    }
    QTemporaryDir folder;
    // The export follows the last filter chosen, index 2, so only the failed 京A00002 is written
    // and the notice counts 1 vehicle.
    EXPECT_EQ(list.exportTo(folder.filePath(u"failed.csv"_s)), u"已导出 1 辆车的结果!"_s);
    QFile file(folder.filePath(u"failed.csv"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(u"京A00002"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"京A00001"_s) || text.contains(u"京A00003"_s)) << text.toStdString();
}

// A vehicle the grid shows as not registered would only be refused: the
// question counts it and leaves it out, and the charge is for the others.
TEST_F(BatchWindow, ALocateOfThreeWithOneUnregisteredLocatesTheTwoAndSaysWhyNotTheThird) {
    Open({"--seed-demo", "30"});
    // Two vehicles that may be located and one that may not, in grid order.
    std::vector<int> rows;
    int unauthorised = -1;
    // Takes rows in grid order: at most two registered rows (column 7 reads 已注册) and the first
    // unregistered one, stopping at three. `rows.size()` minus one, once an unregistered row is
    // taken, counts the registered rows so far. Example: row 0 registered is taken; row 1
    // unregistered is taken and `unauthorised` becomes 1; row 2 registered gives 2 - 1 = 1 < 2, so
    // it is taken and the loop ends.
    for (int row = 0; row < form->gridModel()->rowCount() && rows.size() < 3; ++row) {
        const bool registered = Cell(row, 7) == u"已注册"_s;
        if ((registered && rows.size() - (unauthorised >= 0 ? 1 : 0) < 2) || (!registered && unauthorised < 0)) {
            rows.push_back(row);
            unauthorised = registered ? unauthorised : row;
        }
    }
    // The seed of 30 must supply both kinds, or the rest of the test has nothing to check.
    ASSERT_EQ(rows.size(), 3u);
    SelectRows(rows);
    // `SelectedRow()` is one-based, hence `rows.front() + 1`.
    EXPECT_EQ(form->SelectedRow(), rows.front() + 1) << "the current row stays the single actions' vehicle";
    // Panel 1 is read before the locate, so the check below shows that the batch leaves it
    // unchanged.
    const QString figures = zentra::test::Part<TStatusBar>(*form, "statusBar")->panelText(1);
    const QString unregisteredPlace = Cell(unauthorised, 4);
    CaptureResults();

    form->actions()->btn_locateClick();

    // Exactly one question. The charge it names is for the two vehicles that will be sent, 0.4元,
    // and the unregistered one is counted separately as not located.
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].text, u"将定位所选的 2 辆车,使用该功能,将从你的帐户中扣除0.4元!\r\n"
                                        u"另有 1 辆车未开通定位, 不会定位; 请先发送定位授权短信。"_s);
    ASSERT_TRUE(shown.has_value());
    ASSERT_EQ(shown->vehicles.size(), 2u);
    // `next` walks the outcomes in step with the selected rows and skips the unregistered row, so
    // the outcomes must come back in selection order.
    std::size_t next = 0;
    for (const int row : rows) {
        if (row == unauthorised) {
            EXPECT_EQ(Cell(row, 4), unregisteredPlace) << "left out, left as it was";
            continue;
        }
        const Halvek::TBatchOutcome& outcome = shown->vehicles[next++];
        EXPECT_EQ(ToQ(outcome.plate), Cell(row, 0)) << "in the order of the selection";
        EXPECT_TRUE(outcome.result.success) << outcome.result.message;
        EXPECT_EQ(Cell(row, 4), ToQ(outcome.result.detail)) << "the row shows the location";
        EXPECT_FALSE(Cell(row, 5).isEmpty());
    }
    EXPECT_EQ(zentra::test::Part<TStatusBar>(*form, "statusBar")->panelText(1), figures);
    // After the charges the balance shown is the one the service holds.
    const double held =
        std::stod(server->queryText("SELECT balance_fen FROM accounts WHERE login_name = 'demo'")) / 100;
    EXPECT_EQ(form->status()->text(FleetPanel::balance), u"余额:%1元"_s.arg(held, 0, 'f', 2));
}

// A click on the balance reads what the service holds. A password changed
// elsewhere refuses that read: the user is told once and taken back to the
// login, and nothing tries the password again.
TEST_F(BatchWindow, AClickOnTheBalanceReadsItAndAPasswordChangedElsewhereEndsTheSession) {
    Open({"--seed-demo", "3"});
    QWidget* balance = zentra::test::Part<QWidget>(*form, "panel_balance");
    // The balance changes only at the service, so the shown 43.21 can only come from a fresh read
    // on the click.
    server->execute("UPDATE accounts SET balance_fen = 4321 WHERE login_name = 'demo'");
    QTest::mouseClick(balance, Qt::LeftButton);
    EXPECT_EQ(form->status()->text(FleetPanel::balance), u"余额:43.21元"_s);
    EXPECT_TRUE(messages.calls().empty());

    // The client's stored password no longer matches the service's, so the next balance read is
    // refused.
    server->execute("UPDATE accounts SET password_hash = 'changed elsewhere' WHERE login_name = 'demo'");
    QSignalSpy loggedOut(form.get(), &TFormMain::loggedOut);
    QTest::mouseClick(balance, Qt::LeftButton);
    // One message and one `loggedOut` signal: the refused read is not retried with the same
    // password.
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].text, u"密码已在别处更改, 请重新登录。"_s);
    EXPECT_EQ(loggedOut.count(), 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->gridModel()->vehicleAt(0), nullptr) << "the fleet went with the account";
    EXPECT_FALSE(core.session.active());
}

TEST_F(BatchWindow, ADeleteRemovesExactlyTheSelectionAfterOneQuestion) {
    Open({"--seed-demo", "12"});
    // The plates are read before the delete, because the rows move up once the vehicles are gone.
    const QStringList gone{Cell(1, 0), Cell(4, 0), Cell(5, 0)};
    QStringList kept;
    for (int row = 0; row < 12; ++row) {
        if (!gone.contains(Cell(row, 0))) {
            kept << Cell(row, 0);
        }
    }
    SelectRows({1, 4, 5});
    CaptureResults();
    // The Delete key on the grid takes the same path as the delete action.
    QTest::keyClick(grid(), Qt::Key_Delete);

    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].title, u"删除提示"_s);
    for (const QString& plate : gone) {
        EXPECT_TRUE(messages.calls()[0].text.contains(plate)) << plate.toStdString();
    }
    ASSERT_TRUE(shown.has_value());
    QStringList after;
    for (int row = 0; row < form->gridModel()->rowCount(); ++row) {
        after << Cell(row, 0);
    }
    // The rows left keep their earlier order. 12 - 3 = 9 must hold in the local store, at the
    // service and in the status bar alike.
    EXPECT_EQ(after, kept);
    EXPECT_EQ(core.store.cars()->cars->size(), 9u);
    EXPECT_EQ(server->queryText("SELECT COUNT(*) FROM vehicles"), "9");
    EXPECT_EQ(zentra::test::Part<TStatusBar>(*form, "statusBar")->panelText(0), u"车辆总数:9"_s);

    // Answered 取消, nothing is sent.
    messages.setAnswer(mrCancel);
    // Cleared so the check below tells whether a second batch delivered anything.
    shown.reset();
    SelectRows({0, 1});
    // With 取消 as the answer, the batch sends nothing: no result arrives and the service still
    // holds 9 vehicles.
    form->actions()->deleteSelected();
    EXPECT_FALSE(shown.has_value());
    EXPECT_EQ(server->queryText("SELECT COUNT(*) FROM vehicles"), "9");
}

TEST_F(BatchWindow, QuickFiltersNarrowTheSearchAndTheStatusBarCountsWhatShows) {
    Open({"--seed-demo", "60"});
    auto* service = zentra::test::Part<QComboBox>(*form, "cb_service");
    auto* search = zentra::test::Part<TCompanionEdit>(*form, "txt_search");
    service->setCurrentText(u"已注册"_s);
    const int registered = form->gridModel()->rowCount();
    // The filter must leave some rows but not all 60, or it has not narrowed anything.
    ASSERT_GT(registered, 0);
    ASSERT_LT(registered, 60);
    for (int row = 0; row < registered; ++row) {
        EXPECT_EQ(Cell(row, 7), u"已注册"_s) << row;
    }
    EXPECT_EQ(zentra::test::Part<TStatusBar>(*form, "statusBar")->panelText(0),
              u"车辆总数:60  搜索到:%1"_s.arg(registered));

    // The search narrows the filtered rows further, and both hold across a
    // refresh.
    const QString province = Cell(0, 0).left(1);
    search->setText(province);
    const int both = form->gridModel()->rowCount();
    for (int row = 0; row < both; ++row) {
        EXPECT_EQ(Cell(row, 7), u"已注册"_s);
        EXPECT_TRUE(Cell(row, 0).contains(province));
    }
    // A refresh reloads the fleet; both the search text and the service filter must still narrow
    // it to the same count.
    form->btn_refreshClick();
    EXPECT_EQ(form->gridModel()->rowCount(), both);

    // Never located: no time in any row shown.
    zentra::test::Part<QComboBox>(*form, "cb_located")->setCurrentText(u"从未定位"_s);
    // Clearing the search leaves both combo filters in force, so every row shown must have an
    // empty time in column 5.
    search->clear();
    for (int row = 0; row < form->gridModel()->rowCount(); ++row) {
        EXPECT_TRUE(Cell(row, 5).isEmpty()) << row;
    }
    // Index 0 of each combo lifts that filter, bringing back all 60 rows and the plain count with
    // no 搜索到 part.
    service->setCurrentIndex(0);
    zentra::test::Part<QComboBox>(*form, "cb_located")->setCurrentIndex(0);
    EXPECT_EQ(form->gridModel()->rowCount(), 60);
    EXPECT_EQ(zentra::test::Part<TStatusBar>(*form, "statusBar")->panelText(0), u"车辆总数:60"_s);
}

} // namespace
