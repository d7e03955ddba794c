// SPDX-License-Identifier: Apache-2.0
#include "vehicle/Catalogue.h"

#include <array>

namespace Zentra {
namespace {

// All entries in one array, group after group, so that modelName can scan
// them in catalogue order and each group is a contiguous slice of it.
constexpr std::array<ModelEntry, 86> kEntries{{
    // Group 1: trailer and axles
    {"CM1_01", "半挂一拖二"},
    {"CM1_02", "半挂一拖三"},
    {"CM1_03", "半挂二拖二"},
    {"CM1_04", "半挂二拖三"},
    {"CM1_05", "前四后四半挂"},
    {"CM1_06", "前四后四"},
    {"CM1_07", "前四后六"},
    {"CM1_08", "前四后八"},
    {"CM1_09", "前四后十"},
    {"CM1_10", "后八轮"},
    {"CM1_11", "五轮车"},
    {"CM1_12", "单桥"},
    {"CM1_13", "双桥"},
    {"CM1_14", "四桥"},
    {"CM1_15", "五桥"},
    {"CM1_16", "六桥"},
    {"CM1_17", "七桥"},
    {"CM1_18", "八桥"},
    {"CM1_19", "九桥"},
    {"CM1_20", "全挂"},
    {"CM1_99", "其他"},
    // Group 2: cargo box
    {"CM2_01", "普通"},
    {"CM2_02", "平板"},
    {"CM2_03", "高低平板"},
    {"CM2_04", "厢式"},
    {"CM2_05", "封闭"},
    {"CM2_06", "开顶厢"},
    {"CM2_07", "灌式"},
    {"CM2_08", "集装箱"},
    {"CM2_09", "自卸"},
    {"CM2_10", "高栏"},
    {"CM2_11", "轴线板"},
    {"CM2_12", "满轮车"},
    {"CM2_13", "框架板"},
    {"CM2_14", "高低高板"},
    {"CM2_15", "抽拉板"},
    {"CM2_16", "簸箕板"},
    {"CM2_17", "超低板"},
    {"CM2_18", "笼子车"},
    {"CM2_19", "叶片车"},
    {"CM2_99", "其他"},
    // Group 3: special function
    {"CM3_01", "冷藏车"},
    {"CM3_02", "危险品车"},
    {"CM3_03", "邮政车"},
    {"CM3_04", "棉被车"},
    {"CM3_05", "起重车"},
    {"CM3_06", "搅拌机"},
    {"CM3_07", "推土机"},
    {"CM3_08", "装载机"},
    {"CM3_09", "挖掘机"},
    {"CM3_10", "平地机"},
    {"CM3_11", "压路机"},
    {"CM3_12", "爬梯车"},
    {"CM3_13", "随车吊"},
    {"CM3_14", "汽车吊"},
    {"CM3_15", "大件车"},
    {"CM3_16", "罐体专用车"},
    {"CM3_99", "其他"},
    // Group 4: maker
    {"CM4_01", "中国重汽"},
    {"CM4_02", "一汽解放"},
    {"CM4_03", "东风商用车"},
    {"CM4_04", "东风柳汽"},
    {"CM4_05", "东风日产(柴)"},
    {"CM4_06", "陕西重汽"},
    {"CM4_07", "北汽福田"},
    {"CM4_08", "依维柯"},
    {"CM4_09", "重庆重汽"},
    {"CM4_10", "北方奔驰"},
    {"CM4_11", "江淮格尔发"},
    {"CM4_12", "安徽华菱"},
    {"CM4_13", "湖北三环"},
    {"CM4_14", "福建新龙马"},
    {"CM4_15", "精功镇江"},
    {"CM4_16", "春兰卡车"},
    {"CM4_17", "上海汇众"},
    {"CM4_18", "金华青年曼"},
    {"CM4_19", "洛阳福德"},
    {"CM4_20", "南汽凌野"},
    {"CM4_21", "瑞典沃尔沃"},
    {"CM4_22", "法国雷诺"},
    {"CM4_23", "德国曼"},
    {"CM4_24", "德国奔驰"},
    {"CM4_25", "瑞典斯堪尼亚"},
    {"CM4_26", "日本五十铃"},
    {"CM4_27", "日本日野"},
    {"CM4_99", "其他品牌"},
}};

// Each size counts its group's rows above, the catch-all 99 included. The static_assert checks
// only the sum against the array size, so each size must also match its own group, because the
// slices below are cut by these numbers alone.
constexpr std::size_t kGroup1Size = 21;
constexpr std::size_t kGroup2Size = 20;
constexpr std::size_t kGroup3Size = 17;
constexpr std::size_t kGroup4Size = 28;
static_assert(kGroup1Size + kGroup2Size + kGroup3Size + kGroup4Size == kEntries.size());

// A view over the whole array, from which both ModelEntries and the four group slices are taken.
constexpr std::span<const ModelEntry> kAll{kEntries};

// Slices start at offsets 0, 21, 41 and 58. For example, group 3 covers entries 41 to 57, from
// CM3_01 to CM3_99. Only groups 1 and 2 are marked required.
constexpr std::array<ModelGroup, kModelGroupCount> kGroups{{
    {1, "拖挂及轮轴", true, kAll.subspan(0, kGroup1Size)},
    {2, "货厢结构", true, kAll.subspan(kGroup1Size, kGroup2Size)},
    {3, "特殊功能", false, kAll.subspan(kGroup1Size + kGroup2Size, kGroup3Size)},
    {4, "厂商品牌", false, kAll.subspan(kGroup1Size + kGroup2Size + kGroup3Size, kGroup4Size)},
}};

// Menu captions are kept as text and matched as strings, so "4.0" is not the same value as "4".
constexpr std::array<std::string_view, 50> kLengths{
    "4",    "4.2",  "4.3",  "4.5",  "4.8",  "5",    "5.8",  "6",    "6.2",  "6.8",  "7",    "7.2",  "7.4",
    "7.6",  "7.7",  "7.8",  "8",    "8.2",  "8.6",  "8.7",  "8.8",  "9",    "9.2",  "9.6",  "9.8",  "10",
    "11",   "12.5", "13",   "13.5", "14",   "14.5", "15",   "15.5", "16",   "16.5", "17",   "17.5", "18",
    "19.5", "20",   "20.5", "20.6", "20.8", "21.5", "21.6", "21.8", "22.5", "22.6", "22.8",
};

// These are mostly numbers with two text captions among them, and every caption is matched exactly
// as written.
constexpr std::array<std::string_view, 49> kTonnages{
    "2",   "3",   "4",   "5",   "6",   "8",   "10",   "12",   "13",   "14",         "15", "18",  "20",
    "25",  "28",  "30",  "32",  "33",  "34",  "35",   "36",   "37",   "38",         "40", "42",  "45",
    "48",  "50",  "55",  "60",  "65",  "70",  "75",   "80",   "85",   "90",         "95", "100", "300吨以下",
    "400", "500", "600", "700", "800", "900", "1000", "1500", "2000", "2000吨以上",
};

} // namespace

std::span<const ModelGroup> ModelGroups() {
    return kGroups;
}

// Group numbers start at 1, so 2 gives kGroups[1], while 0 or 5 gives an empty span.
std::span<const ModelEntry> ModelGroupEntries(int group) {
    if (group < 1 || group > kModelGroupCount)
        return {};
    return kGroups[static_cast<std::size_t>(group - 1)].entries;
}

std::span<const ModelEntry> ModelEntries() {
    return kAll;
}

// Scans all 86 entries in turn. Codes are unique but names are not: three groups share the
// catch-all name "其他", so a name cannot always be mapped back to one code.
std::string_view modelName(std::string_view code) {
    // No entry has an empty code, so this early return gives the same result as the scan would.
    if (code.empty())
        return {};
    for (const ModelEntry& entry : kEntries) {
        if (entry.code == code)
            return entry.name;
    }
    return {};
}

// For example, {"CM1_02", "", "CM9_01", "CM2_04"} gives "半挂一拖三,厢式": the empty and the unknown code
// add neither a name nor a comma.
std::string ModelNames(std::span<const std::string_view> codes) {
    std::string names;
    for (std::string_view code : codes) {
        const std::string_view name = modelName(code);
        if (name.empty())
            continue;
        // A comma goes before every name but the first, so the text never begins or ends with a
        // comma.
        if (!names.empty())
            names += ',';
        names += name;
    }
    return names;
}

// Both return views into constexpr arrays that stay valid for the whole run.
std::span<const std::string_view> LengthValues() {
    return kLengths;
}

std::span<const std::string_view> TonnageValues() {
    return kTonnages;
}

} // namespace Zentra
