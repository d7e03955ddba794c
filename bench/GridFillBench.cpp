#include "bench/ResidentMemory.h"
#include "fleet/FleetGridModel.h"
#include "fleet/GridDelegate.h"
#include "fleet/GridHeader.h"
#include "service/Cars.h"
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

// Texts that vary the way a real fleet's do, from a fixed seed: names and
// places repeat, plates and mobiles do not, times spread over a year.
void loadSyntheticFleet(int vehicles) {
    Halvek::ResetCurrentCars();
    const auto group1 = Zentra::ModelGroupEntries(1);
    const auto group2 = Zentra::ModelGroupEntries(2);
    const std::array<const char*, 12> surnames = {"张", "王", "李", "赵", "刘", "陈",
                                                  "杨", "黄", "周", "吴", "徐", "孙"};
    const std::array<const char*, 8> given = {"伟", "强", "磊", "军", "洋", "勇", "杰", "涛"};
    const std::array<const char*, 6> places = {"河北省石家庄市长安区中山东路", "山西省太原市小店区",
                                               "河南省郑州市金水区",           "湖北省武汉市江汉区",
                                               "广东省广州市天河区",           "四川省成都市武侯区"};
    unsigned long long seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>(seed >> 33);
    };
    for (int i = 0; i < vehicles; ++i) {
        auto car = std::make_unique<Halvek::TCar>();
        car->plate_number = "京A" + std::to_string(10000 + (next() % 90000)) + std::to_string(i % 10);
        car->locate_number = std::to_string(13000000000LL + next() % 1000000000LL);
        // Four drivers in five are called 张: the "80%" search.
        car->driver_name = std::string(i % 5 != 0 ? "张" : surnames[1 + next() % 11]) + given[next() % 8];
        car->model_1 = group1[static_cast<std::size_t>(next()) % group1.size()].code;
        car->model_2 = group2[static_cast<std::size_t>(next()) % group2.size()].code;
        // One vehicle in a hundred is in 北京: the "1%" search.
        car->location = i % 100 == 0 ? "北京市朝阳区建国路" : places[next() % places.size()];
        const unsigned day = next() % 365;
        char when[32];
        std::snprintf(when, sizeof when, "2026-%02u-%02u %02u:%02u:%02u", day / 31 + 1, day % 28 + 1, next() % 24,
                      next() % 60, next() % 60);
        car->located_time = when;
        car->expected_flow = i % 3 == 0 ? "" : "河北省,山西省";
        car->locate_status = i % 2 == 0 ? "1" : "0";
        // Appended, as the pages of a load join: inserting each at the front
        // would cost the square of the fleet.
        if (Halvek::CurrentCars() == nullptr) {
            Halvek::InsertCar(std::move(car));
        } else {
            Halvek::CurrentCars()->cars->push_back(std::move(car));
        }
    }
    Halvek::NoteFleetChanged();
}

// A view as the fleet window has it, on a model filled with the fleet.
struct Grid {
    TFleetGridModel model;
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
    loadSyntheticFleet(vehicles);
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
    loadSyntheticFleet(static_cast<int>(state.range(0)));
    Grid grid;
    std::size_t matched = 0;
    for (auto _ : state) {
        const Halvek::TCarsView found = Halvek::FilterCars(search.text, search.field);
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
    loadSyntheticFleet(static_cast<int>(state.range(0)));
    Grid grid;
    for (auto _ : state) {
        state.PauseTiming();
        Halvek::NoteFleetChanged(); // the vehicles changed: every order is made again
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
    loadSyntheticFleet(static_cast<int>(state.range(0)));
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
    loadSyntheticFleet(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Halvek::FilterCars(search.text, search.field));
    }
}
BENCHMARK(BM_FilterOnly)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({100000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PaintOnly(benchmark::State& state) {
    loadSyntheticFleet(static_cast<int>(state.range(0)));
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
