#pragma once
// The benchmark factory, the project's yardstick for the tick: the host asks the library for
// a block of identical production cells, generates the chunks it asks for, waits until the
// last cell is built and then runs the factory unpaced, printing every second the buildings,
// the median cost of a tick (both tick calls) and its share per building, the plates the
// cells' last containers hold and the hash.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

struct BenchmarkFactoryCounts {
    int32_t x = 1;
    int32_t y = 1;
    int32_t z = 1;
};

// Runs the ticks from firstTick: until the factory is complete (false, printed, when it is
// not within the budget), then seconds of ticks more. The library's log lines go on to
// debugLine (the host's own debug callback, registered again afterwards).
bool playBenchmarkFactory(const NativeLibrary& library, const BenchmarkFactoryCounts& counts, uint64_t seconds,
                          bool desync, native::DebugCallback debugLine);

}  // namespace host
