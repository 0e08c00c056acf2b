#pragma once
// The host lays a pipe of 20 cells in a row, fills the first cell with water through the
// debug fill and runs ten seconds of ticks (paced at 60 Hz unless unpaced), printing each
// second the hash and the litres of the first, middle and last cell as the water spreads.
#include <cstdint>
#include <vector>

#include "host/NativeLibrary.h"

namespace host {

// Needs the chunks around the origin loaded; answers the tick after the last one run.
uint64_t playFluids(const NativeLibrary& library, uint64_t firstTick, bool desync, bool paced);

// The pipe laid and printed, its first cell filled; the cells, empty when not all stand.
std::vector<uint64_t> placeFluids(const NativeLibrary& library);

}  // namespace host
