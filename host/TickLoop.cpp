/*
 * Drives the library's simulation from the host, one numbered tick at a time. Both loops look up
 * the two tick exports by name, call the event-level actions before the tick update for each tick,
 * and can sleep to a fixed schedule. One loop folds the tick hashes into a file-wide value that
 * outlives the call; the other drops its hashes, so its ticks never show in a printed line.
 */
#include "host/TickLoop.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "foundation/HashFold.h"

namespace host {
namespace {

using GenerateDesyncTextFn = int32_t (*)();

// Integer division gives 16,666,666 ns, so 60 paced ticks take 40 ns less than a second.
constexpr auto TICK_PERIOD = std::chrono::nanoseconds(1000000000 / 60);

// The ticks' hashes since the last printed line, folded: with desync checks each tick
// hashes another sixteenth of the buildings, and a line must cover every one of them.
uint64_t unprintedTicksHash = 0;

}  // namespace

uint64_t playTicks(const NativeLibrary& library, uint64_t firstTick, uint64_t count, bool desync, bool paced,
                   const SecondReport& report) {
    const auto eventLevelActions = library.get<TickFn>("lockstepTickUpdate_eventLevelActions");
    const auto tickUpdate = library.get<TickFn>("lockstep_tickUpdate");
    const auto generateDesyncText = library.get<GenerateDesyncTextFn>("lockstepSimulation_generateDesyncDebugString");
    std::printf("host: running %llu ticks at 60 Hz\n", static_cast<unsigned long long>(count));
    uint64_t hash = 0;
    auto next = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t tick = firstTick + i;
        uint64_t ignored = 0;
        uint64_t tickHash = 0;
        eventLevelActions(tick, &ignored);
        tickUpdate(tick, &tickHash);
        unprintedTicksHash = hashFold(unprintedTicksHash, tickHash);
        // Copied before the reset below, so a count that is a multiple of 60 still answers the
        // last printed fold, not zero.
        hash = unprintedTicksHash;
        // Counts from the start of this call: with firstTick 100 the first line is for tick 159.
        // Ticks left over, such as the last 30 of 90, stay in the fold and enter the next call's
        // first line.
        if ((i + 1) % 60 == 0) {
            unprintedTicksHash = 0;
            if (desync) {
                std::printf("host: tick %llu hash %016llx desync text %d bytes\n",
                            static_cast<unsigned long long>(tick), static_cast<unsigned long long>(hash),
                            generateDesyncText());
            } else {
                std::printf("host: tick %llu hash %016llx\n", static_cast<unsigned long long>(tick),
                            static_cast<unsigned long long>(hash));
            }
            if (report) {
                report(tick);
            }
        }
        if (paced) {
            // The deadline advances from the previous deadline, not from now, so after a slow tick
            // the next ones run without sleeping until the schedule is met again.
            next += TICK_PERIOD;
            std::this_thread::sleep_until(next);
        }
    }
    return hash;
}

uint64_t playTicksUntil(const NativeLibrary& library, uint64_t firstTick, uint64_t limit, bool paced,
                        const std::function<bool()>& done) {
    const auto eventLevelActions = library.get<TickFn>("lockstepTickUpdate_eventLevelActions");
    const auto tickUpdate = library.get<TickFn>("lockstep_tickUpdate");
    auto next = std::chrono::steady_clock::now();
    uint64_t tick = firstTick;
    // The limit is tested first, so done is not asked again once it is reached: firstTick 100 and
    // limit 60 answer 160 at most.
    for (; tick < firstTick + limit && !done(); ++tick) {
        uint64_t ignored = 0;
        eventLevelActions(tick, &ignored);
        tickUpdate(tick, &ignored);
        if (paced) {
            next += TICK_PERIOD;
            std::this_thread::sleep_until(next);
        }
    }
    return tick;
}

}  // namespace host
