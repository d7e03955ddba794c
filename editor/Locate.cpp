#include "editor/Locate.h"

#include "frame/FormBase.h"
#include "frame/FormMsg.h"
#include "frame/RequestRunner.h"
#include "service/Company.h"
#include "service/VehicleRequests.h"

std::optional<Halvek::THalvekResult> ConfirmAndLocate(QWidget* window, const std::string& plate,
                                                      const std::function<void()>& starting) {
    if (ShowConfirm(QStringLiteral("定位提示"), QStringLiteral("使用该功能,将从你的帐户中扣除0.2元!")) != mrOk) {
        return std::nullopt;
    }
    if (starting) {
        starting();
    }
    const Halvek::TCompany* company = Halvek::CurrentCompany();
    const std::string account = company != nullptr ? company->register_contact_number : std::string();
    return RunRequest([&] { return Halvek::LocateCar(account, plate); }, window);
}
