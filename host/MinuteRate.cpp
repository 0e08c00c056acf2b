/*
 * Keeps a queue of tick and count samples and takes the rate between its oldest and newest.
 */
#include "host/MinuteRate.h"

namespace host {
namespace {

constexpr uint64_t TICKS_A_MINUTE = 3600;

}  // namespace

MinuteRate::MinuteRate(uint64_t firstTick, double startCount) {
    samples_.emplace_back(firstTick, startCount);
}

double MinuteRate::update(uint64_t tick, double count) {
    const uint64_t end = tick + 1;
    samples_.emplace_back(end, count);
    // The front goes only once the sample behind it is a minute old, so a full window never
    // becomes shorter than 3600 ticks.
    while (samples_.size() > 2 && end - samples_[1].first >= TICKS_A_MINUTE) {
        samples_.pop_front();
    }
    const auto& [from, before] = samples_.front();
    rate_ = end > from ? (count - before) * static_cast<double>(TICKS_A_MINUTE) / static_cast<double>(end - from)
                       : 0.0;
    return rate_;
}

}  // namespace host
