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

constexpr uint64_t BLAST_FURNACE_WORKING_SECONDS = 8;
// Cooling from the maximum takes 1 + 3 seconds; one more shows the furnace off.
constexpr uint64_t BLAST_FURNACE_SHUTDOWN_SECONDS = 5;

// Needs the fluid machines' tank standing; runs the working and the shutdown seconds and
// answers the tick after the last one run.
uint64_t playModularProduction(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                               uint64_t firstTick, bool desync, bool paced);

// The two halves of it: the converter and the furnace built and at work for the seconds,
// then, as late as its caller likes, the furnace disabled and its shutdown played for the
// seconds (0: only begun). Each answers the tick after the last one run.
uint64_t playBlastFurnaceAtWork(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                                uint64_t firstTick, bool desync, bool paced, uint64_t workingSeconds);
uint64_t playBlastFurnaceShutdown(const NativeLibrary& library, uint64_t player, uint64_t firstTick, bool desync,
                                  bool paced, uint64_t shutdownSeconds);

}  // namespace host
