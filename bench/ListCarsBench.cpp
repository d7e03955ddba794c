// SPDX-License-Identifier: Apache-2.0
#include "bench/ResidentMemory.h"
#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/Transport.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <map>
#include <memory>

// The fleet list against the local server over loopback, beside its floor:
// the same page requests sent and received without reading the replies.
namespace {

using zentra::test::ServerProcess;

// One seeded server per fleet size and reply delay, started on first use and
// kept for the run.
const ServerProcess& serverWith(int vehicles, int latencyMs = 0) {
    static std::map<std::pair<int, int>, std::unique_ptr<ServerProcess>> servers;
    auto& server = servers[{vehicles, latencyMs}];
    if (!server) {
        server = std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", std::to_string(vehicles),
                                                                          "--latency-ms", std::to_string(latencyMs)});
    }
    return *server;
}

bool loginTo(int vehicles, int latencyMs = 0) {
    core.fleet.logOut();
    Halvek::SetApiBaseUrl(serverWith(vehicles, latencyMs).apiUrl());
    return core.session.verify(1, "demo", "demo123").success;
}

// Arguments: vehicles, and the delay of every reply in ms (a far-away
// service).
void BM_ListCars(benchmark::State& state) {
    const int vehicles = static_cast<int>(state.range(0));
    if (!loginTo(vehicles, static_cast<int>(state.range(1)))) {
        state.SkipWithError("login failed");
        return;
    }
    const std::string rcn = core.session.account()->register_contact_number;
    for (auto _ : state) {
        Halvek::THalvekResult outcome;
        const Halvek::TCars& cars = core.list(&outcome);
        if (!outcome.success || !cars.cars || static_cast<int>(cars.cars->size()) != vehicles) {
            state.SkipWithError("incomplete fleet");
            return;
        }
    }
    state.counters["vehicles"] = vehicles;
}
BENCHMARK(BM_ListCars)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ListCars)
    ->Args({10000, 40})
    ->Args({100000, 40})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same fleet one page after another, as the client loaded it before:
// what the parallel loading is measured against.
void BM_ListCarsOneByOne(benchmark::State& state) {
    const int vehicles = static_cast<int>(state.range(0));
    if (!loginTo(vehicles, static_cast<int>(state.range(1)))) {
        state.SkipWithError("login failed");
        return;
    }
    const std::string rcn = core.session.account()->register_contact_number;
    for (auto _ : state) {
        std::size_t held = 0;
        const long long pages = Halvek::PageCount(vehicles);
        for (long long page = 1; page <= pages; ++page) {
            auto cars = Halvek::ListCarsPage(core.session, static_cast<int>(page));
            held += cars->cars ? cars->cars->size() : 0;
        }
        if (static_cast<int>(held) != vehicles) {
            state.SkipWithError("incomplete fleet");
            return;
        }
    }
}
BENCHMARK(BM_ListCarsOneByOne)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ListCarsOneByOne)->Args({10000, 40})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListCarsFloor(benchmark::State& state) {
    const int vehicles = static_cast<int>(state.range(0));
    if (!loginTo(vehicles)) {
        state.SkipWithError("login failed");
        return;
    }
    const std::string rcn = core.session.account()->register_contact_number;
    const long long pages = Halvek::PageCount(vehicles);
    for (auto _ : state) {
        for (long long page = 1; page <= pages; ++page) {
            auto body = Halvek::ApiGet("/car/list", {core.session.tokenItem(), "register_contact_number=" + rcn,
                                                     "page_no=" + std::to_string(page), "page_size=99"});
            benchmark::DoNotOptimize(body);
        }
    }
}
BENCHMARK(BM_ListCarsFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident growth of the loaded fleet at 100k vehicles.
void BM_CurrentCarsMemory(benchmark::State& state) {
    if (!loginTo(100000)) {
        state.SkipWithError("login failed");
        return;
    }
    const std::string rcn = core.session.account()->register_contact_number;
    long growth = 0;
    for (auto _ : state) {
        core.store.reset();
        // Hand back what earlier runs freed, or the new fleet would move into
        // memory the process already holds and the growth would read too low.
        malloc_trim(0);
        const long before = residentKiB();
        core.list();
        growth = residentKiB() - before;
    }
    state.counters["resident_growth_MiB"] = static_cast<double>(growth) / 1024.0;
}
BENCHMARK(BM_CurrentCarsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FilterCars(benchmark::State& state) {
    if (!loginTo(100000)) {
        state.SkipWithError("login failed");
        return;
    }
    core.list();
    std::size_t matches = 0;
    for (auto _ : state) {
        const auto view = core.store.filter("8", std::nullopt);
        matches = view.cars.size();
        benchmark::DoNotOptimize(view);
    }
    state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_FilterCars)->Unit(benchmark::kMillisecond);

} // namespace
