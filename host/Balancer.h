#pragma once
// A balancer line beside the base: a storage with an output loader onto a belt of six
// conveyors that ends in the balancer's right input; in front of each of its outputs two
// conveyors, an input loader and a storage. The first storage is filled with ore, which
// the balancer shares between the two storages.
#include "host/NativeLibrary.h"
#include "host/TickLoop.h"

namespace host {

// Places the line and fills its first storage; answers what the tick loop prints each
// second: both output storages' ore.
SecondReport placeBalancerLine(const NativeLibrary& library, uint64_t player, uint64_t playerInventory);

}  // namespace host
