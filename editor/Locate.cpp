#include "editor/Locate.h"

#include "frame/FormBase.h"
#include "frame/FormMsg.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "service/FleetOperations.h"
#include "service/VehicleRequests.h"

std::optional<Halvek::THalvekResult> ConfirmAndLocate(QWidget* window, const Halvek::TFleetOperations& fleet,
                                                      const std::string& plate, const std::function<void()>& starting) {
    if (ShowConfirm(QStringLiteral("定位提示"), ToQ(Halvek::LocateChargeText())) != mrOk) {
        return std::nullopt;
    }
    if (starting) {
        starting();
    }
    const Halvek::THalvekResult result = RunRequest([&] { return fleet.locate(plate); }, window);
    fleet.applyLocate(plate, result);
    return result;
}
