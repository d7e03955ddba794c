#pragma once

#include "protocol/Result.h"
#include "service/Cars.h"

#include <optional>
#include <string>

// The requests that act on one vehicle, named by its plate.
namespace Halvek {

// The vehicle editor's modes. SaveCar takes the first two.
inline constexpr int kModeAdd = 1;
inline constexpr int kModeEdit = 2;
inline constexpr int kModeView = 3;

// kModeEdit changes an existing vehicle ("/car/edit"); any other mode adds one.
THalvekResult SaveCar(const TCar& car, int mode);
THalvekResult DeleteCar(const std::string& register_contact_number, const std::string& plate);
// Charged by the service. On success `detail` holds the position, and the
// vehicle in CurrentCars (if any) gets it with the client's current time.
THalvekResult LocateCar(const std::string& register_contact_number, const std::string& plate);
// Reads a "/car/locate" reply (nullopt: the exchange failed) as LocateCar does.
THalvekResult ReadLocateReply(const std::optional<std::string>& body, const std::string& plate);
// Asks the service to text the on-board mobile for its consent to locating.
THalvekResult OpenLocate(const std::string& register_contact_number, const std::string& plate);

} // namespace Halvek
