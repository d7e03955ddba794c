// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "vehicle/Car.h"
#include "vehicle/CarFields.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The character-level rules a vehicle must pass before it is saved. They are
// plain functions over UTF-8 text so that the editor window, the command-line
// tool and the local server judge a vehicle the same way. Lengths and
// positions count whole characters: a Chinese character is one character.
namespace Zentra {

// The characters that may open a plate, in keypad order: the provincial
// abbreviations (both of them for 贵州, 云南, 陕西 and 甘肃) and 挂 for
// trailers. Each item is one character.
std::span<const std::string_view> PlatePrefixes();

// The characters refused in free texts such as the driver's name and the
// memo, as the message to the user spells them out (the backslash and the
// semicolon appear twice there; it is still a set of single characters).
inline constexpr std::string_view kBadChars = R"chars(!#$%^&*()=+|\[]{};:\",?/<>;')chars";

// True for a plate of exactly seven characters: a prefix character, an ASCII
// letter, then five ASCII letters or digits. Either letter case passes and
// nothing is converted.
bool checkPlate(std::string_view text);

// True when the text contains any character of kBadChars.
bool hasBadChar(std::string_view text);

// True for model codes joined with "," that have exactly four entries whose
// first two (trailer and axles, cargo box) are not empty. An empty text has
// no entries and is refused.
bool checkModel(std::string_view codes);

// True for a mainland mobile number: 11 ASCII digits, the first a 1.
bool checkMobile(std::string_view text);

// True for an empty text, 15 ASCII digits (the old ID number), or 17 ASCII
// digits and the check character of GB 11643 (a digit or an upper-case X).
bool checkIdNumber(std::string_view text);

// The GB 11643 check character of the first 17 digits of an ID number; the
// demo data of the server makes valid numbers with it.
char IdNumberCheckChar(std::string_view first17);

// What the vehicle rules look at, as UTF-8 texts. `except_plate` is the plate
// the vehicle was loaded with (empty for a new one): the vehicle itself is no
// duplicate of its own plate and mobile.
struct VehicleInput {
    std::string_view plate;
    std::string_view except_plate;
    std::string_view mobile;
    std::string_view driver;
    std::string_view model_names; // as shown, joined with ","
    std::string_view model_codes; // the four codes joined with ","
    std::string_view length;
    std::string_view tonnage;
    std::string_view memo;
    // Last, so a caller that does not know the field yet still compiles (and
    // an empty ID number passes).
    std::string_view id_number{};
};

// The rules, in the order CheckVehicle applies them.
enum class Rule {
    badPlate,
    plateTaken,
    mobileTaken,
    noMobile,
    noDriver,
    noModel,
    noLength,
    noTonnage,
    badDriverChar,
    badMemoChar,
    // Numbers that cannot exist: texts and paid locates would go nowhere.
    badMobile,
    badIdNumber,
    // Past the editor's order: what the menus and the number fields let
    // through, checked for the import and the server as well.
    badWidth,
    badHeight,
    badVolume,
    unknownLength,
    unknownTonnage,
};

// The text a refusal by `rule` shows, exactly: the editor, the import and the
// server all say the same.
std::string RuleMessage(Rule rule);

// The field a rule refuses, so the editor can put the focus there; the model
// rule points at the first model field.
CarField RuleField(Rule rule);

struct RuleFailure {
    Rule rule;
    std::string message; // RuleMessage(rule)
    CarField field;      // RuleField(rule)
};

// Tells whether a value is taken already; the kinds are kDuplicatePlate and
// its siblings.
using DuplicateCheck = std::function<bool(int kind, std::string_view except_plate, std::string_view value)>;

// The rules a vehicle must pass before it is saved, in the order the user
// meets them: the first one it fails, or nothing. Duplicates are looked up
// with `duplicate`, Halvek::HasDuplicate (the fleet in memory) when empty; an
// import adds the rows of its own file.
std::optional<RuleFailure> CheckVehicle(const VehicleInput& input, const DuplicateCheck& duplicate = {});

// The change-mobile dialog's rules for a vehicle's new on-board mobile, in
// its order: the first refusal, with the title its box carries, or nothing.
// `any_taken` tells whether some vehicle of the fleet already has the new
// number (HasDuplicate of kDuplicateAnyMobile). The texts are compared as
// typed, and a new number must pass checkMobile. An import that changes a
// mobile applies them too.
struct MobileRefusal {
    std::string_view title;
    std::string_view text;
};
std::optional<MobileRefusal> CheckMobileChange(std::string_view old_mobile, std::string_view new_mobile,
                                               bool any_taken);

// Writes the texts a listed vehicle is shown and searched with: the model
// names in vehicle_info, and "全国" for an empty expected flow.
void PrepareListedVehicle(Halvek::TCar& car);

// True for an empty text or a non-negative decimal of at most four digits
// before and two after the point ("2.35", "45", "0.5"): how width, height
// and volume are written, at most 9999.99, far above any vehicle, so a
// typing slip is caught. Letters, signs, spaces and a lone point are
// refused.
bool checkMeasure(std::string_view text);

// A measure and what a refusal of it says.
struct MeasureInput {
    std::string_view text;
    CarField field; // width, height or volume
};

// The width, height and volume rules, checked after CheckVehicle: the
// first measure that fails, or nothing.
std::optional<RuleFailure> CheckMeasures(std::span<const MeasureInput> measures);

// True when the length or tonnage is one the editor's menus offer (or
// empty: CheckVehicle refuses that first).
bool isMenuLength(std::string_view text);
bool isMenuTonnage(std::string_view text);

} // namespace Zentra
