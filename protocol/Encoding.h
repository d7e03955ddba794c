// SPDX-License-Identifier: Apache-2.0
#pragma once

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

} // namespace Halvek
