#pragma once
// The belts' C interface: queries on conveyors the host names by entity id (an id that
// names no conveyor answers false), and the loaders' configuration and last move.
#include <cstdint>

#include "belts/ConveyorEntity.h"
#include "exports/Export.h"
#include "foundation/HostBool.h"

// The conveyor's output origin and target, its input origin and whether a loader is
// attached; false (nothing written) for an id that names no conveyor, and for a null
// record with an error.
NATIVE_EXPORT bool conveyorEntity_queryNativeData(uint64_t entityId, ConveyorNativeData* data);

// --- loaders ---
// The player's configuration of a loader: its direction (input only for a byte of exactly
// 1) and, for a filter loader, the filtered item (0 none). An unknown character, an id that
// names no loader and a configuration that changes nothing change nothing.
NATIVE_EXPORT void loaderEntity_processSetConfigEvent(uint64_t characterNameHash, uint64_t loaderId,
                                                      uint64_t filterItemTemplateId, HostBool isInput);
// The tick of the loader's last move and the running index of the item it moved (0xFFFF
// before its first); nothing is written for an id that names no loader, nor through a null
// pointer (logged).
NATIVE_EXPORT void loaderEntity_getLastItemMovedInfo(uint64_t loaderId, uint64_t* tickId, uint16_t* runningIdx);
