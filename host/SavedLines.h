#pragma once
// What the save-and-continue check adds to the saved base: the balancer line with its
// loaders, a belt into a modular factory's belt input, the assembly line fed by a loader,
// played until items are under way, and the modular factory with its modules (enabled
// again after its rebuild was pushed and stopped) beside the platform on strut pillars, and
// the world features: a beacon whose pod falls, a scanner at work, a sign, a lamp, saplings.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Places the lines, runs the assembly line's ten seconds from firstTick (unpaced unless
// paced), then the modular buildings' second, and answers the next tick.
uint64_t placeSavedLines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                         bool paced);

}  // namespace host
