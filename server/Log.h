// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

// The service's log: one line per request and one per simulated text
// message, on standard error, each line whole even when threads log at once.
// Standard output is kept for the single "listening" line.
namespace Halvek::Server {

void LogLine(std::string_view text);

// "13800138000" -> "138****8000": enough to follow a message in the log
// without printing the subscriber's number.
std::string MaskMobile(std::string_view mobile);

} // namespace Halvek::Server
