#pragma once
// Pole grids joined by power lines: four poles in the air, A, B and C 10 cells apart and D
// 20 cells beyond C (the poles reach 12). The player joins A-B, B-C and C-D with power-line
// items (C-D is refused as out of range, code 1101) and after 300 ticks takes B-C down,
// getting its item back. Each second the host prints the tick's hash and the pole grid of
// each pole.
#include <array>
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Needs the player's character (the local player) and its inventory; answers the tick
// after the last one run.
uint64_t playPowerLines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                        bool desync, bool paced);

// The four poles placed and joined as far as they reach, printed; all 0 when one is missing.
std::array<uint64_t, 4> placePowerLines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory);

}  // namespace host
