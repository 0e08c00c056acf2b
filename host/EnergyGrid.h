#pragma once
// The building-part energy grid: a row of 40 floor blocks in the air across the border of
// two chunks, an assembler standing on each end block (its grid connector faces down into
// the row), both on one energy system until the block on the border is demolished after
// 300 ticks, which splits the grid in two. Each second the host prints the tick's hash and
// the energy system behind each assembler.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Needs the chunks around the origin loaded and the player's character, into which the
// demolished block goes; answers the tick after the last one run.
uint64_t playEnergyGrid(const NativeLibrary& library, uint64_t player, uint64_t firstTick, bool desync, bool paced);

// The row and its two assemblers, placed and printed; placed when all of them stand.
struct EnergyGridScene {
    uint64_t west = 0;
    uint64_t east = 0;
    uint64_t borderBlock = 0;
    bool placed = false;
};
EnergyGridScene placeEnergyGrid(const NativeLibrary& library);

}  // namespace host
