// SPDX-License-Identifier: Apache-2.0
#include "service/VehicleRequests.h"

#include "protocol/Reply.h"
#include "protocol/Signing.h"
#include "protocol/Wire.h"
#include "service/Session.h"
#include "service/Transport.h"

namespace Halvek {
namespace {

// Yuan from fen with no trailing zeros: 20 → "0.2", 200 → "2", 25 → "0.25".
std::string yuanText(long long fen) {
    // Whole yuan comes first, then a fraction only when fen % 100 is not zero: 200 gives "2" and
    // stops, while 25 gives "0" and goes on with a remainder of 25.
    std::string text = std::to_string(fen / 100);
    const long long cents = fen % 100;
    if (cents != 0) {
        text += '.';
        // The tenths digit is always written once there is a remainder. The hundredths digit is
        // added only when it is not zero, so 20 gives "0.2" and 25 gives "0.25".
        text += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) {
            text += static_cast<char>('0' + cents % 10);
        }
    }
    return text;
}

// The lead is shared by the single and batch charge texts, so the two wordings stay identical up
// to the amount.
constexpr std::string_view kChargeLead = "使用该功能,将从你的帐户中扣除";

// The items are made inside the request: a repeat after a new login carries
// the new token.
THalvekResult getAndCheck(std::string_view path, TSession& session, const std::string& plate) {
    // withRenewal may run the lambda more than once. Each run either maps a failed exchange to
    // NetworkFailure or hands the body to CheckResult.
    return session.withRenewal([&] {
        const auto body = ApiGet(path, VehicleItems(session, plate));
        return body ? CheckResult(*body) : NetworkFailure();
    });
}

} // namespace

std::string LocateChargeText() {
    // kLocateChargeFen is 20, so the amount reads "0.2".
    return std::string(kChargeLead) + yuanText(kLocateChargeFen) + "元!";
}

std::string BatchLocateChargeText(long long count) {
    // The total is computed in fen before formatting, so 3 vehicles give 60 fen, which formats as
    // "0.6".
    return "将定位所选的 " + std::to_string(count) + " 辆车," + std::string(kChargeLead) +
           yuanText(count * kLocateChargeFen) + "元!";
}

ParamList VehicleItems(const TSession& session, const std::string& plate) {
    return {session.tokenItem(), std::string(Wire::kContactNumber) + "=" + session.contactNumber(),
            std::string(Wire::kPlate) + "=" + plate};
}

std::string_view SavePath(int mode) {
    // Every mode except kModeEdit, kModeView included, picks the add path.
    return mode == kModeEdit ? Wire::kEditPath : Wire::kAddPath;
}

ParamList SaveItems(const TSession& session, const TCar& car) {
    return Wire::SaveItems(session.tokenItem(), car);
}

THalvekResult SaveCar(TSession& session, const TCar& car, int mode) {
    return session.withRenewal([&] {
        // The save items are built inside the lambda, so a repeat after renewal signs them with
        // the new token.
        const auto body = ApiPost(SavePath(mode), SaveItems(session, car));
        return body ? CheckResult(*body) : NetworkFailure();
    });
}

THalvekResult DeleteCar(TSession& session, const std::string& plate) {
    return getAndCheck(Wire::kDeletePath, session, plate);
}

THalvekResult OpenLocate(TSession& session, const std::string& plate) {
    return getAndCheck(Wire::kOpenLocatePath, session, plate);
}

THalvekResult LocateCar(TSession& session, const std::string& plate) {
    // The raw optional goes straight to ReadLocateReply, which handles a failed exchange itself;
    // getAndCheck instead calls NetworkFailure.
    return session.withRenewal(
        [&] { return ReadLocateReply(ApiGet(Wire::kLocatePath, VehicleItems(session, plate))); });
}

THalvekResult ReadLocateReply(const std::optional<std::string>& body) {
    return ReadOwnReply(body, [&](const Json& reply, THalvekResult& outcome) {
        // Only on a reply ReadOwnReply accepts does the text under Wire::kLocation become the
        // result's detail.
        outcome.detail = ReadText(reply, Wire::kLocation.data());
    });
}

} // namespace Halvek
