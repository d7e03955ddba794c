#pragma once

#include "protocol/Result.h"
#include "protocol/Signing.h"

#include <functional>
#include <optional>
#include <string>

// The account the client acts for, and the requests made before anybody is
// logged in (access verification, sign-up).
namespace Halvek {

struct TCompany {
    std::string register_contact_number;
    std::string company_name;
    double account_balance = 0.0;
    std::string login_name;
    std::string password;
    std::string token;
};

// The account of the last successful verification, or nullptr before the
// first one. Owned by the module; callers ask again rather than keep it.
const TCompany* CurrentCompany();

// The kinds of VerifyUser: a user by name and password, or access without a
// user (the sign-up window's token; callers pass two empty texts).
inline constexpr int kVerifyUser = 1;
inline constexpr int kVerifyAccess = 0;

// The items of a "/user/verify" request of that kind.
ParamList VerifyItems(int kind, const std::string& login_name, const std::string& password);

// kind kVerifyUser verifies login_name/password; any other kind asks for an
// access token without a user. Success replaces CurrentCompany.
THalvekResult VerifyUser(int kind, const std::string& login_name, const std::string& password);

// Reads a "/user/verify" reply (nullopt: the exchange failed); a success
// makes the account the current company.
THalvekResult ReadVerifyReply(const std::optional<std::string>& body, const std::string& login_name,
                              const std::string& password);

// Asks the service to text a verification code to the mobile number.
THalvekResult RequestCaptcha(const std::string& register_contact_number);

THalvekResult RegisterUser(const std::string& username, const std::string& password, const std::string& company,
                           const std::string& contact_number, const std::string& captcha);

// The token items begin with: "token=" + the current company's token (empty
// before any verification).
std::string TokenItem();

// Runs a request that carries the current token. When the service refuses it
// as not logged in (the token expired while the program stayed open), logs
// in once more with the current session's own name and password, held in
// memory only (an access session asks for access again), and runs the
// request again: a refused request did nothing and cost nothing. A failed
// new login is the result, to be shown like any refusal. `request` builds
// its items when it runs, so the repeat carries the new token.
THalvekResult WithSession(const std::function<THalvekResult()>& request);
// The new login behind WithSession, for requests sent many at once (a
// batch, an import), which repeat the ones refused as not logged in
// themselves. Its result; a failure without a session.
THalvekResult RenewSession();

// Forgets the current company and the loaded fleet (tests; a fresh login).
void ResetSession();

} // namespace Halvek
