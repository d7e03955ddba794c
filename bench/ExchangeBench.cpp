// SPDX-License-Identifier: Apache-2.0
#include "exchange/FleetExchange.h"
#include "service/Cars.h"
#include "tests/support/TestCore.h"
#include "vehicle/Catalogue.h"
#include "vehicle/Regions.h"
#include "vehicle/VehicleRules.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The fleet's export to both formats at 1k, 10k and 100k vehicles, and the
// check of a file as an import's dry run does it (reading, converting, every
// rule and the duplicates), against a fleet of 10,000 in memory.
namespace {

// Vehicle n gets plate "京" + ('A' + n / 100000 % 26) + (10000 + n % 90000): n = 500,123 gives 'F'
// and 10000 + 50,123, so "京F60123". Its locate number is 13,000,000,000 + n. The two ranges used
// here, 0–9,999 (plates 京A10000–京A19999) and 500,000–509,999 (京F60000–京F69999), share no plate and
// no locate number.
std::vector<std::unique_ptr<Halvek::TCar>> syntheticCars(int count, int firstNumber) {
    const auto group1 = Zentra::ModelGroupEntries(1);
    const auto group2 = Zentra::ModelGroupEntries(2);
    const auto group4 = Zentra::ModelGroupEntries(4);
    const auto regions = Zentra::RegionTable();
    std::vector<std::unique_ptr<Halvek::TCar>> cars;
    for (int i = 0; i < count; ++i) {
        const int n = firstNumber + i;
        auto car = std::make_unique<Halvek::TCar>();
        car->plate_number =
            "京" + std::string(1, static_cast<char>('A' + n / 100000 % 26)) + std::to_string(10000 + n % 90000);
        car->locate_number = std::to_string(13000000000LL + n);
        car->driver_name = i % 5 != 0 ? "张伟" : "王强";
        car->driver_gender = i % 7 == 0 ? "女" : "男";
        // Fourteen fixed characters plus 100–999 make 17, and the check character makes 18.
        const std::string idBody = "11010119900101" + std::to_string(100 + i % 900);
        car->driver_id_number = idBody + Zentra::IdNumberCheckChar(idBody);
        // The model codes and the expected flow cycle through the catalogue's groups and the
        // region table by i, so every entry appears once the count exceeds the table's size.
        car->model_1 = group1[static_cast<std::size_t>(i) % group1.size()].code;
        car->model_2 = group2[static_cast<std::size_t>(i) % group2.size()].code;
        car->model_4 = group4[static_cast<std::size_t>(i) % group4.size()].code;
        car->length = "9.6";
        car->width = "2.3";
        car->height = "2.5";
        car->tonnage = "15";
        car->volume = "45";
        car->location = "河北省石家庄市长安区中山东路";
        car->located_time = "2026-05-06 21:23:52";
        car->expected_flow = std::string(regions[static_cast<std::size_t>(i) % regions.size()].name);
        car->description = i % 10 == 0 ? "-长期合作" : "冷链 零担";
        Halvek::PrepareListedVehicle(*car);
        cars.push_back(std::move(car));
    }
    return cars;
}

std::string benchPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// The cars are built before the timed loop. The view only borrows them, and the cars vector keeps
// them alive for the whole function.
void exportFleet(benchmark::State& state, const char* file) {
    const auto cars = syntheticCars(static_cast<int>(state.range(0)), 0);
    std::vector<const Halvek::TCar*> view;
    for (const auto& car : cars) {
        view.push_back(car.get());
    }
    const std::string path = benchPath(file);
    for (auto _ : state) {
        const Zentra::Exchange::ExportOutcome outcome = Zentra::Exchange::ExportCars(view, path);
        if (!outcome.ok) {
            state.SkipWithError(outcome.error.c_str());
        }
    }
    // Each export writes the same path, so one removal afterwards clears it.
    std::filesystem::remove(path);
}

// The two export benchmarks differ only in the file name passed to ExportCars.
void BM_ExportXlsx(benchmark::State& state) {
    exportFleet(state, "zentra-bench.xlsx");
}
void BM_ExportCsv(benchmark::State& state) {
    exportFleet(state, "zentra-bench.csv");
}
BENCHMARK(BM_ExportXlsx)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DryRunCheck(benchmark::State& state) {
    // The file: vehicles the fleet does not hold yet.
    const auto incoming = syntheticCars(static_cast<int>(state.range(0)), 500000);
    std::vector<const Halvek::TCar*> view;
    for (const auto& car : incoming) {
        view.push_back(car.get());
    }
    const std::string path = benchPath("zentra-bench-import.csv");
    Zentra::Exchange::ExportCars(view, path);

    // The store is filled only after the file is written. Only the checks run inside the loop.
    core.store.reset();
    for (auto& car : syntheticCars(10000, 0)) {
        core.store.insert(std::move(car));
    }
    for (auto _ : state) {
        const Zentra::Exchange::ImportPlan plan = Zentra::Exchange::PlanImport(path, core.store, "13900000000");
        // Every row of the file must be ready. One refused row means a clash or a failed rule.
        if (plan.ready() != state.range(0)) {
            state.SkipWithError("rows refused");
        }
    }
    // Emptied again, so a later benchmark does not find these 10,000 vehicles.
    core.store.reset();
    std::filesystem::remove(path);
}
BENCHMARK(BM_DryRunCheck)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
