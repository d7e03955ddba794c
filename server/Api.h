#pragma once

#include "server/Failures.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The service API: one signed request in, one JSON envelope out.
namespace Halvek::Server {

// The items of each path, in the order the client sends them.
inline constexpr std::array<std::string_view, 3> kVerifyItems{"verify_for", "login_name", "password"};
inline constexpr std::array<std::string_view, 2> kCaptchaItems{"token", "register_contact_number"};
inline constexpr std::array<std::string_view, 6> kRegisterItems{"token",   "username",       "password",
                                                                "company", "contact_number", "captcha"};
inline constexpr std::array<std::string_view, 4> kListItems{"token", "register_contact_number", "page_no", "page_size"};
inline constexpr std::array<std::string_view, 3> kVehicleItems{"token", "register_contact_number", "plate_number"};
inline constexpr std::array<std::string_view, 18> kSaveItems{"token",         "register_contact_number",
                                                             "plate_number",  "model_1",
                                                             "model_2",       "length",
                                                             "tonnage",       "driver_name",
                                                             "locate_number", "expected_flow",
                                                             "driver_gender", "driver_id_number",
                                                             "model_3",       "model_4",
                                                             "volume",        "width",
                                                             "height",        "description"};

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
