// SPDX-License-Identifier: Apache-2.0
#include "exchange/FleetExchange.h"
#include "exchange/Sheet.h"
#include "service/ApiUrl.h"
#include "service/Cars.h"
#include "service/Company.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unistd.h>

// A whole fleet out to a spreadsheet and back with updates, against the
// local server: export, the file edited (every vehicle's driver and memo
// rewritten, as a spreadsheet would save them), the import planned with
// updates and every row sent.
namespace {

using zentra::test::ServerProcess;
namespace Exchange = Zentra::Exchange;

// The server is started on the first call, seeded with that many demo vehicles, and kept for the
// rest of the run; later calls return that same server whatever count they pass.
const ServerProcess& serverWith(int vehicles) {
    static std::unique_ptr<ServerProcess> server;
    if (!server) {
        server = std::make_unique<ServerProcess>(std::vector<std::string>{"--seed-demo", std::to_string(vehicles)});
    }
    return *server;
}

// A path in the system's temporary folder carrying the process id, so two runs at once do not
// share files: with process 4242, "fleet.csv" becomes zentra-roundtrip-4242-fleet.csv.
std::string scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("zentra-roundtrip-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// Rewrites two columns of every data row: what a user does in a spreadsheet.
bool editFile(const std::string& from, const std::string& to, const std::string& mark) {
    std::string error;
    std::optional<std::vector<Exchange::SheetRow>> sheet = Exchange::ReadSheet(from, Exchange::kColumns, error);
    const std::optional<Exchange::Format> format = Exchange::FormatOf(to);
    if (!sheet || !format) {
        return false;
    }
    // The first row is taken as the header: each column is found by its caption there, and the row
    // itself is written out unchanged.
    const auto& header = sheet->front().cells;
    const auto columnOf = [&](Zentra::CarField field) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), Zentra::Caption(field)) -
                                        header.begin());
    };
    const std::size_t driver = columnOf(Zentra::CarField::driver);
    const std::size_t memo = columnOf(Zentra::CarField::memo);
    std::unique_ptr<Exchange::SheetWriter> writer = Exchange::OpenSheetWriter(to, *format, error);
    if (!writer) {
        return false;
    }
    bool first = true;
    // Every row after the header gets the mark in both cells: with mark "3.csv" the driver becomes
    // 司机3.csv and the memo 第3.csv轮修改.
    for (Exchange::SheetRow& row : *sheet) {
        if (!first) {
            row.cells[driver] = "司机" + mark;
            row.cells[memo] = "第" + mark + "轮修改";
        }
        first = false;
        writer->addRow(row.cells);
    }
    // The edit counts only once the writer has finished the file.
    return writer->finish(error);
}

// Arguments: vehicles, and 1 for .xlsx (0: CSV).
void BM_RoundTripWithUpdates(benchmark::State& state) {
    const int vehicles = static_cast<int>(state.range(0));
    const std::string extension = state.range(1) != 0 ? ".xlsx" : ".csv";
    // Logged out first, so the verification below starts from a fresh session.
    core.fleet.logOut();
    Halvek::SetApiBaseUrl(serverWith(vehicles).apiUrl());
    if (!core.session.verify(Halvek::kVerifyUser, "demo", "demo123").success) {
        state.SkipWithError("login failed");
        return;
    }
    const std::string account = core.session.account()->register_contact_number;
    core.list();
    static int round = 0; // every run edits afresh, repetitions too
    long long updated = 0;
    for (auto _ : state) {
        std::vector<const Halvek::TCar*> cars;
        for (const auto& car : *core.store.cars()->cars) {
            cars.push_back(car.get());
        }
        const std::string exported = scratch("fleet" + extension);
        const std::string edited = scratch("edited" + extension);
        if (!Exchange::ExportCars(cars, exported).ok ||
            !editFile(exported, edited, std::to_string(++round) + extension)) {
            state.SkipWithError("the file could not be written");
            return;
        }
        Exchange::ImportPlan plan = Exchange::PlanImport(edited, core.store, account, true);
        // Every row must be ready; when one is not, the first row carrying a refusal text is
        // reported, and the generic message is used only when no row has one.
        if (!plan.ok || plan.ready() != vehicles) {
            const auto refused =
                std::find_if(plan.rows.begin(), plan.rows.end(), [](const auto& row) { return !row.refusal.empty(); });
            state.SkipWithError(
                (refused != plan.rows.end() ? refused->refusal : std::string("not every row is an update")).c_str());
            return;
        }
        const Halvek::THalvekResult sent = core.sendRows(plan);
        // The rows flagged saved after sending are counted, and the run holds only when the send
        // succeeded and that count equals the fleet.
        updated = std::count_if(plan.rows.begin(), plan.rows.end(), [](const auto& row) { return row.saved; });
        if (!sent.success || updated != vehicles) {
            state.SkipWithError("rows refused or unsent");
            return;
        }
        // The two files are removed only after a successful round.
        std::filesystem::remove(exported);
        std::filesystem::remove(edited);
    }
    state.counters["updated"] = static_cast<double>(updated);
}
// One iteration for each format over the same 10,000 vehicles: 0 for CSV, 1 for .xlsx.
BENCHMARK(BM_RoundTripWithUpdates)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
