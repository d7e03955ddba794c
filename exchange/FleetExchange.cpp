#include "exchange/FleetExchange.h"

#include "service/VehicleRequests.h"
#include "vehicle/CarFields.h"
#include "vehicle/Catalogue.h"
#include "vehicle/Regions.h"
#include "vehicle/Text.h"
#include "vehicle/VehicleRules.h"

#include <algorithm>
#include <memory>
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

} // namespace

long long ImportPlan::ready() const {
    return std::count_if(rows.begin(), rows.end(), [](const ImportRow& row) { return row.refusal.empty(); });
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

ImportPlan PlanImport(const std::string& path, const std::string& account) {
    ImportPlan plan;
    std::optional<std::vector<SheetRow>> sheet = ReadSheet(path, plan.error);
    if (!sheet) {
        return plan;
    }
    return PlanImport(*sheet, account);
}

ImportPlan PlanImport(const std::vector<SheetRow>& sheet, const std::string& account) {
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

    // The fleet's plates and mobiles, looked up the way HasDuplicate does for
    // a new vehicle, but once per file instead of a walk of the fleet per row.
    std::unordered_set<std::string> plates;
    std::unordered_set<std::string> mobiles;
    if (const Halvek::TCars* fleet = Halvek::CurrentCars(); fleet != nullptr && fleet->cars) {
        for (const auto& car : *fleet->cars) {
            if (!car->plate_number.empty()) {
                plates.insert(car->plate_number);
                mobiles.insert(car->locate_number);
            }
        }
    }
    const DuplicateCheck duplicate = [&](int kind, std::string_view, std::string_view value) {
        const std::string key(value);
        return kind == Halvek::kDuplicatePlate ? plates.count(key) > 0 : mobiles.count(key) > 0;
    };

    plan.rows.reserve(sheet.size() - 1);
    for (std::size_t r = 1; r < sheet.size(); ++r) {
        const std::vector<std::string>& cells = sheet[r].cells;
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
        row.number = sheet[r].number;
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            if (where[c] && *where[c] < cells.size()) {
                row.cells[c] = cells[*where[c]];
            }
        }
        Halvek::TCar& car = row.car;
        car.register_contact_number = account;
        car.plate_number = cell(CarField::plate);
        car.driver_name = cell(CarField::driver);
        car.locate_number = cell(CarField::mobile);
        car.driver_gender = cell(CarField::gender) == "女" ? "女" : "男";
        car.driver_id_number = cell(CarField::idNumber);
        car.length = cell(CarField::length);
        car.width = cell(CarField::width);
        car.height = cell(CarField::height);
        car.tonnage = cell(CarField::tonnage);
        car.volume = cell(CarField::volume);
        car.description = cell(CarField::memo);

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

        const std::optional<RuleFailure> failure = CheckVehicle({car.plate_number,
                                                                 {},
                                                                 car.locate_number,
                                                                 car.driver_name,
                                                                 names,
                                                                 modelCodes,
                                                                 car.length,
                                                                 car.tonnage,
                                                                 car.description},
                                                                duplicate);
        const MeasureInput measures[] = {
            {car.width, CarField::width}, {car.height, CarField::height}, {car.volume, CarField::volume}};
        const std::optional<RuleFailure> measure = failure ? std::nullopt : CheckMeasures(measures);
        if (failure) {
            row.refusal = failure->message;
        } else if (measure) {
            row.refusal = measure->message;
        } else if (!isMenuLength(car.length)) {
            row.refusal = RuleMessage(Rule::unknownLength);
        } else if (!isMenuTonnage(car.tonnage)) {
            row.refusal = RuleMessage(Rule::unknownTonnage);
        } else if (!flow.unknown.empty()) {
            row.refusal = "期望流向中的地区不存在: " + flow.unknown;
        } else {
            // Later rows of the file meet this one as the editor would meet
            // it in the fleet once saved.
            plates.insert(car.plate_number);
            mobiles.insert(car.locate_number);
        }
        plan.rows.push_back(std::move(row));
    }
    plan.ok = true;
    return plan;
}

Halvek::THalvekResult SendRow(ImportRow& row) {
    const Halvek::THalvekResult result = Halvek::SaveCar(row.car, Halvek::kModeAdd);
    if (!result.success) {
        row.refusal = Halvek::ErrorText(result, true);
        return result;
    }
    row.saved = true;
    // The list holds names, as the editor leaves a saved vehicle in it.
    auto listed = std::make_unique<Halvek::TCar>(row.car);
    listed->expected_flow = row.flow_names;
    Halvek::InsertCar(std::move(listed));
    return result;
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

} // namespace Zentra::Exchange
