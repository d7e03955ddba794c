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

// The fleet held in memory: the list loaded page by page from the service, and the local operations the windows keep it
// in step with.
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

// A non-owning selection of the vehicles of CurrentCars. It stays valid until
// CurrentCars is replaced or one of its vehicles is removed.
struct TCarsView {
    std::vector<TCar*> cars;
    long long total_results = 0;
};

inline constexpr int kPageSize = 99;

// One "/car/list" request. A failed exchange, an unreadable reply or a
// refusal gives a page without a list; `outcome`, when given, receives the
// result of the request (success, or the failure as the error box shows it).
std::unique_ptr<TCars> ListCarsPage(const std::string& register_contact_number, int page_no,
                                    THalvekResult* outcome = nullptr);

// The largest fleet the client asks pages for; a larger total from the
// service is taken as this many.
inline constexpr long long kMaxFleet = 2'000'000;
// Pages of the fleet list asked for at once, over as many connections.
inline constexpr int kParallelPages = 6;

// Told the vehicles received so far and the service's total, after the first
// page and after every page that joins the fleet; called on the loading
// thread.
using ListProgress = std::function<void(long long received, long long total)>;

// Loads every page; a load that ends without a failure becomes CurrentCars.
// Pages after the first are asked for several at once and join in page
// order; the first that fails or brings no vehicle ends the loading (an
// empty page is the fleet shrinking meanwhile, not a failure). A load that
// fails or is cancelled leaves CurrentCars as it was, unless there was no
// complete fleet before: then what arrived becomes CurrentCars, marked
// partial. Returns CurrentCars; `outcome` tells whether the loading ended
// without a failure and, if not, why.
//
// With `balance`, the logged-in user is verified again beside the first page
// (at once, over a second connection: no round trip added), since only a
// verification tells the account's balance; its result goes to `balance`
// and, on success, CurrentCompany() holds the fresh account_balance (and a
// fresh token). Its failure leaves the company as it was and the fleet's
// loading goes on.
TCars& ListCars(const std::string& register_contact_number, THalvekResult* outcome = nullptr,
                const ListProgress& progress = {}, THalvekResult* balance = nullptr);

// nullptr before the first ListCars.
TCars* CurrentCars();
void ResetCurrentCars();

// Changes whenever CurrentCars or one of its vehicles changes through this
// module: loaded, reset, a vehicle inserted, replaced, removed or located.
// A view that holds vehicles by address (the fleet grid) compares it before
// it reads them, since a replaced or removed vehicle no longer exists.
std::uint64_t FleetVersion();
// Counts a change made to a vehicle of CurrentCars in place.
void NoteFleetChanged();

// Vehicles whose searched text contains `text`: the texts of `field`, or of
// every searched field for none (Zentra::SearchedTexts); an empty text lets
// every vehicle through.
TCarsView FilterCars(std::string_view text, std::optional<Zentra::CarField> field);

int LocatableCount();
TCar* FindCar(std::string_view plate);
bool RemoveCar(std::string_view plate);
// ReplaceCar and InsertCar take the vehicle over: from then on the list owns
// it, and the pointer they return is the record the list holds (nullptr only
// for a null car). ReplaceCar puts the vehicle in place of the first one with
// that plate; when the plate is no longer in the list (a refresh or a delete
// took it away meanwhile) the vehicle goes to the front instead, so a saved
// vehicle is never dropped and its caller never holds a freed record.
TCar* ReplaceCar(std::string_view plate, std::unique_ptr<TCar> car);
TCar* InsertCar(std::unique_ptr<TCar> car);
// Other kinds are never duplicates.
bool HasDuplicate(int kind, std::string_view except_plate, std::string_view value);

// Number pages of a fleet of `total` vehicles takes (0 for an empty fleet).
long long PageCount(long long total);
// The pages ListCars asks for when the service counts `total` vehicles: a
// total no fleet reaches (a broken or hostile service) must not make the
// client ask for pages for ever.
long long PagesToLoad(long long total);

} // namespace Halvek
