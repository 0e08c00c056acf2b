#pragma once
// What the save-and-continue check adds to the saved base: the balancer line with its
// loaders, a belt into a modular factory's belt input, the assembly line fed by a loader,
// played until items are under way, and the modular factory with its modules (enabled
// again after its rebuild was pushed and stopped) beside the platform on strut pillars, and
// a solar panel and a battery on a pole under a sun the load must set again, a research
// station at work on the first research, the sales warehouses with the sky trade started,
// the trains, the elevator, its cabin left on its way up, the freight elevator at work, the buddy kennel, and the world
// features: a beacon whose pod falls, a scanner at work, a sign, a lamp, saplings, the power
// and fluid scenes, the production and miner scenes at work (host/SavedProduction.h), the
// super buildings (a monument whose second stage runs at the save, a lab filled by its loader,
// a radio tower); last the logistics under way: a construction site served by drones, two
// drone ships, one flying.
#include <cstdint>

#include "host/NativeLibrary.h"
#include "host/Savegame.h"

namespace host {

// Places the lines, runs the assembly line's ten seconds from firstTick (unpaced unless
// paced), then the modular buildings' second, places the research station with its research
// (noted in saved) and the sales warehouses, plays the trains' and the elevator's scenes,
// then the logistics' until they are under way, and answers the next tick.
uint64_t placeSavedLines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                         bool paced, HostSaveData& saved);

}  // namespace host
