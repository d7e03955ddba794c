// SPDX-License-Identifier: Apache-2.0
#include "server/Text.h"

#include "protocol/Signing.h"

#include <algorithm>
#include <cstdio>

namespace Halvek::Server {

// Bytes are compared as unsigned, so UTF-8 bytes of 0x80 and above never count. For example, 0x1F
// and 0x7F are flagged but 0xE6 is not.
bool HasControlChar(std::string_view text, bool allowLineBreaks) {
    return std::any_of(text.begin(), text.end(), [allowLineBreaks](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        if (allowLineBreaks && (c == '\t' || c == '\r' || c == '\n'))
            return false;
        return c < 0x20 || c == 0x7F;
    });
}

// The size is checked first, so a count of 0 accepts only empty text.
bool IsDigits(std::string_view text, std::size_t count) {
    return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// localtime_r fills a tm owned by this call, so concurrent calls share no buffer.
std::string LocalTimestampAt(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return FormatTimestamp(local);
}

std::optional<std::time_t> ParseLocalTimestamp(std::string_view text) {
    // Checked character by character first: sscanf alone would accept signs,
    // blanks and short fields.
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kShape.size())
        return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i])
            return std::nullopt;
    }
    // The shape check above guarantees at most four ASCII digits here, so the int cannot overflow.
    auto number = [&](std::size_t pos, std::size_t len) {
        int value = 0;
        for (std::size_t i = pos; i < pos + len; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    std::tm t{};
    t.tm_year = number(0, 4) - 1900;
    t.tm_mon = number(5, 2) - 1;
    t.tm_mday = number(8, 2);
    t.tm_hour = number(11, 2);
    t.tm_min = number(14, 2);
    t.tm_sec = number(17, 2);
    // -1 lets mktime decide for itself whether daylight saving applies.
    t.tm_isdst = -1;
    const std::tm asGiven = t;
    // mktime rewrites t in place, hence the copy. For example, "2013-13-01 00:00:00" gives tm_mon
    // 12, which normalises to January 2014 and fails the year comparison.
    const std::time_t when = std::mktime(&t);
    // mktime normalises 2014-02-30 into March; a date that moved was not real.
    if (when == static_cast<std::time_t>(-1) || t.tm_mday != asGiven.tm_mday || t.tm_mon != asGiven.tm_mon ||
        t.tm_year != asGiven.tm_year)
        return std::nullopt;
    return when;
}

} // namespace Halvek::Server
