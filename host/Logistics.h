#pragma once
// The logistics system as the host watches it: the assembly-line end consumer offers the
// frames it holds to the drones, and each second the host prints the frames offered, its
// take-off path and (with --desync) the logistics slot of the desync record; at the end it
// has the library log the end consumer's logistics tasks ("LEM DEBUG FOR ENTITY ...").
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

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
