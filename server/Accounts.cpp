// SPDX-License-Identifier: Apache-2.0
#include "server/Accounts.h"

#include "protocol/Wire.h"
#include "server/Crypto.h"
#include "server/Failures.h"
#include "server/Log.h"
#include "server/Text.h"

#include <algorithm>
#include <ctime>
#include <thread>

namespace Halvek::Server {
namespace {

// 128 random bits.
constexpr std::size_t kTokenBytes = 16;
// A token's last use is written back at most this often, so that a busy
// client does not turn every read into a write.
constexpr std::int64_t kTouchInterval = 60;

std::string newToken(Connection& db, std::int64_t accountId, std::int64_t now) {
    std::string token = RandomHex(kTokenBytes);
    Statement insert = db.prepare("INSERT INTO tokens (token, account_id, last_used) VALUES (?, ?, ?)");
    if (accountId != 0)
        insert.bind(token, accountId, now);
    else
        insert.bind(token, nullptr, now);
    insert.run();
    return token;
}

// The window of the per-address limits on what anybody may ask for.
constexpr std::chrono::minutes kRequestWindow{10};

Throttle::Rules limit(int attempts, std::chrono::milliseconds window) {
    Throttle::Rules rules;
    rules.limit = attempts;
    rules.window = window;
    return rules;
}

// An attempt counted before its work is done, or refused with the wait when
// the key has had its count; given back unless it turned out to count.
class CountedAttempt {
public:
    CountedAttempt(Throttle& throttle, std::string_view key, Failure refusal)
        : m_throttle(throttle), m_key(key), m_at(Throttle::Clock::now()) {
        if (const auto wait = m_throttle.take(m_key, m_at))
            throw WaitRefusal(refusal, *wait);
    }
    ~CountedAttempt() {
        if (!m_kept)
            m_throttle.giveBack(m_key, m_at);
    }
    CountedAttempt(const CountedAttempt&) = delete;
    CountedAttempt& operator=(const CountedAttempt&) = delete;

    void keep() { m_kept = true; }

private:
    Throttle& m_throttle;
    std::string m_key;
    Throttle::Clock::time_point m_at;
    bool m_kept = false;
};

bool isMobileNumber(std::string_view text) {
    return IsDigits(text, 11) && text.front() == '1';
}

// Sign-up fields: what the sign-up window checks itself, and sizes.
Json checkRegistration(const Registration& r) {
    Json out = Json::object();
    const auto add = [&out](std::string_view item, std::string message) {
        out[std::string(item)].push_back(std::move(message));
    };
    auto text = [&](std::string_view item, std::string_view label, std::string_view value, std::size_t limit) {
        if (!IsValidUtf8(value) || HasControlChar(value, false))
            add(item, std::string(label) + "包含无效字符!");
        else if (Trimmed(value).empty())
            add(item, "请输入" + std::string(label) + "!");
        else if (CharCount(value) > limit)
            add(item, std::string(label) + "不能超过" + std::to_string(limit) + "个字符!");
    };
    text(Wire::kUsername, "用户名", r.username, 32);
    text(Wire::kPassword, "密码", r.password, 64);
    text(Wire::kCompany, "公司名称", r.company, 64);
    if (!isMobileNumber(r.contactNumber))
        add(Wire::kSignUpMobile, "请输入正确的11位手机号码!");
    if (!IsDigits(r.captcha, 6))
        add(Wire::kCaptcha, "请输入6位数字验证码!");
    return out;
}

} // namespace

void QueueText(Connection& db, std::int64_t accountId, std::string_view mobile, std::string_view text,
               std::string_view logText) {
    Statement insert = db.prepare("INSERT INTO sms_outbox (account_id, mobile, text, sent_at) VALUES (?, ?, ?, ?)");
    if (accountId != 0)
        insert.bind(accountId, mobile, text, LocalTimestampAt(std::time(nullptr)));
    else
        insert.bind(nullptr, mobile, text, LocalTimestampAt(std::time(nullptr)));
    insert.run();
    LogLine("sms #" + std::to_string(db.lastInsertId()) + " to " + MaskMobile(mobile) + ": " +
            std::string(logText.empty() ? text : logText));
}

std::int64_t WallSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

Accounts::Accounts(Database& db, AccountRules rules)
    : m_db(db), m_rules(rules), m_names(limit(5, rules.guessWindow)), m_loginSources(limit(5, rules.guessWindow)),
      m_codeSources(limit(5, rules.guessWindow)), m_tokenSources(limit(rules.accessTokensPerAddress, kRequestWindow)),
      m_sendSources(limit(rules.codesPerAddress, kRequestWindow)) {}

std::string Accounts::issueAccessToken(std::string_view source) {
    CountedAttempt asked(m_tokenSources, source, Failure::TooManyRequests);
    auto db = m_db.connection();
    Transaction tx(*db, Transaction::Write);
    std::string token = newToken(*db, 0, m_rules.now());
    tx.commit();
    asked.keep();
    return token;
}

LoginResult Accounts::login(std::string_view loginName, std::string_view password, std::string_view source) {
    // Counted before the account is looked up, so the refusal is the same
    // for a name that exists and one that does not, and before the password
    // is hashed, so that of guesses sent at once five are checked at most.
    CountedAttempt guess(m_names, loginName, Failure::TooManyLogins);
    // An address is slowed down, not refused: every client of a machine,
    // or behind a proxy every user, shares one. Only an address that keeps
    // guessing faster than its turns come is refused for now.
    const std::string sourceKey(source);
    const auto turn = m_loginSources.turn(sourceKey);
    if (!turn)
        throw WaitRefusal(Failure::TooManyLogins, m_loginSources.rules().maxWait);
    std::this_thread::sleep_until(*turn);

    std::string hash;
    LoginResult result;
    std::int64_t accountId = 0;
    {
        auto db = m_db.connection();
        Statement query = db->prepare("SELECT id, password_hash, company_name, contact_number, balance_fen "
                                      "FROM accounts WHERE login_name = ?");
        query.bind(loginName);
        if (query.step()) {
            accountId = query.integer(0);
            hash = query.text(1);
            result.companyName = query.text(2);
            result.contactNumber = query.text(3);
            result.balanceFen = query.integer(4);
        }
    }
    // An unknown name costs the same hashing as a wrong password, so the
    // answer time does not tell which login names exist.
    static const std::string kDummy = HashPassword("");
    const bool passwordOk = VerifyPassword(password, accountId != 0 ? hash : kDummy);
    if (accountId == 0 || !passwordOk) {
        guess.keep();
        m_loginSources.count(sourceKey);
        throw Refusal(Failure::WrongLogin);
    }
    // A right password uncounts only itself. The name's wrong ones before it
    // still count, or every login of the owner would buy an attacker five
    // more guesses; the address's too, or one account of an attacker's own
    // would let them guess at all the others from their address.

    auto db = m_db.connection();
    Transaction tx(*db, Transaction::Write);
    result.token = newToken(*db, accountId, m_rules.now());
    tx.commit();
    return result;
}

Session Accounts::session(std::string_view token) {
    if (token.empty())
        throw Refusal(Failure::BadToken);
    auto db = m_db.connection();
    Session session;
    std::int64_t lastUsed = 0;
    {
        Statement query = db->prepare("SELECT t.last_used, a.id, a.company_name, a.contact_number "
                                      "FROM tokens t LEFT JOIN accounts a ON a.id = t.account_id WHERE t.token = ?");
        query.bind(token);
        if (!query.step())
            throw Refusal(Failure::BadToken);
        lastUsed = query.integer(0);
        if (!query.isNull(1)) {
            session.accountId = query.integer(1);
            session.companyName = query.text(2);
            session.contactNumber = query.text(3);
        }
    }
    const std::int64_t t = m_rules.now();
    const bool expired = t - lastUsed > m_rules.tokenIdleSeconds;
    // Written back often enough that a token in use never looks idle.
    const std::int64_t touchInterval = std::min(kTouchInterval, m_rules.tokenIdleSeconds / 4);
    if (expired || t - lastUsed > touchInterval) {
        Transaction tx(*db, Transaction::Write);
        if (expired)
            db->prepare("DELETE FROM tokens WHERE token = ?").bind(token).run();
        else
            db->prepare("UPDATE tokens SET last_used = ? WHERE token = ?").bind(t, token).run();
        tx.commit();
    }
    if (expired)
        throw Refusal(Failure::BadToken);
    return session;
}

Session Accounts::userSession(std::string_view token, std::string_view contactNumber) {
    Session s = session(token);
    if (!s.isUser())
        throw Refusal(Failure::BadToken);
    if (s.contactNumber != contactNumber)
        throw Refusal(Failure::AccountMismatch);
    return s;
}

void Accounts::sendCaptcha(std::string_view token, std::string_view mobile, std::string_view source) {
    if (!isMobileNumber(mobile))
        throw Refusal(Failure::BadRegistration,
                      Json{{Wire::kContactNumber, Json::array({"请输入正确的11位手机号码!"})}});
    CountedAttempt asked(m_sendSources, source, Failure::TooManyRequests);
    const std::string code = RandomDigits(6);
    auto db = m_db.connection();
    Transaction tx(*db, Transaction::Write);
    // Counted from the outbox, inside the write transaction, so two requests
    // at once cannot both slip under the limits.
    const std::int64_t at = m_rules.now();
    Statement sent = db->prepare("SELECT COUNT(*), COALESCE(MAX(sent_at), '') FROM sms_outbox "
                                 "WHERE mobile = ? AND account_id IS NULL AND sent_at >= ?");
    sent.bind(mobile, LocalTimestampAt(static_cast<std::time_t>(at - 24 * 60 * 60)));
    if (sent.step()) {
        if (sent.text(1) > LocalTimestampAt(static_cast<std::time_t>(at - kCaptchaInterval)))
            throw Refusal(Failure::CaptchaTooSoon);
        if (sent.integer(0) >= kCaptchasPerDay)
            throw Refusal(Failure::CaptchaLimit);
    }
    db->prepare("INSERT INTO captchas (mobile, token, code, expires_at, failures) VALUES (?, ?, ?, ?, 0) "
                "ON CONFLICT (mobile, token) DO UPDATE SET code = excluded.code, expires_at = excluded.expires_at, "
                "failures = 0")
        .bind(mobile, token, code, m_rules.now() + kCaptchaSeconds)
        .run();
    const std::string text = "【Halvek】您的注册验证码是" + code + ",10分钟内有效,请勿告诉他人。";
    QueueText(*db, 0, mobile, text, "【Halvek】您的注册验证码是******,10分钟内有效,请勿告诉他人。");
    tx.commit();
    asked.keep();
}

void Accounts::registerAccount(const Registration& r, std::string_view source) {
    CountedAttempt guess(m_codeSources, source, Failure::TooManyCodes);
    if (Json problems = checkRegistration(r); !problems.empty())
        throw Refusal(Failure::BadRegistration, std::move(problems));
    const std::string hash = HashPassword(r.password); // slow: done before taking the write lock

    auto db = m_db.connection();
    Transaction tx(*db, Transaction::Write);
    bool codeOk = false;
    {
        Statement query = db->prepare("SELECT code, expires_at, failures FROM captchas WHERE mobile = ? AND token = ?");
        query.bind(r.contactNumber, r.token);
        if (!query.step() || query.integer(1) < m_rules.now() || query.integer(2) >= kCaptchaAttempts) {
            guess.keep();
            throw Refusal(Failure::BadCaptcha);
        }
        codeOk = ConstantTimeEqual(query.text(0), r.captcha);
    }
    if (!codeOk) {
        // Counted even though the request fails, so six digits cannot be
        // guessed by trying them all.
        db->prepare("UPDATE captchas SET failures = failures + 1 WHERE mobile = ? AND token = ?")
            .bind(r.contactNumber, r.token)
            .run();
        tx.commit();
        guess.keep();
        throw Refusal(Failure::BadCaptcha);
    }
    if (findAccount(*db, r.username) != 0)
        throw Refusal(Failure::LoginTaken);
    insertAccount(*db, r.username, hash, r.company, r.contactNumber, kStartingBalanceFen);
    // Every code for the mobile: it has its account now.
    db->prepare("DELETE FROM captchas WHERE mobile = ?").bind(r.contactNumber).run();
    tx.commit();
}

void Accounts::forgetStale() {
    auto db = m_db.connection();
    Transaction tx(*db, Transaction::Write);
    db->prepare("DELETE FROM tokens WHERE last_used < ?").bind(m_rules.now() - m_rules.tokenIdleSeconds).run();
    db->prepare("DELETE FROM captchas WHERE expires_at < ?").bind(m_rules.now()).run();
    tx.commit();
}

AccountView Accounts::account(std::int64_t accountId) {
    auto db = m_db.connection();
    Statement query =
        db->prepare("SELECT login_name, company_name, contact_number, balance_fen FROM accounts WHERE id = ?");
    query.bind(accountId);
    AccountView view;
    if (query.step())
        view = {query.text(0), query.text(1), query.text(2), query.integer(3)};
    return view;
}

std::vector<TextMessage> Accounts::recentTexts(std::int64_t accountId, int limit) {
    auto db = m_db.connection();
    Statement query =
        db->prepare("SELECT sent_at, mobile, text FROM sms_outbox WHERE account_id = ? ORDER BY id DESC LIMIT ?");
    query.bind(accountId, limit);
    std::vector<TextMessage> out;
    while (query.step())
        out.push_back({query.text(0), query.text(1), query.text(2)});
    return out;
}

std::int64_t Accounts::insertAccount(Connection& db, std::string_view loginName, std::string_view passwordHash,
                                     std::string_view company, std::string_view contactNumber,
                                     std::int64_t balanceFen) {
    db.prepare("INSERT INTO accounts (login_name, password_hash, company_name, contact_number, balance_fen, "
               "created_at) VALUES (?, ?, ?, ?, ?, ?)")
        .bind(loginName, passwordHash, company, contactNumber, balanceFen, LocalTimestampAt(std::time(nullptr)))
        .run();
    return db.lastInsertId();
}

std::int64_t Accounts::findAccount(Connection& db, std::string_view loginName) {
    Statement query = db.prepare("SELECT id FROM accounts WHERE login_name = ?");
    query.bind(loginName);
    return query.step() ? query.integer(0) : 0;
}

} // namespace Halvek::Server
