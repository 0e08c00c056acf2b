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

// A player picking the items off a belt piece: a conveyor's, or a balancer's side (0
// in-left, 1 in-right, 2 out-left, 3 out-right). Whether an item lies on it (the side's
// low byte counts); false for an id that names no building and for other buildings.
NATIVE_EXPORT bool ConveyorItemPickUp_validatePickUpTarget(uint64_t entityId, uint32_t side);
// The pick-up as a player event: the piece's items into the character's inventory, as many
// as fit; false when none was taken. An unknown character or id is logged.
NATIVE_EXPORT bool ConveyorItemPickUp_processEvent(uint64_t characterNameHash, uint64_t entityId, uint32_t side);
