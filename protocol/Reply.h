// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Result.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Reading the service's JSON envelope. Every reply is untrusted: it is
// refused before parsing when it nests deeper than any real reply could, and
// each value is type-checked as it is read. A read that does not match the
// expected shape throws ReplyError, which the operation catches at its own
// boundary and turns into NetworkFailure; nothing escapes an operation.
namespace Halvek {

using Json = nlohmann::ordered_json;

struct ReplyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The envelope needs 4 levels; anything past this is not a reply of ours.
inline constexpr int kMaxJsonDepth = 64;

// True when no array/object in `text` nests deeper than `maxDepth`.
bool NestingWithin(std::string_view text, int maxDepth);

// The top-level object of a reply; nullopt for invalid JSON, a top level
// that is not an object, or nesting beyond kMaxJsonDepth.
std::optional<Json> ParseEnvelope(std::string_view body);

// Boolean key: missing counts as false; any type but boolean fails.
bool ReadBool(const Json& object, const char* key);
// Text key: string as is; missing or null gives ""; any other type fails.
std::string ReadText(const Json& object, const char* key);
// Number key: number; missing or null gives 0; any other type fails.
double ReadNumber(const Json& object, const char* key);
// Object key: must be present and an object.
const Json& ReadObject(const Json& object, const char* key);

// The frame of the operations that read their reply as received (no
// form-URL-decoding): a failed exchange or an unreadable envelope gives
// NetworkFailure; a refusal gives the service's code and message; on success
// `readResult` reads the "result" object into the result it is handed.
THalvekResult ReadOwnReply(const std::optional<std::string>& body,
                           const std::function<void(const Json& result, THalvekResult& outcome)>& readResult);

} // namespace Halvek
