// SPDX-License-Identifier: Apache-2.0
#include "protocol/Signing.h"

#include "protocol/Encoding.h"

#include <cstdio>

namespace Halvek {
namespace {

// A function-local static, created on first use, so the replaceable clock exists before any
// SetClock or LocalNow call.
LocalClock& clockSlot() {
    static LocalClock clock;
    return clock;
}

} // namespace

void SetClock(LocalClock clock) {
    clockSlot() = std::move(clock);
}

std::tm LocalNow() {
    if (const auto& clock = clockSlot()) {
        return clock();
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string FormatTimestamp(const std::tm& t) {
    char buffer[64];
    // std::tm counts years from 1900 and months from 0, hence the two offsets.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

std::string LocalTimestamp() {
    return FormatTimestamp(LocalNow());
}

ParamList SignParams(const ParamList& items) {
    // The timestamp item always comes first, and the caller's items follow in their given order,
    // joined by "&".
    std::string plain = "ts=" + LocalTimestamp() + "&";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            plain += '&';
        }
        plain += items[i];
    }
    const std::string p = EncodeParam(plain);
    std::string signedText;
    signedText.reserve(ApplicationKey.size() + p.size() + SigningSecret.size());
    signedText.append(ApplicationKey).append(p).append(SigningSecret);
    // The digest covers the key, the encoded parameters and the secret in that order; its 32
    // lowercase hex characters pass form-encoding unchanged, so S is their Base64, 44 characters
    // ending in one "=".
    const std::string s = EncodeParam(Md5Hex(signedText));
    return {"key=" + std::string(ApplicationKey), "parameters=" + p, "sign=" + s};
}

} // namespace Halvek
