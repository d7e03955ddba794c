// SPDX-License-Identifier: Apache-2.0
#include "vehicle/VehicleRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

using namespace Zentra;

TEST(VehicleRules, PlatePrefixesAreThe36SingleCharactersInKeypadOrder) {
    const auto prefixes = PlatePrefixes();
    ASSERT_EQ(prefixes.size(), 36u);
    EXPECT_EQ(prefixes.front(), "京");
    EXPECT_EQ(prefixes[23], "贵");
    EXPECT_EQ(prefixes[26], "秦");
    EXPECT_EQ(prefixes.back(), "挂");
    // The set drops repeats, so 36 distinct items means no prefix appears twice.
    std::set<std::string_view> distinct(prefixes.begin(), prefixes.end());
    EXPECT_EQ(distinct.size(), 36u);
    for (std::string_view prefix : prefixes)
        EXPECT_EQ(prefix.size(), 3u) << prefix; // one character of the CJK block in UTF-8
}

TEST(VehicleRules, CheckPlateAcceptsPrefixLetterAndFiveLettersOrDigits) {
    // Lower-case letters pass in the second place and among the last five, and the last five may
    // be all letters.
    for (std::string_view plate : {"京A12345", "渝b1c2d3", "挂Z00000", "新zZ9aA0", "陇QWERTY"})
        EXPECT_TRUE(checkPlate(plate)) << plate;

    // Every prefix the keypad offers must be accepted with a valid tail.
    for (std::string_view prefix : PlatePrefixes())
        EXPECT_TRUE(checkPlate(std::string(prefix) + "A12345")) << prefix;
}

TEST(VehicleRules, CheckPlateRefusesAnythingElse) {
    // Adjacent literals join, so the entry spread over two lines is one case; every plate in this
    // list must be refused.
    const std::string_view refused[] = {
        "",
        "京A1234",     // six characters
        "京A123456",   // eight
        "京1A2345",    // second character a digit
        "AB12345",     // no prefix character
        "京A1234-",    // neither letter nor digit
        "港A12345",    // a Chinese character that is no prefix
        "京京12345",   // second character Chinese
        "京A1234京",   // Chinese among the last five
        "京Ａ12345",   // full-width letter
        "京A 2345",    // blank
        "京A1234\xFF", // seven characters, the last a stray byte
        "\xE4\xBA"     // a prefix cut short ...
        "A12345",      // ... is two stray bytes, not one character
        "京A12345\n",  // trailing line break
    };
    for (std::string_view plate : refused)
        EXPECT_FALSE(checkPlate(plate)) << plate;
}

TEST(VehicleRules, BadCharsAreThe28CharacterListOf26Characters) {
    // The set keeps each char once, so two entries of the 28 repeat earlier ones.
    EXPECT_EQ(kBadChars.size(), 28u);
    EXPECT_EQ(std::set<char>(kBadChars.begin(), kBadChars.end()).size(), 26u);
}

TEST(VehicleRules, HasBadCharFindsEachForbiddenCharacterAnywhere) {
    // Each character is tried alone, between two CJK characters and at the end, so its position
    // never matters.
    for (char bad : kBadChars) {
        const std::string alone(1, bad);
        EXPECT_TRUE(hasBadChar(alone)) << alone;
        EXPECT_TRUE(hasBadChar("张" + alone + "三")) << alone;
        EXPECT_TRUE(hasBadChar("备注" + alone)) << alone;
    }

    // These show that blank, hyphen, dot, @, _, ~ and ` are not among the bad characters.
    const std::string_view clean[] = {
        "",
        "张三",
        "欧阳娜娜",
        "Li Lei-2. @_~`",
        "货物（易碎），请轻放！", // full-width punctuation is not ASCII and never matches
    };
    for (std::string_view text : clean)
        EXPECT_FALSE(hasBadChar(text)) << text;
}

TEST(VehicleRules, CheckModelNeedsFourEntriesWithTheFirstTwoFilled) {
    // Exactly four comma-separated fields, the first two non-empty; a trailing comma makes a fifth
    // field and fails.
    const std::pair<std::string_view, bool> cases[] = {
        {"CM1_01,CM2_04,CM3_01,CM4_01", true},
        {"CM1_01,CM2_04,,", true},
        {"X,Y,,", true}, // the rule checks presence, not the catalogue
        {",CM2_04,CM3_01,CM4_01", false},
        {"CM1_01,,CM3_01,CM4_01", false},
        {",,,CM4_01", false},
        {",,,", false},
        {"", false},
        {"CM1_01,CM2_04,CM3_01", false},
        {"CM1_01,CM2_04,CM3_01,CM4_01,", false},
        {"CM1_01", false},
    };
    for (const auto& [codes, ok] : cases)
        EXPECT_EQ(checkModel(codes), ok) << codes;
}

TEST(VehicleRules, MeasuresAreEmptyOrNonNegativeDecimalsWithTwoDecimalsAtMost) {
    // Empty passes; otherwise digits with at most one dot followed by one or two digits; signs,
    // exponents, blanks, a bare dot and full-width digits fail, and 10000 fails while 9999.99
    // passes.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"", true},    {"0", true},      {"2.3", true},    {"2.35", true},   {"9999.99", true},
        {"45", true},  {"abc", false},   {"容积", false},  {"2.355", false}, {"12.", false},
        {".5", false}, {"-1", false},    {"+1", false},    {"1e3", false},   {" 2", false},
        {"2 ", false}, {"1.2.3", false}, {"10000", false}, {"2,5", false},   {"０.5", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkMeasure(c.text), c.ok) << c.text;
    }
    // The first measure that fails, with its own message and field.
    const MeasureInput measures[] = {{"2.3", CarField::width}, {"abc", CarField::height}, {"x", CarField::volume}};
    const std::optional<RuleFailure> failure = CheckMeasures(measures);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "车高只能填写数字,最多两位小数!");
    EXPECT_EQ(failure->field, CarField::height);
    // Lengths and tonnages are the menus' values.
    EXPECT_TRUE(isMenuLength("9.6"));
    EXPECT_FALSE(isMenuLength("7.1"));
    EXPECT_TRUE(isMenuTonnage("2000吨以上"));
    EXPECT_FALSE(isMenuTonnage("16"));
}

TEST(VehicleRules, MobilesAreElevenDigitsFromOneAndIdNumbersCarryTheirCheckCharacter) {
    // Exactly eleven ASCII digits starting with 1; a leading blank, a plus sign or a full-width
    // digit fails.
    const std::pair<std::string_view, bool> mobiles[] = {
        {"13912345678", true},   {"19900000000", true},
        {"1391234567", false},   {"139123456789", false},
        {"23912345678", false},  {"1391234567a", false},
        {" 3912345678", false},  {"+8613912345", false},
        {"１3912345678", false}, {"", false},
    };
    for (const auto& [mobile, ok] : mobiles)
        EXPECT_EQ(checkMobile(mobile), ok) << mobile;

    // An empty number passes; 15 plain digits pass with no check, and 18 characters only when the
    // last matches the check computed from the first 17.
    const std::pair<std::string_view, bool> ids[] = {
        {"", true},
        {"110105194912310", true},    // the old 15 digits
        {"11010519491231002X", true}, // X as the check character
        {"440524188001010014", true},
        {"440301199001011234", true},
        {"440301199001011237", false}, // the check says 4
        {"11010519491231002x", false}, // the standard's X is upper-case
        {"110105194912310020", false},
        {"12345", false},
        {"1101051949123100", false},    // 16 digits
        {"11010519491231002XX", false}, // 19 characters
        {"X1010519491231002X", false},  // X only at the end
        {"11010519491231000A", false},
        {"11010519491231 002X", false},
    };
    for (const auto& [id, ok] : ids)
        EXPECT_EQ(checkIdNumber(id), ok) << id;
    // The check character comes from the first 17 digits alone; here it is X.
    EXPECT_EQ(IdNumberCheckChar("11010519491231002"), 'X');
}

TEST(VehicleRules, CheckVehicleReportsTheFirstBrokenRuleInTheEditorsOrder) {
    // A vehicle that breaks no rule, used to show CheckVehicle returns nothing when every rule
    // holds.
    const VehicleInput valid{"京A12345",        "",    "13900000000", "张三", "前四后八,高栏",
                             "CM1_01,CM2_04,,", "9.6", "15",          "",     "11010519491231002X"};
    // A duplicate lookup gets a kind, the plate to leave out and a value, and returns true when
    // the value is taken; this one knows only one taken plate, for the plate kind.
    const auto takenPlate = [](int kind, std::string_view, std::string_view value) {
        return kind == Halvek::kDuplicatePlate && value == "京B00001";
    };
    const auto takenMobile = [](int kind, std::string_view, std::string_view value) {
        return kind == Halvek::kDuplicateOtherMobile && value == "13900000000";
    };
    const std::string badDriver = "随车司机内容中包含以下字符 [" + std::string(kBadChars) + "]";
    const std::string badMemo = "备注内容中包含以下字符 [" + std::string(kBadChars) + "]";
    // what names the case in failure output; field is the input the failure is reported against.
    struct Case {
        const char* what;
        VehicleInput input;
        DuplicateCheck duplicate;
        std::string message;
        CarField field;
    };
    // Each case also breaks every later rule, so only the order can pick its
    // message.
    const Case cases[] = {
        {"plate", {"京A1234", "", " ", " ", "", "", "", "", ";"}, takenPlate, "车牌号码格式不正确!", CarField::plate},
        {"plate taken",
         {"京B00001", "", "", "", "", "", "", "", ";"},
         takenPlate,
         "车牌号码已经添加!",
         CarField::plate},
        {"mobile taken",
         {"京A12345", "", "13900000000", "", "", "", "", "", ";"},
         takenMobile,
         "随车手机已经添加!",
         CarField::mobile},
        {"mobile", {"京A12345", "", "\t ", "", "", "", "", "", ";"}, {}, "请输入随车手机!", CarField::mobile},
        {"driver", {"京A12345", "", "139", " ", "", "", "", "", ";"}, {}, "请输入随车司机!", CarField::driver},
        {"model names",
         {"京A12345", "", "139", "甲;", " ", "CM1_01,CM2_04,,", "", "", ";"},
         {},
         "请选择车型!\r\n\r\n拖挂轮轴和货厢结构为必填项!",
         CarField::model1},
        {"model codes",
         {"京A12345", "", "139", "甲;", "高栏", ",CM2_04,,", "", "", ";"},
         {},
         "请选择车型!\r\n\r\n拖挂轮轴和货厢结构为必填项!",
         CarField::model1},
        {"length",
         {"京A12345", "", "139", "甲;", "高栏", "CM1_01,CM2_04,,", "", "", ";"},
         {},
         "请选择车长!",
         CarField::length},
        {"tonnage",
         {"京A12345", "", "139", "甲;", "高栏", "CM1_01,CM2_04,,", "9.6", " ", ";"},
         {},
         "请选择吨位!",
         CarField::tonnage},
        {"driver text",
         {"京A12345", "", "139", "甲;", "高栏", "CM1_01,CM2_04,,", "9.6", "15", ";"},
         {},
         badDriver,
         CarField::driver},
        {"memo",
         {"京A12345", "", "139", "甲", "高栏", "CM1_01,CM2_04,,", "9.6", "15", "a;b", "12345"},
         {},
         badMemo,
         CarField::memo},
        {"mobile number",
         {"京A12345", "", "139", "甲", "高栏", "CM1_01,CM2_04,,", "9.6", "15", "", "12345"},
         {},
         "随车手机必须是以1开头的11位数字!",
         CarField::mobile},
        {"ID number",
         {"京A12345", "", "13900000000", "甲", "高栏", "CM1_01,CM2_04,,", "9.6", "15", "", "12345"},
         {},
         "身份证号必须是15位数字,或校验码正确的18位号码(最后一位可以是X)!",
         CarField::idNumber},
    };
    // The order shown is plate format, plate taken, mobile taken, then missing mobile, driver,
    // model, length and tonnage, where blank-only counts as missing, then bad characters in driver
    // and memo, mobile format and ID number.
    for (const Case& c : cases) {
        const std::optional<RuleFailure> failure = CheckVehicle(c.input, c.duplicate);
        // ASSERT ends the test before a missing failure is dereferenced.
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->message, c.message) << c.what;
        EXPECT_EQ(failure->field, c.field) << c.what;
    }
    // Passes even with takenPlate, since that lookup matches only a different plate.
    EXPECT_FALSE(CheckVehicle(valid, takenPlate));

    // The vehicle's own plate is handed to the lookup, which leaves it out.
    std::string seen;
    // Records the plate to leave out and reports nothing taken, so the check runs to the end.
    const auto record = [&seen](int, std::string_view except, std::string_view) {
        seen = except;
        return false;
    };
    VehicleInput edited = valid;
    edited.except_plate = "京A12345";
    EXPECT_FALSE(CheckVehicle(edited, record));
    // seen holds the second argument of the last lookup, which is the edited vehicle's own plate.
    EXPECT_EQ(seen, "京A12345");
}

TEST(VehicleRules, ANewMobileMustBeAMobileAfterTheDialogsOwnRules) {
    const struct {
        const char* old_mobile;
        const char* new_mobile;
        bool taken;
        const char* title; // nullptr: accepted
        const char* text;
    } cases[] = {
        {"13900000000", "13900000000", false, "错误", "新随车手机与原随车手机相同!"},
        {"13900000000", "13900000001", true, "提示", "随车手机已经添加"},
        {"13900000000", "", false, "错误", "新随车手机不能为空!"},
        {"13900000000", "12345", false, "错误", "随车手机必须是以1开头的11位数字!"},
        {"13900000000", "1391234567", false, "错误", "随车手机必须是以1开头的11位数字!"},
        {"13900000000", "13900000001", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // A refusal carries a title and text; a taken number gets a different title from the error
        // cases, and a different, valid, untaken number is accepted.
        const auto refusal = CheckMobileChange(c.old_mobile, c.new_mobile, c.taken);
        // ASSERT keeps the refusal from being read when its presence is wrong.
        ASSERT_EQ(refusal.has_value(), c.title != nullptr) << c.new_mobile;
        if (refusal) {
            EXPECT_EQ(refusal->title, c.title) << c.new_mobile;
            EXPECT_EQ(refusal->text, c.text) << c.new_mobile;
        }
    }
}
