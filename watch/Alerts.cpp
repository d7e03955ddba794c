// SPDX-License-Identifier: Apache-2.0
#include "watch/Alerts.h"

namespace Zentra::Watch {

std::vector<std::string> NotLocatedFor(const std::vector<std::string>& plates,
                                       const std::map<std::string, std::int64_t>& lastLocated, int hours,
                                       std::int64_t now) {
    // With hours 24 and a `now` of N, `since` is N − 86400; the product is taken in 64 bits.
    const std::int64_t since = now - static_cast<std::int64_t>(hours) * 3600;
    std::vector<std::string> overdue;
    for (const std::string& plate : plates) {
        const auto last = lastLocated.find(plate);
        // A plate missing from the map was never located and counts as overdue; one last located
        // exactly at `since` does not.
        if (last == lastLocated.end() || last->second < since) {
            overdue.push_back(plate);
        }
    }
    return overdue;
}

} // namespace Zentra::Watch
