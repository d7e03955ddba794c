#include "service/VehicleRequests.h"

#include "protocol/Reply.h"
#include "protocol/Signing.h"
#include "service/Company.h"
#include "service/Transport.h"

namespace Halvek {
namespace {

// Yuan from fen with no trailing zeros: 20 → "0.2", 200 → "2", 25 → "0.25".
std::string yuanText(long long fen) {
    std::string text = std::to_string(fen / 100);
    const long long cents = fen % 100;
    if (cents != 0) {
        text += '.';
        text += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) {
            text += static_cast<char>('0' + cents % 10);
        }
    }
    return text;
}

constexpr std::string_view kChargeLead = "使用该功能,将从你的帐户中扣除";

// The items are made inside the request: a repeat after a new login carries
// the new token.
THalvekResult getAndCheck(std::string_view path, const std::string& register_contact_number, const std::string& plate) {
    return WithSession([&] {
        const auto body = ApiGet(path, VehicleItems(register_contact_number, plate));
        return body ? CheckResult(*body) : NetworkFailure();
    });
}

} // namespace

std::string LocateChargeText() {
    return std::string(kChargeLead) + yuanText(kLocateChargeFen) + "元!";
}

std::string BatchLocateChargeText(long long count) {
    return "将定位所选的 " + std::to_string(count) + " 辆车," + std::string(kChargeLead) +
           yuanText(count * kLocateChargeFen) + "元!";
}

ParamList VehicleItems(const std::string& register_contact_number, const std::string& plate) {
    return {TokenItem(), "register_contact_number=" + register_contact_number, "plate_number=" + plate};
}

std::string_view SavePath(int mode) {
    return mode == kModeEdit ? "/car/edit" : "/car/add";
}

ParamList SaveItems(const TCar& car) {
    return {
        TokenItem(),
        "register_contact_number=" + car.register_contact_number,
        "plate_number=" + car.plate_number,
        "model_1=" + car.model_1,
        "model_2=" + car.model_2,
        "length=" + car.length,
        "tonnage=" + car.tonnage,
        "driver_name=" + car.driver_name,
        "locate_number=" + car.locate_number,
        "expected_flow=" + car.expected_flow,
        "driver_gender=" + car.driver_gender,
        "driver_id_number=" + car.driver_id_number,
        "model_3=" + car.model_3,
        "model_4=" + car.model_4,
        "volume=" + car.volume,
        "width=" + car.width,
        "height=" + car.height,
        "description=" + car.description,
    };
}

THalvekResult SaveCar(const TCar& car, int mode) {
    return WithSession([&] {
        const auto body = ApiPost(SavePath(mode), SaveItems(car));
        return body ? CheckResult(*body) : NetworkFailure();
    });
}

THalvekResult DeleteCar(const std::string& register_contact_number, const std::string& plate) {
    return getAndCheck("/car/delete", register_contact_number, plate);
}

THalvekResult OpenLocate(const std::string& register_contact_number, const std::string& plate) {
    return getAndCheck("/car/open_locate", register_contact_number, plate);
}

THalvekResult LocateCar(const std::string& register_contact_number, const std::string& plate) {
    return WithSession(
        [&] { return ReadLocateReply(ApiGet("/car/locate", VehicleItems(register_contact_number, plate)), plate); });
}

THalvekResult ReadLocateReply(const std::optional<std::string>& body, const std::string& plate) {
    return ReadOwnReply(body, [&](const Json& reply, THalvekResult& outcome) {
        outcome.detail = ReadText(reply, "location");
        if (TCar* car = FindCar(plate)) {
            car->location = outcome.detail;
            car->located_time = LocalTimestamp(); // the client's clock, whatever the reply says
            // A vehicle that answers a locate has locating enabled, whatever
            // the list said when it was read.
            car->locate_status = "1";
            NoteFleetChanged();
        }
    });
}

} // namespace Halvek
