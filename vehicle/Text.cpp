// SPDX-License-Identifier: Apache-2.0
#include "vehicle/Text.h"

#include <algorithm>

namespace Zentra {

// ASCII bytes step by one. Any other byte must open a sequence that Utf8SequenceLength accepts, so
// a stray continuation byte or a cut-off sequence at the end gives false.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text.substr(i));
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::size_t CharCount(std::string_view text) {
    // Counts every byte that is not a continuation byte (10xxxxxx); "京A" is four bytes and two
    // characters.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string_view Trimmed(std::string_view text) {
    // Every byte of a multi-byte character is 0x80 or above, so only ASCII blanks and controls are
    // trimmed and a full-width space stays.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace Zentra
