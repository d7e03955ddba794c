// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The fixed table of regions that a vehicle's expected flow is chosen from,
// and the conversions between region names (what the user sees) and region
// codes (what the service stores). Constant data and pure functions: safe on
// any thread. Texts are UTF-8.
namespace Zentra {

// One row of the table: a six-digit GB/T 2260 code and the division's full
// name. Digits 1-2 of the code name the province, 3-4 the prefecture-level
// unit, 5-6 the county-level unit.
struct Region {
    std::string_view code;
    std::string_view name;
};

// The name that stands for every region at once. It has no codes of its own.
inline constexpr std::string_view kWholeCountry = "全国";

// All 425 rows in ascending code order: the 31 provincial-level divisions,
// each directly followed by its prefecture-level divisions and the
// county-level cities the picker offers. Names are unique.
std::span<const Region> RegionTable();

// A province row is one whose digits 3-4 are "00"; every other row belongs
// to the nearest province row above it.
bool IsProvinceRow(const Region& row);

// The rows that belong to the province row `province` (which must be an
// element of RegionTable()), in table order; empty for a municipality.
std::span<const Region> ProvinceMembers(const Region& province);

// The row with exactly this name or code, or nullptr.
const Region* FindRegionByName(std::string_view name);
const Region* FindRegionByCode(std::string_view code);

// Splits a list joined with "," into its items, dropping blanks around each
// item. An empty item between two commas stays an item; an empty text has no
// items. The views point into `list`.
std::vector<std::string_view> SplitRegionItems(std::string_view list);

// Codes of all rows under the two-digit province prefix (rows whose digits
// 3-4 are not "00"), in table order, joined with ","; empty when none.
std::string ProvinceCityCodes(std::string_view prefix);

// Codes for one name: a subordinate row gives its own code; a province gives
// the codes of all its rows (ProvinceCityCodes), a municipality its own code.
// An unknown name gives an empty text.
std::string AreaCode(std::string_view name);

// Codes for names joined with ",": each item's AreaCode, joined with ",". An
// unknown name leaves an empty item in its place so the positions still
// line up. kWholeCountry and an empty text give an empty text.
std::string RegionCodes(std::string_view names);

// The inverse of RegionCodes, for the server, which stores codes and answers
// with names: codes joined with "," become names joined with ",". A run of
// codes that is exactly a province's full member list (what RegionCodes
// makes of a province name) becomes that province's name again, so a choice
// made in the picker comes back as the user made it. Any other code gives
// its own row's name, an unknown code an empty item. An empty text gives an
// empty text.
std::string RegionNames(std::string_view codes);

} // namespace Zentra
