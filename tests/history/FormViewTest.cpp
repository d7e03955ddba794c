// SPDX-License-Identifier: Apache-2.0
// The history window in this process: its look, the page it loads, right
// clicks kept from the page, and the helper's side of the talk with the
// client.
#include "history/FormView.h"

#include "history/HistoryHost.h"
#include "service/ApiUrl.h"
#include "service/Company.h"
#include "service/Portal.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using zentra::test::ServerProcess;

namespace {

QList<TFormView*> Views() {
    QList<TFormView*> views;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<TFormView*>(window)) {
            views << view;
        }
    }
    return views;
}

class HistoryWindow : public ::testing::Test {
protected:
    void TearDown() override {
        qDeleteAll(Views());
        core.fleet.logOut();
    }
};

TEST_F(HistoryWindow, LoadsTheTrackAndKeepsRightClicksFromThePage) {
#ifdef ZENTRA_SANITIZED
    // The embedded browser's own library frees with sized deletes that
    // AddressSanitizer reads as mismatched; it is not our code to check.
    GTEST_SKIP() << "the embedded browser is not run under AddressSanitizer";
#endif
    ServerProcess server({"--seed-demo", "3"});
    core.fleet.logOut();
    Halvek::SetApiBaseUrl(server.apiUrl());
    Halvek::SetPortalBaseUrl(server.portalUrl());
    ASSERT_TRUE(core.session.verify(Halvek::kVerifyUser, "demo", "demo123").success);
    const std::string plate = server.queryText("SELECT plate_number FROM vehicles LIMIT 1");
    ASSERT_FALSE(plate.empty());

    auto* view = new TFormView();
    view->showUrl(QString::fromStdString(Halvek::PortalUrl(core.session.token(), "cars_orbit_view", plate)));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), u"车辆历史轨迹"_s);
    EXPECT_EQ(view->size(), QSize(1061, 674));
    EXPECT_TRUE(view->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(view->web_track->url().toString().contains(u"cars_orbit_view"_s));

    // The page loads; a right click inside it goes nowhere: not to the page
    // and not on to the window around it.
    QSignalSpy loaded(view->web_track, &QWebEngineView::loadFinished);
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(30000));
    EXPECT_TRUE(loaded.constFirst().constFirst().toBool());
    EXPECT_NE(server.log().find("portal GET /user/login_by_api ok"), std::string::npos) << server.log();
    struct Spy : QObject {
        int menus = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            menus += event->type() == QEvent::ContextMenu ? 1 : 0;
            return false;
        }
    } spy;
    view->pan_content->installEventFilter(&spy);
    QWidget* page = view->web_track->focusProxy() != nullptr ? view->web_track->focusProxy() : view->web_track;
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), page->mapToGlobal(QPoint(10, 10)));
    menu.ignore();
    QApplication::sendEvent(page, &menu);
    QTest::mouseClick(page, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(spy.menus, 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    QPointer<TFormView> guard(view);
    view->close();
    QTRY_VERIFY(guard.isNull());
}

// Every request line is answered by exactly one "closed"; only a line that
// opens a window is answered by "shown" first.
TEST_F(HistoryWindow, TheHostOpensOneWindowPerRequestLineAndReportsEachClosing) {
#ifdef ZENTRA_SANITIZED
    GTEST_SKIP() << "the embedded browser is not run under AddressSanitizer";
#endif
    std::vector<std::string> words;
    THistoryHost host([&](const char* word) { words.emplace_back(word); });

    const struct {
        const char* line;
    } refused[] = {
        {""},
        {"- - "},
        {"- - file:///etc/passwd"},
        {"- - javascript:alert(1)"},
        {"12 x http://127.0.0.1:9/"},
        {"- 5 http://127.0.0.1:9/"},
        {"- http://127.0.0.1:9/"},
        {"http://127.0.0.1:9/"},
        {"- -  http://127.0.0.1:9/"},
    };
    for (const auto& each : refused) {
        words.clear();
        host.openLine(each.line);
        EXPECT_EQ(words, std::vector<std::string>{"closed"}) << each.line;
        EXPECT_TRUE(Views().isEmpty()) << each.line;
    }

    // The title is the rest of the line, what a title bar can show of it;
    // each window cascades from those already open.
    words.clear();
    host.openLine("600 400 http://127.0.0.1:9/a 车辆历史轨迹 - 云H73412\n");
    host.openLine("- - http://127.0.0.1:9/b");
    host.openLine("600 400 http://127.0.0.1:9/c \x1b[31m\tportal\x07");
    EXPECT_EQ(words, (std::vector<std::string>{"shown", "shown", "shown"}));
    const QList<TFormView*> views = Views();
    ASSERT_EQ(views.size(), 3);
    QMap<QString, TFormView*> byPath;
    for (TFormView* view : views) {
        EXPECT_EQ(view->size(), QSize(1061, 674));
        byPath[view->web_track->url().path()] = view;
    }
    EXPECT_EQ(byPath[u"/a"_s]->windowTitle(), u"车辆历史轨迹 - 云H73412"_s);
    EXPECT_EQ(byPath[u"/a"_s]->Label_title->text(), u"车辆历史轨迹 - 云H73412"_s) << "the window's own caption";
    EXPECT_EQ(byPath[u"/b"_s]->windowTitle(), u"车辆历史轨迹"_s);
    EXPECT_EQ(byPath[u"/c"_s]->windowTitle(), u"[31mportal"_s);
    // Centred on the point the client gave (over its main window), the
    // third two steps down and right.
    const QPoint centred(600 - 1061 / 2, 400 - 674 / 2);
    EXPECT_EQ(byPath[u"/a"_s]->pos(), centred);
    EXPECT_EQ(byPath[u"/c"_s]->pos(), centred + 2 * QPoint(THistoryHost::kCascade, THistoryHost::kCascade));

    // Escape closes a window also while the page has the keyboard.
    words.clear();
    QPointer<TFormView> first(byPath[u"/a"_s]);
    QWidget* page = first->web_track->focusProxy() != nullptr ? first->web_track->focusProxy() : first->web_track;
    QTest::keyClick(page, Qt::Key_Escape);
    QTRY_VERIFY(first.isNull());
    EXPECT_EQ(words, std::vector<std::string>{"closed"});
}

} // namespace
