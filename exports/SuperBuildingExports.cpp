/*
 * Passes the host's super-building events and queries on to the building they name. Calls that
 * carry an entity id share one lookup, which logs a failure and answers null; an event is then
 * dropped and a query answers false. The inventory query alone starts from an object address and
 * resolves it separately.
 */
#include "exports/SuperBuildingExports.h"

#include "exports/ExportChecks.h"
#include "foundation/Log.h"

namespace {

// A generic super building or a research lab, or null.
SuperBuildingEntity* superBuildingForExport(const char* exportName, uint64_t entityId) {
    BuildableEntity* entity = buildingForExport(exportName, entityId);
    if (entity == nullptr) {
        return nullptr;
    }
    // The cast tests the object's real type, so classes derived from SuperBuildingEntity pass as
    // well and any other building gives null.
    auto* building = dynamic_cast<SuperBuildingEntity*>(entity);
    if (building == nullptr) {
        logError("{}: entity {} is not a super building", exportName, entityId);
    }
    return building;
}

}  // namespace

NATIVE_EXPORT void SuperBuildingAddResourcesEvent_processEvent(uint64_t entityId, uint64_t characterNameHash,
                                                               uint64_t itemTemplateId) {
    if (SuperBuildingEntity* building = superBuildingForExport(__func__, entityId)) {
        building->addResources(characterNameHash, itemTemplateId);
    }
}

NATIVE_EXPORT void SuperBuildingRemoveResourcesEvent_processEvent(uint64_t entityId, uint64_t characterNameHash,
                                                                  uint64_t itemTemplateId) {
    if (SuperBuildingEntity* building = superBuildingForExport(__func__, entityId)) {
        building->removeResources(characterNameHash, itemTemplateId);
    }
}

NATIVE_EXPORT void SuperBuildingQuickInsertEvent_processEvent(uint64_t entityId, uint64_t characterNameHash) {
    if (SuperBuildingEntity* building = superBuildingForExport(__func__, entityId)) {
        building->quickInsert(characterNameHash);
    }
}

NATIVE_EXPORT void SuperBuildingStartOrFinishConstructionEvent_processEvent(uint64_t entityId) {
    if (SuperBuildingEntity* building = superBuildingForExport(__func__, entityId)) {
        building->startOrFinishConstruction();
    }
}

NATIVE_EXPORT bool superBuildingEntity_isConstructionFinished(uint64_t entityId) {
    const SuperBuildingEntity* building = superBuildingForExport(__func__, entityId);
    return building != nullptr && building->isConstructionFinished();
}

NATIVE_EXPORT bool superBuildingEntity_queryConstructionPollingData(uint64_t entityId,
                                                                   SuperBuildingConstructionPollingData* record) {
    const SuperBuildingEntity* building = superBuildingForExport(__func__, entityId);
    // The record is filled only after both tests, so on false it still holds what the host put
    // there.
    if (building == nullptr || !outputBufferGiven(__func__, record)) {
        return false;
    }
    building->populateConstructionPollingData(record);
    return true;
}

// Without a count pointer or a building manager nothing is written. An address that matches no
// super building writes 0, the same number as an item never delivered, and only the log tells the
// two apart.
NATIVE_EXPORT void superBuildingEntity_tryGetInventoryEntry(const void* entity, uint64_t itemTemplateId,
                                                           uint32_t* count) {
    if (!pointerGiven(__func__, count, "count") || buildingManagerForExport(__func__) == nullptr) {
        return;
    }
    // The address is handed over as a plain number to be looked up and is not dereferenced here.
    const SuperBuildingEntity* building = SuperBuildingEntity::findByAddress(reinterpret_cast<uint64_t>(entity));
    if (building == nullptr) {
        logError("{}: {} is no super building", __func__, entity);
        *count = 0;
        return;
    }
    *count = building->deliveredCount(itemTemplateId);
}
