// SPDX-License-Identifier: Apache-2.0
#include "service/Portal.h"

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
    // Every page the client opens is shown in its own web window.
    return PortalBaseUrl() + Wire::PortalLink(token, page, plate, true);
}

} // namespace Halvek
