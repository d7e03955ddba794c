// SPDX-License-Identifier: Apache-2.0
#include "server/Api.h"

#include "server/Accounts.h"
#include "server/Envelope.h"
#include "server/Fleet.h"
#include "server/Log.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>

namespace Halvek::Server {
namespace {

using Items = std::vector<std::string>;

// Largest page a list request may ask for; the page number has its own bound of 100000000 at the
// call below.
constexpr std::int64_t kMaxPageSize = 99;

// Parses the whole string as a decimal integer in 1..max. Anything else is refused with the item's
// name and the allowed range, including an empty string, trailing characters ("12x" stops parsing
// at 'x'), a leading sign or space, 0, and a value too big for int64.
std::int64_t positiveNumber(const std::string& text, std::string_view item, std::int64_t max) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > max)
        throw Refusal(Failure::BadItems, Json{{item, Json::array({"必须是1到" + std::to_string(max) + "之间的整数"})}});
    return value;
}

Vehicle vehicleFrom(const Items& v) {
    return Wire::VehicleFromSaveItems(v);
}

// The balance is kept in hundredths, so 500 becomes 5.0 in the reply.
Json verifyReply(const std::string& company, std::int64_t balanceFen, const std::string& contact,
                 const std::string& token) {
    return {{Wire::kCompanyName, company},
            {Wire::kAccountBalance, static_cast<double>(balanceFen) / 100.0},
            {Wire::kContactNumber, contact},
            {Wire::kToken, token}};
}

enum class Path { Verify, Captcha, Register, List, Add, Edit, Delete, OpenLocate, Locate };

struct Route {
    std::string_view path;
    Path id;
    std::span<const std::string_view> items;
    // Verify needs only one item because "access" carries nothing else; verify() checks the login
    // items for "user" itself.
    std::size_t required; // /user/verify for access carries its first item only
};

// Each route stores its Path id explicitly, so the order of this table does not matter to run(),
// which gets that id back as an int.
constexpr std::array<Route, 9> kRoutes{{
    {Wire::kVerifyPath, Path::Verify, kVerifyItems, 1},
    {Wire::kCaptchaPath, Path::Captcha, kCaptchaItems, kCaptchaItems.size()},
    {Wire::kRegisterPath, Path::Register, kRegisterItems, kRegisterItems.size()},
    {Wire::kListPath, Path::List, kListItems, kListItems.size()},
    {Wire::kAddPath, Path::Add, kSaveItems, kSaveItems.size()},
    {Wire::kEditPath, Path::Edit, kSaveItems, kSaveItems.size()},
    {Wire::kDeletePath, Path::Delete, kVehicleItems, kVehicleItems.size()},
    {Wire::kOpenLocatePath, Path::OpenLocate, kVehicleItems, kVehicleItems.size()},
    {Wire::kLocatePath, Path::Locate, kVehicleItems, kVehicleItems.size()},
}};

} // namespace

// With "access", a token with no account is issued, along with an empty company, a zero balance
// and no contact. With "user", the refusal names the first missing item: one item means the login
// name is missing, two mean the password is.
Json Api::verify(const std::vector<std::string>& v, std::string_view source) {
    if (v[0] == "access")
        return verifyReply({}, 0, {}, m_accounts.issueAccessToken(source));
    if (v[0] != "user")
        throw Refusal(Failure::BadItems, Json{{Wire::kVerifyFor, Json::array({"只能是user或access"})}});
    if (v.size() < 3)
        throw Refusal(Failure::BadItems,
                      Json{{v.size() < 2 ? Wire::kLoginName : Wire::kPassword, Json::array({"缺少参数"})}});
    const LoginResult login = m_accounts.login(v[1], v[2], source);
    return verifyReply(login.companyName, login.balanceFen, login.contactNumber, login.token);
}

// Captcha and Register only need a live token, which may be an access token. session() refuses an
// unknown or idle one and refreshes its last use; its result is not needed. Every other path needs
// a logged-in account.
Json Api::run(int path, const std::vector<std::string>& v, std::string_view source) {
    switch (static_cast<Path>(path)) {
    case Path::Verify:
        return verify(v, source);
    case Path::Captcha:
        m_accounts.session(v[0]);
        m_accounts.sendCaptcha(v[0], v[1], source);
        return nullptr;
    case Path::Register:
        m_accounts.session(v[0]);
        m_accounts.registerAccount({v[0], v[1], v[2], v[3], v[4], v[5]}, source);
        return nullptr;
    default:
        break;
    }
    // Every vehicle request names its account by token and contact number.
    const Session s = m_accounts.userSession(v[0], v[1]);
    switch (static_cast<Path>(path)) {
    case Path::List: {
        // After the token and contact number, v[2] is the page number (1 to 100000000) and v[3]
        // the page size (1 to 99).
        const FleetPage page = m_fleet.page(s.accountId, positiveNumber(v[2], Wire::kPageNo, 100000000),
                                            positiveNumber(v[3], Wire::kPageSize, kMaxPageSize));
        Json cars = Json::array();
        for (const StoredVehicle& car : page.cars)
            cars.push_back(VehicleJson(car));
        return {{Wire::kTotalResults, page.total}, {Wire::kCarLists, std::move(cars)}};
    }
    case Path::Add:
        m_fleet.add(s.accountId, vehicleFrom(v));
        return nullptr;
    case Path::Edit:
        m_fleet.edit(s.accountId, vehicleFrom(v));
        return nullptr;
    case Path::Delete:
        m_fleet.remove(s.accountId, v[2]);
        return nullptr;
    case Path::OpenLocate:
        m_fleet.openLocate(s, v[2]);
        return nullptr;
    case Path::Locate:
        return {{Wire::kLocation, m_fleet.locate(s.accountId, v[2])}};
    default:
        return nullptr;
    }
}

// A path not found in the table gets status 404 with the UnknownPath envelope. A Refusal becomes
// its own failure body and code. Any other exception is logged with the path, but the client only
// sees Internal, so its message never reaches the reply. Status stays 200 in every other case.
ApiReply Api::handle(std::string_view path, std::string_view raw, std::string_view source) {
    ApiReply reply;
    try {
        const auto route = std::find_if(kRoutes.begin(), kRoutes.end(), [&](const Route& r) { return r.path == path; });
        if (route == kRoutes.end()) {
            reply.status = 404;
            throw Refusal(Failure::UnknownPath);
        }
        // The envelope is opened with the current wall-clock time before the items are split by
        // the route's list and required count.
        const std::string items = OpenEnvelope(ReadSignedParts(raw), std::time(nullptr));
        reply.body =
            SuccessBody(run(static_cast<int>(route->id), ReadItems(items, route->items, route->required), source));
        reply.outcome = "ok";
    } catch (const Refusal& refusal) {
        reply.body = FailureBody(refusal);
        reply.outcome = std::string(Describe(refusal.failure).code);
    } catch (const std::exception& error) {
        LogLine(std::string("internal error on ") + std::string(path) + ": " + error.what());
        reply.body = FailureBody(Refusal(Failure::Internal));
        reply.outcome = std::string(Describe(Failure::Internal).code);
    }
    return reply;
}

} // namespace Halvek::Server
