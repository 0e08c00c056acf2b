#pragma once
// The logistics system as the host watches it: beside the assembly-line end consumer, which
// offers the frames it holds to the drones, stands a transport drone port, and the sky
// platform's hangar asks for frames. Each second the host prints the frames offered, those
// aboard the drones and those stored at the sky platform, the port's drones and (with
// --desync) the logistics slot of the desync record; at the end it has the library log the
// end consumer's logistics tasks ("LEM DEBUG FOR ENTITY ...").
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// What the sky platform's hangar costs in frames (host/SampleContent.cpp).
constexpr int32_t SKY_HANGAR_FRAMES = 12;

// After the assembly-line machines; answers the tick after the last one run.
uint64_t playLogistics(const NativeLibrary& library, uint64_t firstTick, bool desync, bool paced);

// The logistics the save-and-continue check saves under way: a construction site whose
// supply drones carry its material while its construction drone, its debt paid, waits to
// build it and its warehouse recycles rubble, and two drone ships bound for one receiving
// station. Plays tick by tick until the first ship takes off with the second queued
// behind it (at most half a minute), prints what each does and answers the next tick:
// saved two seconds later, the first ship is still in flight.
uint64_t placeSavedLogistics(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                             uint64_t partnerInventory, uint64_t firstTick, bool paced);

}  // namespace host
