// SPDX-License-Identifier: Apache-2.0
#include "protocol/Encoding.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>

namespace Halvek {
namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";
// Base64Encode indexes this with 6-bit values 0..63, and Base64Decode builds its reverse table
// from the same 64 characters, so both directions follow any edit to it.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+*";

// Only these bytes pass through FormUrlEncode unescaped; every byte 0x80 and above falls to the
// default case and is percent-escaped.
constexpr bool isUnreserved(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '@':
    case '_':
        return true;
    default:
        return false;
    }
}

// Returns the digit's value 0..15 for either case of hex letter, or -1 so the caller can reject
// the whole escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Builds the result in a fresh string and swaps it in; each search resumes just past the previous
// match, so inserted text is never searched again.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, pos)) {
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos);
    text.swap(out);
}

} // namespace

// Example: "a b/" gives "a+b%2F": the space becomes "+" and 0x2F splits into the nibbles 2 and F.
// Three output bytes per input byte is the worst case, where every byte is escaped.
std::string FormUrlEncode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHexUpper[c >> 4]);
            out.push_back(kHexUpper[c & 0x0F]);
        }
    }
    return out;
}

std::optional<std::string> FormUrlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // "%%" is read as one literal percent before the hex check, so "%%41" decodes to "%41"
            // rather than failing.
            if (i + 1 < text.size() && text[i + 1] == '%') {
                out.push_back('%');
                i += 1;
                continue;
            }
            // A "%" with fewer than two characters after it, as in a trailing "%4", fails the
            // whole decoding instead of being copied.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            // hi and lo are each 0..15, so the byte is 0..255; "%E4" gives 14*16+4 = 228.
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kBase64Alphabet[(n >> 18) & 63]);
        out.push_back(kBase64Alphabet[(n >> 12) & 63]);
        out.push_back(kBase64Alphabet[(n >> 6) & 63]);
        out.push_back(kBase64Alphabet[n & 63]);
    }
    // Example "Ma" (0x4D 0x61): n = 0x4D6100, whose indices 19, 22 and 4 give "TWE", and one "="
    // stands for the missing third byte.
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        out.push_back(kBase64Alphabet[(n >> 18) & 63]);
        out.push_back(kBase64Alphabet[(n >> 12) & 63]);
        out.append("==");
    } else if (rest == 2) {
        const std::uint32_t n =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out.push_back(kBase64Alphabet[(n >> 18) & 63]);
        out.push_back(kBase64Alphabet[(n >> 12) & 63]);
        out.push_back(kBase64Alphabet[(n >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    // The reverse alphabet is built once, on the first call: -1 marks every byte outside the
    // alphabet, including "=", which the loop handles before the lookup.
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 64; ++i) {
            t[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
        }
        return t;
    }();
    // Only padded input is accepted: a length that is not a multiple of four fails before any byte
    // is written.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // "=" counts as padding only in the last group and only in its third or fourth place;
            // anywhere else it meets the table's -1 and fails, and a non-"=" after padding, as in
            // "TW=E", fails below.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) {
                return std::nullopt; // data after padding
            }
            v[k] = table[static_cast<unsigned char>(c)];
            if (v[k] < 0) {
                return std::nullopt;
            }
        }
        const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<char>((n >> 16) & 0xFF));
        // One pad means the group held two bytes and two pads one byte: "TWE=" yields 0x4D 0x61.
        if (pad < 2) {
            out.push_back(static_cast<char>((n >> 8) & 0xFF));
        }
        if (pad < 1) {
            out.push_back(static_cast<char>(n & 0xFF));
        }
    }
    return out;
}

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return {}; // only when libcrypto itself is broken; the signature then fails on the server
    }
    std::string out;
    // The digest length comes from the call, 16 bytes for MD5, and each byte becomes two hex
    // digits.
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHexLower[digest[i] >> 4]);
        out.push_back(kHexLower[digest[i] & 0x0F]);
    }
    return out;
}

// Example: "a=b c&d" is form-encoded to "a%3Db+c%26d", the two replacements restore "a=b+c&d", and
// that text is Base64-encoded.
std::string EncodeParam(std::string_view utf8Text) {
    std::string text = FormUrlEncode(utf8Text);
    // The service splits its parameter string at "&" and "=" after decoding,
    // and it expects them unescaped here; the order of the two passes matters.
    replaceAll(text, "%3D", "=");
    replaceAll(text, "%26", "&");
    return Base64Encode(text);
}

} // namespace Halvek
