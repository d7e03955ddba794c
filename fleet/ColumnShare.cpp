// SPDX-License-Identifier: Apache-2.0
#include "fleet/ColumnShare.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

std::vector<int> ShareColumnWidths(std::span<const int> wanted, std::span<const int> need, int room, int least,
                                   int whole) {
    const std::size_t n = wanted.size();
    std::vector<int> widths(wanted.begin(), wanted.end());
    const long long total = std::accumulate(wanted.begin(), wanted.end(), 0LL);
    if (n == 0 || total <= room) {
        return widths;
    }
    // What each column's content takes, never more than it wants.
    std::vector<int> content(n);
    long long slack = 0;
    for (std::size_t c = 0; c < n; ++c) {
        content[c] = std::clamp(c < need.size() ? need[c] : wanted[c], 0, std::max(0, wanted[c]));
        slack += wanted[c] - content[c];
    }
    const long long shortage = total - room;
    if (shortage <= slack) {
        // The excess over the content goes, in proportion; the pixels lost
        // to rounding come off the columns from the left.
        long long taken = 0;
        for (std::size_t c = 0; c < n; ++c) {
            const long long cut = (wanted[c] - content[c]) * shortage / slack;
            widths[c] = wanted[c] - static_cast<int>(cut);
            taken += cut;
        }
        for (std::size_t c = 0; c < n && taken < shortage; ++c) {
            if (widths[c] > content[c]) {
                --widths[c];
                ++taken;
            }
        }
        return widths;
    }
    // Even the contents do not fit. Short texts (a plate, a mobile, a time)
    // are no use cut, a long one still says most of what it says: the
    // columns whose content is at most `whole` keep it, the narrowest first,
    // as long as every other column can keep `least`, and the others share
    // what is left. A place that happens to be short must not cost the
    // plates and mobiles their whole texts.
    std::vector<bool> shared(n, true);
    // A column is short by its texts, not by the width it wants.
    const auto isShort = [&](std::size_t c) { return (c < need.size() ? need[c] : wanted[c]) <= whole; };
    std::vector<std::size_t> shortOnes;
    long long leastOfShared = 0;
    for (std::size_t c = 0; c < n; ++c) {
        leastOfShared += std::min(least, wanted[c]);
        if (isShort(c)) {
            shortOnes.push_back(c);
        }
    }
    std::stable_sort(shortOnes.begin(), shortOnes.end(),
                     [&](std::size_t a, std::size_t b) { return content[a] < content[b]; });
    long long kept = 0;
    for (const std::size_t c : shortOnes) {
        const long long leastOfOthers = leastOfShared - std::min(least, wanted[c]);
        if (kept + content[c] + leastOfOthers > room) {
            break;
        }
        kept += content[c];
        leastOfShared = leastOfOthers;
        shared[c] = false;
    }
    // The level under which every shared column keeps its content and above
    // which they are cut alike.
    std::vector<int> sorted;
    long long left = std::max(room, 0);
    for (std::size_t c = 0; c < n; ++c) {
        if (shared[c]) {
            sorted.push_back(content[c]);
        } else {
            left -= content[c];
        }
    }
    std::sort(sorted.begin(), sorted.end());
    std::size_t remaining = sorted.size();
    int level = sorted.empty() ? 0 : sorted.back();
    for (int width : sorted) {
        if (static_cast<long long>(width) * static_cast<long long>(remaining) > left) {
            level = static_cast<int>(left / static_cast<long long>(remaining));
            break;
        }
        left -= width;
        --remaining;
    }
    level = std::max(level, least);
    long long used = 0;
    for (std::size_t c = 0; c < n; ++c) {
        widths[c] = shared[c] ? std::max(std::min(content[c], level), std::min(least, wanted[c])) : content[c];
        used += widths[c];
    }
    // The pixels the level left over go to the columns it cut, from the left.
    for (std::size_t c = 0; c < n && used < room; ++c) {
        if (widths[c] < content[c]) {
            ++widths[c];
            ++used;
        }
    }
    return widths;
}
