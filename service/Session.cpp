// SPDX-License-Identifier: Apache-2.0
#include "service/Session.h"

#include "protocol/Reply.h"
#include "protocol/Wire.h"
#include "service/Transport.h"

#include <algorithm>

namespace Halvek {

// The account is copied under the lock, so the caller's copy stays whole even while another thread
// replaces or forgets the account.
std::optional<TCompany> TSession::account() const {
    const std::lock_guard lock(m_mutex);
    return m_account;
}

bool TSession::active() const {
    const std::lock_guard lock(m_mutex);
    return m_account.has_value();
}

std::string TSession::token() const {
    const std::lock_guard lock(m_mutex);
    return m_account ? m_account->token : std::string();
}

// The lock is taken only inside token(), so an account replaced meanwhile yields the new token;
// before any verification the item is just the name and "=".
std::string TSession::tokenItem() const {
    return std::string(Wire::kToken) + "=" + token();
}

std::string TSession::contactNumber() const {
    const std::lock_guard lock(m_mutex);
    return m_account ? m_account->register_contact_number : std::string();
}

THalvekResult TSession::verify(int kind, const std::string& login_name, const std::string& password) {
    return readVerifyReply(ApiGet(Wire::kVerifyPath, VerifyItems(kind, login_name, password)), login_name, password);
}

THalvekResult TSession::readVerifyReply(const std::optional<std::string>& body, const std::string& login_name,
                                        const std::string& password) {
    TCompany company;
    // ReadVerifyReply fills company, and only a success replaces the account, so a failed
    // verification leaves the previous login in place.
    THalvekResult result = ReadVerifyReply(body, login_name, password, company);
    if (result.success) {
        const std::lock_guard lock(m_mutex);
        m_account = std::move(company);
    }
    return result;
}

THalvekResult TSession::renew() {
    // Works on a copy, so no lock is held across the network exchange; an empty login_name marks
    // an access session, which asks for access again.
    const std::optional<TCompany> company = account();
    if (!company) {
        return NetworkFailure();
    }
    return verify(company->login_name.empty() ? kVerifyAccess : kVerifyUser, company->login_name, company->password);
}

THalvekResult TSession::withRenewal(const std::function<THalvekResult()>& request) {
    THalvekResult result = request();
    // At most one renewal and one repeat: a repeat refused again as not logged in is returned as
    // it is, and a session without an account never renews.
    if (result.success || result.code != kNotLoggedInCode || !active()) {
        return result;
    }
    THalvekResult login = renew();
    if (!login.success) {
        return login;
    }
    return request();
}

THalvekResult TSession::readBalance() {
    const std::optional<TCompany> company = account();
    if (!company || company->login_name.empty()) {
        return NetworkFailure(); // nobody logged in: no balance to read
    }
    return verify(kVerifyUser, company->login_name, company->password);
}

void TSession::noteCharge(long long fen) {
    const std::lock_guard lock(m_mutex);
    if (m_account) {
        // Kept in fen so that many charges add up exactly.
        const auto held = static_cast<long long>(m_account->account_balance * 100.0 + 0.5);
        m_account->account_balance = static_cast<double>(std::max(0LL, held - fen)) / 100.0;
    }
}

THalvekResult TSession::requestCaptcha(const std::string& register_contact_number) {
    if (!active()) {
        return NetworkFailure(); // no token to send: the access verification failed
    }
    // The lambda calls tokenItem() each time it runs, so the repeat after a renewal carries the
    // new token.
    return withRenewal([&] {
        const auto body = ApiGet(Wire::kCaptchaPath,
                                 {tokenItem(), std::string(Wire::kContactNumber) + "=" + register_contact_number});
        return body ? CheckResult(*body) : NetworkFailure();
    });
}

THalvekResult TSession::registerUser(const std::string& username, const std::string& password,
                                     const std::string& company, const std::string& contact_number,
                                     const std::string& captcha) {
    if (!active()) {
        return NetworkFailure();
    }
    return withRenewal([&] {
        const std::array<std::string, 5> values{username, password, company, contact_number, captcha};
        ParamList items{tokenItem()};
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Names come from kRegisterItems from its second entry on, paired with the values in
            // this order; the token item goes first.
            items.push_back(std::string(Wire::kRegisterItems[i + 1]) + "=" + values[i]);
        }
        const auto body = ApiPost(Wire::kRegisterPath, items);
        return body ? CheckResult(*body) : NetworkFailure();
    });
}

void TSession::setAccount(TCompany account) {
    const std::lock_guard lock(m_mutex);
    m_account = std::move(account);
}

void TSession::forget() {
    const std::lock_guard lock(m_mutex);
    m_account.reset();
}

} // namespace Halvek
