#pragma once
// The host builds a resource converter fed by the fluid machines' water (pipes from their
// tank) and a blast furnace on its hot air: the furnace's tower takes ore by belt from a
// storage, its molten xenoferrite flows into a tank. It asks to enable the furnace before
// its mode is set (refused, 3011), sets the mode, enables both and runs eight seconds,
// printing each second the furnace's temperature, content, hopper and the molten litres per
// minute, and the converter's rate; then disables the furnace and prints its shutdown
// countdown each second until it has switched itself off.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Needs the fluid machines' tank standing; answers the tick after the last one run.
uint64_t playModularProduction(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                               uint64_t firstTick, bool desync, bool paced);

}  // namespace host
