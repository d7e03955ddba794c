// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

// Links into the service's web portal that log the user in with a session's
// token.
namespace Halvek {

// "http://host[:port]" without a trailing "/"; compiled in, overridden by the
// environment variable ZENTRA_PORTAL_URL read on first use.
const std::string& PortalBaseUrl();
void SetPortalBaseUrl(std::string url);

// page and plate may be empty; page is appended as given, the plate
// form-URL-encoded.
std::string PortalUrl(std::string_view token, std::string_view page, std::string_view plate);

} // namespace Halvek
