#pragma once
// What the save-and-continue check adds to the saved base: the balancer line with its
// loaders and the assembly line fed by a loader, played until items are under way.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Places the lines, runs the assembly line's ten seconds from firstTick (unpaced unless
// paced) and answers the next tick.
uint64_t placeSavedLines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                         bool paced);

}  // namespace host
