// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Turning an operation's ordered item list into the three signed request
// parameters: what the client signs and the service checks.
namespace Halvek {

using ParamList = std::vector<std::string>;

inline constexpr std::string_view ApplicationKey = "58392";
inline constexpr std::string_view SigningSecret = "wqPLh5uTnd0Ke7Ws3iVoxbRfJa9Ny2Gc4zSt1mAQE6g=";

// The local clock as broken-down local time. Replaceable so that tests can
// sign at a fixed moment; pass an empty function to restore the real clock.
using LocalClock = std::function<std::tm()>;
void SetClock(LocalClock clock);
std::tm LocalNow();

// "yyyy-mm-dd hh:nn:ss"
std::string FormatTimestamp(const std::tm& time);
std::string LocalTimestamp();

// {"key=58392", "parameters=" + P, "sign=" + S}; the input list is untouched.
ParamList SignParams(const ParamList& items);

} // namespace Halvek
