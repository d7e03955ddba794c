// SPDX-License-Identifier: Apache-2.0
#include "server/Vehicle.h"

#include "protocol/Wire.h"
#include "server/Text.h"
#include "vehicle/Catalogue.h"
#include "vehicle/Regions.h"
#include "vehicle/VehicleRules.h"

#include <string_view>

namespace Halvek::Server {
namespace {

// Limits far above anything real, so that a hostile client cannot fill the
// database or every list page with one field.
constexpr std::size_t kShortLimit = 20;
// Like kShortLimit, this is compared with CharCount by checkText. It applies only to the
// description, the one text checked as multi-line.
constexpr std::size_t kMemoLimit = 500;

// This collects refusal messages into the caller's JSON object. It holds a reference, so that
// object must outlive it.
class Messages {
public:
    explicit Messages(Json& out) : m_out(out) {}
    // Messages are keyed by the text's wire name.
    void add(std::string Vehicle::*field, std::string message) {
        // Each message is appended to an array under the field's wire name, so one field can
        // gather several messages.
        m_out[std::string(Wire::SavedName(field))].push_back(std::move(message));
    }

private:
    Json& m_out;
};

// Encoding, control characters and size; false when the field is refused
// already and its own rules would only add noise.
bool checkText(Messages& messages, std::string Vehicle::*field, std::string_view label, std::string_view text,
               std::size_t limit, bool multiLine = false) {
    // Encoding is checked before length so that CharCount only ever sees valid UTF-8. The limit is
    // compared with CharCount rather than the byte size.
    if (!IsValidUtf8(text) || HasControlChar(text, multiLine)) {
        messages.add(field, std::string(label) + "包含无效字符!");
        return false;
    }
    if (CharCount(text) > limit) {
        messages.add(field, std::string(label) + "不能超过" + std::to_string(limit) + "个字符!");
        return false;
    }
    return true;
}

void checkModel(Messages& messages, std::string Vehicle::*field, const Zentra::ModelGroup& group,
                std::string_view code) {
    // A code refused by the text checks gets only that message. A blank code is refused only when
    // its group is required.
    if (!checkText(messages, field, group.heading, code, kShortLimit))
        return;
    if (code.empty()) {
        if (group.required)
            messages.add(field, "请选择" + std::string(group.heading) + "!");
        return;
    }
    // A code must begin with its group's prefix, for example "CM2_" for group number 2, and be
    // known to modelName. substr copes with codes shorter than the prefix.
    const std::string prefix = "CM" + std::to_string(group.number) + "_";
    if (code.substr(0, prefix.size()) != prefix || Zentra::modelName(code).empty())
        messages.add(field, std::string(group.heading) + "代码无效!");
}

void checkFlow(Messages& messages, std::string_view codes) {
    constexpr std::string Vehicle::*field = &Vehicle::expected_flow;
    // The length limit grows with the number of entries in the region table.
    if (!checkText(messages, field, "期望流向", codes, Zentra::RegionTable().size() * 7))
        return;
    if (codes.empty())
        return; // no expected flow: the whole country
    // Checking stops at the first unknown code, so a flow with several bad codes yields one
    // message.
    for (std::string_view code : Zentra::SplitRegionItems(codes)) {
        if (Zentra::FindRegionByCode(code) == nullptr) {
            messages.add(field, "期望流向中有无法识别的地区!");
            return;
        }
    }
}

} // namespace

Json CheckVehicleRequest(const Vehicle& v, const VehicleConflicts& conflicts) {
    Json out = Json::object();
    Messages messages(out);

    // A plate conflict is reported only for a well-formed plate, so a malformed plate gets a
    // single message.
    if (!Zentra::checkPlate(v.plate_number))
        messages.add(&Vehicle::plate_number, Zentra::RuleMessage(Zentra::Rule::badPlate));
    else if (conflicts.plateTaken)
        messages.add(&Vehicle::plate_number, Zentra::RuleMessage(Zentra::Rule::plateTaken));

    if (checkText(messages, &Vehicle::locate_number, "随车手机", v.locate_number, kShortLimit)) {
        // A taken mobile is reported ahead of the blank and format checks, so this field gets at
        // most one rule message.
        if (conflicts.mobileTaken)
            messages.add(&Vehicle::locate_number, Zentra::RuleMessage(Zentra::Rule::mobileTaken));
        else if (Trimmed(v.locate_number).empty())
            messages.add(&Vehicle::locate_number, Zentra::RuleMessage(Zentra::Rule::noMobile));
        else if (!Zentra::checkMobile(v.locate_number))
            messages.add(&Vehicle::locate_number, Zentra::RuleMessage(Zentra::Rule::badMobile));
    }

    if (checkText(messages, &Vehicle::driver_name, "随车司机", v.driver_name, kShortLimit)) {
        if (Trimmed(v.driver_name).empty())
            messages.add(&Vehicle::driver_name, Zentra::RuleMessage(Zentra::Rule::noDriver));
        else if (Zentra::hasBadChar(v.driver_name))
            messages.add(&Vehicle::driver_name, Zentra::RuleMessage(Zentra::Rule::badDriverChar));
    }

    // The comparison is exact: surrounding whitespace or any other value is refused.
    if (v.driver_gender != "男" && v.driver_gender != "女")
        messages.add(&Vehicle::driver_gender, "司机性别只能是男或女!");

    if (checkText(messages, &Vehicle::driver_id_number, "身份证号", v.driver_id_number, kShortLimit) &&
        !Zentra::checkIdNumber(v.driver_id_number))
        messages.add(&Vehicle::driver_id_number, Zentra::RuleMessage(Zentra::Rule::badIdNumber));
    checkFlow(messages, v.expected_flow);

    // model_1 to model_4 are checked against the catalogue's groups in that order, each with its
    // own heading, number and required flag.
    const auto groups = Zentra::ModelGroups();
    checkModel(messages, &Vehicle::model_1, groups[0], v.model_1);
    checkModel(messages, &Vehicle::model_2, groups[1], v.model_2);
    checkModel(messages, &Vehicle::model_3, groups[2], v.model_3);
    checkModel(messages, &Vehicle::model_4, groups[3], v.model_4);

    // Length and tonnage only need to be non-blank, while volume, width and height below must pass
    // checkMeasure.
    if (checkText(messages, &Vehicle::length, "车长", v.length, kShortLimit) && Trimmed(v.length).empty())
        messages.add(&Vehicle::length, Zentra::RuleMessage(Zentra::Rule::noLength));
    if (checkText(messages, &Vehicle::tonnage, "吨位", v.tonnage, kShortLimit) && Trimmed(v.tonnage).empty())
        messages.add(&Vehicle::tonnage, Zentra::RuleMessage(Zentra::Rule::noTonnage));
    // Numbers or nothing: a text here would reach every client as a figure.
    if (checkText(messages, &Vehicle::volume, "容积", v.volume, kShortLimit) && !Zentra::checkMeasure(v.volume))
        messages.add(&Vehicle::volume, Zentra::RuleMessage(Zentra::Rule::badVolume));
    if (checkText(messages, &Vehicle::width, "车宽", v.width, kShortLimit) && !Zentra::checkMeasure(v.width))
        messages.add(&Vehicle::width, Zentra::RuleMessage(Zentra::Rule::badWidth));
    if (checkText(messages, &Vehicle::height, "车高", v.height, kShortLimit) && !Zentra::checkMeasure(v.height))
        messages.add(&Vehicle::height, Zentra::RuleMessage(Zentra::Rule::badHeight));

    // Only the memo passes multiLine, so only here are tab, CR and LF accepted.
    if (checkText(messages, &Vehicle::description, "备注", v.description, kMemoLimit, true) &&
        Zentra::hasBadChar(v.description))
        messages.add(&Vehicle::description, Zentra::RuleMessage(Zentra::Rule::badMemoChar));
    // An object with no keys means no field was refused and the vehicle may be stored.
    return out;
}

Json VehicleJson(const StoredVehicle& s) {
    // Every key of a listed vehicle in the order the client reads them; the
    // flow is stored as region codes and listed as their names.
    Json listed = Json::object();
    // Keys follow Wire::kListedTexts. Each value is the stored member read through its member
    // pointer, except expected_flow, whose region codes are turned into names.
    for (const Wire::VehicleText& text : Wire::kListedTexts) {
        listed[std::string(text.name)] =
            text.member == &Vehicle::expected_flow ? Zentra::RegionNames(s.car.expected_flow) : s.car.*text.member;
    }
    return listed;
}

} // namespace Halvek::Server
