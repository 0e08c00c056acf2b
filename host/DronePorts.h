#pragma once
// The host's transport drone port: placed in the air with a power pole on its roof, which
// blocks the drones' take-off column. Each second the host prints the port's drone counts
// and its clearance; after ten seconds it demolishes the pole, and within the next five the
// port holds its column and its three drones offer themselves.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Needs the chunks around the origin loaded; answers the tick after the last one run.
uint64_t playDronePorts(const NativeLibrary& library, uint64_t player, uint64_t firstTick, bool desync, bool paced);

}  // namespace host
