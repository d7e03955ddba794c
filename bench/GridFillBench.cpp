#include "bench/ResidentMemory.h"
#include "editor/Catalogue.h"
#include "fleet/FleetModel.h"
#include "fleet/GridPainting.h"
#include "service/Cars.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <malloc.h>

// Filling the fleet grid from CurrentCars: building the row texts, one model
// reset, and one layout and paint of the view on the offscreen platform.
namespace {

void loadSyntheticFleet(int vehicles) {
    Halvek::ResetCurrentCars();
    const auto group1 = Zentra::modelGroupEntries(1);
    const auto group2 = Zentra::modelGroupEntries(2);
    for (int i = 0; i < vehicles; ++i) {
        auto car = std::make_unique<Halvek::TCar>();
        car->plate_number = "京A" + std::to_string(10000 + i);
        car->locate_number = std::to_string(13000000000LL + i);
        car->driver_name = "张师傅";
        car->model_1 = group1[static_cast<std::size_t>(i) % group1.size()].code;
        car->model_2 = group2[static_cast<std::size_t>(i) % group2.size()].code;
        car->location = "河北省石家庄市长安区中山东路";
        car->located_time = "2026-12-12 08:00:00";
        car->expected_flow = i % 3 == 0 ? "" : "河北省,山西省";
        car->locate_status = i % 2 == 0 ? "1" : "0";
        Halvek::InsertCar(std::move(car));
    }
}

void BM_FillGrid(benchmark::State& state) {
    const int vehicles = static_cast<int>(state.range(0));
    loadSyntheticFleet(vehicles);
    TFleetGridModel model;
    QTableView view;
    view.setHorizontalHeader(new TGridHeader(&view));
    view.setItemDelegate(new TGridDelegate(&view));
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(30);
    view.setModel(&model);
    view.resize(1259, 700);
    view.show();
    QCoreApplication::processEvents();

    long growth = -1;
    for (auto _ : state) {
        state.PauseTiming();
        model.resetToBlankRow();
        QCoreApplication::processEvents();
        // Hand freed memory back first, or the rows would move into memory
        // the process already holds and the growth would read as nothing.
        malloc_trim(0);
        const long before = residentKiB();
        state.ResumeTiming();

        std::vector<TFleetGridModel::Row> rows;
        rows.reserve(static_cast<std::size_t>(vehicles));
        for (const auto& car : *Halvek::CurrentCars()->cars) {
            rows.push_back(TFleetGridModel::RowOf(*car));
        }
        model.setRows(std::move(rows));
        view.viewport()->repaint();
        QCoreApplication::processEvents();

        state.PauseTiming();
        if (growth < 0) {
            growth = residentKiB() - before;
        }
        state.ResumeTiming();
    }
    state.counters["grid_growth_MiB"] = static_cast<double>(growth) / 1024.0;
}
BENCHMARK(BM_FillGrid)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
