// SPDX-License-Identifier: Apache-2.0
#include "exchange/FleetExchange.h"

#include "service/FleetStore.h"
#include "service/Session.h"
#include "service/Transport.h"
#include "service/VehicleRequests.h"
#include "vehicle/CarFields.h"
#include "vehicle/Catalogue.h"
#include "vehicle/Regions.h"
#include "vehicle/Text.h"
#include "vehicle/VehicleRules.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace Zentra::Exchange {

const std::array<std::string_view, kColumnCount> kColumns = [] {
    std::array<std::string_view, kColumnCount> captions;
    for (const CarField field : AllCarFields()) {
        captions[static_cast<std::size_t>(field)] = Caption(field);
    }
    return captions;
}();

namespace {

using Column = CarField;

// The columns the rules read: a file without one of them cannot pass.
constexpr std::array<Column, 7> kRequired = {CarField::plate,  CarField::mobile, CarField::driver, CarField::model1,
                                             CarField::model2, CarField::length, CarField::tonnage};

// The code of a model name within its group, or nothing.
std::optional<std::string_view> modelCode(int group, std::string_view name) {
    for (const ModelEntry& entry : ModelGroupEntries(group)) {
        if (entry.name == name) {
            return entry.code;
        }
    }
    return std::nullopt;
}

// The region codes of a flow as written, or the first name no region has.
struct Flow {
    std::string codes;
    std::string unknown;
};

Flow flowCodes(std::string_view names) {
    if (names.empty() || names == kWholeCountry) {
        return {};
    }
    for (std::string_view item : SplitRegionItems(names)) {
        if (FindRegionByName(item) == nullptr) {
            return {{}, std::string(item)};
        }
    }
    return {RegionCodes(names), {}};
}

// The editor's rules for a vehicle about to be saved (`except_plate`: the
// plate of the vehicle an update changes), then what its menus and fields
// let through and the regions of the flow: the first refusal's text, or
// empty.
std::string judge(const Halvek::TCar& car, std::string_view except_plate, std::string_view model_names,
                  std::string_view model_codes, std::string_view unknown_region, const DuplicateCheck& duplicate) {
    if (const std::optional<RuleFailure> failure =
            CheckVehicle({car.plate_number, except_plate, car.locate_number, car.driver_name, model_names, model_codes,
                          car.length, car.tonnage, car.description, car.driver_id_number},
                         duplicate)) {
        return failure->message;
    }
    const MeasureInput measures[] = {
        {car.width, CarField::width}, {car.height, CarField::height}, {car.volume, CarField::volume}};
    if (const std::optional<RuleFailure> measure = CheckMeasures(measures)) {
        return measure->message;
    }
    if (!isMenuLength(car.length)) {
        return RuleMessage(Rule::unknownLength);
    }
    if (!isMenuTonnage(car.tonnage)) {
        return RuleMessage(Rule::unknownTonnage);
    }
    if (!unknown_region.empty()) {
        return "期望流向中的地区不存在: " + std::string(unknown_region);
    }
    return {};
}

// The cell of a column in the row being read, or nothing when the file has
// no such column.
using CellOf = std::function<std::optional<std::string_view>(Column)>;

// The fields a file can change, in column order.
constexpr std::array<Column, 16> kImported = {CarField::plate,    CarField::driver, CarField::mobile, CarField::gender,
                                              CarField::idNumber, CarField::model1, CarField::model2, CarField::model3,
                                              CarField::model4,   CarField::length, CarField::width,  CarField::height,
                                              CarField::tonnage,  CarField::volume, CarField::flow,   CarField::memo};

// A row whose plate is the listed vehicle's: the vehicle with the file's
// cells that read otherwise than the fleet window shows them, then the
// change-mobile dialog's rules for a new mobile and the editor's in edit
// mode. `again`: an earlier row of the file updates the same vehicle.
void planUpdate(ImportRow& row, const Halvek::TCar& before, const std::string& account, const CellOf& cellOf,
                const DuplicateCheck& duplicate, bool again) {
    row.update = true;
    Halvek::TCar& car = row.car;
    car = before; // with what the list knows of its position, which a save keeps
    car.register_contact_number = account;
    std::string flowNames(FieldText(before, CarField::flow));
    std::string unknownRegion;
    bool modelsKnown = true;
    std::string* models[] = {&car.model_1, &car.model_2, &car.model_3, &car.model_4};
    for (const Column column : kImported) {
        const std::optional<std::string_view> text = cellOf(column);
        if (!text || column == CarField::plate || *text == FieldText(before, column)) {
            continue;
        }
        if (column == CarField::gender) {
            car.driver_gender = *text == "女" ? "女" : "男";
            continue;
        }
        if (const CarText member = FieldMember(column)) {
            car.*member = *text;
            continue;
        }
        switch (column) {
        case CarField::model1:
        case CarField::model2:
        case CarField::model3:
        case CarField::model4: {
            const int group = static_cast<int>(column) - static_cast<int>(CarField::model1) + 1;
            const std::optional<std::string_view> code = text->empty() ? std::string_view() : modelCode(group, *text);
            if (!code) {
                modelsKnown = false;
                break;
            }
            *models[group - 1] = *code;
            break;
        }
        case CarField::flow: {
            const Flow flow = flowCodes(*text);
            unknownRegion = flow.unknown;
            if (!unknownRegion.empty()) {
                break; // refused below; the flow shows as it was
            }
            // As the service will list it.
            flowNames = flow.codes.empty() ? std::string(kWholeCountry) : RegionNames(flow.codes);
            break;
        }
        default:
            break;
        }
    }
    car.expected_flow = flowNames;
    for (const Column column : kImported) {
        const std::string_view was = FieldText(before, column);
        const std::string_view now = FieldText(car, column);
        if (was != now) {
            row.changes.push_back({column, std::string(was), std::string(now)});
        }
    }
    row.flow_names = flowNames;
    car.expected_flow = RegionCodes(flowNames); // the service takes codes
    if (row.changes.empty() && modelsKnown && unknownRegion.empty()) {
        return; // skipped: nothing to change
    }
    if (again) {
        row.refusal = RuleMessage(Rule::plateTaken);
        return;
    }
    if (car.locate_number != before.locate_number) {
        if (const auto refusal = CheckMobileChange(before.locate_number, car.locate_number,
                                                   duplicate(Halvek::kDuplicateAnyMobile, {}, car.locate_number))) {
            row.refusal = refusal->text;
            return;
        }
    }
    std::string names;
    for (const Column column : {CarField::model1, CarField::model2, CarField::model3, CarField::model4}) {
        if (const std::string_view name = FieldText(car, column); !name.empty()) {
            names += (names.empty() ? "" : ",") + std::string(name);
        }
    }
    const std::string modelCodes =
        modelsKnown ? car.model_1 + "," + car.model_2 + "," + car.model_3 + "," + car.model_4 : std::string();
    row.refusal = judge(car, car.plate_number, names, modelCodes, unknownRegion, duplicate);
}

} // namespace

long long ImportPlan::ready() const {
    return std::count_if(rows.begin(), rows.end(), [](const ImportRow& row) { return row.toSend(); });
}

long long ImportPlan::skipped() const {
    return std::count_if(rows.begin(), rows.end(), [](const ImportRow& row) { return row.skipped(); });
}

std::array<std::string, kColumnCount> ExportCells(const Halvek::TCar& car) {
    std::array<std::string, kColumnCount> cells;
    for (const CarField field : AllCarFields()) {
        cells[static_cast<std::size_t>(field)] = FieldText(car, field);
    }
    return cells;
}

ExportOutcome ExportCars(std::span<const Halvek::TCar* const> cars, const std::string& path) {
    ExportOutcome outcome;
    const std::optional<Format> format = FormatOf(path);
    if (!format) {
        outcome.error = std::string(kUnknownFormat);
        return outcome;
    }
    std::unique_ptr<SheetWriter> writer = OpenSheetWriter(path, *format, outcome.error);
    if (!writer) {
        return outcome;
    }
    std::array<std::string, kColumnCount> cells;
    std::copy(kColumns.begin(), kColumns.end(), cells.begin());
    writer->addRow(cells);
    for (const Halvek::TCar* car : cars) {
        if (car != nullptr) {
            cells = ExportCells(*car);
            writer->addRow(cells);
            ++outcome.written;
        }
    }
    outcome.ok = writer->finish(outcome.error);
    if (!outcome.ok) {
        outcome.written = 0;
    }
    return outcome;
}

ImportPlan PlanImport(const std::string& path, const Halvek::TFleetStore& fleet, const std::string& account,
                      bool update) {
    ImportPlan plan;
    std::optional<std::vector<SheetRow>> sheet = ReadSheet(path, kColumns, plan.error);
    if (!sheet) {
        return plan;
    }
    return PlanImport(std::move(*sheet), fleet, account, update);
}

ImportPlan PlanImport(std::vector<SheetRow> sheet, const Halvek::TFleetStore& fleet, const std::string& account,
                      bool update) {
    ImportPlan plan;
    if (sheet.empty()) {
        plan.error = "文件中没有表头和车辆";
        return plan;
    }
    // Where each column is; the first of two equal headers counts.
    std::array<std::optional<std::size_t>, kColumnCount> where;
    const std::vector<std::string>& header = sheet.front().cells;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const auto known = std::find(kColumns.begin(), kColumns.end(), Trimmed(header[i]));
        if (known != kColumns.end()) {
            auto& slot = where[static_cast<std::size_t>(known - kColumns.begin())];
            if (!slot) {
                slot = i;
            }
        }
    }
    std::string missing;
    for (Column column : kRequired) {
        if (!where[static_cast<std::size_t>(column)]) {
            missing += (missing.empty() ? "" : ", ") + std::string(Caption(column));
        }
    }
    if (!missing.empty()) {
        plan.error = "文件缺少以下列: " + missing;
        return plan;
    }

    // The fleet's plates and mobiles (with the plate that has each), looked
    // up the way the fleet's hasDuplicate does, but once per file instead of
    // a walk of the fleet per row.
    std::unordered_set<std::string> plates;
    std::unordered_map<std::string, std::string> mobiles;
    std::unordered_map<std::string_view, const Halvek::TCar*> listed;
    if (const Halvek::TCars* held = fleet.cars(); held != nullptr && held->cars) {
        for (const auto& car : *held->cars) {
            if (!car->plate_number.empty()) {
                plates.insert(car->plate_number);
                mobiles.emplace(car->locate_number, car->plate_number);
                listed.emplace(car->plate_number, car.get());
            }
        }
    }
    const DuplicateCheck duplicate = [&](int kind, std::string_view except_plate, std::string_view value) {
        const std::string key(value);
        if (kind == Halvek::kDuplicatePlate) {
            return plates.count(key) > 0 && key != except_plate;
        }
        const auto holder = mobiles.find(key);
        return holder != mobiles.end() && (kind == Halvek::kDuplicateAnyMobile || holder->second != except_plate);
    };
    std::unordered_set<std::string> updated; // a vehicle is updated by one row of a file at most
    std::unordered_set<std::string> freed;   // mobiles an update of the file gives up

    // One data row of the file as the plan holds it, its cells aside.
    const auto planRow = [&](const SheetRow& line) {
        const std::vector<std::string>& cells = line.cells;
        // Spreadsheet cells often carry padding around a plate or a number;
        // the memo alone is taken exactly as written.
        const auto cell = [&](Column column) -> std::string_view {
            const std::optional<std::size_t> at = where[static_cast<std::size_t>(column)];
            if (!at || *at >= cells.size()) {
                return {};
            }
            return column == CarField::memo ? std::string_view(cells[*at]) : Trimmed(cells[*at]);
        };
        ImportRow row;
        row.number = line.number;
        if (line.extraFields) {
            // Its texts are shifted or cut; saving any of them would lose data.
            row.car.plate_number = cell(CarField::plate);
            row.refusal = std::string(kExtraFields);
            return row;
        }
        if (update) {
            const auto found = listed.find(cell(CarField::plate));
            if (found != listed.end()) {
                const CellOf cellOf = [&](Column column) -> std::optional<std::string_view> {
                    if (!where[static_cast<std::size_t>(column)]) {
                        return std::nullopt;
                    }
                    return cell(column);
                };
                planUpdate(row, *found->second, account, cellOf, duplicate,
                           updated.count(found->second->plate_number) > 0);
                if (row.refusal.empty() && !row.changes.empty()) {
                    updated.insert(row.car.plate_number);
                    if (const std::string& old = found->second->locate_number; old != row.car.locate_number) {
                        row.after = freed.count(row.car.locate_number) > 0;
                        mobiles.erase(old);
                        mobiles[row.car.locate_number] = row.car.plate_number;
                        freed.insert(old);
                    }
                }
                return row;
            }
        }
        Halvek::TCar& car = row.car;
        car.register_contact_number = account;
        for (const Column column : kImported) {
            if (const CarText member = FieldMember(column); member != nullptr && column != CarField::gender) {
                car.*member = cell(column);
            }
        }
        car.driver_gender = cell(CarField::gender) == "女" ? "女" : "男";

        // Catalogue names to codes, each in its own group. A name the
        // catalogue lacks is a model the picker could not have chosen: the
        // model rule refuses it rather than the vehicle losing it.
        std::string names;
        bool modelsKnown = true;
        std::string* codes[] = {&car.model_1, &car.model_2, &car.model_3, &car.model_4};
        for (int g = 0; g < kModelGroupCount; ++g) {
            const std::string_view name = cell(static_cast<Column>(static_cast<int>(CarField::model1) + g));
            if (name.empty()) {
                continue;
            }
            const std::optional<std::string_view> code = modelCode(g + 1, name);
            if (!code) {
                modelsKnown = false;
                continue;
            }
            *codes[g] = *code;
            names += (names.empty() ? "" : ",") + std::string(name);
        }
        const std::string modelCodes =
            modelsKnown ? car.model_1 + "," + car.model_2 + "," + car.model_3 + "," + car.model_4 : std::string();

        row.flow_names = cell(CarField::flow);
        const Flow flow = flowCodes(row.flow_names);
        car.expected_flow = flow.codes;

        row.refusal = judge(car, {}, names, modelCodes, flow.unknown, duplicate);
        if (row.refusal.empty()) {
            // Later rows of the file meet this one as the editor would meet
            // it in the fleet once saved.
            plates.insert(car.plate_number);
            mobiles.emplace(car.locate_number, car.plate_number);
            row.after = freed.count(car.locate_number) > 0;
        }
        return row;
    };
    plan.rows.reserve(sheet.size() - 1);
    for (std::size_t r = 1; r < sheet.size(); ++r) {
        ImportRow row = planRow(sheet[r]);
        // The file's texts move into the plan rather than being copied: at
        // 100,000 rows a copy of every cell was about 100 MB.
        std::vector<std::string>& cells = sheet[r].cells;
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            if (where[c] && *where[c] < cells.size()) {
                row.cells[c] = std::move(cells[*where[c]]);
            }
        }
        std::vector<std::string>().swap(cells);
        plan.rows.push_back(std::move(row));
    }
    plan.ok = true;
    return plan;
}

namespace {

// What the answer to a row's save does, as the editor's save does.
void keepAnswer(ImportRow& row, const Halvek::THalvekResult& result) {
    if (!result.success) {
        row.refusal = Halvek::ErrorText(result, true);
        return;
    }
    row.saved = true;
}

int saveMode(const ImportRow& row) {
    return row.update ? Halvek::kModeEdit : Halvek::kModeAdd;
}

} // namespace

Halvek::THalvekResult SendRow(Halvek::TSession& session, ImportRow& row) {
    if (!row.toSend()) {
        return Halvek::THalvekResult{true, {}, {}, {}, false};
    }
    const Halvek::THalvekResult result = Halvek::SaveCar(session, row.car, saveMode(row));
    keepAnswer(row, result);
    return result;
}

Halvek::THalvekResult SendRows(Halvek::TSession& session, ImportPlan& plan,
                               const std::function<void(long long done, long long total)>& progress) {
    // The rows that take a mobile another row of the file gives up go last,
    // one at a time, once the rows before them have been answered.
    std::vector<ImportRow*> sending;
    std::size_t together = 0;
    for (const bool after : {false, true}) {
        for (ImportRow& row : plan.rows) {
            if (row.toSend() && row.after == after) {
                sending.push_back(&row);
            }
        }
        together = after ? together : sending.size();
    }
    const auto total = static_cast<long long>(sending.size());
    long long done = 0;
    if (progress) {
        progress(0, total);
    }
    Halvek::THalvekResult stopped{true, {}, {}, {}, false};
    Halvek::HttpClient& client = Halvek::HttpClient::instance();
    // Rows refused as not logged in (the token expired meanwhile): nothing
    // was saved, so they go again after one new login.
    std::vector<ImportRow*> again;
    const auto send = [&](std::vector<ImportRow*>& rows, std::size_t first, std::size_t count, int parallel) {
        client.perform(
            count, parallel, count,
            [&](std::size_t index) {
                const ImportRow& row = *rows[first + index];
                return Halvek::PostExchange(Halvek::SavePath(saveMode(row)), Halvek::SaveItems(session, row.car));
            },
            [&](std::size_t index, std::optional<std::string> body) {
                const Halvek::THalvekResult result = body ? Halvek::CheckResult(*body) : Halvek::NetworkFailure();
                if (result.code == Halvek::kNetworkFailureCode) {
                    // Unsent as far as anyone knows: the same file again
                    // finds what was saved and sends the rest.
                    stopped = result;
                    stopped.cancelled = client.cancelled();
                    return false;
                }
                if (result.code == Halvek::kNotLoggedInCode && &rows == &sending) {
                    again.push_back(rows[first + index]);
                    return true;
                }
                keepAnswer(*rows[first + index], result);
                ++done;
                if (progress) {
                    progress(done, total);
                }
                return true;
            });
    };
    try {
        send(sending, 0, together, Halvek::kParallelPages);
        if (stopped.success) {
            send(sending, together, sending.size() - together, 1);
        }
        if (stopped.success && !again.empty()) {
            const Halvek::THalvekResult login = session.renew();
            if (login.success) {
                send(again, 0, again.size(), 1);
            } else {
                for (ImportRow* row : again) {
                    keepAnswer(*row, login);
                }
            }
        }
    } catch (const std::exception&) {
        stopped = Halvek::NetworkFailure();
    }
    // The sending was stopped by the user: the rows sent got their answers,
    // the rest were never sent.
    if (stopped.success && client.sendingStopped() &&
        std::any_of(sending.begin(), sending.end(), [](const ImportRow* row) { return row->toSend(); })) {
        stopped = Halvek::NetworkFailure();
        stopped.cancelled = true;
    }
    return stopped;
}

std::vector<Halvek::TSaveOutcome> TakeSaved(ImportPlan& plan) {
    std::vector<Halvek::TSaveOutcome> saves;
    for (ImportRow& row : plan.rows) {
        if (!row.saved || row.taken) {
            continue;
        }
        row.taken = true;
        Halvek::TSaveOutcome save;
        save.result.success = true;
        // The fleet holds names, as the editor leaves a saved vehicle in it.
        save.car = std::make_unique<Halvek::TCar>(row.car);
        save.car->expected_flow = row.flow_names;
        save.mode = saveMode(row);
        save.replacing = row.update ? row.car.plate_number : std::string();
        saves.push_back(std::move(save));
    }
    return saves;
}

std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    bool lastBreak = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!lastBreak && !line.empty()) {
                line += ' ';
            }
            lastBreak = true;
            continue;
        }
        lastBreak = false;
        line += c;
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

std::string ChangesText(const ImportRow& row) {
    std::string line;
    for (const FieldChange& change : row.changes) {
        line += (line.empty() ? "" : "; ") + std::string(Caption(change.field)) + " " + OneLine(change.before) + " → " +
                OneLine(change.after);
    }
    return line;
}

} // namespace Zentra::Exchange
