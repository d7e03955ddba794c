// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Result.h"
#include "protocol/Signing.h"

#include <optional>
#include <string>

// The account the client acts for as the service verified it; a TSession
// holds the current one.
namespace Halvek {

struct TCompany {
    std::string register_contact_number;
    std::string company_name;
    double account_balance = 0.0;
    std::string login_name;
    std::string password;
    std::string token;
};

// The kinds of a verification: a user by name and password, or access without
// a user (the sign-up window's token; callers pass two empty texts).
inline constexpr int kVerifyUser = 1;
inline constexpr int kVerifyAccess = 0;

// The items of a "/user/verify" request of that kind.
ParamList VerifyItems(int kind, const std::string& login_name, const std::string& password);

// Reads a "/user/verify" reply (nullopt: the exchange failed); on success
// `company` is the verified account, with the name and password it was
// verified with. A reply that breaks off half-way leaves `company` untouched.
THalvekResult ReadVerifyReply(const std::optional<std::string>& body, const std::string& login_name,
                              const std::string& password, TCompany& company);

} // namespace Halvek
