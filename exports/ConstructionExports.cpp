/*
 * Lets the managed side poll construction drone ports and warehouses and act on the warehouses.
 * Two helpers carry the checks: constructionBuildingForExport turns an id into a typed building,
 * and warehouseForEvent adds the acting character. Queries fill the caller's record or counters,
 * while events change the warehouse through its own methods. A failed check ends the call before
 * the building is touched.
 */
#include "exports/ConstructionExports.h"

#include "exports/ExportChecks.h"
#include "items/CharacterManager.h"

namespace {

// The building of the id when it is of the class's kind; another kind is logged.
template <typename Building>
Building* constructionBuildingForExport(const char* exportName, uint64_t entityId) {
    BuildableEntity* entity = buildingForExport(exportName, entityId);
    if (entity == nullptr) {
        return nullptr;
    }
    // The static_cast below does no check at run time, so the tag in the id must match the class
    // first. Without this test a warehouse id could be read as a drone port.
    if (entityIdTag(entityId) != Building::TYPE_TAG) {
        logError("{}: entity {} is of another kind (tag {:#x})", exportName, entityId, entityIdTag(entityId));
        return nullptr;
    }
    return static_cast<Building*>(entity);
}

// The warehouse and the acting character of an event; null when either is missing.
ConstructionWarehouseEntity* warehouseForEvent(const char* exportName, uint64_t entityId, uint64_t characterNameHash,
                                               Character*& character) {
    // The character is looked up only once the warehouse is found, so the reference stays as the
    // caller set it when the building is missing. Callers need to test just the returned pointer:
    // non-null means both exist.
    auto* warehouse = constructionBuildingForExport<ConstructionWarehouseEntity>(exportName, entityId);
    if (warehouse == nullptr) {
        return nullptr;
    }
    character = characterForExport(exportName, characterNameHash);
    return character != nullptr ? warehouse : nullptr;
}

}  // namespace

bool constructionDronePortEntity_queryPollingData(uint64_t entityId, ConstructionDronePortPollingData* record) {
    const char* name = "constructionDronePortEntity_queryPollingData";
    auto* port = constructionBuildingForExport<ConstructionDronePortEntity>(name, entityId);
    // Both checks precede the fill, so a false answer leaves the record as it was.
    if (port == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    port->populatePollingData(record);
    return true;
}

uint64_t constructionDronePortEntity_queryConstructionTargetEntityId(uint64_t entityId) {
    const char* name = "constructionDronePortEntity_queryConstructionTargetEntityId";
    // This untyped lookup separates an id that names no building, which gets the extra warning,
    // from one of another kind, which the typed lookup below logs.
    if (buildingForExport(name, entityId) == nullptr) {
        logWarning("error, id: {}/{}", EntityIdTag::CONSTRUCTION_DRONE_PORT, entityId & 0xFFFFFFFFFFull);
        return 0;
    }
    const auto* port = constructionBuildingForExport<ConstructionDronePortEntity>(name, entityId);
    // Two different cases answer 0 here: a building of another kind and a port without a target.
    return port != nullptr && port->constructionTarget != nullptr ? port->constructionTarget->id : 0;
}

bool constructionWarehouseEntity_queryPollingData(uint64_t entityId, ConstructionWarehousePollingData* record) {
    const char* name = "constructionWarehouseEntity_queryPollingData";
    auto* warehouse = constructionBuildingForExport<ConstructionWarehouseEntity>(name, entityId);
    if (warehouse == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    warehouse->populatePollingData(record);
    return true;
}

void constructionWarehouseEntity_queryItemData(uint64_t entityId, uint64_t itemTemplateId, HostBool isMaterial,
                                               int32_t* count, uint32_t* capacity) {
    const char* name = "constructionWarehouseEntity_queryItemData";
    auto* warehouse = constructionBuildingForExport<ConstructionWarehouseEntity>(name, entityId);
    if (warehouse == nullptr || !pointersGiven(name, {count, capacity}, "output")) {
        return;
    }
    // The same item id can have separate entries in the two maps, so the flag decides which
    // counter is reported.
    const auto& entries = hostBool(isMaterial) ? warehouse->map_itemData_constructionMaterials
                                               : warehouse->map_itemData_constructionRubble;
    // Uses find because indexing with [] would add an empty entry for an unknown item, and a query
    // must not change the warehouse.
    const auto found = entries.find(itemTemplateId);
    if (found == entries.end()) {
        return;
    }
    *count = found->second.count;
    *capacity = static_cast<uint32_t>(found->second.capacity);
}

void constructionWarehouseEntity_processInventoryInteractionEvent(uint64_t entityId, uint64_t characterNameHash,
                                                                  uint64_t itemTemplateId, int32_t amount,
                                                                  HostBool deposit) {
    const char* name = "constructionWarehouseEntity_processInventoryInteractionEvent";
    Character* character = nullptr;
    ConstructionWarehouseEntity* warehouse = warehouseForEvent(name, entityId, characterNameHash, character);
    if (warehouse == nullptr) {
        return;
    }
    // The item stays null without a template manager, so it travels as a pointer, while the
    // character, already proven present by warehouseForEvent, goes as a reference.
    ItemTemplate* item = templateManager != nullptr ? templateManager_getItemTemplate(itemTemplateId) : nullptr;
    warehouse->processInventoryInteraction(*character, item, amount, hostBool(deposit));
}

void constructionWarehouseEntity_processDestroyContentEvent(uint64_t entityId, uint64_t characterNameHash) {
    Character* character = nullptr;
    // The character is not used by the action itself, but an event whose character cannot be found
    // still changes nothing.
    if (ConstructionWarehouseEntity* warehouse = warehouseForEvent(
            "constructionWarehouseEntity_processDestroyContentEvent", entityId, characterNameHash, character)) {
        warehouse->destroyContent();
    }
}

void constructionWarehouseEntity_processToggleEmptyEvent(uint64_t entityId, uint64_t characterNameHash) {
    Character* character = nullptr;
    if (ConstructionWarehouseEntity* warehouse = warehouseForEvent(
            "constructionWarehouseEntity_processToggleEmptyEvent", entityId, characterNameHash, character)) {
        // A toggle, not a set: the same event sent twice leaves the mode where it began.
        warehouse->toggleEmptyingMode();
    }
}
