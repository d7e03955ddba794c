// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "vehicle/Car.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The fields of a vehicle as people see them: the grid's columns, the
// spreadsheet's columns, the search choices and the field a rule refuses.
// Each field's caption is written once here, so a caption renamed in one
// place cannot silently break the search or the import of another.
namespace Zentra {

enum class CarField {
    plate,
    info, // the model names
    driver,
    mobile,
    location,
    locatedTime,
    flow,
    status, // whether locating is enabled
    gender,
    idNumber,
    model1,
    model2,
    model3,
    model4,
    length,
    width,
    height,
    tonnage,
    volume,
    memo,
};

inline constexpr std::size_t kCarFieldCount = 20;
// The first fields, in enum order, are the columns of the fleet grid.
inline constexpr std::size_t kGridFieldCount = 8;

// Every field in enum order, which is also the spreadsheet's column order.
std::span<const CarField> AllCarFields();

// The column header in the grid and in a spreadsheet, and the search choice.
std::string_view Caption(CarField field);

// The field with this caption, or nothing.
std::optional<CarField> CarFieldByCaption(std::string_view caption);

// The text a field shows for a vehicle: the record's own text, "已注册" or
// "未注册" for the status, a model's name, "全国" for an empty flow. The view
// points into the vehicle or into static storage.
std::string_view FieldText(const Halvek::TCar& car, CarField field);

inline constexpr std::string_view kRegistered = "已注册";
inline constexpr std::string_view kUnregistered = "未注册";

// The search: "全部" (no field) looks in every searched text at once.
inline constexpr std::string_view kSearchAll = "全部";
struct SearchChoice {
    std::string_view caption;
    std::optional<CarField> field;
};
// The choices the search offers, "全部" first.
std::span<const SearchChoice> SearchChoices();
// The choice with this caption, or nullptr.
const SearchChoice* FindSearchChoice(std::string_view caption);

using CarText = std::string Halvek::TCar::*;
// The texts a search of `field` looks in: every searched text for none, the
// expected flow for the flow (searched, though no choice offers it), nothing
// for a field that is not searched.
std::vector<CarText> SearchedTexts(std::optional<CarField> field);
// The member a field's text is held in as shown, or nullptr for the fields
// shown through a lookup (flow, status, the four models).
CarText FieldMember(CarField field);

} // namespace Zentra
