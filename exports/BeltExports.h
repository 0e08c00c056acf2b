#pragma once
// The belts' C interface: queries on conveyors the host names by entity id (an id that
// names no conveyor answers false), a player's pick-up of a piece's items, the balancers'
// priorities, and the loaders' configuration and last move.
#include <cstdint>

#include "belts/ConveyorEntity.h"
#include "exports/Export.h"
#include "foundation/HostBool.h"

// The conveyor's output origin and target, its input origin and whether a loader is
// attached; false (nothing written) for an id that names no conveyor, and for a null
// record with an error.
NATIVE_EXPORT bool conveyorEntity_queryNativeData(uint64_t entityId, ConveyorNativeData* data);

// A player picking the items off a belt piece: a conveyor's, or a balancer's side (0
// in-left, 1 in-right, 2 out-left, 3 out-right). Whether an item lies on it (the side's
// low byte counts); false for an id that names no building and for other buildings.
NATIVE_EXPORT bool ConveyorItemPickUp_validatePickUpTarget(uint64_t entityId, uint32_t side);
// The pick-up as a player event: the piece's items into the character's inventory, as many
// as fit; false when none was taken. An unknown character or id is logged.
NATIVE_EXPORT bool ConveyorItemPickUp_processEvent(uint64_t characterNameHash, uint64_t entityId, uint32_t side);

// --- balancers ---
// The player's priorities of a balancer (0 left first, 1 right first, 2 alternating),
// ignored while a stored one is above 2. An unknown character or an id that names no
// balancer changes nothing.
NATIVE_EXPORT void conveyorBalancerEntity_processSetConfigEvent(uint64_t characterNameHash, uint64_t entityId,
                                                                uint8_t inputPriority, uint8_t outputPriority);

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
