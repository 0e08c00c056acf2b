#pragma once
// The construction drone ports and construction warehouses as the managed side asks about
// and acts on them. An id of another kind of building is logged and answers false, 0 or
// nothing; an id that names no building answers the same.
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"
#include "logistics/ConstructionDronePortEntity.h"
#include "logistics/ConstructionWarehouseEntity.h"

// The port's 40-byte polling record; false, nothing written, for an unknown id or a null
// record.
NATIVE_EXPORT bool constructionDronePortEntity_queryPollingData(uint64_t entityId,
                                                                ConstructionDronePortPollingData* record);
// The site the port serves, 0 without one; an unknown id logs a warning and answers 0.
NATIVE_EXPORT uint64_t constructionDronePortEntity_queryConstructionTargetEntityId(uint64_t entityId);

// The warehouse's 12-byte polling record; false, nothing written, for an unknown id or a
// null record.
NATIVE_EXPORT bool constructionWarehouseEntity_queryPollingData(uint64_t entityId,
                                                                ConstructionWarehousePollingData* record);
// Count and capacity of the item's entry in the material (isMaterial) or rubble counters;
// nothing written without such an entry or with a null output.
NATIVE_EXPORT void constructionWarehouseEntity_queryItemData(uint64_t entityId, uint64_t itemTemplateId,
                                                             HostBool isMaterial, int32_t* count, uint32_t* capacity);
// The character deposits (deposit) or takes 1 to 9999 items of a material or rubble item.
NATIVE_EXPORT void constructionWarehouseEntity_processInventoryInteractionEvent(uint64_t entityId,
                                                                                uint64_t characterNameHash,
                                                                                uint64_t itemTemplateId, int32_t amount,
                                                                                HostBool deposit);
// Every counter to 0.
NATIVE_EXPORT void constructionWarehouseEntity_processDestroyContentEvent(uint64_t entityId,
                                                                          uint64_t characterNameHash);
// Into or out of the emptying mode.
NATIVE_EXPORT void constructionWarehouseEntity_processToggleEmptyEvent(uint64_t entityId, uint64_t characterNameHash);
