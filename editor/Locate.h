// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Result.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace Halvek {
class TFleetOperations;
}

// Locating a vehicle, from the editor or the fleet window alike: every
// locate is charged to the account, so the user confirms the charge first
// ("定位提示"); then the service locates through the request runner over
// `window`, and a position found goes into the fleet. A vehicle the fleet
// holds as not registered for locating is not asked about a charge: the
// user is told it must be authorised first and may send the authorisation
// text at once. Nothing when no locate went out; `starting` runs between the confirmation and the request (the
// grid shows "正在定位中...." then). A failure is the caller's to show: each
// shows it next to its own field.
std::optional<Halvek::THalvekResult> ConfirmAndLocate(QWidget* window, const Halvek::TFleetOperations& fleet,
                                                      const std::string& plate,
                                                      const std::function<void()>& starting = {});
