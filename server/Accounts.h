// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "server/Sqlite.h"
#include "server/Throttle.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Accounts, their tokens, sign-up with a verification code, and the outbox
// of text messages.
namespace Halvek::Server {

// Who a token speaks for. An access token (handed out before anybody logs
// in) has no account and opens only the sign-up requests.
struct Session {
    std::int64_t accountId = 0;
    std::string companyName;
    std::string contactNumber;
    bool isUser() const { return accountId != 0; }
};

struct LoginResult {
    std::string token;
    std::string companyName;
    std::string contactNumber;
    std::int64_t balanceFen = 0;
};

struct AccountView {
    std::string loginName;
    std::string companyName;
    std::string contactNumber;
    std::int64_t balanceFen = 0;
};

struct TextMessage {
    std::string sentAt;
    std::string mobile;
    std::string text;
};

struct Registration {
    std::string token; // the access token that asked for the code
    std::string username;
    std::string password;
    std::string company;
    std::string contactNumber;
    std::string captcha;
};

// Puts a text message in the outbox (inside the caller's transaction) and
// logs it; logText replaces the text in the log when it holds a secret.
// accountId 0 means the message belongs to no account yet.
void QueueText(Connection& db, std::int64_t accountId, std::string_view mobile, std::string_view text,
               std::string_view logText = {});

// Seconds since the epoch on the system's clock.
std::int64_t WallSeconds();

// What the operator may set (halvek-server's options).
struct AccountRules {
    // A token unused this long is dead; the client logs in again.
    std::int64_t tokenIdleSeconds = 24 * 60 * 60;
    // How long a wrong password counts against its login name (five are
    // checked at most) and its address (past five, each login from there
    // waits longer), and a wrong sign-up code against its address.
    std::chrono::milliseconds guessWindow{10 * 60 * 1000};
    // Access tokens and sign-up codes one address may ask for within ten
    // minutes.
    int accessTokensPerAddress = 60;
    int codesPerAddress = 10;
    // The clock a token's last use and a code's expiry are measured on; a
    // test moves one by hand instead of waiting for a token to die.
    std::function<std::int64_t()> now = WallSeconds;
};

class Accounts {
public:
    static constexpr std::int64_t kStartingBalanceFen = 500; // a new account may locate 25 times
    static constexpr std::int64_t kCaptchaSeconds = 10 * 60;
    static constexpr std::int64_t kCaptchaAttempts = 5;
    // Text messages cost money and reach a person: one code a minute and ten
    // a day for each mobile.
    static constexpr std::int64_t kCaptchaInterval = 60;
    static constexpr std::int64_t kCaptchasPerDay = 10;

    explicit Accounts(Database& db, AccountRules rules = {});

    // TooManyRequests when the address has had its tokens.
    std::string issueAccessToken(std::string_view source = {});

    // Refusal WrongLogin for an unknown name or a wrong password alike.
    // TooManyLogins, before any password is looked at, when the name has
    // had its five wrong passwords in the window (known names and unknown
    // ones alike), or when its address is guessing so fast that its turn is
    // too far away; short of that, an address with many wrong passwords is
    // slowed down, so a right password from it still logs in.
    LoginResult login(std::string_view loginName, std::string_view password, std::string_view source = {});

    // Any live token; Refusal BadToken otherwise. Keeps the token alive.
    Session session(std::string_view token);
    // A live token of a logged-in account whose contact number is the one
    // given: every vehicle request names its account both ways.
    Session userSession(std::string_view token, std::string_view contactNumber);

    // A new six-digit code for the mobile, valid for kCaptchaSeconds with the
    // access token that asked for it; it replaces that token's earlier one.
    // TooManyRequests when the address has had its codes.
    void sendCaptcha(std::string_view token, std::string_view mobile, std::string_view source = {});
    // The code is checked against the one sent for the registration's
    // token, so wrong codes sent with another token never use up its
    // tries. TooManyCodes while the address has had its wrong codes.
    void registerAccount(const Registration& registration, std::string_view source = {});
    // Deletes the tokens unused for longer than their idle time and the
    // codes past their time; the server runs it on a timer.
    void forgetStale();

    AccountView account(std::int64_t accountId);
    // The account's latest text messages, newest first.
    std::vector<TextMessage> recentTexts(std::int64_t accountId, int limit);

    // Creates an account inside the caller's write transaction; returns its id.
    static std::int64_t insertAccount(Connection& db, std::string_view loginName, std::string_view passwordHash,
                                      std::string_view company, std::string_view contactNumber,
                                      std::int64_t balanceFen);
    // The account's id, or 0.
    static std::int64_t findAccount(Connection& db, std::string_view loginName);

private:
    Database& m_db;
    AccountRules m_rules;
    Throttle m_names;        // wrong passwords per login name
    Throttle m_loginSources; // wrong passwords per address, for the pace of its logins
    Throttle m_codeSources;  // wrong sign-up codes per address
    Throttle m_tokenSources; // access tokens handed out per address
    Throttle m_sendSources;  // sign-up codes sent per address
};

} // namespace Halvek::Server
