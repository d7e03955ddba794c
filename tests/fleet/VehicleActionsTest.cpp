// SPDX-License-Identifier: Apache-2.0
#include "fleet/VehicleActions.h"

#include "editor/FormInput.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FormMain.h"
#include "fleet/GridSorting.h"
#include "fleet/StatusBar.h"
#include "frame/FormMsg.h"
#include "frame/Text.h"
#include "history/HistoryWindows.h"
#include "protocol/Signing.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/Portal.h"
#include "tests/fleet/ShownFleetWindow.h"
#include "tests/support/FindPart.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/ProcessTree.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/StandInHelper.h"
#include "tests/support/TestCore.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using zentra::test::ServerProcess;

namespace {

// The pop-up menu's "历史轨迹" item, as a user picks it.
QAction* historyItem(const TFormMain& form) {
    for (QAction* action : zentra::test::Part<QMenu>(form, "rowMenu")->actions()) {
        if (action->text().startsWith(u"历史轨迹"_s)) {
            return action;
        }
    }
    ADD_FAILURE() << "no 历史轨迹 in the menu";
    return nullptr;
}

int ApiRequests(const ServerProcess& server) {
    const std::string log = server.log();
    int count = 0;
    for (std::size_t at = log.find("api "); at != std::string::npos; at = log.find("api ", at + 1)) {
        ++count;
    }
    return count;
}

class VehicleActions : public zentra::test::ShownFleetWindow {
protected:
    void Select(int row) {
        zentra::test::Part<QTableView>(*form, "grid")->setCurrentIndex(form->gridModel()->index(row, 0));
    }
};

TEST_F(VehicleActions, WithoutAVehicleNothingHappens) {
    Open({"--seed-demo", "0"});
    ASSERT_EQ(form->gridModel()->rowCount(), 1);
    Select(0);
    const int before = ApiRequests(*server);
    form->actions()->btn_editClick();
    form->actions()->btn_locateClick();
    form->actions()->authoriseSelected();
    form->actions()->showHistory();
    form->actions()->deleteSelected();
    form->actions()->gridDblClickCell(1, 0);
    QApplication::processEvents();
    EXPECT_TRUE(messages.calls().empty());
    EXPECT_EQ(ApiRequests(*server), before);
    EXPECT_TRUE(form->findChildren<THistoryWindows*>().isEmpty());
}

TEST_F(VehicleActions, LocatingAsksFirstAndShowsWhereAndWhenOrTheFailure) {
    Open({"--seed-demo", "40", "--auto-authorise", "0"});
    const Halvek::TCars* fleet = core.store.cars();
    const Halvek::TCar* enabled = nullptr;
    const Halvek::TCar* disabled = nullptr;
    for (const auto& car : *fleet->cars) {
        (car->locate_status == "1" ? enabled : disabled) = car.get();
    }
    ASSERT_NE(enabled, nullptr);
    ASSERT_NE(disabled, nullptr);

    // Cancel sends nothing and leaves the row.
    const int row = Row(ToQ(enabled->plate_number));
    Select(row);
    const QString location = Cell(row, 4);
    const int before = ApiRequests(*server);
    messages.setAnswer(mrCancel);
    form->actions()->btn_locateClick();
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].title, u"定位提示"_s);
    EXPECT_EQ(messages.calls()[0].text, u"使用该功能,将从你的帐户中扣除0.2元!"_s);
    EXPECT_EQ(ApiRequests(*server), before);
    EXPECT_EQ(Cell(row, 4), location);

    messages.clear();
    messages.setAnswer(mrOk);
    form->actions()->btn_locateClick();
    EXPECT_EQ(messages.calls().size(), 1u) << "only the confirmation";
    EXPECT_FALSE(Cell(row, 4).isEmpty());
    EXPECT_NE(Cell(row, 4), u"定位失败"_s);
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"_s).match(Cell(row, 5)).hasMatch());

    // Not registered as the grid shows it: no charge question, the
    // authorisation text offered instead, and nothing sent when declined.
    const int other = Row(ToQ(disabled->plate_number));
    const QString previous = Cell(other, 4);
    Select(other);
    messages.clear();
    messages.setAnswer(mrCancel);
    const int sentBefore = ApiRequests(*server);
    form->actions()->btn_locateClick();
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_TRUE(messages.calls()[0].text.contains(u"未开通定位"_s)) << messages.calls()[0].text.toStdString();
    EXPECT_EQ(ApiRequests(*server), sentBefore);
    // Located all the same and refused: the last known position stays,
    // marked, with the reason in its tooltip and the box.
    messages.clear();
    messages.setAnswers({mrOther, mrOk});
    messages.setAnswer(mrOk);
    form->actions()->btn_locateClick();
    EXPECT_EQ(Cell(other, 4), TFleetGridModel::kFailedMark + previous);
    EXPECT_TRUE(form->gridModel()->locateFailure(other).contains(u"402"_s));
    ASSERT_EQ(messages.calls().size(), 3u);
    EXPECT_EQ(messages.calls()[2].title, u"错误"_s);
    EXPECT_TRUE(messages.calls()[2].text.contains(u"[错误代码:402]"_s));
    // "当前位置" sorts by what the column shows: "定位失败" where it stands.
    const auto shown = [&] {
        QStringList texts;
        for (int r = 0; r < form->gridModel()->rowCount(); ++r) {
            texts << Cell(r, 4);
        }
        return texts;
    };
    form->sorting()->gridHeaderSort(4);
    QStringList ascending = shown();
    QStringList expected = ascending;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QString& a, const QString& b) { return CompareCells(a, b) < 0; });
    EXPECT_EQ(ascending, expected);
    form->sorting()->gridHeaderSort(4);
    form->sorting()->gridHeaderSort(4);
    for (int click = 0; click < 3; ++click) {
        form->sorting()->gridHeaderSort(0); // ascending, descending, back to the stored order
    }
    // The mark is the vehicle's: it follows it through sorts and stored order.
    EXPECT_EQ(Cell(Row(ToQ(disabled->plate_number)), 4), TFleetGridModel::kFailedMark + previous);

    // Authorised now (the owner answers at once here), the vehicle's locate
    // succeeds and the row shows it as registered without a refresh.
    const int authorised = Row(ToQ(disabled->plate_number));
    Select(authorised);
    ASSERT_EQ(Cell(authorised, 7), u"未注册"_s);
    form->actions()->authoriseSelected();
    QTest::qWait(300);
    messages.clear();
    messages.setAnswers({mrOther, mrOk}); // the grid still says 未注册: "仍要定位", then the charge
    form->actions()->btn_locateClick();
    ASSERT_EQ(messages.calls().size(), 2u) << "the offer and the confirmation";
    EXPECT_FALSE(Cell(authorised, 4).startsWith(TFleetGridModel::kFailedMark));
    EXPECT_EQ(Cell(authorised, 7), u"已注册"_s);
}

TEST_F(VehicleActions, DeletingAsksWithThePlateAndTheLastVehicleLeavesABlankRow) {
    Open({"--seed-demo", "2"});
    ASSERT_EQ(form->gridModel()->rowCount(), 2);
    for (int left = 2; left > 0; --left) {
        Select(0);
        const QString plate = Cell(0, 0);
        messages.clear();
        form->actions()->deleteSelected();
        ASSERT_EQ(messages.calls().size(), 1u);
        EXPECT_EQ(messages.calls()[0].title, u"删除提示"_s);
        EXPECT_EQ(messages.calls()[0].text, u"是否删除 ["_s + plate + u"] 的车辆数据?"_s);
        EXPECT_EQ(core.store.find(ToStd(plate)), nullptr);
        EXPECT_EQ(form->gridModel()->rowCount(), std::max(left - 1, 1));
    }
    EXPECT_TRUE(Cell(0, 0).isEmpty());
    EXPECT_EQ(zentra::test::Part<TStatusBar>(*form, "statusBar")->panelText(0), u"车辆总数:0"_s);
    EXPECT_EQ(server->queryText("SELECT count(*) FROM vehicles"), "0");
}

TEST_F(VehicleActions, ARightClickMakesTheRowUnderThePointerCurrentFirst) {
    Open({"--seed-demo", "10"});
    Select(1);
    const QRect fifth = zentra::test::Part<QTableView>(*form, "grid")->visualRect(form->gridModel()->index(4, 2));
    emit zentra::test::Part<QTableView>(*form, "grid")->customContextMenuRequested(fifth.center());
    EXPECT_EQ(form->SelectedRow(), 5);
    EXPECT_TRUE(zentra::test::Part<QMenu>(*form, "rowMenu")->isVisible());
    QStringList items;
    for (QAction* action : zentra::test::Part<QMenu>(*form, "rowMenu")->actions()) {
        items << action->text();
    }
    EXPECT_EQ(items, (QStringList{u"开通车辆定位(&N)"_s, u"定位(&P)"_s, u"历史轨迹(&S)"_s, u"定位记录(&R)"_s,
                                  u"修改车辆(&E)"_s, u"删除车辆(&D)"_s, QString(), u"导出所选(&X)..."_s}));
    zentra::test::Part<QMenu>(*form, "rowMenu")->hide();

    // A Ctrl+click that clears the selection leaves the current row acting.
    zentra::test::Part<QTableView>(*form, "grid")->selectionModel()->clearSelection();
    EXPECT_EQ(form->SelectedRow(), 5);
}

TEST_F(VehicleActions, EditorsNameTheirPlateAndASecondOneStepsAside) {
    Open({"--seed-demo", "3"});
    Select(0);
    form->actions()->btn_editClick();
    Select(1);
    form->actions()->gridDblClickCell(2, 0);
    const QList<TFormInput*> editors = form->findChildren<TFormInput*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(editors.size(), 2);
    EXPECT_EQ(editors[0]->Label_title->text(), u"修改车辆 - "_s + Cell(0, 0));
    EXPECT_EQ(editors[1]->windowTitle(), u"车辆资料 - "_s + Cell(1, 0));
    EXPECT_NE(editors[1]->pos(), editors[0]->pos()) << "the first still shows";
    EXPECT_TRUE(form->screen()->availableGeometry().contains(editors[1]->frameGeometry()));
    qDeleteAll(editors);
}

// From the pop-up menu to the portal: each 历史轨迹 opens a window of its own
// in the history helper, which asks the portal for exactly the link the
// client made (so does the portal tab), no process holds the token where
// another user can read it, and the helper with the browser's processes below it ends
// with the fleet window. The window itself is tested in tests/history.
TEST_F(VehicleActions, EachHistoryRequestOpensAWindowInTheHelperThatAsksThePortalForTheTrack) {
#ifdef ZENTRA_SANITIZED
    // The embedded browser's own library frees with sized deletes that
    // AddressSanitizer reads as mismatched; it is not our code to check.
    GTEST_SKIP() << "the embedded browser is not run under AddressSanitizer";
#endif
    THistoryWindows::SetHelperProgram(QStringLiteral(ZENTRA_HISTORY_PROGRAM));
    const struct Restore {
        ~Restore() { THistoryWindows::SetHelperProgram({}); }
    } restore;
    Open({"--seed-demo", "3"});
    zentra::test::FixtureServer portal;
    portal.setHandler([](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body>track</body></html>", "text/html; charset=utf-8");
    });
    Halvek::SetPortalBaseUrl(portal.baseUrl());

    for (int request = 0; request < 2; ++request) {
        const QRect second = zentra::test::Part<QTableView>(*form, "grid")->visualRect(form->gridModel()->index(1, 2));
        emit zentra::test::Part<QTableView>(*form, "grid")->customContextMenuRequested(second.center());
        ASSERT_TRUE(zentra::test::Part<QMenu>(*form, "rowMenu")->isVisible());
        historyItem(*form)->trigger();
        zentra::test::Part<QMenu>(*form, "rowMenu")->hide();
    }
    const std::string link = Halvek::PortalUrl(core.session.token(), "cars_orbit_view", ToStd(Cell(1, 0)));
    const std::string target = link.substr(portal.baseUrl().size());
    const auto trackRequests = [&] {
        std::vector<std::string> targets;
        for (const auto& request : portal.requests()) {
            if (request.path == "/user/login_by_api") {
                targets.push_back(request.target);
            }
        }
        return targets;
    };
    QTRY_COMPARE_WITH_TIMEOUT(trackRequests().size(), 2u, 60000);
    EXPECT_EQ(trackRequests(), (std::vector<std::string>{target, target}));

    // The portal tab opens one more window in the same helper.
    form->actions()->i_halvekClick();
    const auto helpers = form->findChildren<THistoryWindows*>();
    ASSERT_EQ(helpers.size(), 1);
    EXPECT_EQ(helpers[0]->openWindows(), 3);
    const auto helper = static_cast<pid_t>(helpers[0]->helperPid());
    ASSERT_GT(helper, 0);
    QTRY_COMPARE_WITH_TIMEOUT(trackRequests().size(), 3u, 60000);
    std::vector<pid_t> tree = zentra::test::Descendants(helper);
    tree.push_back(helper);
    // No process of the helper's holds the token where other users read.
    const QByteArray token = QByteArray::fromStdString(core.session.token());
    for (const pid_t pid : tree) {
        EXPECT_FALSE(zentra::test::ProcFile(pid, "cmdline").contains(token)) << pid;
        EXPECT_FALSE(zentra::test::ProcFile(pid, "environ").contains(token)) << pid;
    }
    form.reset();
    EXPECT_TRUE(zentra::test::WaitAllGone(tree, 10000));
}

// The portal tab and the history track open in the client's own web
// window, the address with its token on the helper's input and nowhere
// else, each window named by what it shows; without a helper the user is
// told so in a box that names no address.
TEST_F(VehicleActions, ThePortalAndTheTrackOpenInTheClientsOwnWindowsNamedByWhatTheyShow) {
    const zentra::test::StandInHelper helper;
    Open({"--seed-demo", "3"});
    Select(1);
    form->actions()->i_halvekClick();
    form->actions()->showHistory();
    const auto lines = [&] { return helper.lines(); };
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 2, 20000);
    const QString token = ToQ(core.session.token());
    ASSERT_FALSE(token.isEmpty());
    const QStringList sent = lines();
    const QStringList portal = sent[0].split(u' ');
    ASSERT_EQ(portal.size(), 4) << sent[0].toStdString();
    EXPECT_EQ(portal[2], ToQ(Halvek::PortalUrl(core.session.token(), "", "")));
    EXPECT_EQ(portal[3], u"企业门户"_s);
    EXPECT_TRUE(sent[1].endsWith(u" 车辆历史轨迹 - "_s + Cell(1, 0))) << sent[1].toStdString();
    EXPECT_TRUE(sent[1].contains(ToQ(Halvek::PortalUrl(core.session.token(), "cars_orbit_view", ToStd(Cell(1, 0))))));
    EXPECT_TRUE(messages.calls().empty());

    form->findChild<THistoryWindows*>()->deleteLater();
    QTRY_VERIFY(form->findChild<THistoryWindows*>() == nullptr);
    THistoryWindows::SetHelperProgram(u"/nonexistent/zentra-history"_s);
    form->actions()->i_halvekClick();
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].text, u"无法打开企业门户窗口"_s);
}

} // namespace
