#pragma once
// The host's walkways, escalators and a door, in the air east of the base: a floor of 3 x 3
// walkway tiles with a sloped tile as its ramp, three escalator pieces in a row, and a door
// that the player opens, locks and then tries to use. Nothing of it ticks. Shown, the host
// prints each tile's railings, the pieces' states, the door's state and the messages the
// player got, as the chunk's events tell them.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

void playWalkways(const NativeLibrary& library, uint64_t player);

// The same set-up for the saved base of the save-and-continue check, its chunk not shown.
void placeSavedWalkways(const NativeLibrary& library, uint64_t player);

}  // namespace host
