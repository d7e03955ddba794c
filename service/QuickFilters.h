// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/Cars.h"
#include "vehicle/CarFields.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The quick filters beside the fleet's search: by service state, by the time
// of the last locate and by the province of the expected flow. They narrow
// what the search lets through; "any" lets every vehicle through.
namespace Halvek {

enum class ServiceFilter {
    any,
    registered,   // "已注册": locate_status is "1", as the grid's column shows it
    unregistered, // "未注册": anything else
};

enum class LocateFilter {
    any,
    today,        // located_time falls on the local date of now
    olderThanDay, // located more than kNotLocatedHours before now
    never,        // no located_time
    outsideFlow,  // "偏离流向": the last place lies outside the expected flow (Zentra::OutsideFlow)
};

// How long without a position a vehicle is called overdue: by the quick
// filter "超过24小时未定位" and by the watch's notification.
inline constexpr int kNotLocatedHours = 24;

struct TQuickFilters {
    ServiceFilter service = ServiceFilter::any;
    LocateFilter locate = LocateFilter::any;
    // A province's name as FlowProvinces() lists it; empty for any. A vehicle
    // passes when one of its flow regions is that province or lies in it, or
    // when its flow is "全国" (or empty): it goes anywhere, so there too.
    std::string province;

    bool any() const { return service == ServiceFilter::any && locate == LocateFilter::any && province.empty(); }
};

class TFleetStore;

// The rows the fleet window shows: the fleet's filter(text, field), then the quick
// filters, in fleet order. `now` is the local time the locate filters count
// from (LocalNow() when absent). A located_time not of the form
// "yyyy-mm-dd hh:nn:ss" passes only "any".
TCarsView ShownCars(const TFleetStore& fleet, std::string_view text, std::optional<Zentra::CarField> field,
                    const TQuickFilters& filters, std::optional<std::tm> now = std::nullopt);

// The provinces the flow filter offers, in the region table's order.
std::vector<std::string_view> FlowProvinces();

} // namespace Halvek
