// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "vehicle/Regions.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The two things a dispatcher is warned about: a vehicle located outside
// its expected flow (期望流向), and a watched vehicle with no position for
// too long.
namespace Zentra::Watch {

// The province and city a place text names at its start ("浙江省杭州市西湖区…"
// names 浙江省 and 杭州市), through the region table; either may be missing.
struct PlaceRegion {
    const Region* province = nullptr;
    const Region* city = nullptr; // a member row of `province`
};
PlaceRegion RegionOfPlace(std::string_view place);

// True when `place` lies outside `flow` (region names joined with ",", as
// the fleet list gives them). Only a clear case alerts: an empty flow or
// 全国 never does, nor a flow or a place the region table does not know. A
// place that names only its province is inside any flow item of that
// province; a prefecture in the flow takes in the county-level cities
// under it.
bool OutsideFlow(std::string_view place, std::string_view flow);

// Of `plates`, those with no position since `hours` hours before `now`,
// given each vehicle's last position (TLocationLog::lastLocated); a vehicle
// never located counts too. In the order given.
std::vector<std::string> NotLocatedFor(const std::vector<std::string>& plates,
                                       const std::map<std::string, std::int64_t>& lastLocated, int hours,
                                       std::int64_t now);

} // namespace Zentra::Watch
