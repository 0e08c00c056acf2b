#pragma once
// The game clock: both tick calls per tick at 60 ticks a second, or one after the other
// when unpaced (the hashes do not depend on the wall clock).
#include <cstdint>
#include <functional>

#include "host/NativeLibrary.h"

namespace host {

// How long a play step runs unless it needs more time.
constexpr uint64_t SECONDS_OF_TICKS = 10;
// Both tick calls, as the host calls them by name.
using TickFn = void (*)(uint64_t tick, uint64_t* hash);

// What a play step prints after the hash line of each second; given the tick.
using SecondReport = std::function<void(uint64_t tick)>;

// Runs count ticks from firstTick, paced at 60 Hz unless unpaced, printing every 60 ticks
// the tick and the fold of the hashes of every tick since the last line printed (with
// desync also the size of the desync text), then the report when one is given; answers
// that fold as it stands after the last tick.
uint64_t playTicks(const NativeLibrary& library, uint64_t firstTick, uint64_t count, bool desync, bool paced,
                   const SecondReport& report = {});

// Runs ticks from firstTick, printing nothing, until done answers true (asked before each
// tick) or limit ticks have run; answers the tick after the last one run.
uint64_t playTicksUntil(const NativeLibrary& library, uint64_t firstTick, uint64_t limit, bool paced,
                        const std::function<bool()>& done);

}  // namespace host
