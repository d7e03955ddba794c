// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "server/Failures.h"

#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The signed request envelope (key, parameters, sign) on the way in, and the
// JSON reply envelope on the way out.
namespace Halvek::Server {

// How far a request's time stamp may be from the server's clock.
inline constexpr std::int64_t kClockTolerance = 300;

struct SignedParts {
    std::optional<std::string> key;
    std::optional<std::string> parameters;
    std::optional<std::string> sign;
};

// Picks key, parameters and sign out of a query string or form body. The
// client sends them unescaped; a value that arrives percent-encoded anyway
// is decoded. Other names are ignored.
SignedParts ReadSignedParts(std::string_view raw);

// Checks, in this order, the application key, that parameters decodes
// (Base64 variant, then form-URL-decoding), the signature and the time
// stamp; returns the items that follow "ts=<time stamp>&". Throws Refusal.
std::string OpenEnvelope(const SignedParts& parts, std::time_t now);

// The values of the expected items, in order. "=" and "&" may stand inside a
// value unescaped, so a value ends only where "&" and the next expected name
// and "=" follow, not at any "&". Items from index `required` on may be
// missing; a missing required item is a Refusal naming it.
std::vector<std::string> ReadItems(std::string_view items, std::span<const std::string_view> names,
                                   std::size_t required);

// The reply bodies. The client form-URL-decodes some replies before parsing
// them, so "%" and "+" inside strings are written as JSON escapes, which that
// decoding leaves alone; other JSON readers see the same text either way.
std::string SuccessBody(const Json& result = nullptr);
std::string FailureBody(const Refusal& refusal);
std::string ClientSafeJson(const Json& value);

} // namespace Halvek::Server
