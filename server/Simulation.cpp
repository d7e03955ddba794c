// SPDX-License-Identifier: Apache-2.0
#include "server/Simulation.h"

#include "vehicle/Regions.h"
#include "vehicle/VehicleRules.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace Halvek::Server {
namespace {

struct Capital {
    std::string_view prefix; // the province's two-digit code prefix
    double longitude;
    double latitude;
    double spread; // degrees: how far the province's other cities may lie from its capital
};

// The seats of the 31 provincial-level divisions. Other cities are placed
// around their capital (see cityPoint): the simulation needs plausible
// positions for drawing a track, not surveyed ones.
constexpr std::array<Capital, 31> kCapitals{{
    {"11", 116.40, 39.90, 0.3}, {"12", 117.20, 39.08, 0.3}, {"13", 114.51, 38.04, 1.8}, {"14", 112.55, 37.87, 1.6},
    {"15", 111.75, 40.84, 4.0}, {"21", 123.43, 41.80, 1.8}, {"22", 125.32, 43.82, 1.8}, {"23", 126.53, 45.80, 3.0},
    {"31", 121.47, 31.23, 0.3}, {"32", 118.80, 32.06, 1.5}, {"33", 120.16, 30.27, 1.3}, {"34", 117.23, 31.82, 1.5},
    {"35", 119.30, 26.08, 1.4}, {"36", 115.86, 28.68, 1.6}, {"37", 117.12, 36.65, 1.8}, {"41", 113.62, 34.75, 1.8},
    {"42", 114.31, 30.59, 1.9}, {"43", 112.94, 28.23, 1.8}, {"44", 113.26, 23.13, 1.8}, {"45", 108.37, 22.82, 1.8},
    {"46", 110.20, 20.04, 0.8}, {"50", 106.55, 29.56, 0.3}, {"51", 104.07, 30.57, 2.8}, {"52", 106.63, 26.65, 1.4},
    {"53", 102.83, 24.88, 2.3}, {"54", 91.11, 29.65, 4.0},  {"61", 108.94, 34.34, 1.8}, {"62", 103.83, 36.06, 3.0},
    {"63", 101.78, 36.62, 3.0}, {"64", 106.23, 38.49, 0.9}, {"65", 87.62, 43.83, 5.0},
}};

// The province behind each plate prefix character, in the order of
// Zentra::PlatePrefixes(); 挂 (trailer) belongs to no province.
constexpr std::array<std::string_view, 36> kPrefixProvince{
    "11", "12", "31", "50", "13", "14", "21", "22", "23", "32", "33", "34", "35", "36", "37", "41", "42", "43",
    "44", "46", "51", "52", "53", "52", "53", "61", "61", "62", "62", "63", "54", "45", "15", "64", "65", "",
};

// A small stable hash (FNV-1a); std::hash may differ between builds, and a
// vehicle has to keep its route across restarts.
std::uint64_t stableHash(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

const Capital& capitalOf(std::string_view code) {
    for (const Capital& c : kCapitals) {
        if (code.substr(0, 2) == c.prefix)
            return c;
    }
    return kCapitals[0];
}

const Zentra::Region& provinceOf(const Zentra::Region& row) {
    const Zentra::Region* p = &row;
    while (!Zentra::IsProvinceRow(*p))
        --p; // the table opens with a province row, and each province precedes its members
    return *p;
}

// A province row and each capital ("xx0100") lie at the capital; every
// other city at a fixed bearing and distance from it, drawn from its code.
std::pair<double, double> cityPoint(const Zentra::Region& row) {
    const Capital& capital = capitalOf(row.code);
    if (Zentra::IsProvinceRow(row) || row.code.substr(2) == "0100")
        return {capital.longitude, capital.latitude};
    const std::uint64_t h = stableHash(row.code);
    const double angle = static_cast<double>(h % 3600) / 3600.0 * 2 * std::numbers::pi;
    const double distance = capital.spread * (0.35 + 0.65 * static_cast<double>((h >> 20) % 1000) / 1000.0);
    return {capital.longitude + distance * std::cos(angle), capital.latitude + distance * std::sin(angle) * 0.7};
}

// The stops of a vehicle's journey, in order.
std::vector<const Zentra::Region*> route(std::string_view plate, std::string_view flowCodes) {
    std::vector<const Zentra::Region*> stops;
    for (std::string_view code : Zentra::SplitRegionItems(flowCodes)) {
        if (const Zentra::Region* row = Zentra::FindRegionByCode(code))
            stops.push_back(row);
    }
    if (!stops.empty())
        return stops;

    // No expected flow: the cities of the plate's home province.
    std::string_view province;
    const auto prefixes = Zentra::PlatePrefixes();
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        if (plate.substr(0, prefixes[i].size()) == prefixes[i])
            province = kPrefixProvince[i];
    }
    if (province.empty()) // a trailer, or a plate from before the rules: any province, but always the same
        province = kCapitals[stableHash(plate) % kCapitals.size()].prefix;
    const Zentra::Region* row = Zentra::FindRegionByCode(std::string(province) + "0000");
    stops.push_back(row);
    for (const Zentra::Region& member : Zentra::ProvinceMembers(*row))
        stops.push_back(&member);
    return stops;
}

} // namespace

Position SimulatePosition(std::string_view plate, std::string_view flowCodes, std::int64_t step) {
    const std::vector<const Zentra::Region*> stops = route(plate, flowCodes);
    const std::uint64_t start = stableHash(plate);
    const Zentra::Region& stop = *stops[(start + static_cast<std::uint64_t>(step)) % stops.size()];
    auto [longitude, latitude] = cityPoint(stop);
    // A little way off the city centre, different at every visit, so that
    // repeated visits do not draw on top of each other.
    const std::uint64_t jitter = stableHash(std::string(plate) + "#" + std::to_string(step));
    longitude += (static_cast<double>(jitter % 1000) / 1000.0 - 0.5) * 0.08;
    latitude += (static_cast<double>((jitter >> 16) % 1000) / 1000.0 - 0.5) * 0.08;

    Position p;
    p.longitude = longitude;
    p.latitude = latitude;
    p.city = stop.name;
    const Zentra::Region& province = provinceOf(stop);
    p.place = &province == &stop ? std::string(stop.name) : std::string(province.name) + std::string(stop.name);
    return p;
}

} // namespace Halvek::Server
