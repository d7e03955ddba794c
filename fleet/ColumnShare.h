// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <span>
#include <vector>

// How columns share a width too small for them all. Each column has the width
// it would take with room (`wanted`: the user's or the design's) and the
// width its content takes (`need`: the header caption and the texts shown).
// With room, the columns keep what they want. Short of it, the columns wider
// than their content give up the excess first, in proportion to it. When even
// the content does not fit, the columns whose content is at most `whole` wide
// keep it (while the others can have `least`), and the others share what is
// left: the narrower of them keep theirs, the wider are cut alike, never
// below `least`. The widths then add up to `room`, unless `least` does not
// allow it (the grid scrolls sideways).
std::vector<int> ShareColumnWidths(std::span<const int> wanted, std::span<const int> need, int room, int least,
                                   int whole);
