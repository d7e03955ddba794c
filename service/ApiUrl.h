// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Signing.h"

#include <string>
#include <string_view>

// Where the client sends its requests.
namespace Halvek {

// "http://host[:port]" without a trailing "/". Compiled in; the environment
// variable ZENTRA_API_URL, read on first use, overrides it.
const std::string& ApiBaseUrl();

// Points the module at another service for the rest of the run (tests, tools).
void SetApiBaseUrl(std::string url);

// ApiBaseUrl() + path + "?key=58392&parameters=P&sign=S"
std::string BuildApiUrl(std::string_view path, const ParamList& items);

} // namespace Halvek
