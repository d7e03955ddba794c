// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/Cars.h"
#include "tests/support/TestCore.h"
#include "vehicle/Catalogue.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

// A fleet in memory for the benchmarks, without a service.
namespace zentra::bench {

// Texts that vary the way a real fleet's do, from a fixed seed: names and
// places repeat, plates and mobiles do not, times spread over a year.
inline void LoadSyntheticFleet(int vehicles) {
    auto fleet = std::make_unique<Halvek::TCars>();
    fleet->cars.emplace();
    fleet->cars->reserve(static_cast<std::size_t>(vehicles));
    const auto group1 = Zentra::ModelGroupEntries(1);
    const auto group2 = Zentra::ModelGroupEntries(2);
    const std::array<const char*, 12> surnames = {"张", "王", "李", "赵", "刘", "陈",
                                                  "杨", "黄", "周", "吴", "徐", "孙"};
    const std::array<const char*, 8> given = {"伟", "强", "磊", "军", "洋", "勇", "杰", "涛"};
    const std::array<const char*, 6> places = {"河北省石家庄市长安区中山东路", "山西省太原市小店区",
                                               "河南省郑州市金水区",           "湖北省武汉市江汉区",
                                               "广东省广州市天河区",           "四川省成都市武侯区"};
    unsigned long long seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>(seed >> 33);
    };
    for (int i = 0; i < vehicles; ++i) {
        auto car = std::make_unique<Halvek::TCar>();
        car->plate_number = "京A" + std::to_string(10000 + (next() % 90000)) + std::to_string(i % 10);
        car->locate_number = std::to_string(13000000000LL + next() % 1000000000LL);
        // Four drivers in five are called 张: the "80%" search.
        car->driver_name = std::string(i % 5 != 0 ? "张" : surnames[1 + next() % 11]) + given[next() % 8];
        car->model_1 = group1[static_cast<std::size_t>(next()) % group1.size()].code;
        car->model_2 = group2[static_cast<std::size_t>(next()) % group2.size()].code;
        // One vehicle in a hundred is in 北京: the "1%" search.
        car->location = i % 100 == 0 ? "北京市朝阳区建国路" : places[next() % places.size()];
        const unsigned day = next() % 365;
        char when[32];
        std::snprintf(when, sizeof when, "2026-%02u-%02u %02u:%02u:%02u", day / 31 + 1, day % 28 + 1, next() % 24,
                      next() % 60, next() % 60);
        car->located_time = when;
        car->expected_flow = i % 3 == 0 ? "" : "河北省,山西省";
        car->locate_status = i % 2 == 0 ? "1" : "0";
        Halvek::PrepareListedVehicle(*car);
        fleet->cars->push_back(std::move(car));
    }
    fleet->total_results = vehicles;
    core.store.adopt(std::move(fleet));
}

// Counts a change of the fleet without changing a text, so that every sort
// order is made again.
inline void TouchFleet() {
    const Halvek::TCar& first = *core.store.cars()->cars->front();
    core.store.setLocated(first.plate_number, first.location, first.located_time);
}

} // namespace zentra::bench
