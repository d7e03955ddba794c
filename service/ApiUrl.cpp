// SPDX-License-Identifier: Apache-2.0
#include "service/ApiUrl.h"

#include "service/BaseUrl.h"

#ifndef ZENTRA_DEFAULT_API_URL
#define ZENTRA_DEFAULT_API_URL "http://127.0.0.1:8631"
#endif

namespace Halvek {
namespace {

BaseUrl& apiBaseUrl() {
    // A function-local static, so the environment variable is read on the first call rather than
    // at start-up, and SetApiBaseUrl changes the one instance every later call sees.
    static BaseUrl url("ZENTRA_API_URL", ZENTRA_DEFAULT_API_URL);
    return url;
}

} // namespace

const std::string& ApiBaseUrl() {
    return apiBaseUrl().get();
}

void SetApiBaseUrl(std::string url) {
    apiBaseUrl().set(std::move(url));
}

std::string BuildApiUrl(std::string_view path, const ParamList& items) {
    const ParamList signedItems = SignParams(items);
    std::string url = ApiBaseUrl();
    url.append(path).append("?");
    // The three signed items are joined after "?" in the order SignParams returns them.
    url.append(signedItems[0]).append("&").append(signedItems[1]).append("&").append(signedItems[2]);
    return url;
}

} // namespace Halvek
