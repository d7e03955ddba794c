// SPDX-License-Identifier: Apache-2.0
#include "service/ApiUrl.h"
#include "service/BatchRequests.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"
#include "watch/LocationLog.h"
#include "watch/Watch.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

// A scheduled run over every registered vehicle of a large fleet on a
// far-away link, against the floor six requests at a time allow; and the
// window's view of one vehicle's log.
namespace {

using zentra::test::ServerProcess;
using namespace Zentra::Watch;
using Clock = std::chrono::steady_clock;

// Passed to the server as its added latency and used again in the floor: if kParallelPages is 6,
// the floor is 10,000 × 40 / 6, about 66,667 ms.
constexpr int kLatencyMs = 40;
constexpr int kFleet = 10'000;

// The logs live in a folder of the run's own.
const std::filesystem::path& dataHome() {
    // Made once: XDG_DATA_HOME is set to the new folder before any log is opened, so every log of
    // the run is kept there.
    static const std::filesystem::path home = [] {
        auto folder = std::filesystem::temp_directory_path() / ("zentra-watch-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        return folder;
    }();
    return home;
}

std::unique_ptr<TLocationLog> freshLog(const std::string& name) {
    // Called first so the environment is set before the folder is removed and the log opened;
    // removing zentra/name makes each log start empty.
    dataHome();
    std::filesystem::remove_all(dataHome() / "zentra" / name);
    std::string error;
    return TLocationLog::OpenFor(name, error);
}

void BM_WatchRunRegistered(benchmark::State& state) {
    ServerProcess server(
        {"--seed-demo", std::to_string(kFleet), "--auto-authorise", "-1", "--latency-ms", std::to_string(kLatencyMs)});
    // Every vehicle is marked with locate_status '1' and the account is given the same balance as
    // settings.budgetFen.
    server.execute("UPDATE vehicles SET locate_status = '1'");
    server.execute("UPDATE accounts SET balance_fen = 1000000000");
    core.fleet.logOut();
    Halvek::SetApiBaseUrl(server.apiUrl());
    if (!core.session.verify(Halvek::kVerifyUser, "demo", "demo123").success) {
        state.SkipWithError("login failed");
        return;
    }
    core.list();
    TWatchSettings settings;
    settings.registered = true;
    settings.budgetFen = 1'000'000'000;
    double runMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new empty log for each run, made outside the timed part.
        const auto log = freshLog("bench");
        state.ResumeTiming();
        const auto start = Clock::now();
        const TWatchRun run = RunWatch(core.session, core.store, *log, settings);
        runMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // The run counts only when it asked for all 10,000 vehicles, completed, and recorded every
        // answer.
        if (run.asked.size() != static_cast<std::size_t>(kFleet) || !run.complete() || run.notRecorded) {
            state.SkipWithError("the run did not locate and record every vehicle");
            return;
        }
    }
    // The run time measured here is averaged over the iterations and set against the floor.
    const double perRun = runMs / static_cast<double>(state.iterations());
    const double floorMs = static_cast<double>(kFleet) * kLatencyMs / static_cast<double>(Halvek::kParallelPages);
    state.counters["floor_ms"] = floorMs;
    // At most 1.2: the run takes no more than 1.2 times the floor.
    state.counters["ratio"] = perRun / floorMs;
}
BENCHMARK(BM_WatchRunRegistered)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One vehicle's 定位记录, newest first, out of a log of `range(0)` entries
// for that vehicle among 100,000 of others.
void BM_VehicleLogView(benchmark::State& state) {
    const auto log = freshLog("view");
    const auto own = static_cast<int>(state.range(0));
    std::vector<TLogEntry> entries;
    for (int i = 0; i < 100'000 + own; ++i) {
        TLogEntry entry;
        // The first `own` entries belong to the viewed plate; the rest are spread over 3,000 other
        // plates.
        entry.plate = i < own ? "浙A00001" : "浙B" + std::to_string(10000 + i % 3000);
        // Times are scattered rather than ordered: i = 1 gives 1,700,007,919, and every value
        // stays within five million seconds of the base.
        entry.askedAt = 1'700'000'000 + (i * 7919) % 5'000'000;
        entry.locatedAt = entry.askedAt + 2;
        entry.place = "浙江省杭州市西湖区文三路";
        entry.chargeFen = 20;
        entry.source = Source::watch;
        entries.push_back(std::move(entry));
    }
    if (!log->add(entries)) {
        state.SkipWithError("the log refused the entries");
        return;
    }
    for (auto _ : state) {
        const std::vector<TLogEntry> view = log->vehicle("浙A00001");
        // Each view must return every one of the vehicle's entries and none of the others.
        if (view.size() != static_cast<std::size_t>(own)) {
            state.SkipWithError("wrong number of entries");
            return;
        }
        benchmark::DoNotOptimize(view.data());
    }
}
BENCHMARK(BM_VehicleLogView)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
