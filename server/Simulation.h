// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where a located vehicle is. There is no real phone network behind the
// local service, so positions come from a deterministic simulation: every
// vehicle travels the cities of its expected flow (or of the province on its
// plate) one city per locate, and the same vehicle asked the same number of
// times is always in the same place.
namespace Halvek::Server {

struct Position {
    double longitude = 0;
    double latitude = 0;
    std::string city;  // the region name, e.g. "杭州市"
    std::string place; // the readable text the client shows, e.g. "浙江省杭州市"
};

// The position of the vehicle at its `step`-th locate (0 for the first).
Position SimulatePosition(std::string_view plate, std::string_view flowCodes, std::int64_t step);

} // namespace Halvek::Server
