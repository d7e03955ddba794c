// SPDX-License-Identifier: Apache-2.0
#include "bench/SyntheticFleet.h"
#include "protocol/Signing.h"
#include "service/QuickFilters.h"
#include "tests/support/TestCore.h"

#include <benchmark/benchmark.h>

// One change of the quick filters over a fleet held in memory: the rows the
// grid would show, from the search and the filters together. The grid's
// refill after it is bench_grid's.
namespace {

using Halvek::LocateFilter;
using Halvek::ServiceFilter;
using Halvek::TQuickFilters;

struct Case {
    const char* text;
    TQuickFilters filters;
};

// Arguments: vehicles, and the case.
void BM_ShownCars(benchmark::State& state) {
    static const Case cases[] = {
        {"", {ServiceFilter::registered, LocateFilter::any, ""}},
        {"", {ServiceFilter::any, LocateFilter::olderThanDay, ""}},
        {"", {ServiceFilter::any, LocateFilter::any, "山西省"}},
        {"", {ServiceFilter::unregistered, LocateFilter::today, "河北省"}},
        {"张", {ServiceFilter::registered, LocateFilter::olderThanDay, "河北省"}},
    };
    const int vehicles = static_cast<int>(state.range(0));
    zentra::bench::LoadSyntheticFleet(vehicles);
    const Case& c = cases[state.range(1)];
    const std::tm now = Halvek::LocalNow();
    std::size_t shown = 0;
    for (auto _ : state) {
        const Halvek::TCarsView view = Halvek::ShownCars(core.store, c.text, std::nullopt, c.filters, now);
        shown = view.cars.size();
        benchmark::DoNotOptimize(view);
    }
    state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_ShownCars)->ArgsProduct({{100000}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
