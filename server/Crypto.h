// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

// Secrets of the service: tokens, verification codes and password hashes,
// all through libcrypto.
namespace Halvek::Server {

// `bytes` random bytes from the system's generator, as lowercase hex.
std::string RandomHex(std::size_t bytes);

// A uniformly drawn decimal code of `digits` digits (leading zeros kept).
std::string RandomDigits(std::size_t digits);

// Salted PBKDF2-HMAC-SHA256, stored as "pbkdf2-sha256$<iterations>$<salt>$<hash>"
// so that the cost can be raised later without breaking old accounts.
std::string HashPassword(std::string_view password);
bool VerifyPassword(std::string_view password, std::string_view stored);

// Comparison whose time does not depend on where the texts differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

} // namespace Halvek::Server
