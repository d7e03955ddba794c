// SPDX-License-Identifier: Apache-2.0
#include "vehicle/CarFields.h"

#include "vehicle/Catalogue.h"
#include "vehicle/Regions.h"

#include <algorithm>
#include <array>

namespace Zentra {
namespace {

using Halvek::TCar;

// One table row: the field, its caption for the grid and spreadsheet header, and the member
// holding its shown text. A null member means FieldText builds the text through a lookup instead.
struct FieldRow {
    CarField field;
    std::string_view caption;
    CarText text; // nullptr where the shown text is made from others
};

// Rows must stay in CarField order, because row() indexes this array by the enum's value. The
// static_assert below checks that each row's field equals its position.
constexpr std::array<FieldRow, kCarFieldCount> kFields{{
    {CarField::plate, "车牌号码", &TCar::plate_number},
    {CarField::info, "车辆信息", &TCar::vehicle_info},
    {CarField::driver, "司机信息", &TCar::driver_name},
    {CarField::mobile, "随车手机", &TCar::locate_number},
    {CarField::location, "当前位置", &TCar::location},
    {CarField::locatedTime, "定位时间", &TCar::located_time},
    {CarField::flow, "期望流向", nullptr},
    {CarField::status, "服务状态", nullptr},
    {CarField::gender, "司机性别", &TCar::driver_gender},
    {CarField::idNumber, "身份证号", &TCar::driver_id_number},
    {CarField::model1, "拖挂及轮轴", nullptr},
    {CarField::model2, "货厢结构", nullptr},
    {CarField::model3, "特殊功能", nullptr},
    {CarField::model4, "厂商品牌", nullptr},
    {CarField::length, "车长", &TCar::length},
    {CarField::width, "车宽", &TCar::width},
    {CarField::height, "车高", &TCar::height},
    {CarField::tonnage, "吨位", &TCar::tonnage},
    {CarField::volume, "容积", &TCar::volume},
    {CarField::memo, "备注", &TCar::description},
}};

// Walks the table at compile time, so a row added, dropped or moved out of enum order stops the
// build rather than making row() return the wrong row.
constexpr bool inEnumOrder() {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (static_cast<std::size_t>(kFields[i].field) != i)
            return false;
    }
    return true;
}
static_assert(inEnumOrder(), "the field table is indexed by the enum");

// Built at compile time from the table, so AllCarFields gives the fields in the same order as the
// captions without a second hand-kept list.
constexpr std::array<CarField, kCarFieldCount> kAll = [] {
    std::array<CarField, kCarFieldCount> all{};
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = kFields[i].field;
    return all;
}();

// "全部" comes first with no field. The other five captions repeat those of the table, and their
// fields decide which texts SearchedTexts allows.
constexpr std::array<SearchChoice, 6> kSearchChoices{{
    {kSearchAll, std::nullopt},
    {"车牌号码", CarField::plate},
    {"随车手机", CarField::mobile},
    {"司机信息", CarField::driver},
    {"当前位置", CarField::location},
    {"车辆信息", CarField::info},
}};

// What "全部" looks in: the choices' texts and the expected flow.
constexpr std::array<CarText, 6> kSearchedByAll{&TCar::plate_number, &TCar::driver_name,  &TCar::locate_number,
                                                &TCar::location,     &TCar::vehicle_info, &TCar::expected_flow};

// There is no range check, so the field must be one of the 20 enumerators.
const FieldRow& row(CarField field) {
    return kFields[static_cast<std::size_t>(field)];
}

} // namespace

std::span<const CarField> AllCarFields() {
    return kAll;
}

std::string_view Caption(CarField field) {
    return row(field).caption;
}

// Searches the 20 captions in turn and compares bytes exactly, so a caption with surrounding
// blanks finds nothing.
std::optional<CarField> CarFieldByCaption(std::string_view caption) {
    const auto it =
        std::find_if(kFields.begin(), kFields.end(), [&](const FieldRow& r) { return r.caption == caption; });
    return it != kFields.end() ? std::optional(it->field) : std::nullopt;
}

// Each of the six rows with a null member has its own case here, so the default only dereferences
// members that the table sets.
std::string_view FieldText(const TCar& car, CarField field) {
    switch (field) {
    case CarField::flow:
        // An empty flow shows as "全国", the same constant PrepareListedVehicle writes into the
        // record.
        return car.expected_flow.empty() ? kWholeCountry : std::string_view(car.expected_flow);
    case CarField::status:
        // Only the exact text "1" counts as registered; anything else, empty included, shows as
        // unregistered.
        return car.locate_status == "1" ? kRegistered : kUnregistered;
    case CarField::model1:
        // An empty or unknown model code shows as empty text.
        return modelName(car.model_1);
    case CarField::model2:
        return modelName(car.model_2);
    case CarField::model3:
        return modelName(car.model_3);
    case CarField::model4:
        return modelName(car.model_4);
    default:
        return car.*row(field).text;
    }
}

CarText FieldMember(CarField field) {
    return row(field).text;
}

std::span<const SearchChoice> SearchChoices() {
    return kSearchChoices;
}

const SearchChoice* FindSearchChoice(std::string_view caption) {
    const auto it = std::find_if(kSearchChoices.begin(), kSearchChoices.end(),
                                 [&](const SearchChoice& c) { return c.caption == caption; });
    return it != kSearchChoices.end() ? &*it : nullptr;
}

// For example, CarField::info matches a choice and gives vehicle_info, CarField::gender matches
// none and gives an empty list, and no field gives all six texts of kSearchedByAll.
std::vector<CarText> SearchedTexts(std::optional<CarField> field) {
    if (!field) {
        return {kSearchedByAll.begin(), kSearchedByAll.end()};
    }
    // The flow is searched through the stored expected_flow text, not through the "全国" that
    // FieldText shows for an empty one.
    if (*field == CarField::flow) {
        return {&TCar::expected_flow};
    }
    for (const SearchChoice& choice : kSearchChoices) {
        if (choice.field == field) {
            // Only choices with a field can match here, since field holds a value by this point
            // and the "全部" choice has none.
            return {row(*field).text};
        }
    }
    return {};
}

} // namespace Zentra
