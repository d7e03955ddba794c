// SPDX-License-Identifier: Apache-2.0
// The fleet window as a dispatcher on a slow or broken line uses it: keys
// pressed while a request waits, refreshes that fail or are cancelled, a
// first load that ends early, and a portal that cannot be opened.
#include "fleet/ExchangeActions.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FormMain.h"
#include "fleet/SearchStrip.h"
#include "fleet/StatusBar.h"
#include "fleet/VehicleActions.h"
#include "frame/FormMsg.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/VehicleRequests.h"
#include "tests/fleet/ShownFleetWindow.h"
#include "tests/support/FindPart.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/RequestDecoding.h"
#include "tests/support/TestCore.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using zentra::test::Part;
using zentra::test::SentItems;

namespace {

int ApiRequests(const zentra::test::ServerProcess& server) {
    const std::string log = server.log();
    int count = 0;
    for (std::size_t at = log.find("api "); at != std::string::npos; at = log.find("api ", at + 1)) {
        ++count;
    }
    return count;
}

QWidget* RequestBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u"requestBox"_s && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

class FleetReliability : public zentra::test::ShownFleetWindow {
protected:
    void SetUp() override { SetRequestBoxDelay(100); }
    void TearDown() override {
        SetRequestBoxDelay(1000);
        ShownFleetWindow::TearDown();
    }
    QString Panel(int panel) const { return Part<TStatusBar>(*form, "statusBar")->panelText(panel); }
    void Activate() {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Part<QTableView>(*form, "grid")->setFocus();
        Part<QTableView>(*form, "grid")->setCurrentIndex(form->gridModel()->index(0, 0));
    }
};

TEST_F(FleetReliability, KeysPressedWhileARefreshWaitsNeitherRunNorLeaveTheWindowStuck) {
    Open({"--seed-demo", "3", "--latency-ms", "1200"});
    Activate();
    QWindow* keyboard = form->windowHandle();
    const int before = ApiRequests(*server);
    bool pressed = false;
    QTimer::singleShot(300, [&] {
        // As a keyboard types them, into the window: F5 again, Delete,
        // Ctrl+L, Ctrl+N and the Menu key.
        QTest::keyClick(keyboard, Qt::Key_F5);
        QTest::keyClick(keyboard, Qt::Key_Delete);
        QTest::keyClick(keyboard, Qt::Key_L, Qt::ControlModifier);
        QTest::keyClick(keyboard, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(keyboard, Qt::Key_Menu);
        QTest::keyClick(keyboard, Qt::Key_F10, Qt::ShiftModifier);
        pressed = true;
    });
    QTest::keyClick(keyboard, Qt::Key_F5); // the refresh, held by the service
    QApplication::processEvents();

    EXPECT_TRUE(pressed);
    // The fleet's one page: a refresh never verifies the user again.
    EXPECT_EQ(ApiRequests(*server) - before, 1) << "exactly the one refresh";
    ASSERT_EQ(messages.calls().size(), 1u) << "no confirmation, no error box";
    EXPECT_EQ(messages.calls()[0].text, u"我的车队更新成功!"_s);
    EXPECT_TRUE(form->findChildren<QWidget*>(u"FormInput"_s).isEmpty());
    EXPECT_FALSE(Part<QMenu>(*form, "rowMenu")->isVisible());
    EXPECT_EQ(form->gridModel()->rowCount(), 3);
    EXPECT_EQ(Panel(0), u"车辆总数:3"_s);
    EXPECT_EQ(RequestBox(), nullptr);

    // The keys work again: Ctrl+F shows the search strip.
    Activate();
    QTest::keyClick(keyboard, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Part<TSearchStrip>(*form, "pan_Search")->isVisible());
}

TEST_F(FleetReliability, AFailedOrCancelledRefreshKeepsTheFleetAndASaveAddsToIt) {
    Open({"--seed-demo", "30", "--latency-ms", "600"});
    ASSERT_EQ(form->gridModel()->rowCount(), 30);
    const QString first = form->gridModel()->cell(0, 0);

    // "取消" while the refresh waits.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* box = RequestBox()) {
            poll.stop();
            QTest::mouseClick(box->findChild<QPushButton*>(u"btn_cancel"_s), Qt::LeftButton);
        }
    });
    poll.start(20);
    form->btn_refreshClick();
    EXPECT_TRUE(messages.calls().empty()) << "a cancel is not an error";
    EXPECT_EQ(form->gridModel()->rowCount(), 30);
    EXPECT_EQ(form->gridModel()->cell(0, 0), first);
    EXPECT_EQ(Panel(0), u"车辆总数:30"_s);
    EXPECT_EQ(Panel(6), u"网络:联机"_s);
    EXPECT_EQ(core.store.cars()->cars->size(), 30u);

    // The service gone: the failure is shown, the fleet stays.
    const std::string api = server->apiUrl();
    server->kill();
    form->btn_refreshClick();
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].title, u"错误"_s);
    EXPECT_EQ(form->gridModel()->rowCount(), 30);
    EXPECT_EQ(Panel(0), u"车辆总数:30"_s);
    EXPECT_EQ(Panel(6), u"网络:脱机"_s);

    // A vehicle saved now joins that fleet, as the editor puts it there.
    auto car = std::make_unique<Halvek::TCar>(*core.store.find(ToStd(first)));
    car->plate_number = "京Z99999";
    const Halvek::TCar* held = core.store.insert(std::move(car));
    form->refreshData(QString(), *held);
    form->updateFleetFigures();
    EXPECT_EQ(form->gridModel()->rowCount(), 31);
    EXPECT_EQ(form->gridModel()->cell(0, 0), u"京Z99999"_s);
    EXPECT_EQ(Panel(0), u"车辆总数:31"_s);
}

// "取消" while a delete waits: the request has left, so the box waits for
// its answer, and the grid shows what the service did.
TEST_F(FleetReliability, ACancelledDeleteThatLeftIsShownAsTheServiceDidIt) {
    Open({"--seed-demo", "5", "--latency-ms", "800"});
    Activate();
    const QString plate = form->gridModel()->cell(0, 0);
    QString boxText;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* box = RequestBox()) {
            poll.stop();
            QTest::mouseClick(box->findChild<QPushButton*>(u"btn_cancel"_s), Qt::LeftButton);
            boxText = box->findChild<QLabel*>(u"lbl_message"_s)->text();
        }
    });
    poll.start(20);
    form->actions()->deleteSelected();
    EXPECT_EQ(boxText, u"请求已发出, 将按服务结果更新"_s);
    EXPECT_EQ(server->queryText("SELECT COUNT(*) FROM vehicles WHERE plate_number = ?", {ToStd(plate)}), "0");
    EXPECT_EQ(form->gridModel()->lastRowOfPlate(plate), -1) << "the grid shows a vehicle the service deleted";
    EXPECT_EQ(form->gridModel()->rowCount(), 4);
    EXPECT_EQ(Panel(0), u"车辆总数:4"_s);
}

// Ctrl+A and Delete ask once about every vehicle, and a Return answers that
// question with "取消"; past twenty vehicles the count must be typed.
TEST_F(FleetReliability, DeletingTheWholeFleetTakesMoreThanOneReturn) {
    Open({"--seed-demo", "25"});
    Activate();
    const int before = ApiRequests(*server);
    messages.setAnswer(mrCancel);
    QTest::keyClick(Part<QTableView>(*form, "grid"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Part<QTableView>(*form, "grid"), Qt::Key_Delete);
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_TRUE(messages.calls()[0].cautious) << "Return would have deleted the fleet";
    EXPECT_TRUE(messages.calls()[0].text.contains(u"(25)"_s)) << messages.calls()[0].text.toStdString();
    EXPECT_EQ(ApiRequests(*server), before);
    EXPECT_EQ(form->gridModel()->rowCount(), 25);
}

// A first load that ends early: what arrived is shown, said to be partial,
// and its export asks first.
TEST(FleetFirstLoad, APartialFirstLoadIsMarkedAndItsExportAsks) {
    zentra::test::FixtureServer service;
    service.setHandler([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/user/verify") {
            response.set_content(
                R"({"success":true,"result":{"register_contact_number":"13900000000","company_name":"演示物流",)"
                R"("account_balance":10,"login_name":"demo","token":"t0k3n"}})",
                "application/json");
            return;
        }
        const bool second = SentItems(request).find("page_no=2&") != std::string::npos;
        if (second) {
            response.set_content(R"({"success":false,"error":{"code":"103","message":"登录已过期"}})",
                                 "application/json");
            return;
        }
        std::string list;
        for (int i = 0; i < 99; ++i) {
            list += std::string(list.empty() ? "" : ",") + R"({"locate_number":"1380000)" + std::to_string(1000 + i) +
                    R"(","plate_number":"京A)" + std::to_string(10000 + i) +
                    R"(","driver_name":"张","expected_flow":"","driver_gender":"男","driver_id_number":"",)"
                    R"("model_1":"CM1_01","model_2":"CM2_04","model_3":"","model_4":"","length":"9.6",)"
                    R"("tonnage":"15","volume":"","width":"","height":"","description":"","location":"",)"
                    R"("located_time":"","locate_status":"0"})";
        }
        response.set_content(R"({"success":true,"result":{"total_results":200,"car_lists":[)" + list + "]}}",
                             "application/json");
    });
    core.fleet.logOut();
    Halvek::SetApiBaseUrl(service.baseUrl());
    ASSERT_TRUE(core.session.verify(Halvek::kVerifyUser, "demo", "demo123").success);
    MsgRecorder messages(mrCancel);
    TFormMain form(core.fleet);
    zentra::test::ShowAndLoad(form);
    EXPECT_EQ(form.gridModel()->rowCount(), 99);
    EXPECT_EQ(Part<TStatusBar>(form, "statusBar")->panelText(0), u"已收到 99 / 200 辆"_s);

    messages.clear();
    form.exchange()->exportFleetClick(); // declined: no file dialog follows
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_EQ(messages.calls()[0].title, u"导出提示"_s);
    EXPECT_TRUE(messages.calls()[0].text.contains(u"已收到 99 / 200 辆"_s));
    core.fleet.logOut();
}

} // namespace
