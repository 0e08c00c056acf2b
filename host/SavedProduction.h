#pragma once
// What the save-and-continue check adds of the production and miner scenes, each played only
// part way so that the save finds them at work: the furnace line and the small factories
// crafting, the drone miner with its drones in flight, the minecart depot switched on, the
// ore-vein miner with minecarts under way, and the resource converter's blast furnace at
// work, to be disabled just before the save so that it is saved in the middle of its shutdown.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Needs the saved base placed (the small factories feed the base station); places the
// fluid machines too unless their tank stands already (the converter takes its water).
// Answers the tick after the last one run.
uint64_t playSavedProduction(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                             uint64_t partnerInventory, uint64_t firstTick, bool paced);

// Disables the saved blast furnace as tick comes next, running no tick: its shutdown (four
// seconds from full heat) runs on through the save's first ticks.
void shutDownSavedBlastFurnace(const NativeLibrary& library, uint64_t player, uint64_t tick);

}  // namespace host
