// SPDX-License-Identifier: Apache-2.0
#include "server/Envelope.h"

#include "protocol/Encoding.h"
#include "protocol/Signing.h"
#include "server/Crypto.h"
#include "server/Text.h"

#include <cstdlib>

namespace Halvek::Server {
namespace {

// "ts=" + "yyyy-mm-dd hh:nn:ss" + "&"
constexpr std::size_t kStampLength = 19;
// 3 + 19 + 1 = 23: the items start at index 23, and index 22 must hold the '&' that ends the
// stamp.
constexpr std::size_t kItemsStart = 3 + kStampLength + 1;

} // namespace

SignedParts ReadSignedParts(std::string_view raw) {
    SignedParts parts;
    while (!raw.empty()) {
        const std::size_t amp = raw.find('&');
        const std::string_view pair = raw.substr(0, amp);
        raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
        // Only the first '=' splits name from value, so Base64 padding such as "abc==" stays whole
        // in the value.
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view name = pair.substr(0, eq);
        std::optional<std::string>* slot = name == "key"          ? &parts.key
                                           : name == "parameters" ? &parts.parameters
                                           : name == "sign"       ? &parts.sign
                                                                  : nullptr;
        // A value that fails to decode is stored as an empty string, not left absent, so it still
        // fills its slot and later duplicates are still ignored.
        if (slot != nullptr && !slot->has_value()) // the first occurrence counts
            *slot = FormUrlDecode(pair.substr(eq + 1)).value_or(std::string());
    }
    return parts;
}

std::string OpenEnvelope(const SignedParts& parts, std::time_t now) {
    // A missing or wrong key is refused as UnknownKey before any decoding; a missing parameters or
    // sign is BadSignature.
    if (!parts.key || *parts.key != ApplicationKey)
        throw Refusal(Failure::UnknownKey);
    if (!parts.parameters || !parts.sign)
        throw Refusal(Failure::BadSignature);
    const std::optional<std::string> base = Base64Decode(*parts.parameters);
    const std::optional<std::string> plain = base ? FormUrlDecode(*base) : std::nullopt;
    if (!plain)
        throw Refusal(Failure::BadSignature);
    // The signature is computed over the parameters text exactly as received (still Base64),
    // between the key and the secret, then passed through EncodeParam before the comparison with
    // sign.
    const std::string expected =
        EncodeParam(Md5Hex(std::string(ApplicationKey) + *parts.parameters + std::string(SigningSecret)));
    if (!ConstantTimeEqual(expected, *parts.sign))
        throw Refusal(Failure::BadSignature);

    const std::string_view text = *plain;
    // The decoded text must begin with "ts=", then 19 stamp characters, then '&'; a shorter text
    // or any other separator is treated as ClockSkew, not as bad items.
    if (text.size() < kItemsStart || text.substr(0, 3) != "ts=" || text[kItemsStart - 1] != '&')
        throw Refusal(Failure::ClockSkew);
    const std::optional<std::time_t> stamp = ParseLocalTimestamp(text.substr(3, kStampLength));
    // The stamp is read as local time; a difference beyond kClockTolerance in either direction is
    // refused.
    if (!stamp || std::llabs(static_cast<long long>(*stamp - now)) > kClockTolerance)
        throw Refusal(Failure::ClockSkew);
    return std::string(text.substr(kItemsStart));
}

std::vector<std::string> ReadItems(std::string_view items, std::span<const std::string_view> names,
                                   std::size_t required) {
    auto missing = [](std::string_view name) {
        return Refusal(Failure::BadItems, Json{{std::string(name), Json::array({"缺少参数"})}});
    };
    std::vector<std::string> values;
    if (names.empty())
        return values;
    // The first name must stand at the very start; if it does not and nothing is required, an
    // empty vector is returned even if later names appear.
    const std::string first = std::string(names[0]) + "=";
    if (items.substr(0, first.size()) != first) {
        if (required == 0)
            return values;
        throw missing(names[0]);
    }
    std::size_t start = first.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The last expected name takes all remaining text, including any further '&'.
        if (i + 1 == names.size()) {
            values.emplace_back(items.substr(start));
            break;
        }
        // With names {"a","b"} and items "a=x&y=1&b=2", "&y=" is no boundary, so a is "x&y=1" and
        // b is "2".
        const std::string boundary = "&" + std::string(names[i + 1]) + "=";
        const std::size_t hit = items.find(boundary, start);
        if (hit == std::string_view::npos) {
            // When an optional item is missing, the current value takes the rest of the text and
            // the loop stops, so the vector can be shorter than names.
            if (i + 1 < required)
                throw missing(names[i + 1]);
            values.emplace_back(items.substr(start));
            break;
        }
        values.emplace_back(items.substr(start, hit - start));
        start = hit + boundary.size();
    }
    return values;
}

std::string ClientSafeJson(const Json& value) {
    // Stored texts are valid UTF-8 (input is checked), but a reply must never
    // fail to serialise, so anything else is replaced rather than thrown.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size() + 16);
    // inString flips on each unescaped quote; escaped pairs are copied whole above, so \" never
    // flips it. Object keys are strings too and are rewritten the same way.
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString && c == '\\') {
            out.push_back(c);
            out.push_back(text[++i]); // the escaped character, never the end of the string
            continue;
        }
        if (c == '"')
            inString = !inString;
        if (inString && c == '%')
            out += "\\u0025";
        else if (inString && c == '+')
            out += "\\u002b";
        else
            out.push_back(c);
    }
    return out;
}

std::string SuccessBody(const Json& result) {
    Json body = {{"success", true}};
    // A null result leaves out the "result" member entirely.
    if (!result.is_null())
        body["result"] = result;
    return ClientSafeJson(body);
}

std::string FailureBody(const Refusal& refusal) {
    const FailureText text = Describe(refusal.failure);
    Json error = {{"code", text.code},
                  {"message", refusal.message.empty() ? std::string(text.message) : refusal.message}};
    if (!refusal.validates.is_null())
        error["validates"] = refusal.validates;
    return ClientSafeJson(Json{{"success", false}, {"error", error}});
}

} // namespace Halvek::Server
