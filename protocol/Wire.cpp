// SPDX-License-Identifier: Apache-2.0
#include "protocol/Wire.h"

#include "protocol/Encoding.h"

namespace Halvek::Wire {

std::string PortalLink(std::string_view token, std::string_view page, std::string_view plate, bool inClient) {
    std::string link(kPortalLoginPath);
    // Only the token and the plate are escaped; the page is appended as given. Example:
    // "/user/login_by_api?token=a+b&client_for_windows=1&url_for=cars_orbit_view".
    link.append("?").append(kToken).append("=").append(FormUrlEncode(token));
    if (!page.empty()) {
        if (inClient) {
            link.append("&").append(kPortalInClient).append("=1");
        }
        link.append("&").append(kPortalPage).append("=").append(page);
    }
    if (!plate.empty()) {
        link.append("&").append(kPlate).append("=").append(FormUrlEncode(plate));
    }
    return link;
}

// Values are copied unescaped, giving kSaveItems.size() items, 18: the given token item, then one
// name=value per kSavedTexts entry.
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
    // items[0] is the token and is skipped; items past the seventeenth text are ignored.
    for (std::size_t i = 0; i < kSavedTexts.size() && i + 1 < items.size(); ++i) {
        car.*kSavedTexts[i].member = items[i + 1];
    }
    return car;
}

} // namespace Halvek::Wire
