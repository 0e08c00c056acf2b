#pragma once
// What the save-and-continue check adds of power and fluids: the energy grid's floor row
// with its two assemblers, the four poles and their lines, the powered smelter, the solar
// scene, the pipe with its water, the pond's intake run with its pump, tanks and modular
// tank, the boiler and the pumpjack with its burner; placed, joined,
// stocked and fuelled, but not played: the ticks before the save run them.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

void placeSavedPowerAndFluids(const NativeLibrary& library, uint64_t player, uint64_t playerInventory);

}  // namespace host
