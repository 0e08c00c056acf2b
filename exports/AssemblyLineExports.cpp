/*
 * Turns the ids the host passes into live items, stations, characters and templates, and acts only
 * once the lookups it makes have succeeded. Queries copy state into memory the caller owns, while
 * changes are handed to the station or to pickUpAssemblyLineItem. Item lookups go through the
 * shared assemblyLineSystem, which may be null and is tested before use.
 */
#include "exports/AssemblyLineExports.h"

#include "belts/AssemblyLineSystem.h"
#include "buildings/BuildingManager.h"
#include "exports/ExportChecks.h"
#include "foundation/EntityRegistry.h"
#include "items/CharacterManager.h"
#include "templates/AssemblyLineObjectTemplate.h"

namespace {

// The start station of the id, or null for an id that names none (a building of another
// kind included).
AL_StartEntity* findStartStation(const char* exportName, uint64_t entityId) {
    return buildingOfKindForExport<AL_StartEntity>(exportName, entityId);
}

// A missing manager, a missing assembly line system and an unknown id all end as null, so callers
// need a single test.
AL_Item* findItem(const char* exportName, uint64_t itemId) {
    if (buildingManagerForExport(exportName) == nullptr || assemblyLineSystem == nullptr) {
        return nullptr;
    }
    return assemblyLineSystem->getAssemblyLineItemById(itemId);
}

}  // namespace

NATIVE_EXPORT void AssemblyLineItemPickUp_processEvent(uint64_t characterNameHash, uint64_t itemId) {
    constexpr const char* name = "AssemblyLineItemPickUp_processEvent";
    // Only the surroundings are checked here; both ids go on unresolved to pickUpAssemblyLineItem.
    if (characterManagerForExport(name) == nullptr || buildingManagerForExport(name) == nullptr ||
        assemblyLineSystem == nullptr) {
        return;
    }
    pickUpAssemblyLineItem(characterNameHash, itemId);
}

NATIVE_EXPORT bool AssemblyLineSystem_getAlItemDetails(uint64_t itemId, AlItemDetails* details) {
    constexpr const char* name = "AssemblyLineSystem_getAlItemDetails";
    const AL_Item* item = findItem(name, itemId);
    if (item == nullptr || !outputBufferGiven(name, details)) {
        return false;
    }
    // An item without an object template reports id 0 and the call still succeeds.
    details->objectTemplateId = item->al_objectTemplate != nullptr ? item->al_objectTemplate->id : 0;
    details->finishedActionCount = static_cast<uint32_t>(item->set_finishedActions.size());
    details->currentStageIdx = static_cast<uint16_t>(item->currentStageIdx);
    details->errorCode = item->errorCode;
    // The OR leaves the other bits alone and never clears this one: a byte of 0 becomes 1 for a
    // painted item, but a leftover 1 stays 1 for an unpainted item.
    if (item->paintingDone) {
        details->flags |= 1;
    }
    return true;
}

NATIVE_EXPORT bool AssemblyLineSystem_populateFinishedAlItemActions(uint64_t itemId, uint64_t* values,
                                                                    uint32_t capacity) {
    constexpr const char* name = "AssemblyLineSystem_populateFinishedAlItemActions";
    const AL_Item* item = findItem(name, itemId);
    // A null array is accepted with capacity 0, which succeeds only if the item has no finished
    // actions.
    if (item == nullptr || (capacity > 0 && !outputBufferGiven(name, values))) {
        return false;
    }
    uint32_t written = 0;
    for (const uint64_t actionId : item->set_finishedActions) {
        // Testing before the write keeps it inside the array. With capacity 2 and three actions,
        // two ids are written and the third makes the call return false, so a failed call can
        // leave a partly filled array. Three actions with capacity 3 succeed.
        if (written == capacity) {
            logError("AssemblyLineSystem_populateFinishedAlItemActions: array size too small: {}", capacity);
            return false;
        }
        values[written++] = actionId;
    }
    return true;
}

NATIVE_EXPORT void alStartEntity_setAlot(uint64_t entityId, uint64_t characterNameHash, uint64_t alotId) {
    constexpr const char* name = "alStartEntity_setAlot";
    AL_StartEntity* station = findStartStation(name, entityId);
    if (station == nullptr) {
        return;
    }
    Character* character = characterForExport(name, characterNameHash);
    if (character == nullptr) {
        return;
    }
    AssemblyLineObjectTemplate* alot = nullptr;
    // Id 0 leaves alot null, which is passed on as no template. An unknown non-zero id returns
    // early, so it can't be taken for a request to clear.
    if (alotId != 0) {
        alot = findRegistered(name, &TemplateManager::umap_assemblyLineObjectTemplates, alotId);
        if (alot == nullptr) {
            return;
        }
    }
    station->setAlot(*character, alot);
}

NATIVE_EXPORT bool alStartEntity_queryPollingData(uint64_t entityId, AL_StartEntityPollingData* data) {
    constexpr const char* name = "alStartEntity_queryPollingData";
    AL_StartEntity* station = findStartStation(name, entityId);
    if (station == nullptr || !outputBufferGiven(name, data)) {
        return false;
    }
    station->queryPollingData(*data);
    return true;
}
