// SPDX-License-Identifier: Apache-2.0
#include "app/AppWindows.h"
#include "fleet/FleetGridModel.h"
#include "fleet/FormMain.h"
#include "fleet/GridSorting.h"
#include "frame/FormMsg.h"
#include "frame/Platform.h"
#include "login/FormLogin.h"
#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "tests/support/ServerProcess.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <time.h>

// What a user waits for in the real fleet window (its search strip, quick
// filters and status bar) holding a whole fleet loaded from halvek-server
// over loopback: each figure runs from a QTest event (a key, a click) to the
// end of the grid's next paint, so it holds everything the event sets off
// (the search, the refill, the status bar, the layout) and the paint itself.
//
// The end of a paint is read by an event filter on the grid's viewport that
// delivers each Paint event itself (on to the scroll area, which paints the
// table) and reads the clock when that delivery returns. The time is set by
// hand (UseManualTime), so what each iteration does to get ready (a key
// taken back, the vehicles changed) is not in it.
namespace {

using namespace Qt::StringLiterals;
using zentra::test::ServerProcess;
using Clock = std::chrono::steady_clock;

// The CPU time of the calling thread: on a shared machine the work the
// windows' thread did, without the time other programs held the core.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The end of every paint of a widget that `counts` (when set) accepts at
// that moment.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) : m_widget(widget) { m_widget->installEventFilter(this); }
    ~PaintWatch() override { m_widget->removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    std::function<bool()> counts;

    // Sends the user's event and processes events until a paint ends; the
    // seconds from the event to that end, negative when none came in time.
    // cpuSeconds() is then what the windows' thread spent of them.
    double secondsToPaint(const std::function<void()>& event,
                          std::chrono::seconds timeout = std::chrono::seconds(120)) {
        const int before = m_paints;
        const Clock::time_point start = Clock::now();
        m_cpuStart = ThreadCpuSeconds();
        event();
        const Clock::time_point deadline = start + timeout;
        while (m_paints == before && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return m_paints == before ? -1.0 : std::chrono::duration<double>(m_end - start).count();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_widget || event->type() != QEvent::Paint || m_delivering) {
            return false;
        }
        m_delivering = true;
        QCoreApplication::sendEvent(watched, event);
        m_delivering = false;
        if (!counts || counts()) {
            m_end = Clock::now();
            m_cpuEnd = ThreadCpuSeconds();
            ++m_paints;
        }
        return true; // painted above
    }

private:
    QWidget* m_widget;
    bool m_delivering = false;
    int m_paints = 0;
    Clock::time_point m_end;
    double m_cpuStart = 0;
    double m_cpuEnd = 0;

public:
    double cpuSeconds() const { return m_cpuEnd - m_cpuStart; }
};

// One timed event: its wall time is the iteration's, and the windows'
// thread's CPU time goes into the counter cpu_ms, averaged over the
// iterations.
bool Record(benchmark::State& state, const PaintWatch& watch, double seconds) {
    if (seconds < 0) {
        return false;
    }
    state.SetIterationTime(seconds);
    benchmark::Counter& cpu = state.counters["cpu_ms"];
    cpu.flags = benchmark::Counter::kAvgIterations;
    cpu.value += watch.cpuSeconds() * 1e3;
    return true;
}

// Every box the windows show is recorded here instead, and fails the
// benchmark: none is expected.
MsgRecorder* g_msgs = nullptr;

bool NoBoxShown(benchmark::State& state) {
    if (g_msgs->calls().empty()) {
        return true;
    }
    state.SkipWithError(("a box was shown: " + g_msgs->calls().front().text.toStdString()).c_str());
    return false;
}

// A server with the demo account and that many vehicles, kept between
// benchmarks.
void UseServerWith(int vehicles) {
    static std::unique_ptr<ServerProcess> server;
    static int seeded = -1;
    if (seeded != vehicles) {
        server.reset();
        // Every login takes an access token: the default allowance of an
        // address would run out over the repetitions.
        server = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--seed-demo", std::to_string(vehicles), "--tokens-per-address", "100000"});
        seeded = vehicles;
    }
    Halvek::SetApiBaseUrl(server->apiUrl());
}

// The login window with the demo account typed in, as a user types it.
TFormLogin* TypeLogin(TAppWindows& windows) {
    TFormLogin* login = windows.FormLogin();
    login->show();
    QTest::keyClicks(login->txt_code, u"demo"_s);
    QTest::keyClicks(login->txt_password, u"demo123"_s);
    QCoreApplication::processEvents();
    return login;
}

bool ShowsWholeFleet(const TFormMain& form, int vehicles) {
    return form.isVisible() && form.gridModel()->rowCount() == vehicles;
}

// From the click on 登录 to the end of the first paint of the grid holding
// the whole fleet: the verification, the fleet's pages, the grid filled and
// the fleet window laid out, with a new set of windows each time.
void BM_WindowLogin(benchmark::State& state) {
    const int vehicles = static_cast<int>(state.range(0));
    UseServerWith(vehicles);
    for (auto _ : state) {
        auto windows = std::make_unique<TAppWindows>();
        TFormLogin* login = TypeLogin(*windows);
        TFormMain* form = windows->FormMain();
        auto watch = std::make_unique<PaintWatch>(form->grid()->viewport());
        watch->counts = [form, vehicles] { return ShowsWholeFleet(*form, vehicles); };
        const double seconds = watch->secondsToPaint([login] { QTest::mouseClick(login->btn_login, Qt::LeftButton); });
        if (!NoBoxShown(state)) {
            return;
        }
        if (!Record(state, *watch, seconds)) {
            state.SkipWithError("the fleet window did not show the whole fleet");
            return;
        }
        watch.reset();
        windows.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_WindowLogin)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The fleet window logged in once and kept for the benchmarks that act in
// it, with a watch on its grid.
struct ShownWindow {
    std::unique_ptr<TAppWindows> windows;
    std::unique_ptr<PaintWatch> watch;
    TFormMain* form = nullptr;

    QTableView* grid() const { return form->grid(); }
    QLineEdit* searchBox() const { return form->findChild<QLineEdit*>(u"txt_search"_s); }
    QComboBox* box(const QString& name) const { return form->findChild<QComboBox*>(name); }
    // Waits for the paint an untimed step sets off.
    void settle(const std::function<void()>& event) const { watch->secondsToPaint(event, std::chrono::seconds(5)); }
    // The search strip hidden (which clears it) and no column sorted.
    void reset() const {
        if (searchBox()->isVisible()) {
            settle([this] { QTest::mouseClick(form->buttons().btn_search, Qt::LeftButton); });
        }
        for (int c = 0; c < TFleetGridModel::kColumns; ++c) {
            while (form->sorting()->SortMarks[c] != TGridSorting::kSortNone) {
                settle([this, c] { clickHeader(c); });
            }
        }
        toTop();
    }
    void toTop() const {
        if (grid()->currentIndex().row() != 0 || grid()->rowAt(0) != 0) {
            settle([this] { QTest::keyClick(grid(), Qt::Key_Home, Qt::ControlModifier); });
        }
    }
    void clickHeader(int column) const {
        QHeaderView* header = grid()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 20, header->height() / 2));
    }
    void showSearch() const {
        if (!searchBox()->isVisible()) {
            settle([this] { QTest::mouseClick(form->buttons().btn_search, Qt::LeftButton); });
        }
    }
};

// Closed before the application ends.
std::unique_ptr<ShownWindow> g_shown;

// The window holding that many vehicles, the search hidden and nothing
// sorted; nullptr (and the benchmark skipped) when it could not be had.
const ShownWindow* WindowWith(int vehicles, benchmark::State& state) {
    static int held = -1;
    if (held != vehicles || !g_shown) {
        g_shown.reset();
        UseServerWith(vehicles);
        g_shown = std::make_unique<ShownWindow>();
        ShownWindow& shown = *g_shown;
        shown.windows = std::make_unique<TAppWindows>();
        TFormLogin* login = TypeLogin(*shown.windows);
        shown.form = shown.windows->FormMain();
        shown.watch = std::make_unique<PaintWatch>(shown.form->grid()->viewport());
        TFormMain* form = shown.form;
        shown.watch->counts = [form, vehicles] { return ShowsWholeFleet(*form, vehicles); };
        shown.watch->secondsToPaint([login] { QTest::mouseClick(login->btn_login, Qt::LeftButton); });
        shown.watch->counts = {};
        held = vehicles;
    }
    if (!NoBoxShown(state)) {
        return nullptr;
    }
    g_shown->reset();
    if (!ShowsWholeFleet(*g_shown->form, vehicles)) {
        state.SkipWithError("the fleet window did not show the whole fleet");
        return nullptr;
    }
    return g_shown.get();
}

void Time(benchmark::State& state, const ShownWindow& shown, const std::function<void()>& event) {
    if (!Record(state, *shown.watch, shown.watch->secondsToPaint(event))) {
        state.SkipWithError("the grid was not painted again");
    }
}

// One key typed into the empty search box over every field (全部), the
// widest search: the vehicles that have an 8 anywhere, most of the fleet.
// Untimed, Backspace takes it back.
void BM_WindowKeystroke(benchmark::State& state) {
    const ShownWindow* window = WindowWith(static_cast<int>(state.range(0)), state);
    if (window == nullptr) {
        return;
    }
    const ShownWindow& shown = *window;
    shown.showSearch();
    QLineEdit* box = shown.searchBox();
    int found = 0;
    for (auto _ : state) {
        Time(state, shown, [box] { QTest::keyClick(box, Qt::Key_8); });
        found = shown.form->gridModel()->rowCount();
        shown.settle([box] { QTest::keyClick(box, Qt::Key_Backspace); });
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_WindowKeystroke)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();

// A click on a column's header that sorts it for the first time since the
// vehicles changed. Untimed: a locate's answer changes a vehicle (so the
// order is made again), and the next two clicks take the column back
// through descending to stored order.
void BM_WindowSortClick(benchmark::State& state) {
    const ShownWindow* window = WindowWith(static_cast<int>(state.range(0)), state);
    if (window == nullptr) {
        return;
    }
    const ShownWindow& shown = *window;
    const int column = static_cast<int>(state.range(1));
    Halvek::TFleetStore& store = shown.windows->Fleet().store();
    for (auto _ : state) {
        const Halvek::TCar first = *store.cars()->cars->front();
        shown.settle([&] { store.setLocated(first.plate_number, first.location, first.located_time); });
        Time(state, shown, [&] { shown.clickHeader(column); });
        shown.settle([&] { shown.clickHeader(column); });
        shown.settle([&] { shown.clickHeader(column); });
    }
}
BENCHMARK(BM_WindowSortClick)
    ->ArgsProduct({{100000}, {0, 1, 2, 3, 4, 5, 6, 7}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// A quick filter changed with the arrow keys, from "all" to its first
// choice and back, each change timed. Arg 1: 0 service state, 1 last
// locate, 2 the flow's province.
void BM_WindowFilter(benchmark::State& state) {
    const ShownWindow* window = WindowWith(static_cast<int>(state.range(0)), state);
    if (window == nullptr) {
        return;
    }
    const ShownWindow& shown = *window;
    shown.showSearch();
    const QString names[] = {u"cb_service"_s, u"cb_located"_s, u"cb_province"_s};
    QComboBox* box = shown.box(names[state.range(1)]);
    bool down = true;
    for (auto _ : state) {
        Time(state, shown, [box, down] { QTest::keyClick(box, down ? Qt::Key_Down : Qt::Key_Up); });
        down = !down;
    }
}
BENCHMARK(BM_WindowFilter)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({100000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// PageDown in the grid, page after page from the top.
void BM_WindowPageDown(benchmark::State& state) {
    const ShownWindow* window = WindowWith(static_cast<int>(state.range(0)), state);
    if (window == nullptr) {
        return;
    }
    const ShownWindow& shown = *window;
    QTableView* grid = shown.grid();
    for (auto _ : state) {
        Time(state, shown, [grid] { QTest::keyClick(grid, Qt::Key_PageDown); });
        if (grid->currentIndex().row() + 100 > grid->model()->rowCount()) {
            shown.toTop();
        }
    }
}
BENCHMARK(BM_WindowPageDown)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    // The login writes its settings and a desktop launcher: keep both out of
    // the user's folders, and the desktop's keyring out of reach. One
    // offscreen screen of a common desktop's size, which the fleet window
    // fills.
    QTemporaryDir scratch;
    const QString screen = scratch.path() + u"/screen.json"_s;
    QFile config(screen);
    if (!config.open(QIODevice::WriteOnly)) {
        return 1;
    }
    config.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                 R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + u"/config"_s));
    qputenv("XDG_DESKTOP_DIR", QFile::encodeName(scratch.path()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(scratch.path() + u"/no-bus"_s));
    SkipOpenGL();
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(u"Zentra"_s);
    SetupFonts();
    UseChinese({u"qtbase"_s});
    MsgRecorder msgs;
    g_msgs = &msgs;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shown.reset();
    return 0;
}
