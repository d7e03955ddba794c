// SPDX-License-Identifier: Apache-2.0
#include "server/Vehicle.h"

#include "server/Fleet.h"
#include "server/Schema.h"
#include "server/Seed.h"
#include "server/Simulation.h"
#include "server/Sqlite.h"
#include "vehicle/Regions.h"
#include "vehicle/VehicleRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <unistd.h>

using namespace Halvek::Server;

namespace {

// A vehicle that passes every rule. Each case changes one field or conflict from it.
Vehicle valid() {
    Vehicle v;
    v.plate_number = "京A12345";
    v.locate_number = "13800138000";
    v.driver_name = "王师傅";
    v.expected_flow = "330100,320100";
    v.driver_gender = "男";
    v.model_1 = "CM1_02";
    v.model_2 = "CM2_04";
    v.model_4 = "CM4_01";
    v.length = "9.6";
    v.tonnage = "2000吨以上";
    return v;
}

std::string repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(VehicleRules, EachFailingRuleNamesItsFieldAndNothingElse) {
    // Each case changes the valid vehicle, or the conflicts, in one way, and names the one field
    // and message it must fail with.
    const struct {
        const char* name;
        std::function<void(Vehicle&, VehicleConflicts&)> change;
        const char* field; // nullptr: the vehicle passes
        std::string message;
    } cases[] = {
        {"valid", [](Vehicle&, VehicleConflicts&) {}, nullptr, ""},
        {"lower-case plate", [](Vehicle& v, VehicleConflicts&) { v.plate_number = "渝b1c2d3"; }, nullptr, ""},
        {"trailer plate", [](Vehicle& v, VehicleConflicts&) { v.plate_number = "挂Z00000"; }, nullptr, ""},
        {"no expected flow", [](Vehicle& v, VehicleConflicts&) { v.expected_flow.clear(); }, nullptr, ""},
        {"memo over two lines", [](Vehicle& v, VehicleConflicts&) { v.description = "第一行\r\n第二行"; }, nullptr, ""},
        {"memo of 500 Chinese characters", [](Vehicle& v, VehicleConflicts&) { v.description = repeat("备", 500); },
         nullptr, ""},
        {"short plate", [](Vehicle& v, VehicleConflicts&) { v.plate_number = "京A1234"; }, "plate_number",
         "车牌号码格式不正确!"},
        {"plate taken", [](Vehicle&, VehicleConflicts& c) { c.plateTaken = true; }, "plate_number",
         "车牌号码已经添加!"},
        {"mobile blank", [](Vehicle& v, VehicleConflicts&) { v.locate_number = "  "; }, "locate_number",
         "请输入随车手机!"},
        {"mobile taken", [](Vehicle&, VehicleConflicts& c) { c.mobileTaken = true; }, "locate_number",
         "随车手机已经添加!"},
        {"mobile of ten digits", [](Vehicle& v, VehicleConflicts&) { v.locate_number = "1380013800"; }, "locate_number",
         "随车手机必须是以1开头的11位数字!"},
        {"ID number ending in X", [](Vehicle& v, VehicleConflicts&) { v.driver_id_number = "11010519491231002X"; },
         nullptr, ""},
        {"ID number of five digits", [](Vehicle& v, VehicleConflicts&) { v.driver_id_number = "12345"; },
         "driver_id_number", "身份证号必须是15位数字,或校验码正确的18位号码(最后一位可以是X)!"},
        {"ID number with a wrong check",
         [](Vehicle& v, VehicleConflicts&) { v.driver_id_number = "440301199001011237"; }, "driver_id_number",
         "身份证号必须是15位数字,或校验码正确的18位号码(最后一位可以是X)!"},
        {"driver with a tab", [](Vehicle& v, VehicleConflicts&) { v.driver_name = "王\t"; }, "driver_name",
         "随车司机包含无效字符!"},
        {"driver of spaces", [](Vehicle& v, VehicleConflicts&) { v.driver_name = "   "; }, "driver_name",
         "请输入随车司机!"},
        {"driver empty", [](Vehicle& v, VehicleConflicts&) { v.driver_name.clear(); }, "driver_name",
         "请输入随车司机!"},
        {"driver with a quote", [](Vehicle& v, VehicleConflicts&) { v.driver_name = "王\"师傅"; }, "driver_name",
         "随车司机内容中包含以下字符 [" + std::string(Zentra::kBadChars) + "]"},
        {"driver not UTF-8", [](Vehicle& v, VehicleConflicts&) { v.driver_name = "\xff\xfe"; }, "driver_name",
         "随车司机包含无效字符!"},
        {"driver overlong UTF-8", [](Vehicle& v, VehicleConflicts&) { v.driver_name = "\xc0\xaf"; }, "driver_name",
         "随车司机包含无效字符!"},
        {"gender", [](Vehicle& v, VehicleConflicts&) { v.driver_gender = "M"; }, "driver_gender",
         "司机性别只能是男或女!"},
        {"no trailer group", [](Vehicle& v, VehicleConflicts&) { v.model_1.clear(); }, "model_1", "请选择拖挂及轮轴!"},
        {"cargo box from group 1", [](Vehicle& v, VehicleConflicts&) { v.model_2 = "CM1_01"; }, "model_2",
         "货厢结构代码无效!"},
        {"unknown maker", [](Vehicle& v, VehicleConflicts&) { v.model_4 = "CM4_98"; }, "model_4", "厂商品牌代码无效!"},
        {"length blank", [](Vehicle& v, VehicleConflicts&) { v.length = " "; }, "length", "请选择车长!"},
        {"tonnage empty", [](Vehicle& v, VehicleConflicts&) { v.tonnage.clear(); }, "tonnage", "请选择吨位!"},
        {"unknown region", [](Vehicle& v, VehicleConflicts&) { v.expected_flow = "330100,999999"; }, "expected_flow",
         "期望流向中有无法识别的地区!"},
        {"empty region item", [](Vehicle& v, VehicleConflicts&) { v.expected_flow = "330100,,320100"; },
         "expected_flow", "期望流向中有无法识别的地区!"},
        {"memo too long", [](Vehicle& v, VehicleConflicts&) { v.description = repeat("备", 10000); }, "description",
         "备注不能超过500个字符!"},
        {"memo with a NUL", [](Vehicle& v, VehicleConflicts&) { v.description = std::string("a\0b", 3); },
         "description", "备注包含无效字符!"},
        {"memo with a slash", [](Vehicle& v, VehicleConflicts&) { v.description = "前/后"; }, "description",
         "备注内容中包含以下字符 [" + std::string(Zentra::kBadChars) + "]"},
        {"volume too long", [](Vehicle& v, VehicleConflicts&) { v.volume = std::string(21, '9'); }, "volume",
         "容积不能超过20个字符!"},
        {"height of letters", [](Vehicle& v, VehicleConflicts&) { v.height = "abc"; }, "height",
         "车高只能填写数字,最多两位小数!"},
        {"volume in Chinese", [](Vehicle& v, VehicleConflicts&) { v.volume = "四十五"; }, "volume",
         "容积只能填写数字,最多两位小数!"},
        {"width with three decimals", [](Vehicle& v, VehicleConflicts&) { v.width = "2.355"; }, "width",
         "车宽只能填写数字,最多两位小数!"},
    };
    // Every case starts from a fresh valid vehicle and no conflicts, so a case sees only its own
    // change.
    for (const auto& c : cases) {
        Vehicle v = valid();
        VehicleConflicts conflicts;
        c.change(v, conflicts);
        const Json problems = CheckVehicleRequest(v, conflicts);
        if (c.field == nullptr) {
            EXPECT_TRUE(problems.empty()) << c.name << ": " << problems.dump();
            continue;
        }
        // Comparing whole Json objects proves that exactly one field failed, and with exactly one
        // message.
        EXPECT_EQ(problems, Json({{c.field, Json::array({c.message})}})) << c.name;
    }
}

TEST(VehicleRules, MessagesFollowTheOrderOfTheForm) {
    // Only the gender is set and it is valid, so the required fields fail. The optional fields
    // left empty, such as model_4 and expected_flow, do not.
    Vehicle v;
    v.driver_gender = "女";
    const Json problems = CheckVehicleRequest(v, {});
    std::vector<std::string> fields;
    for (const auto& [field, messages] : problems.items())
        fields.push_back(field);
    // The expected list is in form order, not alphabetical order. The test therefore depends on
    // problems keeping the order in which fields were added.
    EXPECT_EQ(fields, (std::vector<std::string>{"plate_number", "locate_number", "driver_name", "model_1", "model_2",
                                                "length", "tonnage"}));
}

// 100000 demo vehicles must all pass validation, with no plate or mobile repeated.
TEST(DemoSeed, EveryVehiclePassesValidationWithDistinctPlatesAndMobiles) {
    constexpr int kCount = 100000;
    std::set<std::string> plates;
    std::set<std::string> mobiles;
    int located = 0;
    int withFlow = 0;
    std::set<std::string> prefixes;
    for (int i = 0; i < kCount; ++i) {
        const Vehicle car = DemoVehicle(i);
        const Json problems = CheckVehicleRequest(car, {});
        ASSERT_TRUE(problems.empty()) << i << ": " << problems.dump();
        ASSERT_TRUE(plates.insert(car.plate_number).second) << car.plate_number;
        ASSERT_TRUE(mobiles.insert(car.locate_number).second) << car.locate_number;
        ASSERT_EQ(car.locate_number.size(), 11u);
        located += car.location.empty() ? 0 : 1;
        withFlow += car.expected_flow.empty() ? 0 : 1;
        std::set<std::string> flow;
        // expected_flow is read as 6-digit codes, one every 7 bytes to step over each comma. For
        // example, 330100,320100 gives 330100 and 320100. No region may repeat within one vehicle.
        for (std::size_t at = 0; at < car.expected_flow.size(); at += 7)
            ASSERT_TRUE(flow.insert(car.expected_flow.substr(at, 6)).second) << i << ": " << car.expected_flow;
        // The first 3 bytes of a plate are its leading Chinese character in UTF-8, for example 京
        // from 京A12345.
        prefixes.insert(car.plate_number.substr(0, 3));
        if (!car.location.empty()) {
            ASSERT_EQ(car.locate_status, "1");
        }
    }
    EXPECT_EQ(prefixes.size(), 36u);
    // The share of located vehicles must fall strictly between 20000 and 50000 of the 100000.
    EXPECT_GT(located, kCount / 5);
    EXPECT_LT(located, kCount / 2);
    EXPECT_GT(withFlow, kCount / 2);
}

TEST(DemoSeed, TheSameCountGivesTheSameFleetAndASecondSeedAddsNothing) {
    const auto folder = std::filesystem::temp_directory_path() / ("halvek-seed-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Each call seeds a fresh database with 120 vehicles. A second SeedDemo must then return false
    // and leave the count at 120. The call returns the first page of 99 vehicles as JSON text.
    auto seeded = [&](const std::string& name) {
        Database db((folder / name).string());
        CreateSchema(*db.connection());
        Fleet fleet(db, -1);
        EXPECT_TRUE(SeedDemo(db, fleet, 120));
        EXPECT_EQ(SeedDemo(db, fleet, 120), false);
        EXPECT_EQ(fleet.count(1), 120);
        std::vector<std::string> rows;
        for (const StoredVehicle& car : fleet.page(1, 1, 99).cars)
            rows.push_back(VehicleJson(car).dump());
        return rows;
    };
    const auto first = seeded("a.db");
    EXPECT_EQ(first.size(), 99u);
    // Two separate databases seeded with the same count must hold identical vehicles, so seeding
    // involves no randomness.
    EXPECT_EQ(first, seeded("b.db"));
    std::filesystem::remove_all(folder);
}

TEST(Simulation, VehiclesTravelTheirExpectedFlowOrTheirHomeProvince) {
    // Two cities alternate, whichever the vehicle starts at.
    const Position a = SimulatePosition("京A12345", "330100,320100", 0);
    const Position b = SimulatePosition("京A12345", "330100,320100", 1);
    const Position c = SimulatePosition("京A12345", "330100,320100", 2);
    EXPECT_NE(a.city, b.city);
    EXPECT_EQ(a.city, c.city);
    for (const Position& p : {a, b})
        EXPECT_TRUE(p.place == "浙江省杭州市" || p.place == "江苏省南京市") << p.place;
    // The tolerance of 0.1 degree allows for an offset around each city's longitude.
    EXPECT_NEAR(a.longitude, a.city == "杭州市" ? 120.16 : 118.80, 0.1);

    // Without a flow: the province of the plate's first character.
    const struct {
        const char* plate;
        const char* province;
    } homes[] = {
        {"京A12345", "北京市"}, {"粤B12345", "广东省"}, {"秦C12345", "陕西省"}, {"新A00001", "新疆维吾尔自治区"}};
    for (const auto& home : homes) {
        for (int step = 0; step < 5; ++step) {
            const Position p = SimulatePosition(home.plate, "", step);
            // rfind with position 0 only checks whether place begins with the province name.
            EXPECT_EQ(p.place.rfind(home.province, 0), 0u) << home.plate << " " << p.place;
        }
    }
    // A trailer belongs to no province, but always goes the same way.
    EXPECT_EQ(SimulatePosition("挂A12345", "", 3).place, SimulatePosition("挂A12345", "", 3).place);
}

} // namespace
