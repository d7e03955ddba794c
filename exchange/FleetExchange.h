#pragma once

#include "exchange/Sheet.h"
#include "protocol/Result.h"
#include "service/Cars.h"
#include "vehicle/CarFields.h"

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A fleet as a spreadsheet: the columns, the export of vehicles, and the
// import of a file row by row through the editor's rules. Used by the fleet
// window and by zentra-cli alike.
namespace Zentra::Exchange {

inline constexpr int kColumnCount = static_cast<int>(kCarFieldCount);
// The header row of an exported file, in this order; an imported file is
// read by these names in any order.
extern const std::array<std::string_view, kColumnCount> kColumns;

// The texts of a listed vehicle as the file holds them: catalogue names for
// the four models, region names ("全国" for none) for the flow, "已注册" or
// "未注册" for the service status.
std::array<std::string, kColumnCount> ExportCells(const Halvek::TCar& car);

struct ExportOutcome {
    bool ok = false;
    long long written = 0;
    std::string error;
};

// Writes the header and one row per vehicle to `path`, in the format its
// extension names.
ExportOutcome ExportCars(std::span<const Halvek::TCar* const> cars, const std::string& path);

// One data row of an imported file.
struct ImportRow {
    long long number = 0;   // as a spreadsheet program numbers it; the header is 1
    Halvek::TCar car;       // ready to send: region and model codes
    std::string flow_names; // the flow as written in the file, for the list
    // The row's cells by column as the file has them (empty where the file
    // has no such column), so a report can give a refused row back whole.
    std::array<std::string, kColumnCount> cells;
    std::string refusal; // empty: ready to send
    bool saved = false;
};

struct ImportPlan {
    bool ok = false;   // false: the file itself could not be used
    std::string error; // why not
    std::vector<ImportRow> rows;
    long long ready() const;
};

// Reads and checks a file for the account: every row through the editor's
// rules, in the editor's order and with its messages, the duplicates looked
// up in CurrentCars and among the earlier ready rows of the file; then a flow
// naming an unknown region. Needs the fleet loaded (ListCars).
ImportPlan PlanImport(const std::string& path, const std::string& account);
// The same for rows already read; the first row is the header.
ImportPlan PlanImport(const std::vector<SheetRow>& sheet, const std::string& account);

// Saves one ready row as a new vehicle; on success it joins CurrentCars as the
// editor adds one (listed texts written) and the row is marked saved, and on
// a refusal the row's refusal is the error box's text.
Halvek::THalvekResult SendRow(ImportRow& row);

// A refusal on one line: the line breaks of the messages become spaces.
std::string OneLine(std::string_view text);

// The status text of a row for the preview and the report.
inline constexpr std::string_view kReady = "可以导入";
inline constexpr std::string_view kSaved = "已保存";

} // namespace Zentra::Exchange
