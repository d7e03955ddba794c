// SPDX-License-Identifier: Apache-2.0
#include "service/ApiUrl.h"
#include "service/Transport.h"
#include "tests/support/ServerProcess.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

// One page of 99 from a fleet of 100,000 vehicles, served by halvek-server
// over loopback and fetched with the client's own transport (signing, one
// kept-alive connection). Reported per page position: the median of every
// request's own time, beside Google Benchmark's mean.
namespace {

constexpr int kFleet = 100000;

struct Session {
    std::unique_ptr<zentra::test::ServerProcess> server;
    std::string token;
    std::string contact;
};

Session& session() {
    static Session s = [] {
        Session made;
        made.server = std::make_unique<zentra::test::ServerProcess>(
            std::vector<std::string>{"--seed-demo", std::to_string(kFleet)}, std::chrono::seconds(600));
        Halvek::SetApiBaseUrl(made.server->apiUrl());
        const auto body = Halvek::ApiGet("/user/verify", {"verify_for=user", "login_name=demo", "password=demo123"});
        const auto reply = nlohmann::json::parse(body.value_or("{}"), nullptr, false);
        if (reply.is_object() && reply.value("success", false)) {
            made.token = reply["result"].value("token", "");
            made.contact = reply["result"].value("register_contact_number", "");
        }
        return made;
    }();
    return s;
}

void BM_ListPage(benchmark::State& state) {
    Session& s = session();
    const Halvek::ParamList items{"token=" + s.token, "register_contact_number=" + s.contact,
                                  "page_no=" + std::to_string(state.range(0)), "page_size=99"};
    const auto first = Halvek::ApiGet("/car/list", items);
    const auto reply = nlohmann::json::parse(first.value_or("{}"), nullptr, false);
    if (!reply.is_object() || !reply.value("success", false) || reply["result"]["car_lists"].empty()) {
        state.SkipWithError("the page did not load");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto body = Halvek::ApiGet("/car/list", items);
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(body);
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p90_ms"] = samples[samples.size() * 9 / 10];
    state.counters["vehicles"] = static_cast<double>(reply["result"]["car_lists"].size());
}
// The first page, one in the middle and the last one.
BENCHMARK(BM_ListPage)->Arg(1)->Arg(506)->Arg(1011)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
