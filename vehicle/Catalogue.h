// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <span>
#include <string>
#include <string_view>

// The fixed vehicle model catalogue and the fixed length and tonnage values.
// Everything here is compiled-in constant data: the catalogue is not loaded
// from the service and not configurable, so every lookup is a plain function
// that is safe on any thread. Texts are UTF-8.
namespace Zentra {

// One model: its code ("CM" + group number + "_" + two-digit entry number)
// and the name shown for it in the picker, the editor and the fleet grid.
struct ModelEntry {
    std::string_view code;
    std::string_view name;
};

// One column of the model picker: its heading and its entries in display
// order (by entry number, the catch-all entry 99 last).
struct ModelGroup {
    int number; // 1 to 4, as in the code prefix "CM<number>_"
    std::string_view heading;
    bool required; // groups 1 and 2 must be chosen for a vehicle to be saved
    std::span<const ModelEntry> entries;
};

inline constexpr int kModelGroupCount = 4;

// The four groups, group 1 first.
std::span<const ModelGroup> ModelGroups();

// The entries of group 1 to 4 in display order; empty for any other number.
std::span<const ModelEntry> ModelGroupEntries(int group);

// All 86 entries, group by group, in display order.
std::span<const ModelEntry> ModelEntries();

// Display name of a model code, or an empty text for an empty code or one the
// catalogue does not have. Codes are compared exactly, case included. The
// view points into static storage and stays valid for the whole run.
std::string_view modelName(std::string_view code);

// The names of the given codes, in order, joined with ","; an empty code or
// one without a name adds nothing, not even a separator, so the text never
// holds an empty item.
std::string ModelNames(std::span<const std::string_view> codes);

// The captions of the length menu (metres) and the tonnage menu (tonnes), in
// menu order. A caption is exactly the value stored in the vehicle record.
std::span<const std::string_view> LengthValues();
std::span<const std::string_view> TonnageValues();

} // namespace Zentra
