// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/BatchRequests.h"

#include <cstdint>
#include <span>

// Whoever keeps a record of the locates: the fleet operations tell it every
// locate's outcome as soon as the answers are in, on the thread that ran the
// request. The service layer knows nothing of where the record goes; the
// programs hand their log in (TFleetOperations::setRecorder).
namespace Halvek {

enum class LocateKind {
    single, // one vehicle (TFleetOperations::locate)
    batch,  // several at once (TFleetOperations::batch with BatchAction::locate)
};

class TLocateRecorder {
public:
    virtual ~TLocateRecorder() = default;
    // The recorder's time now, in seconds since the epoch: taken when a
    // locate is asked for, so the record and its clock agree.
    virtual std::int64_t now() const = 0;
    // The outcomes of the locates asked for at `askedAt`. Called on the
    // thread that ran the request; the fleet store may be read, not changed.
    virtual void record(LocateKind kind, std::int64_t askedAt, std::span<const TBatchOutcome> outcomes) = 0;
};

} // namespace Halvek
