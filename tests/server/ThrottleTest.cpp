// SPDX-License-Identifier: Apache-2.0
// The counting behind the login, sign-up and request limits, on a clock the
// test moves by hand.
#include "server/Throttle.h"

#include <gtest/gtest.h>

using Halvek::Server::Throttle;
using namespace std::chrono_literals;

namespace {

// The clock's epoch: every time in these tests is an offset from it.
const Throttle::Clock::time_point t0{};

TEST(ThrottleCount, TakesUpToTheLimitAndSaysWhenTheOldestLeavesTheWindow) {
    // take gives nullopt while the key has room. When it is full, it gives the wait until the
    // oldest counted attempt is window old.
    Throttle throttle({.limit = 3, .window = 60s});
    EXPECT_FALSE(throttle.take("key", t0));
    EXPECT_FALSE(throttle.take("key", t0 + 10s));
    EXPECT_FALSE(throttle.take("key", t0 + 20s));
    // Attempts at 0, 10 and 20 s fill the limit of 3. The one at 0 leaves at 60 s, which is 30 s
    // from 30 s.
    EXPECT_EQ(throttle.take("key", t0 + 30s), std::optional<Throttle::Clock::duration>(30s)) << "full";
    EXPECT_FALSE(throttle.take("other", t0 + 30s)) << "keys count apart";

    throttle.giveBack("key", t0 + 10s);
    EXPECT_FALSE(throttle.take("key", t0 + 31s)) << "a given-back attempt frees its place";
    // The attempts counted now are at 0, 20 and 31 s. The one at 0 leaves at 60 s, so the wait is
    // 60 − 32 = 28 s.
    EXPECT_EQ(throttle.take("key", t0 + 32s), std::optional<Throttle::Clock::duration>(28s));
    EXPECT_FALSE(throttle.take("key", t0 + 60s)) << "the oldest left the window";

    // count records an attempt even when the key is full: the key now holds 20, 31, 60 and 61 s.
    throttle.count("key", t0 + 61s);
    EXPECT_TRUE(throttle.take("key", t0 + 61s)) << "counted whatever the limit, and counts";
}

// Every attempt here turns out wrong and is counted after its turn.
TEST(ThrottleTurn, SlowsAKeyPastItsLimitWithAGrowingPauseAndRefusesAWaitTooLong) {
    // Past the limit of 2, each turn comes one pause after the last counted attempt. The pause
    // doubles each time up to maxPause, and a turn more than maxWait away is refused. Trace: 1.5
    // s, then 2.5 s. Next the pause is 2 s, giving 4.5 s, which is 3.5 s after 1 s and is refused.
    // Asked at 2 s it is 2.5 s away, so it is given. After that the pause stays at 2 s, giving 6.5
    // s.
    Throttle throttle({.limit = 2, .window = 600s, .pause = 500ms, .maxPause = 2s, .maxWait = 3s});
    using Turn = std::optional<Throttle::Clock::time_point>;
    const struct {
        const char* what;
        Throttle::Clock::time_point asked;
        Turn turn;
    } attempts[] = {
        {"below the limit: at once", t0, t0},
        {"below the limit, however soon", t0 + 1s, t0 + 1s},
        {"at the limit: half a second after the one before", t0 + 1s, t0 + 1500ms},
        {"one more: a second", t0 + 1s, t0 + 2500ms},
        {"two seconds would be 3.5 s away: refused", t0 + 1s, std::nullopt},
        {"asked later it is given", t0 + 2s, t0 + 4500ms},
        {"no pause over the longest", t0 + 4s, t0 + 6500ms},
        {"the window passed: at once", t0 + 700s, t0 + 700s},
    };
    for (const auto& a : attempts) {
        EXPECT_EQ(throttle.turn("key", a.asked), a.turn) << a.what;
        // Only a granted turn is counted, so the refused attempt does not lengthen the next pause.
        if (a.turn)
            throttle.count("key", *a.turn);
    }
    EXPECT_EQ(throttle.turn("other", t0 + 4s), t0 + 4s) << "keys are paced apart";
}

} // namespace
