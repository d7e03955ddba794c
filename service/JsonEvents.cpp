// SPDX-License-Identifier: Apache-2.0
#include "service/JsonEvents.h"

#include "protocol/Encoding.h"
#include "vehicle/Text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace Halvek {
namespace {

using Json = nlohmann::ordered_json;
using Handler = nlohmann::json_sax<Json>;

// Passed to start_object and start_array because the member count is not known until the closing
// bracket is read.
constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);

// Only the four JSON whitespace characters; anything else, a form feed included, is left for the
// grammar to refuse.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Encodes one code point up to U+10FFFF; escape never passes a lone surrogate. U+00E9 gives 0xC0|3
// = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A recursive-descent reader that walks `m_p` once over the text and tells the handler each event
// in document order. It stops at the first syntax error, or as soon as a handler call returns
// false. `m_text` is one buffer reused for every key and string.
class EventReader {
public:
    EventReader(std::string_view text, Handler& handler, int maxDepth)
        : m_p(text.data()), m_end(text.data() + text.size()), m_handler(handler), m_maxDepth(maxDepth) {}

    // Exactly one value, then nothing but blanks: "1 2" and trailing text fail, and so does an
    // empty text, since value finds nothing.
    bool document() {
        // The library skips a byte-order mark at the very start, and so do we.
        if (m_end - m_p >= 3 && static_cast<unsigned char>(m_p[0]) == 0xEF &&
            static_cast<unsigned char>(m_p[1]) == 0xBB && static_cast<unsigned char>(m_p[2]) == 0xBF) {
            m_p += 3;
        }
        if (!value(0))
            return false;
        skipBlanks();
        return m_p == m_end;
    }

private:
    void skipBlanks() {
        while (m_p != m_end && isBlank(*m_p))
            ++m_p;
    }

    // Containers are opened at depth + 1, while scalars are checked at no depth. With maxDepth 1,
    // "[1]" is read but "[[1]]" fails at the inner array, depth 2.
    bool value(int depth) {
        skipBlanks();
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            return string() && m_handler.string(m_text);
        case 't':
            return literal("true") && m_handler.boolean(true);
        case 'f':
            return literal("false") && m_handler.boolean(false);
        case 'n':
            return literal("null") && m_handler.null();
        default:
            // Any other first byte is left to number(), which refuses whatever does not start with
            // "-" or a digit.
            return number();
        }
    }

    // The whole word must match, so "tru" fails. "trueX" passes here and fails later at the
    // separator or at document's end check.
    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    // Called on the "{", which it consumes before telling the handler.
    bool object(int depth) {
        if (depth > m_maxDepth)
            return false;
        ++m_p;
        if (!m_handler.start_object(kUnknownSize))
            return false;
        skipBlanks();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return m_handler.end_object();
        }
        for (bool more = true; more;) {
            skipBlanks();
            // Keys must be strings; an unquoted key or a missing key after "," ends the read.
            if (m_p == m_end || *m_p != '"' || !string() || !m_handler.key(m_text))
                return false;
            skipBlanks();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
            // Member values stay at this object's depth, since opening it already counted one
            // level.
            if (!value(depth) || !separator('}', more))
                return false;
        }
        return m_handler.end_object();
    }

    bool array(int depth) {
        if (depth > m_maxDepth)
            return false;
        ++m_p;
        if (!m_handler.start_array(kUnknownSize))
            return false;
        skipBlanks();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return m_handler.end_array();
        }
        for (bool more = true; more;) {
            if (!value(depth) || !separator(']', more))
                return false;
        }
        return m_handler.end_array();
    }

    // After a member or an element: a "," (more follow) or the closing
    // bracket (consumed); anything else is an error.
    bool separator(char close, bool& more) {
        skipBlanks();
        if (m_p == m_end)
            return false;
        more = *m_p == ',';
        if (!more && *m_p != close)
            return false;
        ++m_p;
        return true;
    }

    // Reads a string at the opening quote into m_text.
    bool string() {
        ++m_p;
        m_text.clear();
        for (;;) {
            const char* run = m_p;
            while (m_p != m_end) {
                const auto c = static_cast<unsigned char>(*m_p);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++m_p;
            }
            m_text.append(run, static_cast<std::size_t>(m_p - run));
            if (m_p == m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false; // control characters must be escaped
            if (c == '\\') {
                if (!escape())
                    return false;
            } else if (!multibyte()) {
                return false;
            }
        }
    }

    // One well-formed UTF-8 sequence of two to four bytes.
    bool multibyte() {
        const std::size_t length = Zentra::Utf8SequenceLength({m_p, static_cast<std::size_t>(m_end - m_p)});
        if (length == 0)
            return false;
        m_text.append(m_p, length);
        m_p += length;
        return true;
    }

    bool escape() {
        ++m_p;
        if (m_p == m_end)
            return false;
        const char c = *m_p++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            m_text += c;
            return true;
        case 'b':
            m_text += '\b';
            return true;
        case 'f':
            m_text += '\f';
            return true;
        case 'n':
            m_text += '\n';
            return true;
        case 'r':
            m_text += '\r';
            return true;
        case 't':
            m_text += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        std::uint32_t cp = 0;
        if (!hex4(cp))
            return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF)
            return false; // a low surrogate without its high half
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                return false;
            m_p += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(m_text, cp);
        return true;
    }

    // Needs four bytes left, then four hex digits of either case, most significant first: "00e9"
    // gives 0xE9.
    bool hex4(std::uint32_t& out) {
        if (m_end - m_p < 4)
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(*m_p++);
            if (digit < 0)
                return false;
            out = (out << 4) | static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, reported as the
    // library does: an unsigned or a signed integer while it fits, else a
    // finite double (an overflow to infinity is an error).
    bool number() {
        const char* start = m_p;
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        if (m_p == m_end || !isDigit(*m_p))
            return false;
        // A leading zero stands alone: in "01" only "0" is read, and the "1" left over fails at
        // the separator or at document's end.
        if (*m_p == '0') {
            ++m_p;
        } else {
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        bool integral = true;
        if (m_p != m_end && *m_p == '.') {
            integral = false;
            ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return false;
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return false;
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        const std::string_view token(start, static_cast<std::size_t>(m_p - start));
        // Integers are tried as int64 when negative and as uint64 otherwise. One that does not
        // fit, such as 18446744073709551616, falls through to the double path.
        if (integral) {
            if (negative) {
                std::int64_t v = 0;
                const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
                if (ec == std::errc() && end == token.data() + token.size())
                    return m_handler.number_integer(v);
            } else {
                std::uint64_t v = 0;
                const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
                if (ec == std::errc() && end == token.data() + token.size())
                    return m_handler.number_unsigned(v);
            }
        }
        double v = 0.0;
        const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
        // On result_out_of_range from_chars leaves `v` untouched, so the value strtod gives is
        // taken instead.
        if (ec == std::errc::result_out_of_range || ec == std::errc()) {
            if (ec != std::errc())
                v = outOfRange(token);
        } else {
            return false;
        }
        // "1e400" comes back infinite and is refused; "1e-400" comes back as zero or a subnormal
        // and is kept.
        if (!std::isfinite(v))
            return false;
        // The handler gets the number's own text alongside its value, as a copy it may change.
        std::string text(token);
        return m_handler.number_float(v, text);
    }

    // What strtod makes of a number beyond double's range: infinity above
    // (refused by the caller), zero or a subnormal below. strtod reads the
    // decimal point of the C library's locale, which a GUI sets from the
    // user's, so the point is put in that form first.
    static double outOfRange(std::string_view token) {
        std::string copy(token);
        // The point is swapped for the locale's own character. With a comma locale "1.5e-400"
        // becomes "1,5e-400" before strtod reads it.
        const char point = *std::localeconv()->decimal_point;
        for (char& c : copy) {
            if (c == '.')
                c = point;
        }
        return std::strtod(copy.c_str(), nullptr);
    }

    const char* m_p;
    const char* m_end;
    Handler& m_handler;
    int m_maxDepth;
    std::string m_text;
};

} // namespace

// True only when the whole text is one value within `maxDepth` and the handler accepted every
// event.
bool ReadJsonEvents(std::string_view text, nlohmann::json_sax<nlohmann::ordered_json>& handler, int maxDepth) {
    EventReader reader(text, handler, maxDepth);
    return reader.document();
}

} // namespace Halvek
