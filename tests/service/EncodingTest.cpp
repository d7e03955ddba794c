// SPDX-License-Identifier: Apache-2.0
#include "protocol/Encoding.h"

#include <gtest/gtest.h>

using namespace Halvek;

namespace {

// One row of a table test: the text passed in and the exact text the function under test must
// return.
struct Case {
    const char* input;
    const char* expected;
};

TEST(EncodeParam, WorkedExamples) {
    const Case cases[] = {
        {"ts=2014-01-11 09:05:02&verify_for=access", "dHM9MjAxNC0wMS0xMSswOSUzQTA1JTNBMDImdmVyaWZ5X2Zvcj1hY2Nlc3M="},
        {"plate_number=京A12345", "cGxhdGVfbnVtYmVyPSVFNCVCQSVBQ0ExMjM0NQ=="},
        {"a b+c", "YStiJTJCYw=="},
        {"x", "eA=="},
        {"xy", "eHk="},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The input is streamed after a failure, so a failing row names itself in the output.
        EXPECT_EQ(EncodeParam(c.input), c.expected) << c.input;
    }
}

TEST(EncodeParam, NeverProducesTheLastTwoAlphabetCharacters) {
    std::string everyByte;
    for (int b = 1; b < 256; ++b) {
        everyByte.push_back(static_cast<char>(b));
    }
    // Every nonzero byte, then its tail from byte 8 and its tail from byte 101: 255 + 248 + 155 =
    // 658 bytes. Because 255 mod 3 = 0 and the third copy starts at 503 (503 mod 3 = 2), each byte
    // from 101 up lands at all three places of a three-byte group across the copies.
    const std::string encoded = EncodeParam(everyByte + everyByte.substr(7) + everyByte.substr(100));
    // Only letters, digits and '=' may appear, so neither '+' nor '*', which Base64Encode's
    // alphabet below does use, may ever reach the output.
    EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789="),
              std::string::npos);
}

TEST(FormUrlEncode, KeepsTheSafeSetAndEscapesTheRest) {
    // The kept set is ASCII letters, digits and !$'()*-.@_. A space becomes '+', and every other
    // byte, each byte of a multi-byte UTF-8 character included, becomes %XX with uppercase hex.
    const Case cases[] = {
        {"AZaz09!$'()*-.@_", "AZaz09!$'()*-.@_"},
        {" ", "+"},
        {"=&:+/%~?", "%3D%26%3A%2B%2F%25%7E%3F"},
        {"京", "%E4%BA%AC"},
        {"\x01\x7f", "%01%7F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormUrlEncode(c.input), c.expected) << c.input;
    }
}

TEST(FormUrlDecode, DecodesOrFailsWhole) {
    struct DecodeCase {
        const char* input;
        std::optional<std::string> expected;
    };
    // Either the whole text decodes or the result is nullopt: '+' is a space, hex digits may be
    // either case, and "%%" stands for one '%'. A '%' without two hex digits after it fails the
    // call, even at the very end.
    const DecodeCase cases[] = {
        {"a+b", "a b"},
        {"%41%4a%4A", "AJJ"},
        {"100%%", "100%"},
        {"%E4%BA%AC", "京"},
        {"plain {\"k\":1}", "plain {\"k\":1}"},
        {"%", std::nullopt},
        {"abc%4", std::nullopt},
        {"%G1", std::nullopt},
        {"%4-", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormUrlDecode(c.input), c.expected) << c.input;
    }
}

// The alphabet departs from the standard one only at value 63, written '*' where the standard has
// '/'. So a lone 0xff byte encodes as "*w==" and 0xfb 0xff as "+*8=", and each row must decode
// back to its input.
TEST(Base64, PaddingAndAlphabet) {
    const Case cases[] = {
        {"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"\xff", "*w=="}, {"\xfb\xff", "+*8="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(c.input), c.expected) << c.input;
        EXPECT_EQ(Base64Decode(c.expected), std::string(c.input));
    }
    // Refused: a length that is not a multiple of four, the standard '/' character, and padding
    // before the last character.
    EXPECT_EQ(Base64Decode("TQ="), std::nullopt);
    EXPECT_EQ(Base64Decode("T/=="), std::nullopt);
    EXPECT_EQ(Base64Decode("T=Q="), std::nullopt);
}

// Lowercase hex, 32 digits; the last two inputs, 62 and 80 bytes, need two 64-byte blocks once the
// padding and length are added.
TEST(Md5Hex, Rfc1321TestSuite) {
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Md5Hex(c.input), c.expected) << c.input;
    }
}

} // namespace
