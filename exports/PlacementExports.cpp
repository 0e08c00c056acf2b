// The host's placement, lookup and demolition of buildings: checks of what the host
// passed, then the building manager's own operations.
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildingPartEntity.h"
#include "entities/EntityIdTags.h"
#include "exports/BuildingManagerExports.h"
#include "exports/ExportChecks.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/InventoryRegistry.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "production/ProducerEntity.h"
#include "progression/EmergencyBeaconEntity.h"
#include "progression/WorldDecorEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

namespace {

// Reads three consecutive ints without a null check, so callers run pointerGiven or pointersGiven
// on the array first.
Int3 positionOf(const int32_t* position) {
    return {position[0], position[1], position[2]};
}

// Applies the two host settings right after construction; their meaning depends on the building's
// type code. For a loader, setting1 is a flag that counts as set only when it equals 1, and
// setting2 is handed on unchanged. For a producer, setting1 is a recipe id, 0 meaning no recipe,
// and setting2 is not used.
void applyInitialSettings(BuildableEntity& entity, uint64_t setting1, uint64_t setting2) {
    switch (entity.buildableObjectTemplate->typeCode) {
        case BuildableTypeCode::LOADER:
            static_cast<LoaderEntity&>(entity).setConfig(setting1 == 1, setting2);
            break;
        case BuildableTypeCode::PRODUCER:
            // No character: nothing is buffered yet. An unknown recipe leaves none.
            if (entityIdTag(entity.id) == ProducerEntity::TYPE_TAG) {
                // The cast relies on the id tag tested just above: the type code alone does not
                // select this branch, so a building of type PRODUCER with another tag keeps its
                // initial state.
                static_cast<ProducerEntity&>(entity).setTask(
                    setting1 != 0 ? templateManager_getCraftingRecipe(setting1) : nullptr, nullptr);
            }
            break;
        default:
            // Pipe loaders and balancers take theirs with their own setters.
            break;
    }
}

// The tag test has to stay first: it short-circuits for other buildings, so isInput is read only
// from an entity that really is a loader.
bool isOutputLoader(const BuildableEntity& entity) {
    return entityIdTag(entity.id) == EntityIdTag::LOADER && static_cast<const LoaderEntity&>(entity).isInput == 0;
}

// The host's placeholder value of a building: 1 for an output loader.
uint64_t placeholderValueOf(const BuildableEntity& entity) {
    return isOutputLoader(entity) ? 1 : 0;
}

// The recipients a demolition export names: the character (hash 0 none) and the upgrade
// inventory (id 0 none), each logged with the export's warning when missing.
bool findRecipients(const char* warningPrefix, uint64_t characterNameHash, uint64_t inventoryId,
                    Character*& character, QuorInventory*& inventory) {
    // Both outs are cleared first, so after a true answer a null means that the host named no such
    // recipient. After a false answer they may be half filled, for example a found character
    // beside a missing inventory, and the callers stop without using them.
    character = nullptr;
    inventory = nullptr;
    if (characterNameHash != 0) {
        // A manager that does not exist yet is treated like a character that was not found: warned
        // about and refused.
        character = characterManager != nullptr ? characterManager->findCharacter(characterNameHash) : nullptr;
        if (character == nullptr) {
            logWarning("{} could not find character with hash {}", warningPrefix, characterNameHash);
            return false;
        }
    }
    if (inventoryId != 0) {
        inventory = inventoryRegistry != nullptr ? inventoryRegistry->getInventoryByEntityId(inventoryId) : nullptr;
        if (inventory == nullptr) {
            logWarning("{} could not find upgradeInventory with id {}", warningPrefix, inventoryId);
            return false;
        }
    }
    return true;
}

}  // namespace

// Answers the entity's own address as a number, 0 when the id names no building. Nothing here
// keeps the entity alive for the host, so the address must not be used after the building is gone;
// the id is the value to store.
NATIVE_EXPORT uint64_t buildingManager_getEntityPtr(uint64_t entityId) {
    BuildingManager* manager = buildingManagerForExport("buildingManager_getEntityPtr");
    return manager != nullptr ? reinterpret_cast<uint64_t>(manager->getEntityById(entityId)) : 0;
}

NATIVE_EXPORT uint8_t buildingManager_doesEntityExist(uint64_t entityId) {
    BuildingManager* manager = buildingManagerForExport("buildingManager_doesEntityExist");
    return manager != nullptr && manager->getEntityById(entityId) != nullptr ? 1 : 0;
}

NATIVE_EXPORT uint8_t buildingManager_getInventoryAccessors(uint64_t entityId, uint32_t inventoryIdx,
                                                           uint64_t* inventoryId) {
    const char* name = "buildingManager_getInventoryAccessors";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !pointerGiven(name, inventoryId, "inventory id")) {
        return 0;
    }
    BuildableEntity* entity = manager->getEntityById(entityId);
    QuorInventory* inventory = nullptr;
    // The accessor also yields the inventory object, but that pointer stays in this local and is
    // dropped: the host receives only the id and whether the index was answered.
    return entity != nullptr && entity->getInventoryAccessors(static_cast<int32_t>(inventoryIdx), inventoryId, &inventory)
               ? 1
               : 0;
}

NATIVE_EXPORT uint8_t buildingManager_validateConstruction_buildableEntityWrapper(
    const int32_t* position, uint8_t orientation, const float* rotation, uint64_t templateId, uint8_t* reason,
    HostBool ignoreReservedAreas) {
    const char* name = "buildingManager_validateConstruction_buildableEntityWrapper";
    BuildingManager* manager = buildingManagerForExport(name);
    Quaternion turn;
    // The order matters: the pointers are checked before rotationFrom reads the rotation array,
    // and turn is used only once rotationFrom has accepted it. When one of these checks refuses,
    // the answer is 0 and this function has put no code into reason, so the host should not read
    // one from it.
    if (manager == nullptr || !pointersGiven(name, {position, rotation, reason}, "argument") ||
        !orientationValid(name, orientation) || !rotationFrom(name, rotation, turn)) {
        return 0;
    }
    const BuildableObjectTemplate* tmpl = findBuilding(name, templateId);
    if (tmpl == nullptr) {
        return 0;
    }
    return manager->validateConstruction_buildableEntity(positionOf(position), orientation, turn, *tmpl, reason,
                                                         hostBool(ignoreReservedAreas))
               ? 1
               : 0;
}

NATIVE_EXPORT uint64_t buildingManager_constructBuildableWrapper(const int32_t* position, uint64_t templateId,
                                                                 uint32_t itemMode, uint8_t orientation,
                                                                 const float* rotation, int32_t managedCreationData,
                                                                 uint64_t additionalData01, HostBool applySettings,
                                                                 uint64_t setting1, uint64_t setting2) {
    const char* name = "buildingManager_constructBuildableWrapper";
    // The exports that construct, demolish, convert or spawn buildings take the manager through
    // this getter, while the lookups and the two validate exports use buildingManagerForExport. A
    // new export that changes the set of buildings belongs with the first group.
    BuildingManager* manager = buildingManagerOutsideEntityCallback(name);
    Quaternion turn;
    if (manager == nullptr || !pointersGiven(name, {position, rotation}, "argument") ||
        !orientationValid(name, orientation) || !rotationFrom(name, rotation, turn)) {
        return 0;
    }
    BuildableObjectTemplate* tmpl = findBuilding(name, templateId);
    const Int3 p = positionOf(position);
    // The template test comes first because rotatedSize dereferences it. The world check uses the
    // size after orientation and rotation, not the template's plain size, so a turned building is
    // measured by the space it will really take.
    if (tmpl == nullptr ||
        !BuildingManager::placementFitsWorld(name, p, BuildingManager::rotatedSize(*tmpl, orientation, turn), orientation,
                                             *tmpl)) {
        return 0;
    }
    BuildableEntity* entity =
        manager->constructBuildable(p, *tmpl, itemMode, orientation, turn, managedCreationData, additionalData01);
    // Terrain blocks leave before the null check below, so a call for one answers 0 whatever
    // constructBuildable returned, and that 0 is no sign of failure. Other types answer 0 only
    // when nothing was built.
    if (tmpl->typeCode == BuildableTypeCode::TERRAIN_BLOCK) {
        return 0;
    }
    if (entity == nullptr) {
        logError("quor_assert failed: createdEntity != nullptr");
        return 0;
    }
    // The settings are applied after construction, when the entity has its id and template;
    // applyInitialSettings reads both. With the flag off, setting1 and setting2 are ignored.
    if (hostBool(applySettings)) {
        applyInitialSettings(*entity, setting1, setting2);
    }
    return entity->id;
}

// Asks whether a building could be demolished and its refund taken, without demolishing it here.
// The out value is filled before the recipients are looked up, so it can be meaningful even when
// the answer is 0.
NATIVE_EXPORT uint8_t buildingManager_validateDemolitionWrapper(uint64_t characterNameHash, uint64_t entityId,
                                                                HostBool notify, uint64_t upgradeInventoryId,
                                                                uint64_t* isOutputLoaderOut) {
    const char* name = "buildingManager_validateDemolitionWrapper";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !pointerGiven(name, isOutputLoaderOut, "out value")) {
        return 0;
    }
    *isOutputLoaderOut = 0;
    BuildableEntity* entity = manager->getEntityById(entityId);
    if (entity == nullptr) {
        logWarning("buildingManager_validateDemolition could not find entity with id {}", entityId);
        return 0;
    }
    // The out value is wider than its name: it is also 1 for an emergency beacon whose drop pod
    // has landed. As in isOutputLoader, the tag test guards the cast.
    if (isOutputLoader(*entity) || (entityIdTag(entity->id) == EntityIdTag::EMERGENCY_BEACON &&
                                    static_cast<EmergencyBeaconEntity*>(entity)->dropPodHasLanded != 0)) {
        *isOutputLoaderOut = 1;
    }
    Character* character = nullptr;
    QuorInventory* inventory = nullptr;
    if (!findRecipients("buildingManager_validateDemolition", characterNameHash, upgradeInventoryId, character,
                        inventory)) {
        return 0;
    }
    // findRecipients accepts hash 0 and id 0 together, since each alone is optional; this check
    // then demands at least one of them.
    if (character == nullptr && inventory == nullptr) {
        logError("{}: neither a character nor an upgrade inventory to refund into", name);
        return 0;
    }
    // The refund set is only working space for the manager's check. It is discarded on return, so
    // the host learns yes or no but not the items.
    ItemSet refund;
    return manager->validateDemolition(entity, character, inventory, hostBool(notify), refund) ? 1 : 0;
}

NATIVE_EXPORT uint8_t buildingManager_demolishBuildableWrapper(uint64_t entityId, uint64_t characterNameHash,
                                                               uint64_t upgradeInventoryId, HostBool notify) {
    BuildingManager* manager = buildingManagerOutsideEntityCallback("buildingManager_demolishBuildableWrapper");
    if (manager == nullptr) {
        return 0;
    }
    BuildableEntity* entity = manager->getEntityById(entityId);
    if (entity == nullptr) {
        logWarning("buildingManager_demolishBuildableEntity could not find entity with id {}", entityId);
        return 0;
    }
    Character* character = nullptr;
    QuorInventory* inventory = nullptr;
    // Each recipient is optional here, but one that is named and cannot be found stops the
    // demolition before the manager is called, so the building stays.
    if (!findRecipients("buildingManager_demolishBuildableEntity", characterNameHash, upgradeInventoryId, character,
                        inventory)) {
        return 0;
    }
    return manager->demolishBuildable(entity, character, inventory, hostBool(notify)) ? 1 : 0;
}

// Finds the building at a block and answers its id only if it was built from the given template.
// Building parts are found through their chunk's terrain bytes and part map, other buildings
// through the manager's quadtree.
NATIVE_EXPORT uint64_t buildingManager_tryGetBuildableEntityByAnchorPos(const int32_t* position,
                                                                        uint64_t templateId) {
    const char* name = "buildingManager_tryGetBuildableEntityByAnchorPos";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !pointerGiven(name, position, "position")) {
        return 0;
    }
    const BuildableObjectTemplate* tmpl = findBuilding(name, templateId);
    if (tmpl == nullptr) {
        return 0;
    }
    const Int3 p = positionOf(position);
    const BuildableEntity* found = nullptr;
    if (tmpl->typeCode == BuildableTypeCode::BUILDING_PART) {
        chunk_t* chunk = chunks_getChunkByWorldCoords(p.x, p.z);
        if (chunk == nullptr) {
            logError("chunks_getTerrainDataForWorldCoord: chunk missing");
            return 0;
        }
        // The height is tested before it is cast to unsigned for the block index. A position above
        // or below the world is simply empty and answers 0 without a log, unlike a missing chunk.
        if (p.y < 0 || p.y >= CHUNKSIZE_Y) {
            return 0;
        }
        // Masking with 31 turns world x and z into 0 to 31 within the chunk, also for negative
        // coordinates: 33 gives 1 and -1 gives 31. A remainder with % would give -1 for the
        // latter.
        const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(p.x & 31), static_cast<uint32_t>(p.y),
                                                     static_cast<uint32_t>(p.z & 31));
        const uint8_t block = chunks_getTerrainArray(chunk)[blockIdx];
        const auto part = chunk->map_buildingParts.find(blockIdx);
        // The terrain byte and the map entry must agree: the byte has to be 128 or more and equal
        // to the part's byteIdx. An entry that no longer matches what stands in the terrain is
        // thus treated as no building. The end test must precede the accesses to part->second.
        if (block < 128 || part == chunk->map_buildingParts.end() || part->second == nullptr ||
            part->second->byteIdx != block) {
            return 0;
        }
        found = manager->getEntityById(part->second->id);
    } else {
        found = manager->quadTree_buildings.findAtBlock(p.x, p.y, p.z);
    }
    // Both branches meet here, so a different building standing at the position answers 0, just
    // like an empty one.
    return found != nullptr && found->buildableObjectTemplate->id == templateId ? found->id : 0;
}

NATIVE_EXPORT uint8_t buildingManager_processBulkDemolishEvent(const int32_t* boxMin, const int32_t* boxSize,
                                                               uint64_t characterNameHash) {
    const char* name = "buildingManager_processBulkDemolishEvent";
    BuildingManager* manager = buildingManagerOutsideEntityCallback(name);
    if (manager == nullptr || !pointersGiven(name, {boxMin, boxSize}, "box")) {
        return 0;
    }
    const Int3 m = positionOf(boxMin);
    const Int3 s = positionOf(boxSize);
    // The scan below walks every block of the box in 32-bit sums, and a box wider than a
    // quadtree cell would be missed by the query.
    const auto endFits = [](int32_t from, int32_t size) {
        return size >= 0 && static_cast<int64_t>(from) + size <= INT32_MAX;
    };
    // A width of 2048 in x or z is still accepted, 2049 is not. The height has no such limit and
    // only has to pass the sum check.
    if (!endFits(m.x, s.x) || !endFits(m.y, s.y) || !endFits(m.z, s.z) || s.x > 2048 || s.z > 2048) {
        logError("{}: invalid box ({}, {}, {}) of size ({}, {}, {})", name, m.x, m.y, m.z, s.x, s.y, s.z);
        return 0;
    }
    Character* character = characterManager != nullptr ? characterManager->findCharacter(characterNameHash) : nullptr;
    if (character == nullptr) {
        logError("buildingManager_processBulkDemolishEvent: character is null");
        return 0;
    }
    // placeholderValueOf goes along as a callback, so the manager can ask for the host's value of
    // a building without knowing the rule for output loaders.
    return manager->processBulkDemolition(m, s, character, &placeholderValueOf) ? 1 : 0;
}

NATIVE_EXPORT void buildingManager_processUpgradeEvent(uint64_t characterNameHash, uint64_t itemTemplateId,
                                                       int32_t variantIdx, uint64_t targetEntityId,
                                                       uint64_t upgradeMode) {
    BuildingManager* manager = buildingManagerOutsideEntityCallback("buildingManager_processUpgradeEvent");
    if (manager == nullptr) {
        return;
    }
    Character* character = characterManager != nullptr ? characterManager->findCharacter(characterNameHash) : nullptr;
    if (character == nullptr) {
        logWarning("buildingManager_processUpgradeEvent: character not found.");
        return;
    }
    BuildableEntity* target = manager->getEntityById(targetEntityId);
    if (target == nullptr) {
        logWarning("buildingManager_processUpgradeEvent: target entity not found.");
        return;
    }
    // A missing template manager counts as an unknown item. Either case ends the call without a
    // log line, unlike the missing character or target above.
    ItemTemplate* item = templateManager != nullptr ? templateManager->umap_itemTemplates.find(itemTemplateId)
                                                    : nullptr;
    if (item == nullptr) {
        return;
    }
    // The variant counts only for items whose relatedBuildingSelection is 1; others use their
    // first building. With variantIdx 3 and a selection of 0, idx is 0, while the warning below
    // and convertTo still get the 3.
    const int32_t idx = item->relatedBuildingSelection == 1 ? variantIdx : 0;
    // The bounds are tested before the array is read, so a negative index never reaches the cast
    // to size_t.
    if (idx < 0 || idx >= item->relatedBuildingCount || item->relatedBuildings[static_cast<size_t>(idx)] == nullptr) {
        logWarning("buildingManager_processUpgradeEvent: item {} has no building at index {}.", item->identifier,
                   variantIdx);
        return;
    }
    BuildableObjectTemplate* newTemplate = item->relatedBuildings[static_cast<size_t>(idx)];
    // An upgrade stays within one type code, for instance loader to loader, so that a building is
    // never converted into one of a different kind.
    if (newTemplate->typeCode != target->buildableObjectTemplate->typeCode) {
        logWarning("buildingManager_processUpgradeEvent: type mismatch.");
        return;
    }
    manager->convertTo(character, target, item, variantIdx, newTemplate, upgradeMode);
}

NATIVE_EXPORT int32_t buildingManager_demolishWorldDecor(uint64_t entityId, uint64_t characterNameHash,
                                                         uint8_t validateOnly, uint8_t visual, uint8_t quiet,
                                                         uint8_t predict) {
    const char* name = "buildingManager_demolishWorldDecor";
    BuildingManager* manager = buildingManagerOutsideEntityCallback(name);
    if (manager == nullptr) {
        return WorldDecorDemolition::INVALID;
    }
    // Only 0 and 1 are accepted, because a wrong value could otherwise turn a mere validation into
    // a real demolition or the reverse.
    if (validateOnly > 1) {
        logError("{}: invalid validateOnly {}", name, validateOnly);
        return WorldDecorDemolition::INVALID;
    }
    // A visual inventory may take part only in validation: with validateOnly 0 and visual 1 the
    // call is refused before the entity is looked up.
    if (validateOnly == 0 && visual == 1) {
        logError("buildingManager_demolishWorldDecor: invalid usage, real event on visual inventory!");
        return WorldDecorDemolition::INVALID;
    }
    BuildableEntity* entity = manager->getEntityById(entityId);
    Character* character = characterManager != nullptr ? characterManager->findCharacter(characterNameHash) : nullptr;
    // The null test precedes the tag test, which in turn justifies the cast to WorldDecorEntity
    // below. All three causes give the same INVALID without a log line.
    if (entity == nullptr || entityIdTag(entity->id) != EntityIdTag::WORLD_DECOR || character == nullptr) {
        return WorldDecorDemolition::INVALID;
    }
    // The flags are read differently: quiet is on for every value but 0, whereas visual and
    // predict are on only for exactly 1.
    return demolishWorldDecorIntoCharacter(static_cast<WorldDecorEntity&>(*entity), *character, characterNameHash,
                                           validateOnly == 1, visual == 1, quiet != 0, predict == 1);
}

NATIVE_EXPORT void buildingManager_spawnInitialBuildings() {
    BuildingManager* manager = buildingManagerOutsideEntityCallback("buildingManager_spawnInitialBuildings");
    // The template manager has to exist before this call; without it nothing is spawned and this
    // function logs nothing about it.
    if (manager == nullptr || templateManager == nullptr) {
        return;
    }
    manager->spawnInitialBuildings();
}
