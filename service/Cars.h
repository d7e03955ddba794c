// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Result.h"
#include "vehicle/Car.h"
#include "vehicle/CarFields.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The fleet as the service lists it, loaded page by page.
namespace Halvek {

// A list that owns its vehicles. Vehicles live on the heap so their addresses
// stay valid while the list around them changes.
struct TCars {
    std::optional<std::vector<std::unique_ptr<TCar>>> cars; // absent: no list at all
    long long total_results = 0;
    // Set when the load ended early and there was no complete fleet to keep:
    // the vehicles of the pages that arrived, fewer than total_results.
    bool partial = false;
};

// A non-owning selection of the vehicles of a TFleetStore. It stays valid
// until the store changes.
struct TCarsView {
    std::vector<const TCar*> cars;
    long long total_results = 0;
};

inline constexpr int kPageSize = 99;

class TSession;

// One "/car/list" request. A failed exchange, an unreadable reply or a
// refusal gives a page without a list; `outcome`, when given, receives the
// result of the request (success, or the failure as the error box shows it).
std::unique_ptr<TCars> ListCarsPage(TSession& session, int page_no, THalvekResult* outcome = nullptr);

// The largest fleet the client asks pages for; a larger total from the
// service is taken as this many.
inline constexpr long long kMaxFleet = 2'000'000;
// Pages of the fleet list asked for at once, over as many connections.
inline constexpr int kParallelPages = 6;

// Told the vehicles received so far and the service's total, after the first
// page and after every page that joins the fleet; called on the loading
// thread.
using ListProgress = std::function<void(long long received, long long total)>;

// Loads every page of the session's fleet and returns what arrived; it
// changes nothing in memory (TFleetOperations decides what the store keeps).
// Pages after the first are asked for several at once and join in page
// order; the first that fails or brings no vehicle ends the loading (an
// empty page is the fleet shrinking meanwhile, not a failure). `outcome`
// tells whether the loading ended without a failure and, if not, why.
std::unique_ptr<TCars> LoadFleet(TSession& session, THalvekResult& outcome, const ListProgress& progress = {});

// Number pages of a fleet of `total` vehicles takes (0 for an empty fleet).
long long PageCount(long long total);
// The pages LoadFleet asks for when the service counts `total` vehicles: a
// total no fleet reaches (a broken or hostile service) must not make the
// client ask for pages for ever.
long long PagesToLoad(long long total);

} // namespace Halvek
