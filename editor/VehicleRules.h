#pragma once

#include <span>
#include <string_view>

// The character-level rules a vehicle must pass before it is saved. They are
// plain functions over UTF-8 text so that the editor window, the command-line
// tool and the local server judge a vehicle the same way. Lengths and
// positions count whole characters: a Chinese character is one character.
namespace Zentra {

// The characters that may open a plate, in keypad order: the provincial
// abbreviations (both of them for 贵州, 云南, 陕西 and 甘肃) and 挂 for
// trailers. Each item is one character.
std::span<const std::string_view> platePrefixes();

// The characters refused in free texts such as the driver's name and the
// memo, as the message to the user spells them out (the backslash and the
// semicolon appear twice there; it is still a set of single characters).
inline constexpr std::string_view kBadChars = R"chars(!#$%^&*()=+|\[]{};:\",?/<>;')chars";

// True for a plate of exactly seven characters: a prefix character, an ASCII
// letter, then five ASCII letters or digits. Either letter case passes and
// nothing is converted.
bool checkPlate(std::string_view text);

// True when the text contains any character of kBadChars.
bool hasBadChar(std::string_view text);

// True for model codes joined with "," that have exactly four entries whose
// first two (trailer and axles, cargo box) are not empty. An empty text has
// no entries and is refused.
bool checkModel(std::string_view codes);

} // namespace Zentra
