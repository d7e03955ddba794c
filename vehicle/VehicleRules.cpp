// SPDX-License-Identifier: Apache-2.0
#include "vehicle/VehicleRules.h"

#include "vehicle/Catalogue.h"
#include "vehicle/Text.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace Zentra {
namespace {

// Each prefix is one Chinese character as a UTF-8 text, and checkPlate compares the plate's first
// character against them as whole strings.
constexpr std::array<std::string_view, 36> kPlatePrefixes{
    "京", "津", "沪", "渝", "冀", "晋", "辽", "吉", "黑", "苏", "浙", "皖", "闽", "赣", "鲁", "豫", "鄂", "湘",
    "粤", "琼", "川", "黔", "滇", "贵", "云", "陕", "秦", "甘", "陇", "青", "藏", "桂", "蒙", "宁", "新", "挂",
};

// Used by CheckVehicle through RuleMessage and by CheckMobileChange, so both refusals read the
// same.
constexpr std::string_view kBadMobile = "随车手机必须是以1开头的11位数字!";

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isDigit);
}

constexpr bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Byte length of the character that starts at `pos`. A byte that does not
// start a complete UTF-8 sequence counts as one character of its own, so
// malformed input is judged character by character instead of being read
// past its end; such a character never equals a prefix, letter or digit.
std::size_t charLength(std::string_view text, std::size_t pos) {
    // Looser than Utf8SequenceLength: only the lead byte's range and the continuation bytes' top
    // bits are checked, which is enough to split a plate into characters.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    // A sequence cut off by the end of the text falls back to one byte, so text[pos + i] below
    // never reads past the end.
    if (length == 1 || pos + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(static_cast<unsigned char>(text[pos + i])))
            return 1;
    }
    return length;
}

// Takes a whole character, so a multi-byte character, full-width letters included, is never a
// letter here.
constexpr bool isAsciiLetter(std::string_view ch) {
    return ch.size() == 1 && ((ch[0] >= 'A' && ch[0] <= 'Z') || (ch[0] >= 'a' && ch[0] <= 'z'));
}

constexpr bool isAsciiLetterOrDigit(std::string_view ch) {
    return isAsciiLetter(ch) || (ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9');
}

} // namespace

std::span<const std::string_view> PlatePrefixes() {
    return kPlatePrefixes;
}

// "京A12345" splits into 京, A and five ASCII characters, seven in all, and passes. "京1A2345" fails
// because its second character is not a letter, and an empty text has zero characters and fails.
bool checkPlate(std::string_view text) {
    constexpr std::size_t kPlateLength = 7;
    std::array<std::string_view, kPlateLength> chars;
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        // Stops before an eighth entry would be written into chars, which holds only seven.
        if (count == kPlateLength)
            return false; // an eighth character
        const std::size_t length = charLength(text, pos);
        chars[count] = text.substr(pos, length);
        pos += length;
    }
    if (count != kPlateLength)
        return false;
    if (std::find(kPlatePrefixes.begin(), kPlatePrefixes.end(), chars[0]) == kPlatePrefixes.end())
        return false;
    if (!isAsciiLetter(chars[1]))
        return false;
    // Positions 3 to 7 accept letters of either case as well as digits.
    return std::all_of(chars.begin() + 2, chars.end(), isAsciiLetterOrDigit);
}

bool hasBadChar(std::string_view text) {
    // Every forbidden character is ASCII, and in UTF-8 no byte of a
    // multi-byte character lies in the ASCII range, so a byte search finds
    // exactly the whole-character matches: a Chinese character never matches.
    return text.find_first_of(kBadChars) != std::string_view::npos;
}

// Only byte length and digits are checked, so "13800000000" passes while "+8613800000000" and a
// blank-padded number fail.
bool checkMobile(std::string_view text) {
    return text.size() == 11 && text[0] == '1' && allDigits(text);
}

// Seventeen '1' digits give a sum of 100, the sum of the weights; 100 mod 11 is 1, and kCheck[1]
// is '0'. The input must be digits, which checkIdNumber makes sure of before calling.
char IdNumberCheckChar(std::string_view first17) {
    // GB 11643: the weights are 2^(17-i) mod 11, the sum's remainder picks
    // the character.
    constexpr std::array<int, 17> kWeights{7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    constexpr std::string_view kCheck = "10X98765432";
    int sum = 0;
    // A shorter input adds up only the digits it has.
    for (std::size_t i = 0; i < kWeights.size() && i < first17.size(); ++i) {
        sum += (first17[i] - '0') * kWeights[i];
    }
    return kCheck[static_cast<std::size_t>(sum % 11)];
}

bool checkIdNumber(std::string_view text) {
    // An empty number is accepted, so the field is optional. A 15-digit number has no check
    // character and passes on its digits alone.
    if (text.empty() || (text.size() == 15 && allDigits(text))) {
        return true;
    }
    // The last character is compared exactly, so a lowercase x fails where X is expected.
    return text.size() == 18 && allDigits(text.substr(0, 17)) && text[17] == IdNumberCheckChar(text.substr(0, 17));
}

// The codes must be four items joined by exactly three commas, and the first two items must be
// non-empty. "CM1_01,CM2_04,," passes, while ",CM2_04,," and "CM1_01,CM2_04," fail. The codes
// themselves are not looked up in the catalogue.
bool checkModel(std::string_view codes) {
    if (codes.empty())
        return false;
    if (std::count(codes.begin(), codes.end(), ',') != 3)
        return false;
    const std::size_t first = codes.find(',');
    const std::size_t second = codes.find(',', first + 1);
    // first is the first comma's position, so first > 0 means item one is non-empty and second >
    // first + 1 means item two is.
    return first > 0 && second > first + 1;
}

std::string RuleMessage(Rule rule) {
    // The message ends with the forbidden characters themselves in brackets, so the user sees
    // which ones to remove.
    const auto badChars = [](std::string_view what) { return std::string(what) + " [" + std::string(kBadChars) + "]"; };
    switch (rule) {
    case Rule::badPlate:
        return "车牌号码格式不正确!";
    case Rule::plateTaken:
        return "车牌号码已经添加!";
    case Rule::mobileTaken:
        return "随车手机已经添加!";
    case Rule::noMobile:
        return "请输入随车手机!";
    case Rule::noDriver:
        return "请输入随车司机!";
    case Rule::noModel:
        // The two blank lines inside the message use CR LF line ends.
        return "请选择车型!\r\n\r\n拖挂轮轴和货厢结构为必填项!";
    case Rule::noLength:
        return "请选择车长!";
    case Rule::noTonnage:
        return "请选择吨位!";
    case Rule::badDriverChar:
        return badChars("随车司机内容中包含以下字符");
    case Rule::badMemoChar:
        return badChars("备注内容中包含以下字符");
    case Rule::badMobile:
        return std::string(kBadMobile);
    case Rule::badIdNumber:
        return "身份证号必须是15位数字,或校验码正确的18位号码(最后一位可以是X)!";
    case Rule::badWidth:
        return "车宽只能填写数字,最多两位小数!";
    case Rule::badHeight:
        return "车高只能填写数字,最多两位小数!";
    case Rule::badVolume:
        return "容积只能填写数字,最多两位小数!";
    case Rule::unknownLength:
        return "车长只能选择列表中的数值!";
    case Rule::unknownTonnage:
        return "吨位只能选择列表中的数值!";
    }
    return {};
}

// Gives the field each failure points at; a missing model points at the first model field, model1.
CarField RuleField(Rule rule) {
    switch (rule) {
    case Rule::badPlate:
    case Rule::plateTaken:
        return CarField::plate;
    case Rule::mobileTaken:
    case Rule::noMobile:
    case Rule::badMobile:
        return CarField::mobile;
    case Rule::badIdNumber:
        return CarField::idNumber;
    case Rule::noDriver:
    case Rule::badDriverChar:
        return CarField::driver;
    case Rule::noModel:
        return CarField::model1;
    case Rule::noLength:
        return CarField::length;
    case Rule::noTonnage:
        return CarField::tonnage;
    case Rule::badMemoChar:
        return CarField::memo;
    case Rule::badWidth:
        return CarField::width;
    case Rule::badHeight:
        return CarField::height;
    case Rule::badVolume:
        return CarField::volume;
    case Rule::unknownLength:
        return CarField::length;
    case Rule::unknownTonnage:
        return CarField::tonnage;
    }
    return CarField::plate;
}

// Accepts up to four whole digits, optionally followed by a point and one or two more. "12.5" and
// "9999.99" pass, while "12345", "1.234", "12." and ".5" fail. An empty text passes.
bool checkMeasure(std::string_view text) {
    if (text.empty()) {
        return true;
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    // Only the first point splits, so in "1.2.3" the fraction "2.3" holds a point and fails the
    // digit test.
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // "12." and ".5" are half-typed numbers, not measures.
    if (whole.empty() || whole.size() > 4 || !digits(whole)) {
        return false;
    }
    if (point != std::string_view::npos && (fraction.empty() || fraction.size() > 2 || !digits(fraction))) {
        return false;
    }
    return true;
}

// Returns on the first measure that fails, in the order given, and checks none after it.
std::optional<RuleFailure> CheckMeasures(std::span<const MeasureInput> measures) {
    for (const MeasureInput& measure : measures) {
        if (checkMeasure(measure.text)) {
            continue;
        }
        // Any field other than width and height is reported as badVolume.
        const Rule rule = measure.field == CarField::width    ? Rule::badWidth
                          : measure.field == CarField::height ? Rule::badHeight
                                                              : Rule::badVolume;
        return RuleFailure{rule, RuleMessage(rule), RuleField(rule)};
    }
    return std::nullopt;
}

// An empty text passes. Any other text must equal a menu caption byte for byte, so "4.0" or " 4"
// fails.
bool isMenuLength(std::string_view text) {
    const auto values = LengthValues();
    return text.empty() || std::find(values.begin(), values.end(), text) != values.end();
}

bool isMenuTonnage(std::string_view text) {
    const auto values = TonnageValues();
    return text.empty() || std::find(values.begin(), values.end(), text) != values.end();
}

// The order of the tests decides which refusal is shown. An unchanged number is refused as the
// same even when it is taken, and a taken number is reported before an empty or malformed one. Two
// empty numbers count as the same.
std::optional<MobileRefusal> CheckMobileChange(std::string_view old_mobile, std::string_view new_mobile,
                                               bool any_taken) {
    if (new_mobile == old_mobile) {
        return MobileRefusal{"错误", "新随车手机与原随车手机相同!"};
    }
    if (any_taken) {
        // A taken number gets the "提示" title, while every other refusal here is titled "错误".
        return MobileRefusal{"提示", "随车手机已经添加"};
    }
    if (new_mobile.empty()) {
        return MobileRefusal{"错误", "新随车手机不能为空!"};
    }
    if (!checkMobile(new_mobile)) {
        return MobileRefusal{"错误", kBadMobile};
    }
    return std::nullopt;
}

std::optional<RuleFailure> CheckVehicle(const VehicleInput& input, const DuplicateCheck& duplicate) {
    // Without a DuplicateCheck no duplicate rule can fire. With one, except_plate is passed along
    // with each query.
    const auto taken = [&](int kind, std::string_view value) {
        return duplicate && duplicate(kind, input.except_plate, value);
    };
    // Rules run in a fixed order and only the first broken one is reported: plate format, plate
    // and mobile duplicates, required fields, forbidden characters, then the mobile and ID
    // formats.
    const auto broken = [&]() -> std::optional<Rule> {
        if (!checkPlate(input.plate))
            return Rule::badPlate;
        if (taken(Halvek::kDuplicatePlate, input.plate))
            return Rule::plateTaken;
        // Asks with kind 2, a mobile used by another vehicle. This runs before the blank check, so
        // an empty mobile is still looked up.
        if (taken(Halvek::kDuplicateOtherMobile, input.mobile))
            return Rule::mobileTaken;
        if (IsBlank(input.mobile))
            return Rule::noMobile;
        if (IsBlank(input.driver))
            return Rule::noDriver;
        // A blank names text and malformed codes both give the same noModel failure.
        if (IsBlank(input.model_names) || !checkModel(input.model_codes))
            return Rule::noModel;
        if (IsBlank(input.length))
            return Rule::noLength;
        if (IsBlank(input.tonnage))
            return Rule::noTonnage;
        if (hasBadChar(input.driver))
            return Rule::badDriverChar;
        if (hasBadChar(input.memo))
            return Rule::badMemoChar;
        // This is reached only with a non-blank mobile, so this rule reports the format alone.
        if (!checkMobile(input.mobile))
            return Rule::badMobile;
        if (!checkIdNumber(input.id_number))
            return Rule::badIdNumber;
        return std::nullopt;
    }();
    if (!broken) {
        return std::nullopt;
    }
    // The message and the field come from the same Rule, so they always agree.
    return RuleFailure{*broken, RuleMessage(*broken), RuleField(*broken)};
}

} // namespace Zentra
