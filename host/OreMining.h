#pragma once
// The player digs the ore block of the hand-diggable ore nearest to its base, as a
// player clicks it, and the host prints the ore it gained.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Needs the start area (radius in chunks around the origin) in the simulation and the
// player's character with its inventory's id.
void digOreNearBase(const NativeLibrary& library, int32_t radiusInChunks, uint64_t player, uint64_t inventory);

}  // namespace host
