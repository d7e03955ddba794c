// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "vehicle/Text.h"

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// Small text and time helpers for judging untrusted input. Pure functions.
namespace Halvek::Server {

using Zentra::CharCount;
using Zentra::IsValidUtf8;
using Zentra::Trimmed;

// A C0 control character or DEL; with allowLineBreaks, tab, CR and LF pass
// (a multi-line memo holds them).
bool HasControlChar(std::string_view text, bool allowLineBreaks);

// True when every byte is an ASCII digit and there are `count` of them.
bool IsDigits(std::string_view text, std::size_t count);

// "yyyy-mm-dd hh:nn:ss" on the server's local clock.
std::string LocalTimestampAt(std::time_t when);

// The inverse of LocalTimestampAt: nullopt unless the text is exactly in that
// format and names a real moment.
std::optional<std::time_t> ParseLocalTimestamp(std::string_view text);

} // namespace Halvek::Server
