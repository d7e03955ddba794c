// SPDX-License-Identifier: Apache-2.0
#include "protocol/Wire.h"

namespace Halvek::Wire {

std::vector<std::string> SaveItems(const std::string& token_item, const TCar& car) {
    std::vector<std::string> items;
    items.reserve(kSaveItems.size());
    items.push_back(token_item);
    for (const VehicleText& text : kSavedTexts) {
        std::string item(text.name);
        item += '=';
        item += car.*text.member;
        items.push_back(std::move(item));
    }
    return items;
}

TCar VehicleFromSaveItems(std::span<const std::string> items) {
    TCar car;
    for (std::size_t i = 0; i < kSavedTexts.size() && i + 1 < items.size(); ++i) {
        car.*kSavedTexts[i].member = items[i + 1];
    }
    return car;
}

} // namespace Halvek::Wire
