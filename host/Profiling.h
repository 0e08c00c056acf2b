#pragma once
// The library's measuring tools, as a developer runs them from the game's editor and
// console: the chunk profile from the profiling system's editor button (the sizes of the
// terrain compressions), the bare tick of 100,000 do-nothing buildings, the native half of
// the dictionary benchmark over 100,000 keys, a line stamped building by building and
// filled; then ticks with their hashes, and the reserved areas drawn into their debug queue.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Needs the start area; makes the local player. Answers the tick after the last one run.
uint64_t playProfiling(const NativeLibrary& library, uint64_t firstTick, bool desync, bool paced);

}  // namespace host
