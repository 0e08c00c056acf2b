#pragma once
// The host's elevator: a station "Ground" placed in the air, a second station "Top" twelve
// levels up built by construction mode (the shaft grows a level every second and a half),
// then the cabin called up and down again. Each second the host prints the elevator's
// state, the cabin's level, the construction phase, the shaft's bounds and the stations.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Needs the chunks around the origin loaded; answers the tick after the last one run. With
// leaveCalled the cabin is called down once more at the end and left on its way (the saved
// game holds a moving cabin).
uint64_t playElevators(const NativeLibrary& library, uint64_t firstTick, bool desync, bool paced, bool leaveCalled);

}  // namespace host
