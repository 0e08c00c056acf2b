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

}  // namespace host
