// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "vehicle/Car.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What client and service say on the wire, written once: the paths, the items
// of each request in the order they are sent, the keys of the replies, and a
// vehicle as request items and as a listed record. The client builds its
// requests from these and halvek-server reads them through the same names.
namespace Halvek::Wire {

inline constexpr std::string_view kVerifyPath = "/user/verify";
inline constexpr std::string_view kCaptchaPath = "/user/captcha";
inline constexpr std::string_view kRegisterPath = "/user/register";
inline constexpr std::string_view kListPath = "/car/list";
inline constexpr std::string_view kAddPath = "/car/add";
inline constexpr std::string_view kEditPath = "/car/edit";
inline constexpr std::string_view kDeletePath = "/car/delete";
inline constexpr std::string_view kOpenLocatePath = "/car/open_locate";
inline constexpr std::string_view kLocatePath = "/car/locate";
// The portal's page that logs a browser in with an API token.
inline constexpr std::string_view kPortalLoginPath = "/user/login_by_api";
// That page's query items besides the token: the page to go on to, whether
// the client's own window shows it (no site frame), and the page of a
// vehicle's history track, which takes the plate as kPlate.
inline constexpr std::string_view kPortalPage = "url_for";
inline constexpr std::string_view kPortalInClient = "client_for_windows";
inline constexpr std::string_view kTrackPage = "cars_orbit_view";

// Item names that requests share.
inline constexpr std::string_view kToken = "token";
inline constexpr std::string_view kContactNumber = "register_contact_number";
inline constexpr std::string_view kPlate = "plate_number";
inline constexpr std::string_view kVerifyFor = "verify_for";
inline constexpr std::string_view kLoginName = "login_name";
inline constexpr std::string_view kPassword = "password";
inline constexpr std::string_view kPageNo = "page_no";
inline constexpr std::string_view kPageSize = "page_size";
// A sign-up's own items.
inline constexpr std::string_view kUsername = "username";
inline constexpr std::string_view kCompany = "company";
inline constexpr std::string_view kSignUpMobile = "contact_number";
inline constexpr std::string_view kCaptcha = "captcha";

// The items of each request, in the order the client sends them.
inline constexpr std::array<std::string_view, 3> kVerifyItems{kVerifyFor, kLoginName, kPassword};
inline constexpr std::array<std::string_view, 2> kCaptchaItems{kToken, kContactNumber};
inline constexpr std::array<std::string_view, 6> kRegisterItems{kToken,   kUsername,     kPassword,
                                                                kCompany, kSignUpMobile, kCaptcha};
inline constexpr std::array<std::string_view, 4> kListItems{kToken, kContactNumber, kPageNo, kPageSize};
inline constexpr std::array<std::string_view, 3> kVehicleItems{kToken, kContactNumber, kPlate};

// A text of a vehicle under its wire name.
struct VehicleText {
    std::string_view name;
    std::string TCar::*member;
};

// A saved vehicle's items after the token, in the order sent.
inline constexpr std::array<VehicleText, 17> kSavedTexts{{
    {kContactNumber, &TCar::register_contact_number},
    {kPlate, &TCar::plate_number},
    {"model_1", &TCar::model_1},
    {"model_2", &TCar::model_2},
    {"length", &TCar::length},
    {"tonnage", &TCar::tonnage},
    {"driver_name", &TCar::driver_name},
    {"locate_number", &TCar::locate_number},
    {"expected_flow", &TCar::expected_flow},
    {"driver_gender", &TCar::driver_gender},
    {"driver_id_number", &TCar::driver_id_number},
    {"model_3", &TCar::model_3},
    {"model_4", &TCar::model_4},
    {"volume", &TCar::volume},
    {"width", &TCar::width},
    {"height", &TCar::height},
    {"description", &TCar::description},
}};
// The wire name of a text of a saved vehicle, which also keys the service's
// validation messages about it.
constexpr std::string_view SavedName(std::string TCar::*member) {
    for (const VehicleText& text : kSavedTexts) {
        if (text.member == member)
            return text.name;
    }
    return {};
}

// The save request's items: the token, then kSavedTexts.
inline constexpr std::array<std::string_view, kSavedTexts.size() + 1> kSaveItems = [] {
    std::array<std::string_view, kSavedTexts.size() + 1> all{};
    all[0] = kToken;
    for (std::size_t i = 0; i < kSavedTexts.size(); ++i) {
        all[i + 1] = kSavedTexts[i].name;
    }
    return all;
}();

// A listed vehicle's keys in the list reply, in the order the service
// writes them.
inline constexpr std::array<VehicleText, 19> kListedTexts{{
    {"locate_number", &TCar::locate_number},
    {kPlate, &TCar::plate_number},
    {"driver_name", &TCar::driver_name},
    {"expected_flow", &TCar::expected_flow},
    {"driver_gender", &TCar::driver_gender},
    {"driver_id_number", &TCar::driver_id_number},
    {"model_1", &TCar::model_1},
    {"model_2", &TCar::model_2},
    {"model_3", &TCar::model_3},
    {"model_4", &TCar::model_4},
    {"length", &TCar::length},
    {"tonnage", &TCar::tonnage},
    {"volume", &TCar::volume},
    {"width", &TCar::width},
    {"height", &TCar::height},
    {"description", &TCar::description},
    {"location", &TCar::location},
    {"located_time", &TCar::located_time},
    {"locate_status", &TCar::locate_status},
}};

// Reply keys.
inline constexpr std::string_view kTotalResults = "total_results";
inline constexpr std::string_view kCarLists = "car_lists";
inline constexpr std::string_view kCompanyName = "company_name";
inline constexpr std::string_view kAccountBalance = "account_balance";
inline constexpr std::string_view kLocation = "location";

// "name=value" items of a vehicle save: the token, then the vehicle's texts.
std::vector<std::string> SaveItems(const std::string& token_item, const TCar& car);
// The portal page's path and query: the token, then the page to go on to
// (with kPortalInClient=1 first when the client's own window shows it), then
// a vehicle's plate; an empty page or plate is left out. The token and the
// plate are form-URL encoded, the page is one of the portal's names.
std::string PortalLink(std::string_view token, std::string_view page, std::string_view plate, bool inClient);
// A vehicle from a save's items in kSaveItems order (the token first);
// items missing at the end are empty texts.
TCar VehicleFromSaveItems(std::span<const std::string> items);

} // namespace Halvek::Wire
