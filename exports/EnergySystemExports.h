#pragma once
// The energy systems of building-part blocks as the managed side asks about them. Ids
// that name nothing answer 0 or false, without a message.
#include <cstdint>

#include "exports/Export.h"

// The energy system behind the block a building's energy-grid consumer is attached to; 0
// for a missing building, one without that consumer or a detached one.
NATIVE_EXPORT uint64_t energySystem_getEnergySystemIdByEntityId(uint64_t entityId);
// Whether an energy system of that id exists.
NATIVE_EXPORT bool energySystem_validateEnergySystemId(uint64_t energySystemId);
