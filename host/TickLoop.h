#pragma once
// The game clock: both tick calls per tick at 60 ticks a second.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Runs count ticks from firstTick, paced at 60 Hz, printing the tick and its hash every
// 60 ticks (with desync also the size of the desync text); answers the last hash.
uint64_t playTicks(const NativeLibrary& library, uint64_t firstTick, uint64_t count, bool desync);

}  // namespace host
