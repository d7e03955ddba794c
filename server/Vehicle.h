// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "server/Failures.h"
#include "vehicle/Car.h"

#include <cstdint>
#include <string>

// One vehicle as the service stores it, and the rules a vehicle must pass
// before it is stored.
namespace Halvek::Server {

// A vehicle is the client's own record; the service stores its fields under
// the same names, with expected_flow as region codes joined with ",", and
// leaves register_contact_number and vehicle_info empty.
using Vehicle = Halvek::TCar;

struct StoredVehicle {
    std::int64_t id = 0;
    Vehicle car;
};

// What the database knows that the record alone does not.
struct VehicleConflicts {
    bool plateTaken = false;  // another vehicle of the account has the plate
    bool mobileTaken = false; // another vehicle of the account has the on-board mobile
};

// The validation messages per field, in the order of the vehicle form
// (plate, on-board mobile, driver, ..., memo), as the "validates" object of a
// refusal; an empty object when the vehicle may
// be stored. The client's own rules come first, with its own texts, so a
// client that checked its input never sees them; then what only the service
// can judge (catalogue codes, region codes, sizes, encoding).
Json CheckVehicleRequest(const Vehicle& vehicle, const VehicleConflicts& conflicts);

// The list reply's object for one vehicle: the 19 keys, every value a string,
// expected_flow turned into region names.
Json VehicleJson(const StoredVehicle& vehicle);

} // namespace Halvek::Server
