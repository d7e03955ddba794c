#include "editor/Locate.h"

#include "frame/FormBase.h"
#include "frame/FormMsg.h"
#include "frame/RequestRunner.h"
#include "frame/Text.h"
#include "service/Company.h"
#include "service/VehicleRequests.h"

std::optional<Halvek::THalvekResult> ConfirmAndLocate(QWidget* window, const std::string& plate,
                                                      const std::function<void()>& starting) {
    if (ShowConfirm(QStringLiteral("定位提示"), ToQ(Halvek::LocateChargeText())) != mrOk) {
        return std::nullopt;
    }
    if (starting) {
        starting();
    }
    const Halvek::TCompany* company = Halvek::CurrentCompany();
    const std::string account = company != nullptr ? company->register_contact_number : std::string();
    return RunRequest([&] { return Halvek::LocateCar(account, plate); }, window);
}
