// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Result.h"
#include "service/BatchRequests.h"
#include "service/Cars.h"
#include "service/FleetStore.h"
#include "service/LocateRecorder.h"
#include "service/Session.h"

#include <memory>
#include <string>
#include <vector>

// The one writer of the fleet in memory. Every request that changes the
// fleet comes here as two halves: the request itself, which may run on a
// worker thread and only returns what the service answered, and the
// applying of that answer to the store, on the store's own thread. So a
// window shows exactly what the service did: a request that failed changed
// nothing, and a request that left is shown as the service answered it,
// whenever its answer arrives.
namespace Halvek {

// A load of the whole fleet.
struct TFleetLoad {
    std::unique_ptr<TCars> fleet;
    THalvekResult result;
};

// A vehicle saved (added or edited).
struct TSaveOutcome {
    THalvekResult result;
    std::unique_ptr<TCar> car; // what was sent
    std::string replacing;     // the plate the saved vehicle had in the fleet; empty for an added one
    int mode = 0;
};

class TFleetOperations {
public:
    TFleetOperations(TSession& session, TFleetStore& store) : m_session(session), m_store(store) {}

    TSession& session() const { return m_session; }
    TFleetStore& store() const { return m_store; }

    // Every locate and every batch of locates is told to `recorder` (none:
    // nothing is recorded). It must outlive these operations, or be taken
    // away first with nullptr.
    void setRecorder(TLocateRecorder* recorder) { m_recorder = recorder; }

    // Requests: any thread; they change nothing in memory.
    TFleetLoad load(const ListProgress& progress = {}) const;
    TSaveOutcome save(std::unique_ptr<TCar> car, int mode, std::string replacing) const;
    THalvekResult remove(const std::string& plate) const;
    THalvekResult locate(const std::string& plate) const;
    THalvekResult authorise(const std::string& plate) const;
    TBatchResult batch(BatchAction action, const std::vector<std::string>& plates, const BatchProgress& progress = {},
                       const BatchStop& stop = {}) const;

    // Their answers applied, on the store's thread.
    //
    // A complete load replaces the fleet; one that failed or was cancelled
    // keeps the fleet as it was, unless there was no complete fleet before:
    // then what arrived is kept, marked partial.
    void apply(TFleetLoad& load) const;
    // The record the store now holds for a saved vehicle; nullptr when the
    // service did not save it.
    const TCar* apply(TSaveOutcome& saved) const;
    void applyRemove(const std::string& plate, const THalvekResult& result) const;
    // A located vehicle gets its place and the client's time now; the
    // balance shown loses the charge.
    void applyLocate(const std::string& plate, const THalvekResult& result) const;
    void apply(BatchAction action, const TBatchResult& batch) const;

    // Forgets the account with its token and password, the fleet, the
    // cookies and a cancel left standing: the next login starts as the
    // first one of the run did.
    void logOut() const;

private:
    TSession& m_session;
    TFleetStore& m_store;
    TLocateRecorder* m_recorder = nullptr;
};

} // namespace Halvek
