// SPDX-License-Identifier: Apache-2.0
#include "fleet/ColumnShare.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Total width of a set of columns.
int Sum(const std::vector<int>& widths) {
    return std::accumulate(widths.begin(), widths.end(), 0);
}

} // namespace

// Each case gives the widths the columns want, the widths their content needs, and the room there
// is; the least width is 40. For "the excess over the content goes": the wanted widths sum to 350,
// which is 60 over 290. The room above the content is 40, 80 and 0, so 20 and 40 come off in that
// 1:2 ratio, which gives 80, 160, 50.
TEST(ColumnShare, ColumnsShareTheRoomByTheirContent) {
    const struct {
        const char* name;
        std::vector<int> wanted;
        std::vector<int> need;
        int room;
        std::vector<int> expected;
    } cases[] = {
        {"room for all: the wanted widths", {100, 200, 50}, {60, 300, 50}, 400, {100, 200, 50}},
        {"the excess over the content goes, in proportion", {100, 200, 50}, {60, 120, 50}, 290, {80, 160, 50}},
        {"the pixels lost to rounding come off from the left", {100, 100, 100}, {0, 0, 0}, 298, {99, 99, 100}},
        {"content too wide: the narrow keep theirs, the wide share alike",
         {140, 267, 159, 144},
         {80, 300, 60, 100},
         400,
         {80, 160, 60, 100}},
        {"a level that does not divide evenly gives the leftover from the left",
         {300, 300, 20},
         {300, 300, 20},
         221,
         {101, 100, 20}},
        {"never below the least width", {300, 300, 300}, {300, 300, 300}, 60, {40, 40, 40}},
        {"a column that wants less than the least keeps its want", {300, 10}, {300, 10}, 30, {40, 10}},
        {"short texts stay whole, the long ones are cut alike",
         {140, 267, 159, 144, 225, 168, 107, 119},
         {84, 244, 84, 105, 273, 156, 296, 84},
         731,
         {84, 73, 84, 105, 73, 156, 72, 84}},
        {"short texts stay whole, the narrowest first, while the others can keep the least",
         {100, 100, 300},
         {100, 100, 300},
         200,
         {100, 50, 50}},
        {"a place short enough to count as short does not cost the plates and mobiles theirs",
         {140, 267, 159, 144, 225, 168, 107, 119},
         {75, 300, 50, 90, 185, 135, 250, 50},
         635,
         {75, 79, 50, 90, 78, 135, 78, 50}},
        {"short texts are cut too when not even the narrowest leaves the others the least",
         {100, 300, 300},
         {100, 300, 300},
         150,
         {50, 50, 50}},
    };
    for (const auto& c : cases) {
        // 40 is the least width a column is cut to, as the "never below the least width" case
        // shows; 200 is passed unchanged to every case.
        const std::vector<int> widths = ShareColumnWidths(c.wanted, c.need, c.room, 40, 200);
        EXPECT_EQ(widths, c.expected) << c.name;
    }
}

// The wanted widths sum to 1329 and eight columns at the least width of 40 take 320, so every room
// from 320 up can be filled. From 1329 up the widths stop at the wanted ones.
TEST(ColumnShare, TheWidthsFillTheRoomExactlyWhenTheyCan) {
    const std::vector<int> wanted = {140, 267, 159, 144, 225, 168, 107, 119};
    const std::vector<int> need = {95, 420, 70, 110, 300, 150, 60, 70};
    // Steps of 37 from 320 cover rooms that divide unevenly among the columns, as well as rooms
    // above the wanted total.
    for (int room = 320; room <= 1400; room += 37) {
        const std::vector<int> widths = ShareColumnWidths(wanted, need, room, 40, 200);
        const int expected = std::min(room, Sum(wanted));
        EXPECT_EQ(Sum(widths), expected) << room;
        for (std::size_t c = 0; c < wanted.size(); ++c) {
            EXPECT_LE(widths[c], wanted[c]) << room << " column " << c;
            EXPECT_GE(widths[c], 40) << room << " column " << c;
        }
    }
}
