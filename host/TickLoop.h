#pragma once
// The game clock: both tick calls per tick at 60 ticks a second, or one after the other
// when unpaced (the hashes do not depend on the wall clock).
#include <cstdint>
#include <functional>

#include "host/NativeLibrary.h"

namespace host {

// Runs count ticks from firstTick, paced at 60 Hz unless unpaced, printing the tick and its
// hash every 60 ticks (with desync also the size of the desync text), after everySecond's
// own lines when one is given; answers the last hash.
uint64_t playTicks(const NativeLibrary& library, uint64_t firstTick, uint64_t count, bool desync, bool paced,
                   const std::function<void(uint64_t tick)>& everySecond = {});

}  // namespace host
