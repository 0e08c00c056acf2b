#pragma once
// The player digs the ore block of the hand-diggable ore nearest to its base, as a
// player clicks it, and the host prints the ore it gained; the search serves the drone
// miner too.
#include <cstdint>
#include <functional>

#include "host/NativeLibrary.h"

namespace host {

struct OreBlock {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    bool found = false;
};

// The block of the hand-diggable ore nearest to the base that accept (world coordinates)
// takes, any for none; the first found wins a tie (chunks in id order).
OreBlock nearestHandOre(const NativeLibrary& library, int32_t radiusInChunks,
                        const std::function<bool(int32_t, int32_t, int32_t)>& accept = {});

// Needs the start area (radius in chunks around the origin) in the simulation and the
// player's character with its inventory's id.
void digOreNearBase(const NativeLibrary& library, int32_t radiusInChunks, uint64_t player, uint64_t inventory);

}  // namespace host
