// SPDX-License-Identifier: Apache-2.0
#include "server/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <stdexcept>
#include <vector>

namespace Halvek::Server {
namespace {

// About 30 ms on a current desktop core: slow for a guesser, still quick
// enough for a login.
constexpr int kIterations = 100000;
// The 16 salt bytes become 32 hex characters, and that hex text, not the raw bytes, is what PBKDF2
// receives as salt; VerifyPassword passes the stored hex field in the same way, so both sides
// derive from identical input.
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

// Writes the high nibble first, so byte 0xA3 becomes "a3"; the result is always exactly twice
// `size` characters long.
std::string toHex(const unsigned char* data, std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kHex[data[i] >> 4]);
        out.push_back(kHex[data[i] & 0x0F]);
    }
    return out;
}

void fillRandom(unsigned char* data, std::size_t size) {
    if (RAND_bytes(data, static_cast<int>(size)) != 1)
        throw std::runtime_error("the system random generator failed");
}

// Returns 64 lowercase hex characters (32 derived bytes), the same form that HashPassword stores
// and VerifyPassword compares.
std::string derive(std::string_view password, std::string_view salt, int iterations) {
    unsigned char out[kHashBytes];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), sizeof out, out) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return toHex(out, sizeof out);
}

} // namespace

std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> data(bytes);
    fillRandom(data.data(), data.size());
    return toHex(data.data(), data.size());
}

std::string RandomDigits(std::size_t digits) {
    std::string out;
    while (out.size() < digits) {
        unsigned char byte = 0;
        fillRandom(&byte, 1);
        if (byte < 250) // 250 = 25 * 10: dropping the rest keeps every digit equally likely
            out.push_back(static_cast<char>('0' + byte % 10));
    }
    return out;
}

std::string HashPassword(std::string_view password) {
    unsigned char salt[kSaltBytes];
    fillRandom(salt, sizeof salt);
    const std::string saltHex = toHex(salt, sizeof salt);
    // The result looks like "pbkdf2-sha256$100000$<32 hex>$<64 hex>"; the iteration count is
    // written out, so a stored hash keeps verifying after kIterations changes.
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + saltHex + "$" +
           derive(password, saltHex, kIterations);
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
    // pbkdf2-sha256$<iterations>$<salt>$<hash>
    constexpr std::string_view kScheme = "pbkdf2-sha256$";
    if (stored.substr(0, kScheme.size()) != kScheme)
        return false;
    stored.remove_prefix(kScheme.size());
    const std::size_t d1 = stored.find('$');
    // The second '$' is searched only when a first one exists; either one missing ends in the
    // false return below.
    const std::size_t d2 = d1 == std::string_view::npos ? d1 : stored.find('$', d1 + 1);
    if (d2 == std::string_view::npos)
        return false;
    int iterations = 0;
    // from_chars must consume exactly the text before the first '$', so an empty field, "100000x"
    // or a count below 1 is rejected.
    const auto [end, error] = std::from_chars(stored.data(), stored.data() + d1, iterations);
    if (error != std::errc() || end != stored.data() + d1 || iterations < 1)
        return false;
    const std::string_view salt = stored.substr(d1 + 1, d2 - d1 - 1);
    // The hash is everything after the second '$'; a stored hash of any other length fails the
    // size check in ConstantTimeEqual.
    const std::string_view hash = stored.substr(d2 + 1);
    return ConstantTimeEqual(derive(password, salt, iterations), hash);
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    // Only the byte comparison is constant-time; the sizes are compared first, and a size mismatch
    // returns at once.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace Halvek::Server
