#pragma once
// The assembly lines' C interface: a player's pick-up of an item, the item queries the host
// names by item id, and the start station's configuration and polling record. An id that
// names no item, or no start station, answers as missing: false, or no change.
#include <cstdint>

#include "belts/AL_StartEntity.h"
#include "exports/Export.h"

// What AssemblyLineSystem_getAlItemDetails writes (16 bytes).
#pragma pack(push, 1)
struct AlItemDetails {
    uint64_t objectTemplateId;
    uint32_t finishedActionCount;
    uint16_t currentStageIdx;
    uint8_t errorCode;
    // Bit 0: painted. Only that bit is written; the caller clears the byte.
    uint8_t flags;
};
#pragma pack(pop)
static_assert(sizeof(AlItemDetails) == 16, "the host reads 16-byte records");

// A player takes the item off its line into the character's inventory: its start item and
// the item requirements of its finished actions, all or nothing (message 1005 to the local
// player). An unknown character is warned about; an unknown item does nothing.
NATIVE_EXPORT void AssemblyLineItemPickUp_processEvent(uint64_t characterNameHash, uint64_t itemId);
// The item's object template, finished-action count, stage, error code and painted bit;
// false for an unknown item and for a null record (logged).
NATIVE_EXPORT bool AssemblyLineSystem_getAlItemDetails(uint64_t itemId, AlItemDetails* details);
// The item's finished action ids in ascending order, at most capacity of them; false for an
// unknown item, a null array with a non-zero capacity (logged), and when they do not all fit
// (logged with the capacity).
NATIVE_EXPORT bool AssemblyLineSystem_populateFinishedAlItemActions(uint64_t itemId, uint64_t* values,
                                                                    uint32_t capacity);

// --- the start station ---
// The player's object template for the station (0: none); the items in its slot go to the
// character first. An unknown station, character or object template changes nothing.
NATIVE_EXPORT void alStartEntity_setAlot(uint64_t entityId, uint64_t characterNameHash, uint64_t alotId);
// The station's polling record; false (nothing written) for an id that names no start
// station, and for a null record (logged).
NATIVE_EXPORT bool alStartEntity_queryPollingData(uint64_t entityId, AL_StartEntityPollingData* data);
