// SPDX-License-Identifier: Apache-2.0
#include "server/Envelope.h"

#include "protocol/Encoding.h"
#include "protocol/Result.h"
#include "protocol/Signing.h"
#include "server/Text.h"

#include <gtest/gtest.h>

#include <array>

using namespace Halvek::Server;

namespace {

// 09:05:02 on 11 January 2014, on the local clock.
std::time_t fixedNow() {
    // ParseLocalTimestamp returns an optional-like value that is dereferenced directly; this fixed
    // string is expected to parse.
    return *ParseLocalTimestamp("2014-01-11 09:05:02");
}

// The local broken-down time that lies the given number of seconds after the fixed moment, for use
// as a client clock.
std::tm momentAfter(std::time_t seconds = 0) {
    const std::time_t when = fixedNow() + seconds;
    std::tm t{};
    localtime_r(&when, &t);
    return t;
}

// key, parameters and sign of a request signed by the client library at the fixed moment.
struct Signed {
    std::string key, parameters, sign;
    // Rebuilds the query in key, parameters, sign order.
    std::string query() const { return "key=" + key + "&parameters=" + parameters + "&sign=" + sign; }
};

// Pins the client library's clock to moment while signing, then restores the real clock with an
// empty function. Each part's prefix is cut off: 4 characters for "key=", 11 for "parameters=" and
// 5 for "sign=".
Signed signAt(std::tm moment, const Halvek::ParamList& items) {
    Halvek::SetClock([moment] { return moment; });
    const Halvek::ParamList parts = Halvek::SignParams(items);
    Halvek::SetClock({});
    return {parts[0].substr(4), parts[1].substr(11), parts[2].substr(5)};
}

// Opens the query against fixedNow, so time stamps are judged relative to the fixed moment.
// Returns the refusal's code, or "accepted" when nothing is thrown.
std::string refusalCode(const std::string& query) {
    try {
        OpenEnvelope(ReadSignedParts(query), fixedNow());
    } catch (const Refusal& refusal) {
        return std::string(Describe(refusal.failure).code);
    }
    return "accepted";
}

TEST(Envelope, OpensWhatTheClientLibrarySignedWithValuesIntact) {
    const Signed s = signAt(momentAfter(), {"login_name=张 三", "password=a&b=c+%d"});
    // Space, &, =, + and % all survive, and the items come back joined with &.
    EXPECT_EQ(OpenEnvelope(ReadSignedParts(s.query()), fixedNow()), "login_name=张 三&password=a&b=c+%d");
}

TEST(Envelope, RefusesInTheOrderKeySignatureTimeStamp) {
    const Signed good = signAt(momentAfter(), {"verify_for=access"});
    const Signed other = signAt(momentAfter(), {"verify_for=user"});
    const Signed tenMinutesOff = signAt(momentAfter(600), {"verify_for=access"});
    const Signed tenMinutesBehind = signAt(momentAfter(-600), {"verify_for=access"});
    const Signed fiveMinutesOff = signAt(momentAfter(300), {"verify_for=access"});
    // A request whose signature is right but whose time stamp is not one.
    const std::string noStamp = Halvek::EncodeParam("ts=yesterday&verify_for=access");
    const std::string noStampSign =
        Halvek::EncodeParam(Halvek::Md5Hex("58392" + noStamp + std::string(Halvek::SigningSecret)));

    const struct {
        const char* name;
        std::string query;
        const char* code;
    } cases[] = {
        {"accepted", good.query(), "accepted"},
        {"percent-encoded padding is decoded",
         "key=58392&parameters=" + Halvek::FormUrlEncode(good.parameters) + "&sign=" + Halvek::FormUrlEncode(good.sign),
         "accepted"},
        {"unknown key, even with a bad sign", "key=12345&parameters=" + good.parameters + "&sign=x", "104"},
        {"no key", "parameters=" + good.parameters + "&sign=" + good.sign, "104"},
        {"wrong sign", "key=58392&parameters=" + good.parameters + "&sign=" + other.sign, "101"},
        {"tampered parameters", "key=58392&parameters=" + other.parameters + "&sign=" + good.sign, "101"},
        {"parameters not Base64", "key=58392&parameters=@@@@&sign=" + good.sign, "101"},
        {"no sign", "key=58392&parameters=" + good.parameters, "101"},
        {"ten minutes ahead", tenMinutesOff.query(), "102"},
        {"ten minutes behind", tenMinutesBehind.query(), "102"},
        {"exactly five minutes off", fiveMinutesOff.query(), "accepted"},
        {"no time stamp", "key=58392&parameters=" + noStamp + "&sign=" + noStampSign, "102"},
    };
    // "unknown key, even with a bad sign" gives 104, so the key is checked before the sign. "no
    // time stamp" has a good sign but gives 102, so the sign is checked before the time. Exactly
    // five minutes off is accepted, while ten minutes either way is refused.
    for (const auto& c : cases)
        EXPECT_EQ(refusalCode(c.query), c.code) << c.name;
}

TEST(Envelope, SplitsItemsOnlyAtTheNextExpectedName) {
    constexpr std::array<std::string_view, 3> names{"verify_for", "login_name", "password"};
    const struct {
        const char* items;
        std::size_t required;
        std::vector<std::string> values;
    } cases[] = {
        {"verify_for=user&login_name=bob&password=p", 3, {"user", "bob", "p"}},
        {"verify_for=user&login_name=a=b&c&password=x&y=z&", 3, {"user", "a=b&c", "x&y=z&"}},
        {"verify_for=user&login_name=&password=", 3, {"user", "", ""}},
        {"verify_for=access", 1, {"access"}},
        {"verify_for=user&login_name=bob", 1, {"user", "bob"}},
    };
    // A value ends only where "&" is followed by the next expected name and "=". So "a=b&c" stays
    // one login_name, and a trailing "&" stays in the password. Items beyond required are still
    // read when present.
    for (const auto& c : cases)
        EXPECT_EQ(ReadItems(c.items, names, c.required), c.values) << c.items;
}

TEST(Envelope, NamesTheFirstMissingItem) {
    constexpr std::array<std::string_view, 3> names{"token", "register_contact_number", "plate_number"};
    const struct {
        const char* items;
        const char* missing;
    } cases[] = {
        {"token=t&plate_number=京A12345", "register_contact_number"},
        {"token=t&register_contact_number=1", "plate_number"},
        {"register_contact_number=1&plate_number=x", "token"},
        {"", "token"},
    };
    // Each case lacks one name, and the first missing one must be named under validates with code
    // 105. An empty input names token.
    for (const auto& c : cases) {
        try {
            ReadItems(c.items, names, names.size());
            ADD_FAILURE() << "accepted " << c.items;
        } catch (const Refusal& refusal) {
            EXPECT_EQ(Describe(refusal.failure).code, "105");
            EXPECT_TRUE(refusal.validates.contains(c.missing)) << c.items << ": " << refusal.validates.dump();
        }
    }
}

// The client form-URL-decodes replies to saves and deletes before parsing
// them; a message holding "%" or "+" must still reach the user unchanged.
TEST(Envelope, RefusalSurvivesTheClientsFormDecoding) {
    // The message holds %, + and a literal %41, which form decoding would alter if the body were
    // not encoded for it.
    const std::string message = "备注内容中包含以下字符 [!#$%^&*()=+|\\[]{};:\",?/<>;'] 100% a+b %41";
    const Refusal refusal(Failure::BadVehicle, Json{{"description", Json::array({message})}});
    const std::string body = FailureBody(refusal);

    // The client's reader must return the message unchanged after two leading CRLFs, with the
    // generic message for code 301 alongside.
    const Halvek::THalvekResult seen = Halvek::CheckResult(body);
    EXPECT_FALSE(seen.success);
    EXPECT_EQ(seen.code, "301");
    EXPECT_EQ(seen.message, "车辆信息填写有误");
    EXPECT_EQ(seen.detail, "\r\n\r\n" + message);
    // Readers that parse the body as received see the same texts.
    EXPECT_EQ(Json::parse(body)["error"]["validates"]["description"][0], message);
}

} // namespace
