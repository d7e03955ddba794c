// SPDX-License-Identifier: Apache-2.0
#include "protocol/Result.h"
#include "protocol/Signing.h"

#include <benchmark/benchmark.h>

namespace {

// Signs the same three parameters, one of them a non-ASCII plate, on every iteration;
// DoNotOptimize keeps the signature from being dropped.
void BM_SignParams(benchmark::State& state) {
    const Halvek::ParamList items{"token=5f0c3a9e1b7d4c2a8e6f0b1d3c5a7e9f", "register_contact_number=13800138000",
                                  "plate_number=京A12345"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Halvek::SignParams(items));
    }
}
BENCHMARK(BM_SignParams);

void BM_CheckResult(benchmark::State& state) {
    // A typical refusal of a vehicle save: code, message and three validation lines.
    const std::string body =
        R"({"success":false,"error":{"code":"301","message":"车辆信息有误","validates":{)"
        R"("plate_number":["车牌号码格式不正确"],"locate_number":["随车手机已被使用","随车手机必须是11位数字"]}}})";
    // Only the classification of this fixed body is timed, with no request.
    for (auto _ : state) {
        benchmark::DoNotOptimize(Halvek::CheckResult(body));
    }
}
BENCHMARK(BM_CheckResult);

} // namespace
