// SPDX-License-Identifier: Apache-2.0
#include "service/Company.h"

#include "protocol/Reply.h"
#include "protocol/Wire.h"

namespace Halvek {

// Builds "key=value" items from the Wire key names, with the name and password put in as given.
// Any kind other than kVerifyUser gets the single "access" item and drops both texts; kind 1 with
// "a" and "b" gives three items, one for user, "a" and "b".
ParamList VerifyItems(int kind, const std::string& login_name, const std::string& password) {
    const std::string verify_for = std::string(Wire::kVerifyFor) + "=";
    if (kind == kVerifyUser) {
        return {verify_for + "user", std::string(Wire::kLoginName) + "=" + login_name,
                std::string(Wire::kPassword) + "=" + password};
    }
    return {verify_for + "access"};
}

THalvekResult ReadVerifyReply(const std::optional<std::string>& body, const std::string& login_name,
                              const std::string& password, TCompany& company) {
    return ReadOwnReply(body, [&](const Json& reply, THalvekResult&) {
        // Read whole before it is handed on: a reply that breaks off half-way
        // throws before `company` changes.
        TCompany read;
        read.company_name = ReadText(reply, Wire::kCompanyName.data());
        read.account_balance = ReadNumber(reply, Wire::kAccountBalance.data());
        read.register_contact_number = ReadText(reply, Wire::kContactNumber.data());
        read.token = ReadText(reply, Wire::kToken.data());
        // Name and password come from the caller, not the reply, so the stored account carries
        // exactly what it was verified with.
        read.login_name = login_name;
        read.password = password;
        // Reached only after all four reads returned, so `company` is either fully replaced or
        // left as it was.
        company = std::move(read);
    });
}

} // namespace Halvek
