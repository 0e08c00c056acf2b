#pragma once
// The host's drone miner: placed on the surface ore nearest to the base, an output loader,
// a belt and a loader take its ore into a storage. Each second the host prints the miner's
// state, its drones, its output slot and the ore stored, at the end the ore per minute.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

constexpr uint64_t DRONE_MINER_SECONDS = 30;

// Needs the start area (radius in chunks around the origin) in the simulation; runs the
// miner for the seconds and answers the tick after the last one run.
uint64_t playMining(const NativeLibrary& library, int32_t radiusInChunks, uint64_t player, uint64_t playerInventory,
                    uint64_t firstTick, bool desync, bool paced, uint64_t seconds = DRONE_MINER_SECONDS);

}  // namespace host
