/*
 * Each call from the host goes through the same stages: the managers are fetched, the arguments
 * checked, the ids resolved to objects, and the work handed to the belt classes. No state is kept
 * here between calls. Entities are found by id through the building manager, and the kind tag
 * carried in the id decides whether a cast to a concrete class may follow. A failed stage ends the
 * call before any belt object is changed or output written.
 */
#include "exports/BeltExports.h"

#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorEntity.h"
#include "belts/ConveyorItemPickUp.h"
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "exports/ExportChecks.h"
#include "foundation/EntityRegistry.h"
#include "items/CharacterManager.h"

NATIVE_EXPORT bool conveyorEntity_queryNativeData(uint64_t entityId, ConveyorNativeData* data) {
    constexpr const char* name = "conveyorEntity_queryNativeData";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !outputBufferGiven(name, data)) {
        return false;
    }
    BuildableEntity* entity = manager->getEntityById(entityId);
    // An id of another kind answers as a missing one.
    if (entity == nullptr || entityIdTag(entityId) != EntityIdTag::CONVEYOR) {
        return false;
    }
    // The cast has no runtime check of its own; the tag test above is what makes it valid, so it
    // must stay ahead of this line.
    static_cast<ConveyorEntity*>(entity)->queryNativeData(*data);
    return true;
}

NATIVE_EXPORT bool ConveyorItemPickUp_validatePickUpTarget(uint64_t entityId, uint32_t side) {
    BuildingManager* manager = buildingManagerForExport("ConveyorItemPickUp_validatePickUpTarget");
    BuildableEntity* entity = manager != nullptr ? manager->getEntityById(entityId) : nullptr;
    // Masking keeps the low byte only, so a side of 0x102 asks about side 2.
    return entity != nullptr && ConveyorItemPickUp::hasItemToPickUp(*entity, side & 0xFFu);
}

NATIVE_EXPORT bool ConveyorItemPickUp_processEvent(uint64_t characterNameHash, uint64_t entityId, uint32_t side) {
    constexpr const char* name = "ConveyorItemPickUp_processEvent";
    CharacterManager* characters = characterManagerForExport(name);
    BuildingManager* manager = buildingManagerForExport(name);
    if (characters == nullptr || manager == nullptr) {
        return false;
    }
    // The character is resolved before the building, so when both ids are unknown only the
    // character's warning is logged.
    Character* character = characters->findCharacter(characterNameHash);
    if (character == nullptr) {
        logWarning("ConveyorItemPickUp_processEvent: missing character hash \"{}\"", characterNameHash);
        return false;
    }
    BuildableEntity* entity = manager->getEntityById(entityId);
    if (entity == nullptr) {
        logWarning("ConveyorItemPickUp_processEvent: missing entity \"{}\"", entityId);
        return false;
    }
    return ConveyorItemPickUp::pickUpIntoInventory(*entity, side, *character);
}

NATIVE_EXPORT void conveyorBalancerEntity_processSetConfigEvent(uint64_t characterNameHash, uint64_t entityId,
                                                                uint8_t inputPriority, uint8_t outputPriority) {
    constexpr const char* name = "conveyorBalancerEntity_processSetConfigEvent";
    BuildingManager* manager = buildingManagerForExport(name);
    BuildableEntity* entity = manager != nullptr ? manager->getEntityById(entityId) : nullptr;
    // The character only has to exist; it is not passed on to the balancer. The null test comes
    // first, so a missing building ends the call without a character lookup.
    if (entity == nullptr || characterForExport(name, characterNameHash) == nullptr ||
        entityIdTag(entityId) != EntityIdTag::CONVEYOR_BALANCER) {
        return;
    }
    static_cast<ConveyorBalancerEntity*>(entity)->setPriorities(inputPriority, outputPriority);
}

// --- loaders ---

namespace {

// The loader of the id, or null for an id that names none.
LoaderEntity* findLoader(BuildingManager& manager, uint64_t loaderId) {
    // The tag is read from the id, not from the object, so a building of another kind gives null
    // just as an unknown id does. Both loader exports rely on this before touching loader members.
    BuildableEntity* entity = manager.getEntityById(loaderId);
    return entity != nullptr && entityIdTag(loaderId) == EntityIdTag::LOADER ? static_cast<LoaderEntity*>(entity)
                                                                            : nullptr;
}

}  // namespace

NATIVE_EXPORT void loaderEntity_processSetConfigEvent(uint64_t characterNameHash, uint64_t loaderId,
                                                      uint64_t filterItemTemplateId, HostBool isInput) {
    constexpr const char* name = "loaderEntity_processSetConfigEvent";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || characterForExport(name, characterNameHash) == nullptr) {
        return;
    }
    LoaderEntity* loader = findLoader(*manager, loaderId);
    if (loader == nullptr) {
        logError("{}: no loader with id {}", name, loaderId);
        return;
    }
    // The direction goes first here, the reverse of the export's own parameter order.
    loader->setConfig(hostBool(isInput), filterItemTemplateId);
}

NATIVE_EXPORT void loaderEntity_getLastItemMovedInfo(uint64_t loaderId, uint64_t* tickId, uint16_t* runningIdx) {
    constexpr const char* name = "loaderEntity_getLastItemMovedInfo";
    BuildingManager* manager = buildingManagerForExport(name);
    // Both pointers are checked before either is written, so one null pointer leaves the other
    // value untouched too.
    if (manager == nullptr || !pointersGiven(name, {tickId, runningIdx}, "out value")) {
        return;
    }
    // An unknown loader is passed over without a log entry, unlike in the configuration export.
    // Nothing is returned, so a caller can only notice it by presetting the two values.
    if (const LoaderEntity* loader = findLoader(*manager, loaderId)) {
        *tickId = loader->lastItemMovedTickId;
        *runningIdx = loader->lastItemMovedRunningIdx;
    }
}
