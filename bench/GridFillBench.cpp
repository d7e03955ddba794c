// SPDX-License-Identifier: Apache-2.0
#include "bench/ResidentMemory.h"
#include "bench/SyntheticFleet.h"
#include "fleet/FleetGridModel.h"
#include "fleet/GridDelegate.h"
#include "fleet/GridHeader.h"
#include "service/Cars.h"
#include "tests/support/TestCore.h"
#include "vehicle/Catalogue.h"

#include <QApplication>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <array>
#include <malloc.h>
#include <memory>
#include <string>

// The fleet grid at fleet sizes up to 100,000 vehicles, offscreen: filling
// it, one keystroke of search, and sorting by a column. Every timing includes
// one layout and paint of the view.
namespace {

// A view as the fleet window has it, on a model filled with the fleet.
struct Grid {
    TFleetGridModel model{core.store};
    QTableView view;

    Grid() {
        view.setHorizontalHeader(new TGridHeader(&view));
        view.setItemDelegate(new TGridDelegate(&view));
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setDefaultSectionSize(30);
        view.setModel(&model);
        view.resize(1259, 700);
        view.show();
        model.setFleet();
        paint();
    }
    void paint() {
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    }
};

void BM_FillGrid(benchmark::State& state) {
    const int vehicles = static_cast<int>(state.range(0));
    zentra::bench::LoadSyntheticFleet(vehicles);
    Grid grid;

    long growth = -1;
    for (auto _ : state) {
        state.PauseTiming();
        grid.model.resetToBlankRow();
        QCoreApplication::processEvents();
        // Hand freed memory back first, or the rows would move into memory
        // the process already holds and the growth would read as nothing.
        malloc_trim(0);
        const long before = residentKiB();
        state.ResumeTiming();

        grid.model.setFleet();
        grid.paint();

        state.PauseTiming();
        if (growth < 0) {
            growth = residentKiB() - before;
        }
        state.ResumeTiming();
    }
    state.counters["grid_growth_MiB"] = static_cast<double>(growth) / 1024.0;
}
BENCHMARK(BM_FillGrid)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

const struct {
    const char* text;
    std::optional<Zentra::CarField> field;
} kSearches[] = {{"张", Zentra::CarField::driver}, {"北京", Zentra::CarField::location}, {"张", std::nullopt}};

// One keystroke of the search: FilterCars, the refill, one layout and paint.
// Arg 0: 80% of the fleet matches (driver "张"); 1: 1% (location "北京");
// 2: 80% through "全部", which looks in six texts of every vehicle.
void BM_SearchKeystroke(benchmark::State& state) {
    const auto& search = kSearches[state.range(1)];
    zentra::bench::LoadSyntheticFleet(static_cast<int>(state.range(0)));
    Grid grid;
    std::size_t matched = 0;
    for (auto _ : state) {
        const Halvek::TCarsView found = core.store.filter(search.text, search.field);
        grid.model.showVehicles(found.cars);
        grid.paint();
        matched = found.cars.size();
    }
    state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(BM_SearchKeystroke)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({100000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first ascending sort of a column since the vehicles changed: its
// collation keys, the order, one layout and paint. Reports the memory kept
// for the column's order.
void BM_SortFirst(benchmark::State& state) {
    const int column = static_cast<int>(state.range(1));
    zentra::bench::LoadSyntheticFleet(static_cast<int>(state.range(0)));
    Grid grid;
    for (auto _ : state) {
        state.PauseTiming();
        zentra::bench::TouchFleet(); // the vehicles changed: every order is made again
        grid.model.showStoredOrder();
        grid.paint();
        state.ResumeTiming();
        grid.model.sortRows(column, false);
        grid.paint();
    }
    state.counters["order_KiB"] = static_cast<double>(grid.model.orderBytes(column)) / 1024.0;
}
BENCHMARK(BM_SortFirst)
    ->ArgsProduct({{100000}, {0, 1, 2, 3, 4, 5, 6, 7}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same column again, alternately descending and ascending, its order
// already made.
void BM_SortAgain(benchmark::State& state) {
    const int column = static_cast<int>(state.range(1));
    zentra::bench::LoadSyntheticFleet(static_cast<int>(state.range(0)));
    Grid grid;
    grid.model.sortRows(column, false);
    bool descending = true;
    for (auto _ : state) {
        grid.model.sortRows(column, descending);
        grid.paint();
        descending = !descending;
    }
}
BENCHMARK(BM_SortAgain)->Args({100000, 0})->Args({100000, 2})->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of a keystroke: FilterCars alone, and one paint alone.
void BM_FilterOnly(benchmark::State& state) {
    const auto& search = kSearches[state.range(1)];
    zentra::bench::LoadSyntheticFleet(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(core.store.filter(search.text, search.field));
    }
}
BENCHMARK(BM_FilterOnly)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({100000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PaintOnly(benchmark::State& state) {
    zentra::bench::LoadSyntheticFleet(static_cast<int>(state.range(0)));
    Grid grid;
    for (auto _ : state) {
        grid.paint();
    }
}
BENCHMARK(BM_PaintOnly)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); // pinyin order, as the users have it
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
