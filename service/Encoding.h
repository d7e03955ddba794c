#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The text encodings every request goes through on its way to the service:
// form-URL-encoding, the service's Base64 variant and the MD5 digest. All are
// pure functions of their input and safe on any thread.
namespace Halvek {

// Unchanged: A-Z a-z 0-9 and ! $ ' ( ) * - . @ _ ; space as "+"; every other
// byte as "%XX" with uppercase hex digits.
std::string FormUrlEncode(std::string_view bytes);

// "+" -> space, "%%" -> "%", "%XX" (either case) -> that byte, everything else
// copied. A "%" not followed by two hex digits makes the whole decoding fail.
std::optional<std::string> FormUrlDecode(std::string_view text);

// RFC 4648 grouping with the service's alphabet, whose last character is "*"
// instead of "/"; "=" padding, no line breaks.
std::string Base64Encode(std::string_view bytes);

// Inverse of Base64Encode (same alphabet); nullopt for malformed input. The
// server needs it to read the parameter string.
std::optional<std::string> Base64Decode(std::string_view text);

// MD5 digest as 32 lowercase hexadecimal characters.
std::string Md5Hex(std::string_view bytes);

// Form-URL-encodes the UTF-8 text, puts "=" and "&" back as themselves and
// Base64-encodes the result. The output holds only letters, digits and "=".
std::string EncodeParam(std::string_view utf8Text);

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

} // namespace Halvek
