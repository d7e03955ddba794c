#include "service/VehicleRequests.h"

#include "protocol/Reply.h"
#include "protocol/Signing.h"
#include "service/Company.h"
#include "service/Transport.h"

namespace Halvek {
namespace {

ParamList vehicleItems(const std::string& register_contact_number, const std::string& plate) {
    return {TokenItem(), "register_contact_number=" + register_contact_number, "plate_number=" + plate};
}

THalvekResult getAndCheck(std::string_view path, const std::string& register_contact_number, const std::string& plate) {
    return WithSession([&] {
        const auto body = ApiGet(path, vehicleItems(register_contact_number, plate));
        return body ? CheckResult(*body) : NetworkFailure();
    });
}

} // namespace

THalvekResult SaveCar(const TCar& car, int mode) {
    return WithSession([&] {
        const ParamList items{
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
        const auto body = ApiPost(mode == kModeEdit ? "/car/edit" : "/car/add", items);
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
        [&] { return ReadLocateReply(ApiGet("/car/locate", vehicleItems(register_contact_number, plate)), plate); });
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
