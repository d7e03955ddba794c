#pragma once

#include "Cars.h"
#include "Result.h"

#include <string>

// The requests that act on one vehicle, named by its plate.
namespace Halvek {

// mode 2 changes an existing vehicle ("/car/edit"); any other mode adds one.
THalvekResult SaveCar(const TCar& car, int mode);
THalvekResult DeleteCar(const std::string& register_contact_number, const std::string& plate);
// Charged by the service. On success `detail` holds the position, and the
// vehicle in CurrentCars (if any) gets it with the client's current time.
THalvekResult LocateCar(const std::string& register_contact_number, const std::string& plate);
// Asks the service to text the on-board mobile for its consent to locating.
THalvekResult OpenLocate(const std::string& register_contact_number, const std::string& plate);

} // namespace Halvek
