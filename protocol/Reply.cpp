// SPDX-License-Identifier: Apache-2.0
#include "protocol/Reply.h"

namespace Halvek {

// Counts "[" and "{" outside string literals, so brackets inside a quoted value are ignored; a
// backslash skips the next character, so an escaped quote does not end the string. Example:
// {"a":["]"]} reaches depth 2. It returns false as soon as the limit is passed, without reading
// further.
bool NestingWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth) {
                return false;
            }
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

std::optional<Json> ParseEnvelope(std::string_view body) {
    if (!NestingWithin(body, kMaxJsonDepth)) {
        return std::nullopt;
    }
    // With exceptions turned off, invalid JSON yields a discarded value instead of throwing, so
    // the check below covers it.
    Json parsed = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

bool ReadBool(const Json& object, const char* key) {
    const auto it = object.find(key);
    // A missing "success" therefore counts as a refusal, and the caller then requires an "error"
    // object.
    if (it == object.end()) {
        return false;
    }
    if (!it->is_boolean()) {
        throw ReplyError(std::string("not a boolean: ") + key);
    }
    return it->get<bool>();
}

std::string ReadText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    if (!it->is_string()) {
        throw ReplyError(std::string("not a string: ") + key);
    }
    return it->get<std::string>();
}

double ReadNumber(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return 0.0;
    }
    if (!it->is_number()) {
        throw ReplyError(std::string("not a number: ") + key);
    }
    // Integer JSON numbers are converted to double here as well.
    return it->get<double>();
}

// The returned reference points into object, so it stays valid only while object lives unchanged.
const Json& ReadObject(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object()) {
        throw ReplyError(std::string("missing object: ") + key);
    }
    return *it;
}

THalvekResult ReadOwnReply(const std::optional<std::string>& body,
                           const std::function<void(const Json& result, THalvekResult& outcome)>& readResult) {
    try {
        // An empty body means no reply arrived at all.
        if (!body) {
            return NetworkFailure();
        }
        const auto envelope = ParseEnvelope(*body);
        if (!envelope) {
            return NetworkFailure();
        }
        THalvekResult outcome;
        outcome.success = ReadBool(*envelope, "success");
        if (outcome.success) {
            // readResult writes into the same outcome, whose success is already true; anything it
            // throws is caught below.
            readResult(ReadObject(*envelope, "result"), outcome);
        } else {
            const Json& error = ReadObject(*envelope, "error");
            outcome.code = ReadText(error, "code");
            outcome.message = ReadText(error, "message");
        }
        return outcome;
    } catch (const std::exception&) {
        return NetworkFailure();
    }
}

} // namespace Halvek
