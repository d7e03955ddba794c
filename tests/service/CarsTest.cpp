// SPDX-License-Identifier: Apache-2.0
#include "service/Cars.h"

#include "service/Company.h"
#include "tests/support/TestCore.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Halvek;
using Zentra::Caption;
using Zentra::CarField;
using Zentra::kSearchAll;

namespace {

std::unique_ptr<TCar> makeCar(std::string plate, std::string mobile) {
    auto car = std::make_unique<TCar>();
    car->plate_number = std::move(plate);
    car->locate_number = std::move(mobile);
    return car;
}

std::vector<std::string> plates(const TCarsView& view) {
    std::vector<std::string> out;
    for (const TCar* car : view.cars) {
        out.push_back(car->plate_number);
    }
    return out;
}

// A small fleet built with the local operations; InsertCar puts each new
// vehicle first, so the list reads A, B, C, D.
class CarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        core.fleet.logOut();
        auto d = makeCar("京D00004", "13800000004");
        d->location = "上海市";
        d->locate_status = "0";
        auto c = makeCar("京C00003", "13800000003");
        c->expected_flow = "河北省,A区";
        c->locate_status = "1";
        auto b = makeCar("京B00002", "13800000002");
        b->model_1 = "CM2_10"; // InsertCar writes their names, "高栏,厢式", into vehicle_info
        b->model_2 = "CM2_04";
        b->locate_status = "1";
        auto a = makeCar("京A00001", "13800000001");
        a->driver_name = "王A";
        core.store.insert(std::move(d));
        core.store.insert(std::move(c));
        core.store.insert(std::move(b));
        core.store.insert(std::move(a));
    }
    void TearDown() override { core.fleet.logOut(); }
};

TEST_F(CarsTest, FilterCarsByField) {
    const struct {
        const char* text;
        std::optional<CarField> field; // none: "全部"
        std::vector<std::string> expected;
    } cases[] = {
        {"A", std::nullopt, {"京A00001", "京C00003"}},
        {"A", CarField::plate, {"京A00001"}},
        {"王", CarField::driver, {"京A00001"}},
        {"13800000002", CarField::mobile, {"京B00002"}},
        {"上海", CarField::location, {"京D00004"}},
        {"厢式", CarField::info, {"京B00002"}},
        {"河北", CarField::flow, {"京C00003"}},
        {"a", std::nullopt, {}},     // exact case
        {"A", CarField::status, {}}, // not a searched field
        {"", CarField::status, {"京A00001", "京B00002", "京C00003", "京D00004"}},
        {"", CarField::plate, {"京A00001", "京B00002", "京C00003", "京D00004"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plates(core.store.filter(c.text, c.field)), c.expected)
            << c.text << " in " << (c.field ? Caption(*c.field) : kSearchAll);
    }
    // The view refers to the vehicles themselves.
    EXPECT_EQ(core.store.filter("京B", CarField::plate).cars.front(), core.store.find("京B00002"));
}

TEST_F(CarsTest, HasDuplicateKinds) {
    const struct {
        int kind;
        const char* except;
        const char* value;
        bool expected;
    } cases[] = {
        {1, "京A00001", "京A00001", false},   {1, "", "京A00001", true},
        {1, "京B00002", "京A00001", true},    {2, "京A00001", "13800000001", false},
        {2, "京B00002", "13800000001", true}, {3, "京A00001", "13800000001", true},
        {3, "", "13900000000", false},        {0, "", "京A00001", false},
        {4, "", "13800000001", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core.store.hasDuplicate(c.kind, c.except, c.value), c.expected) << c.kind << " " << c.value;
    }
}

TEST_F(CarsTest, LocalOperationsActOnTheFirstMatch) {
    EXPECT_EQ(core.store.locatableCount(), 2);
    const TCar* second = core.store.find("京B00002");
    core.store.insert(makeCar("京C00003", "13900000009")); // a second vehicle with the same plate, now first
    EXPECT_EQ(core.store.find("京C00003")->locate_number, "13900000009");
    EXPECT_TRUE(core.store.remove("京C00003"));
    EXPECT_EQ(core.store.find("京C00003")->locate_number, "13800000003");
    EXPECT_FALSE(core.store.remove("京Z99999"));
    EXPECT_EQ(core.store.find("京B00002"), second); // addresses stay put while the list changes

    auto replacement = makeCar("京B00002", "13700000000");
    const TCar* held = core.store.replace("京B00002", std::move(replacement));
    EXPECT_EQ(core.store.find("京B00002"), held);
    EXPECT_EQ(held->locate_number, "13700000000");
    EXPECT_EQ(core.store.cars()->cars->size(), 4u);
    EXPECT_EQ(core.store.cars()->total_results, 0); // the local operations leave the service's count alone
}

// A vehicle saved after its plate left the list (a refresh in between) is
// kept at the front, and the caller gets the record the list now holds,
// never a freed one.
TEST_F(CarsTest, ReplaceCarOfAPlateNoLongerListedKeepsTheVehicleFirst) {
    ASSERT_TRUE(core.store.remove("京B00002"));
    const TCar* held = core.store.replace("京B00002", makeCar("京B00002", "13700000000"));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(core.store.cars()->cars->front().get(), held);
    EXPECT_EQ(held->locate_number, "13700000000");
    EXPECT_EQ(core.store.cars()->cars->size(), 4u);
    const TCar* inserted = core.store.insert(makeCar("京E00005", ""));
    EXPECT_EQ(inserted, core.store.cars()->cars->front().get());
    EXPECT_EQ(core.store.replace("京B00002", nullptr), nullptr);

    core.fleet.logOut(); // no list at all: the vehicle starts one
    held = core.store.replace("京B00002", makeCar("京B00002", "1"));
    ASSERT_NE(core.store.cars(), nullptr);
    EXPECT_EQ(core.store.find("京B00002"), held);
}

// The fleet grid holds vehicles by address and looks again only when the
// version moved: every change that can free or move a vehicle must move it,
// and a plain look must not (it would make the grid rebuild its orders).
TEST_F(CarsTest, FleetVersionMovesWithEveryChange) {
    const struct {
        const char* what;
        std::function<void()> act;
        bool changes;
    } cases[] = {
        {"FindCar", [] { core.store.find("京A00001"); }, false},
        {"FilterCars", [] { core.store.filter("京", std::nullopt); }, false},
        {"HasDuplicate", [] { core.store.hasDuplicate(kDuplicatePlate, "", "京A00001"); }, false},
        {"InsertCar", [] { core.store.insert(makeCar("京E00005", "13800000005")); }, true},
        {"ReplaceCar", [] { core.store.replace("京B00002", makeCar("京B00002", "13700000000")); }, true},
        {"ReplaceCar of a plate no longer listed", [] { core.store.replace("京Z99999", makeCar("京Z99999", "1")); },
         true},
        {"RemoveCar", [] { core.store.remove("京C00003"); }, true},
        {"RemoveCar of an unknown plate", [] { core.store.remove("京Z99998"); }, false},
        {"ResetCurrentCars", [] { core.store.reset(); }, true},
    };
    for (const auto& c : cases) {
        const std::uint64_t before = core.store.version();
        c.act();
        EXPECT_EQ(core.store.version() != before, c.changes) << c.what;
    }
}

TEST(CarsWithoutList, EverythingAnswersEmpty) {
    core.fleet.logOut();
    EXPECT_TRUE(core.store.filter("", std::nullopt).cars.empty());
    EXPECT_EQ(core.store.locatableCount(), 0);
    EXPECT_EQ(core.store.find("京A00001"), nullptr);
    EXPECT_FALSE(core.store.remove("京A00001"));
    EXPECT_FALSE(core.store.hasDuplicate(3, "", ""));
    core.store.insert(makeCar("京A00001", ""));
    ASSERT_NE(core.store.cars(), nullptr);
    EXPECT_EQ(core.store.cars()->cars->front()->plate_number, "京A00001");
}

} // namespace
