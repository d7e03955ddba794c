#include "service/Company.h"

#include "protocol/Reply.h"
#include "service/Cars.h"
#include "service/StateOwner.h"
#include "service/Transport.h"

#include <memory>

namespace Halvek {
namespace {

std::unique_ptr<TCompany>& currentCompanySlot() {
    CheckStateOwner();
    static std::unique_ptr<TCompany> company;
    return company;
}

} // namespace

const TCompany* CurrentCompany() {
    return currentCompanySlot().get();
}

std::string TokenItem() {
    const TCompany* company = CurrentCompany();
    return "token=" + (company != nullptr ? company->token : std::string());
}

THalvekResult RenewSession() {
    const TCompany* company = CurrentCompany();
    if (company == nullptr) {
        return NetworkFailure();
    }
    // Copies: the new login replaces the record they come from.
    const std::string login_name = company->login_name;
    const std::string password = company->password;
    return VerifyUser(login_name.empty() ? kVerifyAccess : kVerifyUser, login_name, password);
}

THalvekResult WithSession(const std::function<THalvekResult()>& request) {
    THalvekResult result = request();
    if (result.success || result.code != kNotLoggedInCode || CurrentCompany() == nullptr) {
        return result;
    }
    THalvekResult login = RenewSession();
    if (!login.success) {
        return login;
    }
    return request();
}

ParamList VerifyItems(int kind, const std::string& login_name, const std::string& password) {
    if (kind == kVerifyUser) {
        return {"verify_for=user", "login_name=" + login_name, "password=" + password};
    }
    return {"verify_for=access"};
}

THalvekResult VerifyUser(int kind, const std::string& login_name, const std::string& password) {
    return ReadVerifyReply(ApiGet("/user/verify", VerifyItems(kind, login_name, password)), login_name, password);
}

THalvekResult ReadVerifyReply(const std::optional<std::string>& body, const std::string& login_name,
                              const std::string& password) {
    return ReadOwnReply(body, [&](const Json& reply, THalvekResult&) {
        // Read the whole account before it replaces the current one, so a
        // reply that breaks off half-way leaves the previous login intact.
        auto company = std::make_unique<TCompany>();
        company->company_name = ReadText(reply, "company_name");
        company->account_balance = ReadNumber(reply, "account_balance");
        company->register_contact_number = ReadText(reply, "register_contact_number");
        company->token = ReadText(reply, "token");
        company->login_name = login_name;
        company->password = password;
        currentCompanySlot() = std::move(company);
    });
}

THalvekResult RequestCaptcha(const std::string& register_contact_number) {
    if (CurrentCompany() == nullptr) {
        return NetworkFailure(); // no token to send: the access verification failed
    }
    return WithSession([&] {
        const auto body = ApiGet("/user/captcha", {TokenItem(), "register_contact_number=" + register_contact_number});
        return body ? CheckResult(*body) : NetworkFailure();
    });
}

THalvekResult RegisterUser(const std::string& username, const std::string& password, const std::string& company,
                           const std::string& contact_number, const std::string& captcha) {
    if (CurrentCompany() == nullptr) {
        return NetworkFailure();
    }
    return WithSession([&] {
        const auto body =
            ApiPost("/user/register", {TokenItem(), "username=" + username, "password=" + password,
                                       "company=" + company, "contact_number=" + contact_number, "captcha=" + captcha});
        return body ? CheckResult(*body) : NetworkFailure();
    });
}

void ResetSession() {
    currentCompanySlot().reset();
    ResetCurrentCars();
}

} // namespace Halvek
