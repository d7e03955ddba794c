// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Wire.h"
#include "server/Failures.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The service API: one signed request in, one JSON envelope out.
namespace Halvek::Server {

// The items of each path, in the order the client sends them.
using Wire::kCaptchaItems;
using Wire::kListItems;
using Wire::kRegisterItems;
using Wire::kSaveItems;
using Wire::kVehicleItems;
using Wire::kVerifyItems;

class Accounts;
class Fleet;

struct ApiReply {
    int status = 200;
    std::string body;
    std::string outcome; // for the log: "ok" or the error code, never a value from the request
};

class Api {
public:
    Api(Accounts& accounts, Fleet& fleet) : m_accounts(accounts), m_fleet(fleet) {}

    // `raw` is the query string of a GET or the form body of a POST;
    // `source` the client's address, which logins and sign-up codes are
    // counted by. Every failure, including an unexpected one, ends as an
    // error envelope.
    ApiReply handle(std::string_view path, std::string_view raw, std::string_view source = {});

private:
    Json run(int path, const std::vector<std::string>& items, std::string_view source);
    Json verify(const std::vector<std::string>& items, std::string_view source);

    Accounts& m_accounts;
    Fleet& m_fleet;
};

} // namespace Halvek::Server
