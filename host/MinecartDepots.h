#pragma once
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// A minecart depot in a pit east of the base: placed with two track pieces, powered through
// its pole grid, given a rail miner and 8 track items and switched on; after secondsOn
// seconds (100 for the whole scene) switched off and played until it is off, the whole scene
// then idling to 9,000 ticks. Prints each second the depot's display and miner state, where
// the miner drills, the pieces of its line, the minecarts drawn on it each way (its chunk is
// shown and the item rendering centred on it while secondsOn is not 0) and the ore its
// loader line brought to the storage. Answers the tick after the last one run.
uint64_t playMinecartDepots(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                            uint64_t firstTick, bool desync, bool paced, int secondsOn = 100);

}  // namespace host
