// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string_view>

// The few text rules every reader of untrusted UTF-8 shares: the client's
// files, the server's requests and the fleet list. Pure functions.
namespace Zentra {

// The length of the well-formed UTF-8 sequence of two to four bytes that opens
// `text`, by the table of well-formed sequences (no overlong forms, no
// surrogates, nothing past U+10FFFF); 0 when it opens with none.
inline std::size_t Utf8SequenceLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char lead = p[0];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || p[1] < low || p[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Well-formed UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

// Characters, not bytes (the text must be valid UTF-8).
std::size_t CharCount(std::string_view text);

// Leading and trailing spaces and control characters (every byte up to
// 0x20) removed: how a field is judged empty everywhere.
std::string_view Trimmed(std::string_view text);

// True when the text holds nothing but spaces and control characters.
inline bool IsBlank(std::string_view text) {
    return Trimmed(text).empty();
}

} // namespace Zentra
