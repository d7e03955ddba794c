/*
 * Re-reads the logged-in account's balance by verifying its stored login again, and logs out by
 * resetting the session and clearing the shared HTTP client's cookies and any standing cancel.
 */
#include "service/Account.h"

#include "service/Company.h"
#include "service/Transport.h"

#include <string>

namespace Halvek {

THalvekResult ReadBalance() {
    const TCompany* company = CurrentCompany();
    if (company == nullptr || company->login_name.empty()) {
        return NetworkFailure(); // nobody logged in: no balance to read
    }
    // Copied before the call, because a successful verify refreshes the company these fields
    // belong to.
    const std::string login_name = company->login_name;
    const std::string password = company->password;
    return VerifyUser(kVerifyUser, login_name, password);
}

void LogOut() {
    ResetSession();
    HttpClient& client = HttpClient::instance();
    // allow() lifts a cancel left standing, so the next login's requests go out.
    client.forgetCookies();
    client.allow();
}

} // namespace Halvek
