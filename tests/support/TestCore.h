// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "exchange/FleetExchange.h"
#include "service/FleetOperations.h"
#include "service/FleetStore.h"
#include "service/Session.h"

#include <string>
#include <vector>

namespace zentra::test {

// The session, fleet and fleet operations a client holds, for a test, with
// each request and the applying of its answer in one call.
struct Core {
    Halvek::TSession session;
    Halvek::TFleetStore store;
    Halvek::TFleetOperations fleet{session, store};

    Halvek::THalvekResult login(const std::string& user, const std::string& password) {
        return session.verify(Halvek::kVerifyUser, user, password);
    }
    // A session for an account a fixture server answers for without a login.
    void actFor(const std::string& contact_number, const std::string& token = "T") {
        Halvek::TCompany company;
        company.register_contact_number = contact_number;
        company.token = token;
        session.setAccount(company);
    }
    // Loads the fleet as a refresh does and returns what the store then
    // holds (an empty fleet when it holds none).
    const Halvek::TCars& list(Halvek::THalvekResult* outcome = nullptr, const Halvek::ListProgress& progress = {}) {
        Halvek::TFleetLoad loaded = fleet.load(progress);
        fleet.apply(loaded);
        if (outcome != nullptr) {
            *outcome = loaded.result;
        }
        static const Halvek::TCars kNone;
        return store.cars() != nullptr ? *store.cars() : kNone;
    }
    Halvek::THalvekResult locate(const std::string& plate) {
        const Halvek::THalvekResult result = fleet.locate(plate);
        fleet.applyLocate(plate, result);
        return result;
    }
    Halvek::TBatchResult batch(Halvek::BatchAction action, const std::vector<std::string>& plates,
                               const Halvek::BatchProgress& progress = {}, const Halvek::BatchStop& stop = {}) {
        Halvek::TBatchResult result = fleet.batch(action, plates, progress, stop);
        fleet.apply(action, result);
        return result;
    }
    Halvek::THalvekResult sendRows(Zentra::Exchange::ImportPlan& plan) {
        const Halvek::THalvekResult result = Zentra::Exchange::SendRows(session, plan);
        for (Halvek::TSaveOutcome& save : Zentra::Exchange::TakeSaved(plan)) {
            fleet.apply(save);
        }
        return result;
    }
};

} // namespace zentra::test

// The test binary's client: tests that act as the one client of a run share
// it, as the windows of a run share theirs.
inline zentra::test::Core core;
