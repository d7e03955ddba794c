// SPDX-License-Identifier: Apache-2.0
#include "vehicle/Regions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Zentra;

namespace {

// The codes ProvinceCityCodes gives for prefix 13, reused as the expected answer wherever that
// province's name appears.
const std::string kHebeiCodes = "130100,130200,130300,130400,130500,130600,130700,130800,130900,131000,131100";

// The last two digits tell a county-level row from a prefecture: "152201" is county-level,
// "130100" is not; codes are six digits, as checked below.
bool isCounty(const Region& row) {
    return row.code.substr(4, 2) != "00";
}

} // namespace

TEST(Regions, TableHas31Provinces333PrefecturesAnd61CountyCitiesInCodeOrder) {
    const auto table = RegionTable();
    // 425 rows are 31 provinces plus 333 prefectures plus 61 county-level rows, counted below.
    ASSERT_EQ(table.size(), 425u);
    ASSERT_TRUE(IsProvinceRow(table.front()));

    int provinces = 0, prefectures = 0, counties = 0;
    std::set<std::string_view> names;
    std::string_view provincePrefix;
    // Rows under a province must follow it, so provincePrefix holds the first two digits of the
    // last province row seen.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Region& row = table[i];
        SCOPED_TRACE(std::string(row.code) + " " + std::string(row.name));
        ASSERT_EQ(row.code.size(), 6u);
        EXPECT_EQ(row.code.find_first_not_of("0123456789"), std::string_view::npos);
        if (i > 0) {
            // All codes have six digits, so string order is numeric order, and strictly less also
            // rules out repeated codes.
            EXPECT_LT(table[i - 1].code, row.code);
        }
        // Names are unique across the table, so a lookup by name finds one row.
        EXPECT_TRUE(names.insert(row.name).second) << "duplicate name";
        // Names hold no blank or comma, which the comma-separated lists below could not carry.
        EXPECT_EQ(row.name.find_first_of(" ,"), std::string_view::npos);

        if (IsProvinceRow(row)) {
            EXPECT_EQ(row.code.substr(2), "0000");
            provincePrefix = row.code.substr(0, 2);
            ++provinces;
        } else {
            EXPECT_EQ(row.code.substr(0, 2), provincePrefix) << "row under the wrong province";
            ++(isCounty(row) ? counties : prefectures);
        }
    }
    EXPECT_EQ(provinces, 31);
    EXPECT_EQ(prefectures, 333);
    EXPECT_EQ(counties, 61);
}

TEST(Regions, EachProvinceHasThePrefecturesOfTheEndOf2012) {
    const std::map<std::string_view, int> expected{
        {"北京市", 0},
        {"天津市", 0},
        {"河北省", 11},
        {"山西省", 11},
        {"内蒙古自治区", 12},
        {"辽宁省", 14},
        {"吉林省", 9},
        {"黑龙江省", 13},
        {"上海市", 0},
        {"江苏省", 13},
        {"浙江省", 11},
        {"安徽省", 16},
        {"福建省", 9},
        {"江西省", 11},
        {"山东省", 17},
        {"河南省", 17},
        {"湖北省", 13},
        {"湖南省", 14},
        {"广东省", 21},
        {"广西壮族自治区", 14},
        {"海南省", 3},
        {"重庆市", 0},
        {"四川省", 21},
        {"贵州省", 9},
        {"云南省", 16},
        {"西藏自治区", 7},
        {"陕西省", 10},
        {"甘肃省", 14},
        {"青海省", 8},
        {"宁夏回族自治区", 5},
        {"新疆维吾尔自治区", 14},
    };
    std::map<std::string_view, int> counted;
    for (const Region& row : RegionTable()) {
        if (!IsProvinceRow(row))
            continue;
        int prefectures = 0;
        // Only prefecture rows are counted, so county-level members leave the totals unchanged; a
        // municipality has 0.
        for (const Region& member : ProvinceMembers(row))
            prefectures += isCounty(member) ? 0 : 1;
        counted[row.name] = prefectures;
    }
    // Map equality checks the set of province names as well as each count.
    EXPECT_EQ(counted, expected);

    // The edition is pinned down by the changes of 2011 to 2013.
    const std::pair<std::string_view, std::string_view> present[] = {
        {"460300", "三沙市"},           {"420600", "襄阳市"},     {"520500", "毕节市"},     {"520600", "铜仁市"},
        {"632100", "海东地区"},         {"542300", "日喀则地区"}, {"652100", "吐鲁番地区"}, {"652200", "哈密地区"},
        {"222400", "延边朝鲜族自治州"}, {"429004", "仙桃市"},
    };
    for (const auto& [code, name] : present) {
        const Region* row = FindRegionByCode(code);
        ASSERT_NE(row, nullptr) << code;
        EXPECT_EQ(row->name, name);
        // The name lookup must return the very row the code lookup found.
        EXPECT_EQ(FindRegionByName(name), row);
    }
    EXPECT_EQ(FindRegionByName("巢湖市"), nullptr);
    EXPECT_EQ(FindRegionByCode("341400"), nullptr);
}

TEST(Regions, ProvinceCityCodesListsEveryRowUnderThePrefix) {
    // Every non-province row under the prefix is listed in table order, county-level rows
    // included, as the codes from 469001 under prefix 46 show.
    EXPECT_EQ(ProvinceCityCodes("13"), kHebeiCodes);
    EXPECT_EQ(ProvinceCityCodes("46"), "460100,460200,460300,469001,469002,469003,469005,469006,469007");
    EXPECT_EQ(ProvinceCityCodes("15"), "150100,150200,150300,150400,150500,150600,150700,150800,150900,"
                                       "152200,152201,152202,152500,152501,152502,152900");
    EXPECT_EQ(ProvinceCityCodes("11"), ""); // a municipality has no rows below it
    EXPECT_EQ(ProvinceCityCodes("99"), "");
    EXPECT_EQ(ProvinceCityCodes(""), "");
}

TEST(Regions, AreaCodeGivesOwnCodeOrTheWholeProvince) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"河北省", kHebeiCodes},
        {"北京市", "110000"},
        {"重庆市", "500000"},
        {"石家庄市", "130100"},
        {"兴安盟", "152200"}, // its cities are rows of their own
        {"乌兰浩特市", "152201"},
        {"济源市", "419001"},
        {"全国", ""},
        {"河北", ""}, // names match whole
        {"", ""},
    };
    // A province gives the codes of all rows under it, or its own code when it has none, as
    // municipalities do; any other row gives only its own code, even one with county rows under
    // it.
    for (const auto& [name, codes] : cases)
        EXPECT_EQ(AreaCode(name), codes) << name;
}

TEST(Regions, RegionCodesConvertsEachItemInOrder) {
    // Each item is trimmed of blanks and tabs and converted on its own; an unknown or empty item
    // keeps an empty slot, so positions stay aligned with the names.
    const std::pair<std::string_view, std::string> cases[] = {
        {"河北省", kHebeiCodes},
        {"北京市", "110000"},
        {"石家庄市,唐山市", "130100,130200"},
        {"唐山市,北京市,兴安盟", "130200,110000,152200"},
        {" 石家庄市 ,\t唐山市 ", "130100,130200"},
        {"北京市,不存在", "110000,"},
        {"北京市,,天津市", "110000,,120000"},
        {"北京市,河北省", "110000," + kHebeiCodes},
        {"全国", ""},
        {"全国,北京市", ",110000"}, // only the whole text 全国 stands for the country
        {"", ""},
    };
    for (const auto& [names, codes] : cases)
        EXPECT_EQ(RegionCodes(names), codes) << names;
}

TEST(Regions, SplitRegionItemsKeepsEmptyItemsButNotAnEmptyText) {
    using Items = std::vector<std::string_view>;
    // An empty text gives no items, while a lone comma gives two empty ones.
    EXPECT_EQ(SplitRegionItems(""), Items{});
    EXPECT_EQ(SplitRegionItems("北京市"), Items{"北京市"});
    EXPECT_EQ(SplitRegionItems(" a , b "), (Items{"a", "b"}));
    EXPECT_EQ(SplitRegionItems("a,,b"), (Items{"a", "", "b"}));
    EXPECT_EQ(SplitRegionItems(","), (Items{"", ""}));
}

TEST(Regions, RegionNamesTurnsCodesBackIntoTheChosenNames) {
    // The whole set of a province's codes folds back into its name; one code short, each
    // prefecture is named on its own.
    const std::pair<std::string, std::string_view> cases[] = {
        {kHebeiCodes, "河北省"},
        {"110000", "北京市"},
        {"130100,130200", "石家庄市,唐山市"},
        {"110000," + kHebeiCodes + ",152200", "北京市,河北省,兴安盟"},
        {kHebeiCodes.substr(0, kHebeiCodes.size() - 7), "石家庄市,唐山市,秦皇岛市,邯郸市,邢台市,保定市,张家口市,承德市,"
                                                        "沧州市,廊坊市"}, // one short of the whole province
        {"130200,130100", "唐山市,石家庄市"},
        {"110000,999999", "北京市,"},
        {"110000,,120000", "北京市,,天津市"},
        {" 110000 , 120000", "北京市,天津市"},
        {"", ""},
    };
    for (const auto& [codes, names] : cases)
        EXPECT_EQ(RegionNames(codes), names) << codes;
}

TEST(Regions, EveryNameSurvivesTheTripToCodesAndBack) {
    // Every row's name must come back unchanged after RegionCodes and then RegionNames.
    for (const Region& row : RegionTable())
        EXPECT_EQ(RegionNames(RegionCodes(row.name)), row.name);

    const std::string_view chosen = "河北省,北京市,恩施市,湖北省,海南省,新疆维吾尔自治区";
    EXPECT_EQ(RegionNames(RegionCodes(chosen)), chosen);
}
