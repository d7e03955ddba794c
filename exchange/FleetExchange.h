// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "exchange/Sheet.h"
#include "protocol/Result.h"
#include "service/Cars.h"
#include "service/FleetOperations.h"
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

// A field an update changes, as the fleet window shows it before and after.
struct FieldChange {
    CarField field;
    std::string before;
    std::string after;
};

// One data row of an imported file.
struct ImportRow {
    long long number = 0;   // as a spreadsheet program numbers it; the header is 1
    Halvek::TCar car;       // ready to send: region and model codes
    std::string flow_names; // the flow as the fleet list will hold it
    // The row's cells by column as the file has them (empty where the file
    // has no such column), so a report can give a refused row back whole.
    std::array<std::string, kColumnCount> cells;
    std::string refusal; // empty: ready to send (or, for an update without changes, skipped)
    bool saved = false;
    // The saved vehicle has gone into the fleet in memory (TakeSaved).
    bool taken = false;
    // The plate is in the fleet and updates were asked for: the row changes
    // that vehicle as the editor does in edit mode ("/car/edit"), keeping
    // every field the file has no column for and what the list knows of its
    // position. `changes` are the fields it changes, in column order.
    bool update = false;
    std::vector<FieldChange> changes;
    // It takes a mobile that an earlier row of the file gives up: SendRows
    // sends it only once that row has been answered.
    bool after = false;

    // An update that changes nothing: neither sent nor refused.
    bool skipped() const { return update && changes.empty() && refusal.empty(); }
    bool toSend() const { return refusal.empty() && !saved && !skipped(); }
};

struct ImportPlan {
    bool ok = false;   // false: the file itself could not be used
    std::string error; // why not
    std::vector<ImportRow> rows;
    long long ready() const;   // rows to send: new vehicles and updates with changes
    long long skipped() const; // updates with nothing to change
};

// Reads and checks a file for the account (ReadSheet with kColumns: a file
// past its limits is refused as a whole, and a CSV record with more fields
// than the header is refused with kExtraFields): every row through the editor's
// rules, in the editor's order and with its messages, the duplicates looked
// up in `fleet` and among the earlier ready rows of the file; then a flow
// naming an unknown region. Reads the fleet only, so it may run on a worker.
//
// Without `update`, a plate the fleet has is refused as a duplicate. With
// it, such a row is an update of that vehicle (ImportRow::update): a cell
// that reads as the fleet window shows the vehicle's field changes nothing,
// and a changed mobile passes the change-mobile dialog's rules
// (CheckMobileChange) before the editor's in edit mode (CheckVehicle with the
// vehicle's own plate excepted).
ImportPlan PlanImport(const std::string& path, const Halvek::TFleetStore& fleet, const std::string& account,
                      bool update = false);
// The same for rows already read; the first row is the header.
// The rows are taken over: their texts move into the plan.
ImportPlan PlanImport(std::vector<SheetRow> sheet, const Halvek::TFleetStore& fleet, const std::string& account,
                      bool update = false);

// Saves one row to send, a new vehicle or an update; on success the row is
// marked saved, on a refusal its refusal is the error box's text. A row not
// to send (toSend) is left alone and succeeds. Nothing in memory changes:
// TakeSaved hands the saved vehicles to the fleet operations.
Halvek::THalvekResult SendRow(Halvek::TSession& session, ImportRow& row);

// Sends every row to send, up to six at once, as SendRow would one by one;
// `progress` is told the rows answered out of those to send. The first
// network failure, or a cancel (HttpClient::cancel), ends the sending: the
// rows after it stay unsent (not refused) and it is returned; otherwise a
// success.
Halvek::THalvekResult SendRows(Halvek::TSession& session, ImportPlan& plan,
                               const std::function<void(long long done, long long total)>& progress = {});

// The rows saved since the last call, as saves for the fleet operations to
// apply (TFleetOperations::apply): each vehicle as the editor leaves a saved
// one in the fleet, with the flow's names.
std::vector<Halvek::TSaveOutcome> TakeSaved(ImportPlan& plan);

// A refusal on one line: the line breaks of the messages become spaces.
std::string OneLine(std::string_view text);
// What an update changes, on one line: "车辆信息 旧 → 新; ...".
std::string ChangesText(const ImportRow& row);

// The refusal of a CSV record with more fields than the header.
inline constexpr std::string_view kExtraFields = "这一行的列比表头多, 可能是文字中的逗号没有加引号, 请改正后再导入";

// The status text of a row for the preview and the report.
inline constexpr std::string_view kReady = "可以导入";
inline constexpr std::string_view kSaved = "已保存";
inline constexpr std::string_view kUnchanged = "没有变化, 跳过";

} // namespace Zentra::Exchange
