#pragma once

#include "server/Failures.h"

#include <string>
#include <string_view>
#include <vector>

// The service API: one signed request in, one JSON envelope out.
namespace Halvek::Server {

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

    // `raw` is the query string of a GET or the form body of a POST. Every
    // failure, including an unexpected one, ends as an error envelope.
    ApiReply handle(std::string_view path, std::string_view raw);

private:
    Json run(int path, const std::vector<std::string>& items);
    Json verify(const std::vector<std::string>& items);

    Accounts& m_accounts;
    Fleet& m_fleet;
};

} // namespace Halvek::Server
