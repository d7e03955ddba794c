// SPDX-License-Identifier: Apache-2.0
#include "service/Portal.h"

#include "protocol/Encoding.h"
#include "protocol/Wire.h"
#include "service/BaseUrl.h"

#ifndef ZENTRA_DEFAULT_PORTAL_URL
#define ZENTRA_DEFAULT_PORTAL_URL "http://127.0.0.1:8632"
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
std::string PortalUrl(std::string_view token, std::string_view page, std::string_view plate) {
    std::string url = PortalBaseUrl();
    url.append(Wire::kPortalLoginPath).append("?").append(Wire::kToken).append("=").append(token);
    if (!page.empty()) {
        url.append("&").append(Wire::kPortalInClient).append("=1&").append(Wire::kPortalPage).append("=").append(page);
    }
    if (!plate.empty()) {
        url.append("&").append(Wire::kPlate).append("=").append(FormUrlEncode(plate));
    }
    return url;
}

} // namespace Halvek
