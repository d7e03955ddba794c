// SPDX-License-Identifier: Apache-2.0
#include "service/QuickFilters.h"

#include "service/Company.h"
#include "tests/service/FixedClock.h"
#include "tests/support/TestCore.h"

#include <gtest/gtest.h>

using namespace Halvek;
using Zentra::CarField;

namespace {

std::vector<std::string> plates(const TCarsView& view) {
    std::vector<std::string> out;
    for (const TCar* car : view.cars) {
        out.push_back(car->plate_number);
    }
    return out;
}

// A fleet of five, told apart by service state, last locate and flow; the
// filters count from 2026-03-10 12:00:00.
class QuickFilters : public ::testing::Test {
protected:
    void SetUp() override {
        core.fleet.logOut();
        const struct {
            const char* plate;
            const char* driver;
            const char* status;
            const char* located;
            const char* flow;
            const char* place;
        } fleet[] = {
            {"京E00005", "赵", "1", "不是时间", "广州市, 石家庄市", "广东省广州市天河区"},
            {"京D00004", "李", "", "", "", "浙江省杭州市"}, // listed with the flow "全国"
            {"京C00003", "张", "0", "2026-03-09 12:30:00", "北京市", ""},
            {"京B00002", "王", "1", "2026-03-09 11:59:59", "河北省", "广东省广州市"},
            {"京A00001", "王", "1", "2026-03-10 00:00:00", "石家庄市,唐山市", "河北省唐山市路北区"},
        };
        for (const auto& row : fleet) { // each goes first: the fleet reads A to E
            auto car = std::make_unique<TCar>();
            car->plate_number = row.plate;
            car->driver_name = row.driver;
            car->locate_status = row.status;
            car->located_time = row.located;
            car->expected_flow = row.flow;
            car->location = row.place;
            core.store.insert(std::move(car));
        }
    }
    void TearDown() override { core.fleet.logOut(); }
};

TEST_F(QuickFilters, FiltersAndSearchTogetherGiveTheShownRows) {
    using F = TQuickFilters;
    using S = ServiceFilter;
    using L = LocateFilter;
    const struct {
        const char* text;
        std::optional<CarField> field;
        TQuickFilters filters;
        std::vector<std::string> expected;
    } cases[] = {
        {"", std::nullopt, F{}, {"京A00001", "京B00002", "京C00003", "京D00004", "京E00005"}},
        {"", std::nullopt, F{S::registered, L::any, ""}, {"京A00001", "京B00002", "京E00005"}},
        {"", std::nullopt, F{S::unregistered, L::any, ""}, {"京C00003", "京D00004"}},
        // Today from midnight on; more than 24 hours back; within 24 hours
        // but yesterday is neither; a time that is no time is neither.
        {"", std::nullopt, F{S::any, L::today, ""}, {"京A00001"}},
        {"", std::nullopt, F{S::any, L::olderThanDay, ""}, {"京B00002"}},
        {"", std::nullopt, F{S::any, L::never, ""}, {"京D00004"}},
        // A place outside the flow; inside it, with no flow or no place is not.
        {"", std::nullopt, F{S::any, L::outsideFlow, ""}, {"京B00002"}},
        // A province, a city in it, or the whole country.
        {"", std::nullopt, F{S::any, L::any, "河北省"}, {"京A00001", "京B00002", "京D00004", "京E00005"}},
        {"", std::nullopt, F{S::any, L::any, "广东省"}, {"京D00004", "京E00005"}},
        {"", std::nullopt, F{S::any, L::any, "北京市"}, {"京C00003", "京D00004"}},
        {"", std::nullopt, F{S::any, L::any, "石家庄市"}, {"京D00004"}}, // not a province
        // With the search.
        {"王", CarField::driver, F{S::registered, L::any, "河北省"}, {"京A00001", "京B00002"}},
        {"王", CarField::driver, F{S::any, L::olderThanDay, ""}, {"京B00002"}},
        {"京", CarField::plate, F{S::unregistered, L::never, "河北省"}, {"京D00004"}},
        {"京C", CarField::plate, F{S::registered, L::any, ""}, {}},
        {"全国", CarField::flow, F{S::any, L::any, "广东省"}, {"京D00004"}},
    };
    const std::tm now = zentra::test::LocalTimeOf(2026, 3, 10, 12, 0, 0);
    for (const auto& c : cases) {
        EXPECT_EQ(plates(ShownCars(core.store, c.text, c.field, c.filters, now)), c.expected)
            << c.text << " / " << static_cast<int>(c.filters.service) << " / " << static_cast<int>(c.filters.locate)
            << " / " << c.filters.province;
    }
}

TEST(FlowProvinces, AreTheProvinceRowsInTableOrder) {
    const std::vector<std::string_view> provinces = FlowProvinces();
    ASSERT_EQ(provinces.size(), 31u);
    EXPECT_EQ(provinces.front(), "北京市");
    EXPECT_EQ(provinces[2], "河北省");
}

TEST(ShownCarsWithoutList, IsEmpty) {
    core.fleet.logOut();
    EXPECT_TRUE(ShownCars(core.store, "", std::nullopt, TQuickFilters{ServiceFilter::registered, LocateFilter::any, ""})
                    .cars.empty());
}

} // namespace
