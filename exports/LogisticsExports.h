#pragma once
// The transport drone ports as the managed side asks about them. An id that names no
// port answers false or 0.
#include <cstdint>

#include "exports/Export.h"
#include "logistics/TransportDronePortEntity.h"

// The port's 10-byte polling record; false, nothing written, for an unknown id or a null
// record.
NATIVE_EXPORT bool transportDronePortEntity_queryPollingData(uint64_t entityId, TransportDronePortPollingData* record);
// The party drone droneIdx delivered to last (the index clamped to the port's drones, a
// negative one taken as 0); 0 for a port without drones.
NATIVE_EXPORT uint64_t transportDronePortEntity_getLastTargetEntityId(uint64_t entityId, int32_t droneIdx);
