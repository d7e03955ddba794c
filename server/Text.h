#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// Small text and time helpers for judging untrusted input. Pure functions.
namespace Halvek::Server {

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// Characters, not bytes (the text must be valid UTF-8).
std::size_t charCount(std::string_view text);

// Leading and trailing spaces and control characters removed, the way the
// client judges a field empty.
std::string_view trimmed(std::string_view text);

// A C0 control character or DEL; with allowLineBreaks, tab, CR and LF pass
// (a multi-line memo holds them).
bool hasControlChar(std::string_view text, bool allowLineBreaks);

// True when every byte is an ASCII digit and there are `count` of them.
bool isDigits(std::string_view text, std::size_t count);

// "yyyy-mm-dd hh:nn:ss" on the server's local clock.
std::string localTimestamp(std::time_t when);

// The inverse of localTimestamp: nullopt unless the text is exactly in that
// format and names a real moment.
std::optional<std::time_t> parseLocalTimestamp(std::string_view text);

} // namespace Halvek::Server
