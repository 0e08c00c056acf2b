#pragma once
// The host's assembly line: the content (a frame kit that starts a frame object of two
// parts and one stage of one action, the frame it sells as, a straight rail spline, the
// start station's and the rail's data with the station's belt input), and the play: a
// storage of frame kits, an output loader, a conveyor into the start station and 20 rails,
// configured for the frame, running ten seconds (paced at 60 Hz unless unpaced) and printing
// each second the items on the line, the front item's details and the hash.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// After the buildings and their type data.
void registerAssemblyLineContent(const NativeLibrary& library);

// Needs the chunks around the origin loaded; answers the tick after the last one run.
uint64_t playAssemblyLine(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                          bool desync, bool paced);

}  // namespace host
