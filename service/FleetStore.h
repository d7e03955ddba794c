// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/Cars.h"
#include "vehicle/Car.h"
#include "vehicle/CarFields.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

// The fleet the client holds in memory: the vehicles of the last complete
// load with an index by plate, and whoever needs to follow their changes.
//
// It belongs to the thread that made it (the windows' thread in the client).
// Any thread may read it while its owner does not write, which is how the
// windows' workers use it: the owner holds off the user while one runs.
// Only the owner changes it, through TFleetOperations, which is what makes a
// window paint only what the service did: a worker computes a result and
// returns it, the owner applies it. Checked builds
// (ZENTRA_CHECK_STATE_OWNER) abort on a change from another thread.
namespace Halvek {

class TFleetStore {
public:
    TFleetStore();
    TFleetStore(const TFleetStore&) = delete;
    TFleetStore& operator=(const TFleetStore&) = delete;

    // nullptr before the first load.
    const TCars* cars() const { return m_cars.get(); }
    // Counts every change: loaded, reset, a vehicle inserted, replaced,
    // removed or located. A view that holds vehicles by address (the grid)
    // compares it before it reads them, since a removed vehicle no longer
    // exists.
    std::uint64_t version() const { return m_version; }

    // Vehicles whose searched text contains `text`: the texts of `field`, or
    // of every searched field for none (Zentra::SearchedTexts); an empty
    // text lets every vehicle through.
    TCarsView filter(std::string_view text, std::optional<Zentra::CarField> field) const;
    int locatableCount() const;
    const TCar* find(std::string_view plate) const;
    // Other kinds are never duplicates.
    bool hasDuplicate(int kind, std::string_view except_plate, std::string_view value) const;

    // Changes, on the owner's thread only; each is counted and told.
    //
    // The fleet of a load replaces the one held.
    void adopt(std::unique_ptr<TCars> fleet);
    void reset();
    bool remove(std::string_view plate);
    // replace and insert take the vehicle over and return the record the
    // store holds (nullptr only for a null car). replace puts it in place of
    // the vehicle with that plate, keeping that record's address; when the
    // plate is no longer held (a refresh or a delete took it away meanwhile)
    // the vehicle goes to the front instead, so a saved vehicle is never
    // dropped.
    const TCar* replace(std::string_view plate, std::unique_ptr<TCar> car);
    const TCar* insert(std::unique_ptr<TCar> car);
    // A located vehicle: its place, the time, and locating enabled (a vehicle
    // that answers a locate has it, whatever the list said).
    bool setLocated(std::string_view plate, const std::string& location, const std::string& time);

    // Told after every change, on the owner's thread. Following the fleet
    // does not change it, so a reader may listen.
    using Listener = std::function<void()>;
    int listen(Listener listener) const;
    void unlisten(int id) const;

private:
    void changed();
    void checkOwner() const;
    std::vector<std::unique_ptr<TCar>>* list();
    const std::vector<std::unique_ptr<TCar>>* list() const;
    void indexAll();

    std::thread::id m_owner;
    std::unique_ptr<TCars> m_cars;
    // The record of each plate (the first, should a list name one twice).
    std::unordered_map<std::string, TCar*> m_byPlate;
    std::uint64_t m_version = 0;
    mutable std::vector<std::pair<int, Listener>> m_listeners;
    mutable int m_nextListener = 0;
};

} // namespace Halvek
