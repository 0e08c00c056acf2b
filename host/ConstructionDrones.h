#pragma once
// The host rebuilds the sample modular factory with drones: beside it stand a construction
// warehouse, a construction drone port and a supply drone port. The partner stocks the
// warehouse with plates, rods and rubble through the inventory interaction; the factory's
// rebuild is started, the supply drones carry the warehouse's material to the site, and
// the construction drone, once its first debt is paid, builds it in and has the factory
// finished. Each second after the hash it prints the port's state, the site's progress and
// the warehouse's counts.
#include <cstdint>
#include <string>

#include "host/NativeLibrary.h"

namespace host {

// Needs the modular factory of playModularBuildings (disabled, with its two modules) and
// the partner's inventory; answers the tick after the last one run.
uint64_t playConstructionDrones(const NativeLibrary& library, uint64_t player, uint64_t partnerInventory,
                                uint64_t firstTick, bool desync, bool paced);

// The save-and-continue check's site: a second modular factory with its modules and the
// same three buildings beside it; after a second for their take-off columns the partner
// stocks the warehouse (with rubble for twelve seconds of recycling) and the rebuild
// starts. Answers the tick after the last one run.
uint64_t placeSavedConstructionDrones(const NativeLibrary& library, uint64_t partnerInventory, uint64_t firstTick,
                                      bool paced);
// What the saved site does: "construction drone docked, site none, 40 of 60 rubble left,
// 2 supply drones busy".
std::string savedConstructionState(const NativeLibrary& library);

}  // namespace host
