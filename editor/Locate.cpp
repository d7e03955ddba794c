// SPDX-License-Identifier: Apache-2.0
#include "editor/Locate.h"

#include "frame/FormBase.h"
#include "frame/FormMsg.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "service/FleetOperations.h"
#include "service/VehicleRequests.h"

// Asks before a charged locate, then runs it. A vehicle found in the store whose locate_status is
// not "1" first gets a two-button choice. An mrOk answer sends the authorisation through
// RunRequest, reports success or the error, and ends with nothing; an mrOther answer goes on, and
// any other answer ends with nothing. Next the charge must be confirmed with mrOk. Then `starting`
// runs if it is set, the locate request runs, and applyLocate receives the result, failed or not,
// before it is returned.
std::optional<Halvek::THalvekResult> ConfirmAndLocate(QWidget* window, const Halvek::TFleetOperations& fleet,
                                                      const std::string& plate, const std::function<void()>& starting) {
    if (const Halvek::TCar* car = fleet.store().find(plate); car != nullptr && car->locate_status != "1") {
        // The owner may have agreed since the fleet was read: "仍要定位"
        // asks about the charge as for any vehicle.
        const int answer =
            ShowChoice(QStringLiteral("定位提示"),
                       QStringLiteral("该车辆未开通定位: 需先向随车手机发送定位授权短信, 车主回复Y后才能定位。"),
                       QStringLiteral("发送授权短信"), QStringLiteral("仍要定位"));
        if (answer == mrOk) {
            const Halvek::THalvekResult sent = RunRequest([&] { return fleet.authorise(plate); }, window, ChangeText());
            if (sent.success) {
                ShowMsg(QStringLiteral("提示"), ToQ(Halvek::kAuthorisationSent));
            } else {
                ShowError(sent);
            }
        }
        if (answer != mrOther) {
            return std::nullopt;
        }
    }
    if (ShowConfirm(QStringLiteral("定位提示"), ToQ(Halvek::LocateChargeText())) != mrOk) {
        return std::nullopt;
    }
    if (starting) {
        starting();
    }
    const Halvek::THalvekResult result = RunRequest([&] { return fleet.locate(plate); }, window, ChangeText());
    fleet.applyLocate(plate, result);
    return result;
}
