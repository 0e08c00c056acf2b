#pragma once
// The host's solar power: a solar panel, a battery and an assembler that makes gears from
// plates, joined over a power pole. The sun stands at 30 degrees, then at 90: each second
// the host prints the panel's output, the battery's charge and the grid's satisfaction;
// then it cuts the panel's line and joins it again, printing the pole grids of both ends.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Needs the chunks around the origin loaded; answers the tick after the last one run.
uint64_t playSolarPower(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                        bool desync, bool paced);

}  // namespace host
