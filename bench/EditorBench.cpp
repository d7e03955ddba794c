// SPDX-License-Identifier: Apache-2.0
#include "editor/FormInput.h"
#include "frame/CompanionEdit.h"
#include "frame/FormMsg.h"
#include "frame/Platform.h"
#include "service/Cars.h"
#include "service/VehicleRequests.h"
#include "tests/support/TestCore.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <string>

// The vehicle editor over a fleet of 100,000 held in memory (no service):
// opening it on a vehicle, as an edit from the grid does, and the checks a
// save runs first, whose duplicate tests walk the whole fleet.
namespace {

// The fleet's size; MiddleCar picks the vehicle at index kFleet / 2, the 50,000th.
constexpr int kFleet = 100'000;

// Writes the index as five base-36 digits, the lowest last: index 37 = 1·36 + 1 gives "00011".
// Only the five lowest digits are kept, which is enough for 36^5 distinct plates, so each of the
// 100,000 is distinct.
std::string plateOf(int index) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string tail(5, '0');
    for (int i = 4; i >= 0; --i) {
        tail[static_cast<std::size_t>(i)] = kDigits[index % 36];
        index /= 36;
    }
    return "京A" + tail;
}

// Every vehicle gets its own plate and its own locate number (13,800,000,000 + i), so the middle
// car clashes with no other one in the duplicate tests.
void BuildFleet() {
    core.store.reset();
    for (int i = 0; i < kFleet; ++i) {
        auto car = std::make_unique<Halvek::TCar>();
        car->plate_number = plateOf(i);
        car->locate_number = std::to_string(13'800'000'000LL + i);
        car->driver_name = "司机" + std::to_string(i);
        car->driver_gender = i % 2 == 0 ? "男" : "女";
        car->expected_flow = "河北省,北京市";
        car->model_1 = "CM1_02";
        car->model_2 = "CM2_04";
        car->model_4 = "CM4_01";
        car->length = "9.6";
        car->tonnage = "30";
        car->location = "北京市海淀区";
        car->located_time = "2020-01-01 08:00:00";
        core.store.insert(std::move(car));
    }
}

// A reference into the store, valid only until the store is reset.
const Halvek::TCar& MiddleCar() {
    return *(*core.store.cars()->cars)[kFleet / 2];
}

void BM_OpenEditor(benchmark::State& state) {
    const Halvek::TCar& car = MiddleCar();
    for (auto _ : state) {
        // Made on the heap so it can be deleted with the timer paused. The delete and the events
        // it leaves are therefore not timed.
        auto* editor = new TFormInput(core.fleet);
        editor->showInput(QStringLiteral("修改车辆"), Halvek::kModeEdit, &car);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(editor->txt_code->text());
        state.PauseTiming();
        delete editor;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CheckInput(benchmark::State& state) {
    // Any refusal checkInput raises lands here. An empty record after the loop means every check
    // passed.
    MsgRecorder refusals; // a refused check would only be recorded, never shown
    TFormInput editor(core.fleet);
    editor.showInput(QStringLiteral("修改车辆"), Halvek::kModeEdit, &MiddleCar());
    for (auto _ : state) {
        benchmark::DoNotOptimize(editor.checkInput());
    }
    if (!refusals.calls().empty()) {
        state.SkipWithError("the vehicle did not pass the checks");
    }
}
BENCHMARK(BM_CheckInput)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetupFonts();
    // Built once, before any benchmark runs. Both benchmarks share it.
    BuildFleet();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
