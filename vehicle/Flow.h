// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "vehicle/Regions.h"

#include <string_view>

// Where a located vehicle is against where it is meant to go: its place
// text's province and city, and whether that lies outside its expected flow
// (期望流向). The location log marks such a locate 偏离, the grid and its
// quick filter show it.
namespace Zentra {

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

} // namespace Zentra
