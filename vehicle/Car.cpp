// SPDX-License-Identifier: Apache-2.0
#include "vehicle/Car.h"

#include "vehicle/Catalogue.h"
#include "vehicle/Regions.h"

namespace Halvek {

void PrepareListedVehicle(TCar& car) {
    // Model names joined by ",". A code without a name still adds its comma
    // once the text has begun; existing users search on these texts.
    std::string info;
    for (const std::string* code : {&car.model_1, &car.model_2, &car.model_3, &car.model_4}) {
        if (code->empty()) {
            continue;
        }
        if (!info.empty()) {
            info += ',';
        }
        info += Zentra::modelName(*code);
    }
    car.vehicle_info = std::move(info);
    if (car.expected_flow.empty()) {
        car.expected_flow = Zentra::kWholeCountry;
    }
}

} // namespace Halvek
