// SPDX-License-Identifier: Apache-2.0
#include "vehicle/Catalogue.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <set>
#include <string>

using namespace Zentra;

namespace {

// from_chars must consume the whole text or the test fails; the value stays 0 when nothing was
// parsed.
double toNumber(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(ec == std::errc{} && end == text.data() + text.size()) << text;
    return value;
}

} // namespace

TEST(Catalogue, GroupsHoldTheirEntriesInCatalogueOrder) {
    struct Expected {
        std::string_view heading;
        bool required;
        std::size_t count;
        std::string_view firstName;
        std::string_view lastName;
    };
    // Four groups in catalogue order; their counts 21+20+17+28 make the 86 codes checked below.
    const std::array<Expected, 4> expected{{
        {"拖挂及轮轴", true, 21, "半挂一拖二", "其他"},
        {"货厢结构", true, 20, "普通", "其他"},
        {"特殊功能", false, 17, "冷藏车", "其他"},
        {"厂商品牌", false, 28, "中国重汽", "其他品牌"},
    }};

    // ASSERT stops the test before the loop indexes a shorter list.
    ASSERT_EQ(ModelGroups().size(), 4u);
    std::set<std::string_view> allCodes;
    for (std::size_t g = 0; g < expected.size(); ++g) {
        const ModelGroup& group = ModelGroups()[g];
        // Groups are numbered from 1, so index g is group g + 1.
        const int number = static_cast<int>(g) + 1;
        SCOPED_TRACE(number);
        EXPECT_EQ(group.number, number);
        EXPECT_EQ(group.heading, expected[g].heading);
        EXPECT_EQ(group.required, expected[g].required);
        ASSERT_EQ(group.entries.size(), expected[g].count);
        EXPECT_EQ(group.entries.front().name, expected[g].firstName);
        EXPECT_EQ(group.entries.back().name, expected[g].lastName);
        // The same data pointer shows ModelGroupEntries returns a view of the group's own entries,
        // not a copy.
        EXPECT_EQ(ModelGroupEntries(number).data(), group.entries.data());

        // Codes belong to their group, count up from 01 without gaps and end
        // with the catch-all 99.
        const std::string prefix = "CM" + std::to_string(number) + "_";
        for (std::size_t i = 0; i < group.entries.size(); ++i) {
            const std::string_view code = group.entries[i].code;
            const bool last = i + 1 == group.entries.size();
            // Pads to two digits: i = 0 gives "01", i = 9 gives "10"; the last entry takes 99
            // instead, so group 1 runs CM1_01 to CM1_20, then CM1_99.
            const std::string entry = (i < 9 ? "0" : "") + std::to_string(i + 1);
            EXPECT_EQ(code, prefix + (last ? "99" : entry));
            EXPECT_FALSE(group.entries[i].name.empty()) << code;
            // One set over all groups, so a code repeated in another group also fails.
            EXPECT_TRUE(allCodes.insert(code).second) << code;
        }
    }
    EXPECT_EQ(allCodes.size(), 86u);
    EXPECT_EQ(ModelEntries().size(), 86u);
    // Numbers outside 1 to 4 give no entries.
    EXPECT_TRUE(ModelGroupEntries(0).empty());
    EXPECT_TRUE(ModelGroupEntries(5).empty());
}

TEST(Catalogue, ModelNameLooksUpExactCodes) {
    const std::array<std::pair<std::string_view, std::string_view>, 14> cases{{
        {"CM1_01", "半挂一拖二"},
        {"CM1_20", "全挂"},
        {"CM1_99", "其他"},
        {"CM2_04", "厢式"},
        {"CM2_19", "叶片车"},
        {"CM3_16", "罐体专用车"},
        {"CM3_99", "其他"},
        {"CM4_05", "东风日产(柴)"},
        {"CM4_27", "日本日野"},
        {"CM4_99", "其他品牌"},
        {"cm1_01", ""},  // codes are case-sensitive
        {"CM3_17", ""},  // well formed, but group 3 stops at 16
        {"CM1_01 ", ""}, // no trimming
        {"", ""},
    }};
    // Each code must match exactly, so a change of case, a trailing blank or a number past a
    // group's end gives an empty name.
    for (const auto& [code, name] : cases)
        EXPECT_EQ(modelName(code), name) << code;
}

TEST(Catalogue, ModelNamesSkipsEmptyAndUnknownCodes) {
    const std::array<std::string_view, 4> chosen{"CM1_02", "CM2_04", "", "CM4_01"};
    // Empty codes are skipped and names joined by commas with no spaces, in the order chosen.
    EXPECT_EQ(ModelNames(chosen), "半挂一拖三,厢式,中国重汽");

    const std::array<std::string_view, 4> unknownFirst{"CM9_01", "CM2_04", "CM3_17", "CM4_99"};
    // Unknown codes are dropped wherever they stand, leaving no leading comma.
    EXPECT_EQ(ModelNames(unknownFirst), "厢式,其他品牌");

    const std::array<std::string_view, 4> none{"", "", "", "bogus"};
    EXPECT_EQ(ModelNames(none), "");
}

TEST(Catalogue, LengthMenuRunsFrom4To22Point8Metres) {
    const auto lengths = LengthValues();
    ASSERT_EQ(lengths.size(), 50u);
    EXPECT_EQ(lengths.front(), "4");
    EXPECT_EQ(lengths[1], "4.2");
    EXPECT_EQ(lengths.back(), "22.8");
    // Strictly ascending numbers catch a dropped, doubled or swapped item.
    for (std::size_t i = 1; i < lengths.size(); ++i)
        EXPECT_LT(toNumber(lengths[i - 1]), toNumber(lengths[i])) << lengths[i];
}

TEST(Catalogue, TonnageMenuHasTwoTextItemsAmongAscendingNumbers) {
    const auto tonnages = TonnageValues();
    ASSERT_EQ(tonnages.size(), 49u);
    EXPECT_EQ(tonnages.front(), "2");
    EXPECT_EQ(tonnages[37], "100");
    EXPECT_EQ(tonnages[38], "300吨以下");
    EXPECT_EQ(tonnages[39], "400");
    EXPECT_EQ(tonnages[47], "2000");
    EXPECT_EQ(tonnages.back(), "2000吨以上");

    // Starts at 0, so the first item must be positive; the two text items are skipped, so "400" is
    // compared with "100" across the gap.
    double previous = 0;
    for (std::string_view item : tonnages) {
        if (item == "300吨以下" || item == "2000吨以上")
            continue;
        const double value = toNumber(item);
        EXPECT_LT(previous, value) << item;
        previous = value;
    }
}
