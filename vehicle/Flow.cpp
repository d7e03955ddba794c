// SPDX-License-Identifier: Apache-2.0
#include "vehicle/Flow.h"

#include "vehicle/Text.h"

#include <string>
#include <vector>

namespace Zentra {
namespace {

// A province row stands for itself. Any other row's province is found by its first two digits plus
// "0000", so "330102" gives "330000".
const Region* provinceOf(const Region& row) {
    return IsProvinceRow(row) ? &row : FindRegionByCode(std::string(row.code.substr(0, 2)) + "0000");
}

// A prefecture ("xxyy00") holds the county-level cities "xxyy01" and on.
bool covers(const Region& item, const Region& city) {
    // The item is either the city itself or a prefecture (digits 5-6 "00") sharing the city's
    // first four digits. So "330100" covers "330182" but not "330200". Province items never reach
    // this, because OutsideFlow tests IsProvinceRow first.
    return item.code == city.code || (item.code.substr(4) == "00" && item.code.substr(0, 4) == city.code.substr(0, 4));
}

} // namespace

PlaceRegion RegionOfPlace(std::string_view place) {
    PlaceRegion found;
    for (const Region& row : RegionTable()) {
        // The first province in table order whose full name begins the place wins. A place that
        // begins with anything else gets no province and so no city.
        if (IsProvinceRow(row) && place.starts_with(row.name)) {
            found.province = &row;
            break;
        }
    }
    if (found.province == nullptr) {
        return found;
    }
    // Only the text after the province name is matched against its members. For a municipality
    // ProvinceMembers is empty, so city stays null.
    const std::string_view rest = place.substr(found.province->name.size());
    for (const Region& member : ProvinceMembers(*found.province)) {
        // The longest name wins: 延边朝鲜族自治州 before a shorter one that
        // begins the same way.
        if (rest.starts_with(member.name) && (found.city == nullptr || member.name.size() > found.city->name.size())) {
            found.city = &member;
        }
    }
    return found;
}

bool OutsideFlow(std::string_view place, std::string_view flow) {
    std::vector<const Region*> items;
    for (std::string_view item : SplitRegionItems(flow)) {
        const std::string_view name = Trimmed(item);
        // One 全国 item makes the whole flow cover everything, wherever it stands in the list.
        if (name == kWholeCountry) {
            return false;
        }
        // Names the table lacks are dropped. If none is known, items stays empty and no alert is
        // given.
        if (const Region* row = FindRegionByName(name)) {
            items.push_back(row);
        }
    }
    const PlaceRegion at = RegionOfPlace(Trimmed(place));
    if (items.empty() || at.province == nullptr) {
        return false;
    }
    // The place is outside only when no item of its own province takes it in. Items in other
    // provinces are skipped, so a flow made only of other provinces gives true.
    for (const Region* item : items) {
        if (provinceOf(*item) != at.province) {
            continue;
        }
        if (IsProvinceRow(*item) || at.city == nullptr || covers(*item, *at.city)) {
            return false;
        }
    }
    return true;
}

} // namespace Zentra
