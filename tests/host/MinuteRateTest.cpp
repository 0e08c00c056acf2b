// The host's rates a minute: over the last 60 seconds, or since the start when shorter.
#include <gtest/gtest.h>

#include "host/MinuteRate.h"

namespace {

// Updated once a second from tick 1000 on, as the host's scenes update their rates.
TEST(MinuteRate, ASteadyPaceReadsTheSameAtAMinuteAndAtFiveAndAStopFallsToNothingAMinuteLater) {
    host::MinuteRate rate(1000);
    // A machine that makes 30 items a minute after a slow first 10 seconds (none).
    double made = 0.0;
    const auto second = [&](uint64_t s) {
        made += s > 10 && s <= 300 ? 0.5 : 0.0;
        return rate.update(1000 + s * 60 - 1, made);
    };
    for (uint64_t s = 1; s <= 300; ++s) {
        const double perMinute = second(s);
        if (s == 10) {
            EXPECT_DOUBLE_EQ(perMinute, 0.0);
        }
        if (s == 40) {
            // Since the start: 15 items in 40 seconds.
            EXPECT_DOUBLE_EQ(perMinute, 22.5);
        }
        if (s == 70 || s == 300) {
            EXPECT_DOUBLE_EQ(perMinute, 30.0) << s;
        }
    }
    // Stopped after 300 s: half a minute later half the rate, a minute later nothing.
    for (uint64_t s = 301; s <= 360; ++s) {
        const double perMinute = second(s);
        if (s == 330) {
            EXPECT_DOUBLE_EQ(perMinute, 15.0);
        }
    }
    EXPECT_DOUBLE_EQ(rate.perMinute(), 0.0);
}

TEST(MinuteRate, ACountThatStartedAboveZeroCountsOnlyWhatCameAfter) {
    host::MinuteRate rate(0, 400.0);
    EXPECT_DOUBLE_EQ(rate.update(59, 405.0), 300.0);
    // A count that falls (a reservoir drained) reads negative.
    host::MinuteRate falling(0, 100.0);
    EXPECT_DOUBLE_EQ(falling.update(119, 90.0), -300.0);
}

}  // namespace
