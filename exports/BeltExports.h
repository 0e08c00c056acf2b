#pragma once
// The belts' C interface: queries on conveyors the host names by entity id. An id that
// names no conveyor answers false.
#include <cstdint>

#include "belts/ConveyorEntity.h"
#include "exports/Export.h"

// The conveyor's output origin and target, its input origin and whether a loader is
// attached; false (nothing written) for an id that names no conveyor, and for a null
// record with an error.
NATIVE_EXPORT bool conveyorEntity_queryNativeData(uint64_t entityId, ConveyorNativeData* data);
