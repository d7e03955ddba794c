// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Encoding.h"
#include "tests/support/FixtureServer.h"

#include <httplib.h>

#include <algorithm>
#include <string>
#include <vector>

// Reads the signed parameter string of a request the way the service does,
// so tests can check the exact items an operation sent.
namespace zentra::test {

// The plain parameter string without its leading "ts=...&" time stamp; the
// signed parameters come from the query of a GET and the body of a POST.
inline std::string SentItems(const std::string& method, const std::string& target, const std::string& body) {
    const std::string form = method == "GET" ? target.substr(std::min(target.size(), target.find('?') + 1)) : body;
    // Not a general form parser: the Base64 padding "=" must survive.
    const auto start = form.find("parameters=");
    if (start == std::string::npos) {
        return "<no parameters>";
    }
    const auto from = start + 11;
    const std::string encoded = form.substr(from, form.find('&', from) - from);
    const auto decoded = Halvek::Base64Decode(encoded);
    const auto plain = decoded ? Halvek::FormUrlDecode(*decoded) : std::nullopt;
    if (!plain || plain->rfind("ts=", 0) != 0) {
        return "<undecodable>";
    }
    const auto firstItem = plain->find('&');
    return firstItem == std::string::npos ? "<no separator>" : plain->substr(firstItem + 1);
}

inline std::string SentItems(const httplib::Request& req) {
    return SentItems(req.method, req.target, req.body);
}

inline std::string SentItems(const RecordedRequest& req) {
    return SentItems(req.method, req.target, req.body);
}

} // namespace zentra::test
