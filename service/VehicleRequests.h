// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Result.h"
#include "protocol/Signing.h"
#include "service/Cars.h"

#include <optional>
#include <string>
#include <string_view>

// The requests that act on one vehicle, named by its plate, for the account
// of a session. They change nothing in memory: TFleetOperations applies
// their results to the fleet.
namespace Halvek {

class TSession;

// The vehicle editor's modes. SaveCar takes the first two.
inline constexpr int kModeAdd = 1;
inline constexpr int kModeEdit = 2;
inline constexpr int kModeView = 3;

// What the service charges for one locate, in fen (0.01 yuan).
inline constexpr long long kLocateChargeFen = 20;
// The question asked before one locate ("定位提示"), and before a locate of
// `count` vehicles at once, naming the count and the total charge; the
// wording of the two is one piece.
std::string LocateChargeText();
std::string BatchLocateChargeText(long long count);

// What the user is told when the authorisation text has gone to a vehicle's
// mobile.
inline constexpr std::string_view kAuthorisationSent = "定位授权短信已发送,同意请回复Y";

// The three items every request on one vehicle carries.
ParamList VehicleItems(const TSession& session, const std::string& plate);

// kModeEdit changes an existing vehicle ("/car/edit"); any other mode adds one.
THalvekResult SaveCar(TSession& session, const TCar& car, int mode);
// The path and the eighteen items SaveCar sends, for a batch of saves.
std::string_view SavePath(int mode);
ParamList SaveItems(const TSession& session, const TCar& car);
THalvekResult DeleteCar(TSession& session, const std::string& plate);
// Charged by the service. On success `detail` holds the position.
THalvekResult LocateCar(TSession& session, const std::string& plate);
// Reads a "/car/locate" reply (nullopt: the exchange failed) as LocateCar does.
THalvekResult ReadLocateReply(const std::optional<std::string>& body);
// Asks the service to text the on-board mobile for its consent to locating.
THalvekResult OpenLocate(TSession& session, const std::string& plate);

} // namespace Halvek
