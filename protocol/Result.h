// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

// The outcome of one service call, and how a failure reads in the error box.
namespace Halvek {

struct THalvekResult {
    bool success = false;
    std::string code;    // the service's error code; "000" when the exchange failed
    std::string message; // the service's text for the user
    std::string detail;  // validation lines of a refusal, or a located position
    // Nothing to tell the user: they cancelled the request, or it never ran
    // because another was running. The failure is a network failure ("000")
    // that changed nothing.
    bool cancelled = false;
};

inline constexpr std::string_view kNetworkFailureCode = "000";
inline constexpr std::string_view kClockFailureCode = "102";
// The token is missing, unknown or expired: the service does nothing until
// the client logs in again.
inline constexpr std::string_view kNotLoggedInCode = "103";
// A login refused: no such name, or not its password.
inline constexpr std::string_view kWrongPasswordCode = "201";
// The account's balance does not pay for the charge.
inline constexpr std::string_view kNoBalanceCode = "401";
// The vehicle's on-board mobile has not agreed to being located.
inline constexpr std::string_view kNotAuthorisedCode = "402";

// success false, code "000", message "网络连接失败"
THalvekResult NetworkFailure();

// Reads a reply envelope after form-URL-decoding it. A refusal keeps the
// service's code and message; its "validates" lines, in document order, go
// into detail, each after CR LF, the whole led by one CR LF.
THalvekResult CheckResult(std::string_view body);

// The text of the error box for a failed result: the message and the code,
// plus the network hints for "000", the clock hint for "102", or else the
// detail when withDetail is set.
std::string ErrorText(const THalvekResult& result, bool withDetail);

} // namespace Halvek
