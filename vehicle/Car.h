// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// One vehicle as the service describes it. Its fields are named after the
// service's JSON keys; every text is UTF-8.
namespace Halvek {

struct TCar {
    std::string register_contact_number; // set by the editor before saving; empty in listed vehicles
    std::string locate_number;
    std::string plate_number;
    std::string driver_name;
    std::string expected_flow; // region names in the list, region codes when saving
    std::string driver_gender;
    std::string driver_id_number;
    std::string model_1;
    std::string model_2;
    std::string model_3;
    std::string model_4;
    std::string length;
    std::string tonnage;
    std::string volume;
    std::string width;
    std::string height;
    std::string description;
    std::string location;
    std::string located_time;
    std::string locate_status; // "1" when locating is enabled
    std::string vehicle_info;  // model names for display and search (PrepareListedVehicle)
};

// The kinds of duplicate the vehicle rules ask about; the numbers are the
// ones callers have always passed.
inline constexpr int kDuplicatePlate = 1;       // plate used by another vehicle
inline constexpr int kDuplicateOtherMobile = 2; // mobile used by another vehicle
inline constexpr int kDuplicateAnyMobile = 3;   // mobile used by any vehicle

// Writes the texts a vehicle is shown and searched with: the model names in
// vehicle_info, and "全国" for an empty expected flow. The fleet list does it
// for every vehicle it takes in, read or saved.
void PrepareListedVehicle(TCar& car);

} // namespace Halvek
