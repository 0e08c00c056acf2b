#pragma once
// The host rebuilds the sample modular factory with drones: beside it stand a construction
// warehouse, a construction drone port and a supply drone port. The partner stocks the
// warehouse with plates, rods and rubble through the inventory interaction; the factory's
// rebuild is started, the supply drones carry the warehouse's material to the site, and
// the construction drone, once its first debt is paid, builds it in and has the factory
// finished. Each second after the hash it prints the port's state, the site's progress and
// the warehouse's counts.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Needs the modular factory of playModularBuildings (disabled, with its two modules) and
// the partner's inventory; answers the tick after the last one run.
uint64_t playConstructionDrones(const NativeLibrary& library, uint64_t player, uint64_t partnerInventory,
                                uint64_t firstTick, bool desync, bool paced);

// The save-and-continue check's site: a second modular factory with its modules and the
// same three buildings beside it, stocked by the partner; its rebuild started, it plays
// whole seconds until supply drones are on their way, the construction drone builds and
// the warehouse recycles (half a minute at most). Answers the tick after the last one run.
uint64_t placeSavedConstructionDrones(const NativeLibrary& library, uint64_t partnerInventory, uint64_t firstTick,
                                      bool paced);

}  // namespace host
