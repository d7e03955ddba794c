// SPDX-License-Identifier: Apache-2.0
#include "service/ApiUrl.h"
#include "service/BatchRequests.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "service/VehicleRequests.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

// Locates of many vehicles at once over a far-away link (every reply of the
// local server held back 40 ms), against one locate's round trip there.
namespace {

using zentra::test::ServerProcess;
using Clock = std::chrono::steady_clock;

constexpr int kLatencyMs = 40;

const ServerProcess& server() {
    static std::unique_ptr<ServerProcess> held;
    if (!held) {
        held = std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", "1000", "--auto-authorise", "-1",
                                                                        "--latency-ms", std::to_string(kLatencyMs)});
        // Every vehicle may be located, and the account can pay for every run.
        held->execute("UPDATE vehicles SET locate_status = '1'");
        held->execute("UPDATE accounts SET balance_fen = 1000000000");
    }
    return *held;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Argument: vehicles in the batch.
void BM_BatchLocate(benchmark::State& state) {
    core.fleet.logOut();
    Halvek::SetApiBaseUrl(server().apiUrl());
    if (!core.session.verify(Halvek::kVerifyUser, "demo", "demo123").success) {
        state.SkipWithError("login failed");
        return;
    }
    const std::string rcn = core.session.account()->register_contact_number;
    core.list();
    std::vector<std::string> plates;
    for (const auto& car : *core.store.cars()->cars) {
        plates.push_back(car->plate_number);
    }
    const auto count = static_cast<std::size_t>(state.range(0));
    plates.resize(count);
    // One locate's round trip on this link, the median of five.
    std::vector<double> singles;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        if (!core.locate(plates[static_cast<std::size_t>(i)]).success) {
            state.SkipWithError("a single locate failed");
            return;
        }
        singles.push_back(millisecondsSince(start));
    }
    std::sort(singles.begin(), singles.end());
    const double roundTrip = singles[2];
    double batchMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const Halvek::TBatchResult batch = core.batch(Halvek::BatchAction::locate, plates);
        batchMs += millisecondsSince(start);
        for (const auto& vehicle : batch.vehicles) {
            if (!vehicle.result.success) {
                state.SkipWithError("a locate of the batch failed");
                return;
            }
        }
    }
    const double perBatch = batchMs / static_cast<double>(state.iterations());
    const double rounds = static_cast<double>((count + Halvek::kParallelPages - 1) / Halvek::kParallelPages);
    state.counters["one_round_trip_ms"] = roundTrip;
    state.counters["round_trips"] = perBatch / roundTrip;
    // At most 1.2: the batch takes no more than 1.2 times the round trips of
    // six locates at a time.
    state.counters["ratio"] = perBatch / (rounds * roundTrip);
}
BENCHMARK(BM_BatchLocate)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
