// SPDX-License-Identifier: Apache-2.0
#include "service/FleetOperations.h"

#include "protocol/Signing.h"
#include "service/Transport.h"
#include "service/VehicleRequests.h"

#include <algorithm>

namespace Halvek {

// LoadFleet reports through `load.result` and may still return a fleet, whole or partial, when it
// fails; nothing is stored here, so this may run off the store's thread.
TFleetLoad TFleetOperations::load(const ListProgress& progress) const {
    TFleetLoad load;
    load.fleet = LoadFleet(m_session, load.result, progress);
    return load;
}

void TFleetOperations::apply(TFleetLoad& load) const {
    // Nothing arrived: the held fleet stays, whatever the result says.
    if (!load.fleet) {
        return;
    }
    if (load.result.success) {
        m_store.adopt(std::move(load.fleet));
        return;
    }
    // A failed load over a complete fleet is dropped. Over none, or over a partial one, it
    // replaces it: a first load cancelled after 200 vehicles is kept partial, and a later failed
    // load of 300 replaces that too.
    const TCars* held = m_store.cars();
    if (held == nullptr || held->partial) {
        // No complete fleet yet (the first load after a login): what arrived
        // is better than nothing, marked as such.
        load.fleet->partial = true;
        m_store.adopt(std::move(load.fleet));
    }
}

// `car` must not be null; it is read by SaveCar first and only then moved into the outcome, so
// apply hands the store the very object that was sent.
TSaveOutcome TFleetOperations::save(std::unique_ptr<TCar> car, int mode, std::string replacing) const {
    TSaveOutcome saved;
    saved.result = SaveCar(m_session, *car, mode);
    saved.car = std::move(car);
    saved.replacing = std::move(replacing);
    saved.mode = mode;
    return saved;
}

const TCar* TFleetOperations::apply(TSaveOutcome& saved) const {
    if (!saved.result.success || saved.car == nullptr) {
        return nullptr;
    }
    // Only an edit that names the plate it had replaces in place; an add, or an edit with no
    // `replacing`, goes to the front through insert.
    if (saved.mode == kModeEdit && !saved.replacing.empty()) {
        return m_store.replace(saved.replacing, std::move(saved.car));
    }
    return m_store.insert(std::move(saved.car));
}

THalvekResult TFleetOperations::remove(const std::string& plate) const {
    return DeleteCar(m_session, plate);
}

void TFleetOperations::applyRemove(const std::string& plate, const THalvekResult& result) const {
    if (result.success) {
        m_store.remove(plate);
    }
}

THalvekResult TFleetOperations::locate(const std::string& plate) const {
    if (m_recorder == nullptr) {
        return LocateCar(m_session, plate);
    }
    // The time is taken before the request, so the record holds when it was asked, not when it was
    // answered.
    const std::int64_t askedAt = m_recorder->now();
    TBatchOutcome outcome{plate, LocateCar(m_session, plate), true};
    m_recorder->record(LocateKind::single, askedAt, std::span(&outcome, 1));
    // The result is moved out only after the recorder has seen it through the span.
    return std::move(outcome.result);
}

void TFleetOperations::applyLocate(const std::string& plate, const THalvekResult& result) const {
    if (!result.success) {
        return;
    }
    // Charged only on success, so a failed locate leaves the balance shown unchanged.
    m_session.noteCharge(kLocateChargeFen);
    // The client's clock, whatever the reply says.
    m_store.setLocated(plate, result.detail, LocalTimestamp());
}

THalvekResult TFleetOperations::authorise(const std::string& plate) const {
    return OpenLocate(m_session, plate);
}

TBatchResult TFleetOperations::batch(BatchAction action, const std::vector<std::string>& plates,
                                     const BatchProgress& progress, const BatchStop& stop) const {
    // Only locate batches are recorded; remove and authorise batches run as they are.
    if (m_recorder == nullptr || action != BatchAction::locate) {
        return RunBatch(m_session, action, plates, progress, stop);
    }
    const std::int64_t askedAt = m_recorder->now();
    TBatchResult result = RunBatch(m_session, action, plates, progress, stop);
    m_recorder->record(LocateKind::batch, askedAt, result.vehicles);
    return result;
}

void TFleetOperations::apply(BatchAction action, const TBatchResult& batch) const {
    // A plate asked for twice was sent once and charged once.
    std::vector<std::string_view> done;
    for (const TBatchOutcome& outcome : batch.vehicles) {
        if (!outcome.result.success || std::find(done.begin(), done.end(), outcome.plate) != done.end()) {
            continue;
        }
        done.push_back(outcome.plate);
        switch (action) {
        case BatchAction::locate:
            applyLocate(outcome.plate, outcome.result);
            break;
        case BatchAction::remove:
            applyRemove(outcome.plate, outcome.result);
            break;
        // Authorising changes nothing held in memory.
        case BatchAction::authorise:
            break;
        }
    }
}

void TFleetOperations::logOut() const {
    // Session first, then the store, whose reset tells its listeners, and last the shared HTTP
    // client, whose allow() lifts a cancel left standing.
    m_session.forget();
    m_store.reset();
    HttpClient& client = HttpClient::instance();
    client.forgetCookies();
    client.allow();
}

} // namespace Halvek
