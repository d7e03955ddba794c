#include "service/Portal.h"

#include "protocol/Encoding.h"
#include "service/BaseUrl.h"
#include "service/Company.h"

#ifndef ZENTRA_DEFAULT_PORTAL_URL
#define ZENTRA_DEFAULT_PORTAL_URL "http://localhost:8632"
#endif

namespace Halvek {
namespace {

BaseUrl& portalBaseUrl() {
    static BaseUrl url("ZENTRA_PORTAL_URL", ZENTRA_DEFAULT_PORTAL_URL);
    return url;
}

} // namespace

const std::string& PortalBaseUrl() {
    return portalBaseUrl().get();
}

void SetPortalBaseUrl(std::string url) {
    portalBaseUrl().set(std::move(url));
}
std::string PortalUrl(std::string_view page, std::string_view plate) {
    const TCompany* company = CurrentCompany();
    std::string url =
        PortalBaseUrl() + "/user/login_by_api?token=" + (company != nullptr ? company->token : std::string());
    if (!page.empty()) {
        url.append("&client_for_windows=1&url_for=").append(page);
    }
    if (!plate.empty()) {
        url.append("&plate_number=").append(FormUrlEncode(plate));
    }
    return url;
}

} // namespace Halvek
