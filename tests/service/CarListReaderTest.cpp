// SPDX-License-Identifier: Apache-2.0
#include "service/CarListReader.h"

#include <gtest/gtest.h>

using namespace Halvek;

namespace {

// One vehicle with every key the reader expects. Length, tonnage, volume and height are JSON
// numbers, and the height has more digits than 15 significant digits can hold.
const std::string kCar = R"({"locate_number":"13800000001","plate_number":"京A10001","driver_name":"张三",)"
                         R"("expected_flow":"","driver_gender":"男","driver_id_number":"","model_1":"01",)"
                         R"("model_2":"21","model_3":"","model_4":"","length":9.6,"tonnage":17,"volume":0.1,)"
                         R"("width":"","height":123456789012345678,"description":"","location":"",)"
                         R"("located_time":"","locate_status":"1"})";

// Replaces the raw JSON value of one key. The value starts after the two quotes and the colon
// (hence + 3) and runs to the next comma or closing brace. This holds for every value in kCar
// because none contains either character.
std::string withField(const std::string& field, const std::string& value) {
    std::string car = kCar;
    const auto at = car.find("\"" + field + "\":");
    const auto from = at + field.size() + 3;
    const auto to = car.find_first_of(",}", from);
    return car.replace(from, to - from, value);
}

// Wraps the vehicles in a successful page; the total defaults to 1.
std::string page(const std::string& cars, const std::string& total = "1") {
    return R"({"success":true,"result":{"total_results":)" + total + R"(,"car_lists":[)" + cars + "]}}";
}

// A case with cars set to -1 expects no list at all. A failed page always carries code 000. The
// total is kept whenever the result holds a numeric total, even when the list fails, and is 0
// otherwise.
TEST(ReadCarListPage, ReadsVehiclesOrRefusesThePage) {
    const struct {
        const char* name;
        std::string body;
        int pageNo;
        bool success;
        long long total;
        int cars; // -1: no list
    } cases[] = {
        {"one vehicle", page(kCar), 1, true, 1, 1},
        {"keys in any order with extra members",
         R"({"extra":{"deep":[1,{"success":false}]},"result":{"car_lists":[)" + kCar +
             R"(],"total_results":1},"success":true})",
         1, true, 1, 1},
        {"unknown nested member in a vehicle", page(kCar.substr(0, kCar.size() - 1) + R"(,"x":{"y":[null]}})"), 1, true,
         1, 1},
        {"page beyond the total keeps no list", page(kCar, "99"), 2, true, 99, -1},
        {"broken list beyond the total is not read", page("[1]", "99"), 2, true, 99, -1},
        {"total zero", page("", "0"), 1, true, 0, -1},
        {"null total", page(kCar, "null"), 1, true, 0, -1},
        {"huge total is clamped", page(kCar, "1e300"), 1, true, 1000000000000000LL, 1},
        {"huge negative total is clamped", page(kCar, "-1e300"), 1, true, -1000000000000000LL, -1},
        {"missing key", page(withField("height", "null").replace(kCar.find(R"("height":)"), 14, "")), 1, false, 1, -1},
        {"null value", page(withField("height", "null")), 1, false, 1, -1},
        {"boolean value", page(withField("locate_status", "true")), 1, false, 1, -1},
        {"object value", page(withField("location", R"({"a":1})")), 1, false, 1, -1},
        {"element not an object", page(kCar + ",5"), 1, false, 1, -1},
        {"list not an array", R"({"success":true,"result":{"total_results":1,"car_lists":{}}})", 1, false, 1, -1},
        {"list missing", R"({"success":true,"result":{"total_results":1}})", 1, false, 1, -1},
        {"result missing", R"({"success":true})", 1, false, 0, -1},
        {"total as text", R"({"success":true,"result":{"total_results":"1","car_lists":[]}})", 1, false, 0, -1},
        {"success as text", R"({"success":"true","result":{"total_results":0}})", 1, false, 0, -1},
        {"top level array", "[" + page(kCar) + "]", 1, false, 0, -1},
        {"trailing garbage", page(kCar) + "x", 1, false, 0, -1},
        {"form escapes are not decoded", page(withField("driver_name", R"("a+b%41")")), 1, true, 1, 1},
    };
    // Each case gets a fresh result and outcome, so nothing carries over from the previous case.
    for (const auto& c : cases) {
        TCars result;
        THalvekResult outcome;
        ReadCarListPage(c.body, c.pageNo, result, outcome);
        EXPECT_EQ(outcome.success, c.success) << c.name;
        if (!c.success) {
            EXPECT_EQ(outcome.code, "000") << c.name;
        }
        EXPECT_EQ(result.total_results, c.total) << c.name;
        EXPECT_EQ(result.cars ? static_cast<int>(result.cars->size()) : -1, c.cars) << c.name;
    }
}

TEST(ReadCarListPage, ValuesReadAsText) {
    TCars result;
    THalvekResult outcome;
    ReadCarListPage(page(withField("driver_name", R"("a+b%41\u4e2d")")), 1, result, outcome);
    ASSERT_TRUE(result.cars && result.cars->size() == 1u);
    const TCar& car = *result.cars->front();
    EXPECT_EQ(car.plate_number, "京A10001");
    EXPECT_EQ(car.driver_name, "a+b%41中");
    EXPECT_EQ(car.length, "9.6");
    EXPECT_EQ(car.tonnage, "17");
    EXPECT_EQ(car.volume, "0.1");
    EXPECT_EQ(car.height, "1.23456789012346e+17"); // 15 significant digits
    EXPECT_EQ(car.register_contact_number, "");
    EXPECT_EQ(car.vehicle_info, "");
}

// A refused page keeps the service's own code and message rather than 000. The total it reported,
// 5, is dropped to 0, and no list is kept.
TEST(ReadCarListPage, RefusalKeepsTheServiceCode) {
    TCars result;
    THalvekResult outcome;
    ReadCarListPage(R"({"success":false,"error":{"code":"103","message":"登录已过期"},"result":{"total_results":5}})",
                    1, result, outcome);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.code, "103");
    EXPECT_EQ(outcome.message, "登录已过期");
    EXPECT_EQ(result.total_results, 0);
    EXPECT_FALSE(result.cars);
}

} // namespace
