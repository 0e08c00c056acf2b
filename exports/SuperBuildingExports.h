#pragma once
// Super buildings (generic ones and research labs), built in stages from delivered items:
// the player's events and the construction's queries. An id that names no super building
// does nothing and answers false, leaving every out-parameter untouched.
#include <cstdint>

#include "exports/Export.h"
#include "progression/SuperBuildingEntity.h"

// A stack at most of the item from the character toward the next level (collecting only).
NATIVE_EXPORT void SuperBuildingAddResourcesEvent_processEvent(uint64_t entityId, uint64_t characterNameHash,
                                                               uint64_t itemTemplateId);
// A stack at most of the delivered item back to the character (before the stage starts).
NATIVE_EXPORT void SuperBuildingRemoveResourcesEvent_processEvent(uint64_t entityId, uint64_t characterNameHash,
                                                                  uint64_t itemTemplateId);
// Every missing item of the next level that the character holds.
NATIVE_EXPORT void SuperBuildingQuickInsertEvent_processEvent(uint64_t entityId, uint64_t characterNameHash);
// Starts the next stage once all is delivered, or finishes a stage whose time has run out.
NATIVE_EXPORT void SuperBuildingStartOrFinishConstructionEvent_processEvent(uint64_t entityId);
NATIVE_EXPORT bool superBuildingEntity_isConstructionFinished(uint64_t entityId);
NATIVE_EXPORT bool superBuildingEntity_queryConstructionPollingData(uint64_t entityId,
                                                                   SuperBuildingConstructionPollingData* record);
// The delivered count of the item at the super building whose address the construction
// record gave (0 when none); 0 and an error for an address naming no living super
// building; nothing for a missing out.
NATIVE_EXPORT void superBuildingEntity_tryGetInventoryEntry(const void* entity, uint64_t itemTemplateId,
                                                           uint32_t* count);
