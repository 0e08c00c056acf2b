#pragma once
// What a machine makes a minute, as a player reads it: the rate over the last 60 seconds,
// or since the count started when that is shorter. A machine working at one pace shows the
// same rate at 60 s as at 300 s; one that stops shows 0 a minute later.
#include <cstdint>
#include <deque>
#include <utility>

namespace host {

class MinuteRate {
public:
    // The count stood at startCount before firstTick.
    explicit MinuteRate(uint64_t firstTick, double startCount = 0.0);

    // The count after the tick; answers the rate a minute. Ticks come in order.
    double update(uint64_t tick, double count);
    // The rate the last update answered.
    double perMinute() const { return rate_; }

private:
    // (the tick the count was read before, the count), oldest first.
    std::deque<std::pair<uint64_t, double>> samples_;
    double rate_ = 0.0;
};

}  // namespace host
