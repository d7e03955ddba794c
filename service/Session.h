// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "protocol/Result.h"
#include "service/Company.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

// One login to the service: the account it verified, its token, and the one
// new login after the service has forgotten the token. The client, the
// command line and the sign-up window each hold their own; nothing in the
// module keeps an account of its own.
namespace Halvek {

class TSession {
public:
    TSession() = default;
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    // The account of the last successful verification, as a copy: a worker
    // may log in afresh while a window reads it, so nobody keeps a reference
    // into the session.
    std::optional<TCompany> account() const;
    bool active() const;
    // "token=" + the token (empty before any verification), the first item of
    // every request made for the account.
    std::string tokenItem() const;
    std::string token() const;
    // The company's register_contact_number (empty before a login), which
    // every vehicle request names.
    std::string contactNumber() const;

    // kVerifyUser verifies login_name/password; any other kind asks for an
    // access token without a user. Success makes the account this session's.
    THalvekResult verify(int kind, const std::string& login_name, const std::string& password);
    // Reads a verification's reply (nullopt: the exchange failed) as verify
    // does.
    THalvekResult readVerifyReply(const std::optional<std::string>& body, const std::string& login_name,
                                  const std::string& password);

    // Runs a request that carries the token. When the service refuses it as
    // not logged in (the token expired while the program stayed open), logs
    // in once more with this session's own name and password, held in memory
    // only (an access session asks for access again), and runs the request
    // again: a refused request did nothing and cost nothing. A failed new
    // login is the result, to be shown like any refusal. `request` builds its
    // items when it runs, so the repeat carries the new token.
    THalvekResult withRenewal(const std::function<THalvekResult()>& request);
    // The new login behind withRenewal, for requests sent many at once (a
    // batch, an import), which repeat the ones refused as not logged in
    // themselves. A failure without an account.
    THalvekResult renew();

    // The balance as the service holds it now: only a verification tells
    // it, so this verifies the logged-in user again.
    THalvekResult readBalance();
    // Takes `fen` off the balance shown, after a charge the service made.
    void noteCharge(long long fen);

    // Asks the service to text a sign-up code to the mobile, and signs up.
    THalvekResult requestCaptcha(const std::string& register_contact_number);
    THalvekResult registerUser(const std::string& username, const std::string& password, const std::string& company,
                               const std::string& contact_number, const std::string& captcha);

    // Takes an account verified elsewhere (a test's fixture account).
    void setAccount(TCompany account);
    // Forgets the account with its token and password.
    void forget();

private:
    mutable std::mutex m_mutex;
    std::optional<TCompany> m_account;
};

} // namespace Halvek
