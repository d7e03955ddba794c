// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "vehicle/Flow.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The two things a dispatcher is warned about: a vehicle located outside
// its expected flow (期望流向), and a watched vehicle with no position for
// too long.
namespace Zentra::Watch {

// The place and the flow: vehicle/Flow.h, shared with the grid.
using Zentra::OutsideFlow;
using Zentra::PlaceRegion;
using Zentra::RegionOfPlace;

// Of `plates`, those with no position since `hours` hours before `now`,
// given each vehicle's last position (TLocationLog::lastLocated); a vehicle
// never located counts too. In the order given.
std::vector<std::string> NotLocatedFor(const std::vector<std::string>& plates,
                                       const std::map<std::string, std::int64_t>& lastLocated, int hours,
                                       std::int64_t now);

} // namespace Zentra::Watch
