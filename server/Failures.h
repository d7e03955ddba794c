// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

// Every way the service refuses a request, with the code and the Chinese text
// the client shows for it. This is the one table of codes: handlers name a
// Failure and never spell a code or a message themselves.
namespace Halvek::Server {

using Json = nlohmann::ordered_json;

enum class Failure {
    UnknownPath,     // 100
    BadSignature,    // 101: wrong sign, or a parameters value that does not decode
    ClockSkew,       // 102: time stamp missing, malformed or more than 300 s off
    BadToken,        // 103: token missing, unknown, expired or of the wrong kind
    UnknownKey,      // 104
    BadItems,        // 105: an item missing or malformed (with validates naming it)
    AccountMismatch, // 106: register_contact_number is not the token's account
    WrongLogin,      // 201
    LoginTaken,      // 202
    BadCaptcha,      // 203
    BadRegistration, // 204 (with validates)
    CaptchaTooSoon,  // 205: a code for this mobile went out less than a minute ago
    CaptchaLimit,    // 206: this mobile had its day's codes
    TooManyLogins,   // 207: the login name was guessed wrong too often, or its address is too busy guessing; wait
    TooManyCodes,    // 208: the address sent wrong sign-up codes too often; wait
    TooManyRequests, // 209: the address asked for too many access tokens or sign-up codes; wait
    BadVehicle,      // 301 (with validates)
    NoSuchVehicle,   // 302
    LowBalance,      // 401
    NotAuthorised,   // 402
    Internal,        // 500
};

struct FailureText {
    std::string_view code;
    std::string_view message;
};

FailureText Describe(Failure failure);

// Thrown by a handler to end its request with a refusal; the dispatcher turns
// it into the error envelope. An open transaction rolls back on the way out,
// so a refused request changes nothing.
struct Refusal : std::runtime_error {
    explicit Refusal(Failure f, Json v = {})
        : std::runtime_error(std::string(Describe(f).code)), failure(f), validates(std::move(v)) {}

    Failure failure;
    Json validates;      // null, or {"field": ["message", ...], ...}
    std::string message; // empty: the table's
};

// A refusal of one of the waits (207, 208, 209) that says how long, in
// whole minutes rounded up: "请稍后再试" becomes "请 N 分钟后再试".
Refusal WaitRefusal(Failure failure, std::chrono::steady_clock::duration wait);

} // namespace Halvek::Server
