// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

// The web portal: plain HTML pages, opened from the client with the token of
// the logged-in account.
namespace Halvek::Server {

class Accounts;
class Fleet;

struct PortalReply {
    int status = 200;
    std::string html;
    std::string outcome; // for the log
};

class Portal {
public:
    Portal(Accounts& accounts, Fleet& fleet) : m_accounts(accounts), m_fleet(fleet) {}

    // `query` is the raw query string of "/user/login_by_api".
    PortalReply handle(std::string_view path, std::string_view query);

private:
    PortalReply startPage(std::int64_t accountId, bool compact, const std::string& token);
    PortalReply trackPage(std::int64_t accountId, const std::string& plate, bool compact);

    Accounts& m_accounts;
    Fleet& m_fleet;
};

// Text made safe for HTML element content and quoted attribute values.
std::string EscapeHtml(std::string_view text);

} // namespace Halvek::Server
