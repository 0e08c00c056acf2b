#pragma once
// The host's ore-vein miner: an ore vein (exterior, shell and core blocks with the block data
// that names the vein) is written into the air above the base, a validated miner in front of
// it drives its rail in and ships what it mines by minecart to its depot, and a belt and a
// loader take the ore into a storage. Each second the host prints the step state, the rail,
// the rail miner, the minecarts drawn, the depot and the ore stored, at the end the ore per
// minute.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

constexpr uint64_t ORE_VEIN_MINING_SECONDS = 30;

// Needs the base's chunks shown and within the camera frustum (the minecarts are counted in
// the render lists); runs the miner for the seconds and answers the tick after the last
// one run.
uint64_t playOreVeinMining(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                           bool desync, bool paced, uint64_t seconds = ORE_VEIN_MINING_SECONDS);

}  // namespace host
