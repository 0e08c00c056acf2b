#pragma once
// The host's freight elevator in the air over the base: a bottom part at the end of a belt
// from a storage of ore, with its input loader, and a top part eleven levels up with an
// output loader and a belt into a storage; a second storage feeds plates down into the top
// part. The pair links, mines its (empty) shaft and carries the ore up and the plates down;
// each second the host prints both parts' link states (from their polling events), the
// containers drawn going up and down, and both storages.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Places the pair with its loaders, belts, storages and their power, and fills the two
// storages; throws when a piece does not fit.
void placeFreightElevator(const NativeLibrary& library, uint64_t player, uint64_t playerInventory);

// Places the scene, plays its seconds from firstTick and answers the tick after the last one.
uint64_t playFreightElevator(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                             uint64_t firstTick, bool desync, bool paced);

}  // namespace host
