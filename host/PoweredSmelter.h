#pragma once
// The host's powered smelter: a storage of ore feeds a smelter through a loader, a belt and
// a second loader, its plates leave the same way into a second storage; the smelter draws
// its power over two poles from a biomass burner the player fuels. Each second the host
// prints the plates stored, the pole grid's satisfaction, the burner's fuel and the hash,
// at the end the plates per minute.
#include <cstdint>

#include "host/NativeLibrary.h"
#include "host/Placement.h"

namespace host {

// Needs the chunks around the origin loaded; answers the tick after the last one run.
uint64_t playPoweredSmelter(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                            uint64_t firstTick, bool desync, bool paced);

// The line, the burner and the poles placed, joined, stocked and fuelled, the recipe set,
// each step printed; placed when all of them stand.
struct PoweredSmelterScene {
    MachineLine line;
    uint64_t burner = 0;
    uint64_t grid = 0;
    bool placed = false;
};
PoweredSmelterScene placePoweredSmelter(const NativeLibrary& library, uint64_t player, uint64_t playerInventory);

}  // namespace host
