// SPDX-License-Identifier: Apache-2.0
#include "service/FleetStore.h"

#include "service/Prefetch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace Halvek {
namespace {

// The search text is looked for in every vehicle: preparing its skip table
// once lets each look jump ahead instead of stopping at every byte that
// starts a Chinese character, as most of them share the first byte.
class TextSearch {
public:
    explicit TextSearch(std::string_view needle) : m_searcher(needle.begin(), needle.end()) {}
    bool in(const std::string& haystack) const {
        return std::search(haystack.begin(), haystack.end(), m_searcher) != haystack.end();
    }

private:
    std::boyer_moore_horspool_searcher<std::string_view::const_iterator> m_searcher;
};

} // namespace

TFleetStore::TFleetStore() : m_owner(std::this_thread::get_id()) {}

void TFleetStore::checkOwner() const {
#ifdef ZENTRA_CHECK_STATE_OWNER
    if (std::this_thread::get_id() != m_owner) {
        std::fputs("Halvek: the fleet was changed off the thread that owns it\n", stderr);
        std::abort();
    }
#endif
}

std::vector<std::unique_ptr<TCar>>* TFleetStore::list() {
    return m_cars && m_cars->cars ? &*m_cars->cars : nullptr;
}

const std::vector<std::unique_ptr<TCar>>* TFleetStore::list() const {
    return m_cars && m_cars->cars ? &*m_cars->cars : nullptr;
}

void TFleetStore::changed() {
    ++m_version;
    // A copy: a listener may stop listening from inside its call.
    const auto listeners = m_listeners;
    for (const auto& [id, listener] : listeners) {
        listener();
    }
}

int TFleetStore::listen(Listener listener) const {
    m_listeners.emplace_back(m_nextListener, std::move(listener));
    return m_nextListener++;
}

void TFleetStore::unlisten(int id) const {
    std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
}

void TFleetStore::indexAll() {
    m_byPlate.clear();
    if (const auto* held = list()) {
        m_byPlate.reserve(held->size());
        for (const auto& car : *held) {
            m_byPlate.emplace(car->plate_number, car.get()); // keeps the first of a plate named twice
        }
    }
}

void TFleetStore::adopt(std::unique_ptr<TCars> fleet) {
    checkOwner();
    m_cars = std::move(fleet);
    indexAll();
    changed();
}

void TFleetStore::reset() {
    checkOwner();
    m_cars.reset();
    m_byPlate.clear();
    changed();
}

const TCar* TFleetStore::find(std::string_view plate) const {
    const auto it = m_byPlate.find(std::string(plate));
    return it != m_byPlate.end() ? it->second : nullptr;
}

bool TFleetStore::remove(std::string_view plate) {
    checkOwner();
    auto* held = list();
    const auto at = m_byPlate.find(std::string(plate));
    if (held == nullptr || at == m_byPlate.end()) {
        return false;
    }
    const TCar* gone = at->second;
    m_byPlate.erase(at);
    held->erase(std::find_if(held->begin(), held->end(), [gone](const auto& car) { return car.get() == gone; }));
    // A list that named the plate twice still holds the other one.
    const auto other =
        std::find_if(held->begin(), held->end(), [plate](const auto& car) { return car->plate_number == plate; });
    if (other != held->end()) {
        m_byPlate.emplace(std::string(plate), other->get());
    }
    changed();
    return true;
}

const TCar* TFleetStore::replace(std::string_view plate, std::unique_ptr<TCar> car) {
    checkOwner();
    if (car == nullptr) {
        return nullptr;
    }
    const auto at = m_byPlate.find(std::string(plate));
    if (at == m_byPlate.end()) {
        return insert(std::move(car));
    }
    PrepareListedVehicle(*car);
    // The record keeps its address: a view that holds vehicles by address
    // (the grid) must never meet a new vehicle at the address a replaced one
    // had, when several changes come at once.
    TCar* record = at->second;
    m_byPlate.erase(at);
    *record = std::move(*car);
    m_byPlate.emplace(record->plate_number, record);
    changed();
    return record;
}

const TCar* TFleetStore::insert(std::unique_ptr<TCar> car) {
    checkOwner();
    if (car == nullptr) {
        return nullptr;
    }
    PrepareListedVehicle(*car);
    if (!m_cars) {
        m_cars = std::make_unique<TCars>();
    }
    if (!m_cars->cars) {
        m_cars->cars.emplace();
    }
    TCar* held = m_cars->cars->insert(m_cars->cars->begin(), std::move(car))->get();
    m_byPlate.insert_or_assign(held->plate_number, held); // now the first of its plate
    changed();
    return held;
}

bool TFleetStore::setLocated(std::string_view plate, const std::string& location, const std::string& time) {
    checkOwner();
    const auto at = m_byPlate.find(std::string(plate));
    if (at == m_byPlate.end()) {
        return false;
    }
    TCar& car = *at->second;
    car.location = location;
    car.located_time = time;
    car.locate_status = "1";
    changed();
    return true;
}

TCarsView TFleetStore::filter(std::string_view text, std::optional<Zentra::CarField> field) const {
    TCarsView result;
    const auto* held = list();
    if (held == nullptr) {
        return result;
    }
    if (text.empty()) {
        result.cars.reserve(held->size());
        for (const auto& car : *held) {
            result.cars.push_back(car.get());
        }
        return result;
    }
    const std::vector<Zentra::CarText> fields = Zentra::SearchedTexts(field);
    if (fields.empty()) {
        return result;
    }
    result.cars.reserve(held->size()); // a short text often matches most of the fleet
    const TextSearch search(text);
    const std::size_t count = held->size();
    for (std::size_t i = 0; i < count; ++i) {
        // Every vehicle is a heap object of its own, and a longer text
        // another: asking for the vehicle far ahead, and for its texts once
        // the vehicle itself has arrived, hides most of the wait for memory
        // on a large fleet. A vehicle spans several cache lines, so each
        // searched text's own place in it is asked for, not the first line.
        constexpr std::size_t kAhead = 32;
        if (i + kAhead < count) {
            const TCar* far = (*held)[i + kAhead].get();
            for (const Zentra::CarText searched : fields) {
                Prefetch(&(far->*searched));
            }
        }
        if (i + kAhead / 2 < count) {
            const TCar& ahead = *(*held)[i + kAhead / 2];
            for (const Zentra::CarText searched : fields) {
                Prefetch((ahead.*searched).data());
            }
        }
        const TCar& car = *(*held)[i];
        for (const Zentra::CarText searched : fields) {
            if (search.in(car.*searched)) {
                result.cars.push_back((*held)[i].get());
                break;
            }
        }
    }
    return result;
}

int TFleetStore::locatableCount() const {
    const auto* held = list();
    if (held == nullptr) {
        return 0;
    }
    return static_cast<int>(
        std::count_if(held->begin(), held->end(), [](const auto& car) { return car->locate_status == "1"; }));
}

bool TFleetStore::hasDuplicate(int kind, std::string_view except_plate, std::string_view value) const {
    switch (kind) {
    case kDuplicatePlate:
        return value != except_plate && find(value) != nullptr;
    case kDuplicateOtherMobile:
    case kDuplicateAnyMobile:
        break;
    default:
        return false;
    }
    const auto* held = list();
    if (held == nullptr) {
        return false;
    }
    return std::any_of(held->begin(), held->end(), [&](const auto& car) {
        return car->locate_number == value && (kind == kDuplicateAnyMobile || car->plate_number != except_plate);
    });
}

} // namespace Halvek
