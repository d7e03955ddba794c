// SPDX-License-Identifier: Apache-2.0
#include "service/JsonEvents.h"

#include "protocol/Reply.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Halvek;

namespace {

// The library's own DOM builder behind the SAX interface.
class DomBuilder final : public nlohmann::json_sax<Json> {
public:
    // The second argument turns off exceptions, so a parse error comes back as a false return
    // instead of a throw.
    explicit DomBuilder(Json& target) : m_dom(target, false) {}
    bool null() override { return m_dom.null(); }
    bool boolean(bool v) override { return m_dom.boolean(v); }
    bool number_integer(number_integer_t v) override { return m_dom.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) override { return m_dom.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) override { return m_dom.number_float(v, s); }
    bool string(string_t& v) override { return m_dom.string(v); }
    bool binary(binary_t& v) override { return m_dom.binary(v); }
    bool start_object(std::size_t n) override { return m_dom.start_object(n); }
    bool key(string_t& v) override { return m_dom.key(v); }
    bool end_object() override { return m_dom.end_object(); }
    bool start_array(std::size_t n) override { return m_dom.start_array(n); }
    bool end_array() override { return m_dom.end_array(); }
    // Returning false tells the reader to stop at the first error; viaEvents then reports the
    // document as discarded.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Builds the Json value from the events, exactly as the library does for its own parse.
    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
};

// The document the events describe, built by the library's own DOM builder;
// discarded when the reader refused the text.
Json viaEvents(std::string_view text) {
    Json built;
    DomBuilder builder(built);
    // The depth limit of 1000 sits far above anything in the cases, so only the text itself
    // decides acceptance here.
    if (!ReadJsonEvents(text, builder, 1000)) {
        return Json(Json::value_t::discarded);
    }
    return built;
}

// The reader must accept exactly what the library accepts and report the
// same document, so that reading the fleet list through it changes nothing
// but the time taken.
void expectSameAsLibrary(const std::string& text) {
    // Exceptions off: a bad text yields a discarded value instead of throwing, the same form
    // viaEvents gives.
    const Json expected = Json::parse(text, nullptr, false);
    const Json actual = viaEvents(text);
    ASSERT_EQ(actual.is_discarded(), expected.is_discarded()) << "text: " << testing::PrintToString(text);
    if (!expected.is_discarded()) {
        ASSERT_EQ(actual, expected) << "text: " << testing::PrintToString(text);
        // Equality alone is not enough: the library counts integer 1 and float 1.0 as equal, but
        // their dumps differ ("1" and "1.0").
        ASSERT_EQ(actual.dump(), expected.dump()) << "number kinds differ: " << testing::PrintToString(text);
    }
}

// One page packs the awkward parts: escapes, a surrogate pair, the largest unsigned and smallest
// signed 64-bit integers, 2^64 (one past the unsigned range), -0, exponents and nested empty
// containers.
const std::string kPage =
    R"({"success":true,"result":{"total_results":2,"car_lists":[{"plate_number":"京A12345","driver_name":"张\u4e09 \"老张\"",)"
    R"("width":2.5,"height":-0,"volume":1e2,"count":18446744073709551615,"neg":-9223372036854775808,"big":18446744073709551616,)"
    R"("esc":"\/\b\f\n\r\t\\","pair":"\ud83d\ude9a","ok":false,"none":null,"list":[[],{},[{"a":[1,2.0e-3]}]]}]}})";

TEST(JsonEvents, TheSameDocumentsAsTheLibrary) {
    // Byte-order marks in full, cut and trailing; malformed syntax and numbers at the edges of
    // double range; escapes, raw control bytes; and UTF-8 that is overlong, a surrogate, past
    // U+10FFFF or cut short.
    const std::vector<std::string> cases = {
        kPage,
        "{}",
        "[]",
        " \t\r\n{ } \n",
        "\xEF\xBB\xBF{}",
        "\xEF\xBB{}",
        "{}\xEF\xBB\xBF",
        "",
        " ",
        "{",
        "}",
        "{}}",
        "{}x",
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{a:1}",
        "{\"a\":}",
        "{1:1}",
        "[1 2]",
        "tru",
        "nulls",
        "True",
        "0",
        "-0",
        "01",
        "-01",
        "1.",
        ".5",
        "1.e3",
        "1e",
        "1e+",
        "1E-2",
        "-",
        "+1",
        "1e400",
        "-1e400",
        "1e-400",
        "4.9e-324",
        "2.2250738585072014e-308",
        "123456789012345678901234567890",
        "-9223372036854775809",
        "0.1",
        "1.7976931348623157e308",
        "1.8e308",
        R"("\u0000")",
        R"("\uD800")",
        R"("\uDC00")",
        R"("\uD800\u0041")",
        R"("\uD83D\uDE9A")",
        R"("\uD83D\ude9a")",
        R"("\u12")",
        R"("\u12G4")",
        R"("\x41")",
        R"("\')",
        "\"a\tb\"",
        "\"a\nb\"",
        "\"\x7f\"",
        "\"unterminated",
        "\"\xC3\xA9\"",
        "\"\xC0\xAF\"",
        "\"\xC1\xBF\"",
        "\"\xE0\x80\xAF\"",
        "\"\xE0\xA0\x80\"",
        "\"\xED\xA0\x80\"",
        "\"\xED\x9F\xBF\"",
        "\"\xF0\x8F\xBF\xBF\"",
        "\"\xF0\x90\x80\x80\"",
        "\"\xF4\x8F\xBF\xBF\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xF5\x80\x80\x80\"",
        "\"\xFF\"",
        "\"\x80\"",
        "\"\xE4\xB8\"",
        "\"\xE4\xB8\xAD\"",
        "\"\xE4\"",
        R"({"a":1,"a":2})",
        R"([true,false,null])",
        R"({"":""})",
    };
    for (const std::string& text : cases) {
        expectSameAsLibrary(text);
    }
}

// Random damage to a real page: every byte edit must be accepted or refused
// exactly as the library does, with the same document when accepted.
TEST(JsonEvents, DamagedPagesAgreeWithTheLibrary) {
    // Structural characters, digits and letters that start literals and numbers, plus bytes that
    // begin or continue UTF-8 sequences, so that edits hit every state the reader has.
    const std::string alphabet =
        std::string("\"\\{}[],:0-+.eEuU19aftn \n\t") + "\x01\x7f\x80\xBF\xC3\xE4\xED\xF0\xF4\xFF";
    // A fixed seed makes every run edit the same way, so a failure repeats.
    std::mt19937 random(20261212);
    for (int round = 0; round < 20000; ++round) {
        std::string text = kPage;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // The page is long and at most three bytes are erased, so the text is never empty and
            // the modulo never divides by zero.
            const std::size_t at = random() % text.size();
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0:
                text[at] = c;
                break;
            case 1:
                text.insert(at, 1, c);
                break;
            default:
                text.erase(at, 1);
                break;
            }
        }
        expectSameAsLibrary(text);
        // A failing ASSERT only leaves expectSameAsLibrary; this stops the loop at the first
        // failing text instead of printing thousands.
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(JsonEvents, NestingStopsAtTheCap) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    Json ignored;
    DomBuilder builder(ignored);
    // Exactly kMaxJsonDepth levels pass and one more is refused.
    EXPECT_TRUE(ReadJsonEvents(nested(kMaxJsonDepth), builder, kMaxJsonDepth));
    // A failed read leaves the builder stopped; the target is ignored, so reusing the builder only
    // matters for the calls' return values.
    EXPECT_FALSE(ReadJsonEvents(nested(kMaxJsonDepth + 1), builder, kMaxJsonDepth));
    // Far past the cap, where a reader without one would run out of stack.
    EXPECT_FALSE(ReadJsonEvents(std::string(1000000, '{'), builder, kMaxJsonDepth));
}

} // namespace
