#include "host/TickLoop.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace host {
namespace {

using GenerateDesyncTextFn = int32_t (*)();

constexpr auto TICK_PERIOD = std::chrono::nanoseconds(1000000000 / 60);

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
        eventLevelActions(tick, &ignored);
        tickUpdate(tick, &hash);
        if ((i + 1) % 60 == 0) {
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
            next += TICK_PERIOD;
            std::this_thread::sleep_until(next);
        }
    }
    return hash;
}

}  // namespace host
