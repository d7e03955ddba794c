// SPDX-License-Identifier: Apache-2.0
#include "app/AppWindows.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FormMain.h"
#include "frame/FormMsg.h"
#include "frame/Platform.h"
#include "login/FormLogin.h"
#include "service/ApiUrl.h"
#include "service/Company.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

// What a user waits for after pressing 登录: the verification, the whole
// fleet fetched page by page, the grid filled and the fleet window laid out
// and painted, against the local server over loopback.
namespace {

using namespace Qt::StringLiterals;
using zentra::test::ServerProcess;

void BM_LoginToGrid(benchmark::State& state) {
    const int vehicles = static_cast<int>(state.range(0));
    static std::unique_ptr<ServerProcess> server;
    static int seeded = -1;
    if (seeded != vehicles) {
        server.reset();
        server = std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", std::to_string(vehicles)});
        seeded = vehicles;
    }
    Halvek::SetApiBaseUrl(server->apiUrl());
    // Any message box would wait for a click; none is expected, and one that
    // comes anyway is counted as a failure below.
    MsgRecorder msgs;

    for (auto _ : state) {
        state.PauseTiming();
        core.fleet.logOut();
        auto windows = std::make_unique<TAppWindows>();
        TFormLogin* login = windows->FormLogin();
        login->show();
        login->txt_code->setText(u"demo"_s);
        login->txt_password->setText(u"demo123"_s);
        QCoreApplication::processEvents();
        state.ResumeTiming();

        QSignalSpy loaded(windows->FormMain(), &TFormMain::fleetLoaded);
        QTest::mouseClick(login->btn_login, Qt::LeftButton);
        // The fleet loads once the window is on the screen; then it paints.
        loaded.wait(120000);
        windows->FormMain()->repaint();
        QCoreApplication::processEvents();

        state.PauseTiming();
        const bool whole = windows->FormMain()->isVisible() && windows->FormMain()->gridModel()->rowCount() == vehicles;
        windows.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        if (!whole || !msgs.calls().empty()) {
            state.SkipWithError("the fleet window did not show the whole fleet");
            return;
        }
    }
    state.counters["vehicles"] = vehicles;
}
BENCHMARK(BM_LoginToGrid)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The login writes its settings and a desktop launcher: keep both out of
    // the user's folders.
    QTemporaryDir scratch;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + u"/config"_s));
    qputenv("XDG_DESKTOP_DIR", QFile::encodeName(scratch.path()));
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(u"Zentra"_s);
    SetupFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
