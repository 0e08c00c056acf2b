// The host's placement, lookup and demolition of buildings: checks of what the host
// passed, then the building manager's own operations.
#include <cmath>
#include <map>

#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildingPartEntity.h"
#include "entities/EntityFactory.h"
#include "entities/EntityIdTags.h"
#include "exports/BuildingManagerExports.h"
#include "exports/ExportChecks.h"
#include "foundation/Callbacks.h"
#include "foundation/EntityRegistry.h"
#include "foundation/FixedPoint.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/PoolManager.h"
#include "foundation/StringHash.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/InventoryRegistry.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "progression/EmergencyBeaconEntity.h"
#include "progression/WorldDecorEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TerrainBlockType.h"
#include "world/Chunk.h"

namespace {

Int3 positionOf(const int32_t* position) {
    return {position[0], position[1], position[2]};
}

// The rotation the host passed, or false (logged) for one that is not finite.
bool rotationFrom(const char* exportName, const float* rotation, Quaternion& out) {
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(rotation[i])) {
            logError("{}: rotation is not finite", exportName);
            return false;
        }
    }
    out = {rotation[0], rotation[1], rotation[2], rotation[3]};
    return true;
}

bool orientationValid(const char* exportName, uint8_t orientation) {
    if (orientation > 3) {
        logError("{}: invalid orientation {}", exportName, orientation);
        return false;
    }
    return true;
}

// A building the host may place: a non-empty box inside the height range, every box with
// the placement margin inside the 32-bit coordinates, its anchor chunk loaded, and a class
// (or a terrain block) for its type.
bool placementValid(const char* exportName, const Int3& p, const Int3& size, uint8_t orientation,
                    const BuildableObjectTemplate& tmpl) {
    if (size.x < 1 || size.y < 1 || size.z < 1) {
        logError("{}: empty box of {}", exportName, tmpl.identifier);
        return false;
    }
    if (p.y < 0 || static_cast<int64_t>(p.y) + size.y - 1 > 255 ||
        !placementInBlockRange(p, size, orientation, tmpl, BuildingManager::PLACEMENT_MARGIN)) {
        logError("{}: box of {} at ({}, {}, {}) is outside the world", exportName, tmpl.identifier, p.x, p.y, p.z);
        return false;
    }
    if (chunks_getChunkByWorldCoords(p.x, p.z) == nullptr) {
        logError("{}: chunk missing at ({}, {})", exportName, p.x, p.z);
        return false;
    }
    if (tmpl.typeCode == BuildableTypeCode::TERRAIN_BLOCK) {
        const TerrainBlockType* type = tmpl.typeSpecificData.terrainBlockData.terrainBlockType;
        if (type == nullptr || type->blockIdx == 0 || type->blockIdx >= 128) {
            logError("{}: {} names no terrain block type", exportName, tmpl.identifier);
            return false;
        }
    } else if (EntityFactory::findBuildingClass(tmpl.typeCode) == nullptr) {
        logError("quor_assert failed: createdEntity != nullptr");
        return false;
    }
    return true;
}

void applyInitialSettings(BuildableEntity& entity, uint64_t setting1, uint64_t setting2) {
    switch (entity.buildableObjectTemplate->typeCode) {
        case BuildableTypeCode::LOADER:
            static_cast<LoaderEntity&>(entity).setConfig(setting1 == 1, setting2);
            break;
        default:
            // Producers, pipe loaders and balancers take theirs with their own setters.
            break;
    }
}

bool isOutputLoader(const BuildableEntity& entity) {
    return entityIdTag(entity.id) == EntityIdTag::LOADER && static_cast<const LoaderEntity&>(entity).isInput == 0;
}

// The recipients a demolition export names: the character (hash 0 none) and the upgrade
// inventory (id 0 none), each logged with the export's warning when missing.
bool findRecipients(const char* warningPrefix, uint64_t characterNameHash, uint64_t inventoryId,
                    Character*& character, QuorInventory*& inventory) {
    character = nullptr;
    inventory = nullptr;
    if (characterNameHash != 0) {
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

// Demolishes one building of a bulk demolition into the character and, on success, hands
// the host its placeholder record. The box pointer would point into the freed building:
// the record carries null there.
bool demolishWithPlaceholder(BuildingManager& manager, BuildableEntity* entity, Character* character,
                             uint64_t placeholderValue) {
    BuildableEntityGeneralData record;
    manager.getBuildableEntityGeneralData(*entity, record);
    record.box = nullptr;
    if (!manager.demolishBuildable(entity, character, nullptr, true)) {
        return false;
    }
    invokeCallback(managedCallbacks.createDemolitionPlaceholder, static_cast<const void*>(&record), placeholderValue);
    return true;
}

bool skippedByBulkDemolition(const BuildableEntity& entity) {
    const BuildableObjectTemplate& tmpl = *entity.buildableObjectTemplate;
    return entityIdTag(entity.id) == EntityIdTag::WORLD_DECOR || tmpl.isSuperBuilding || tmpl.isModularBuilding ||
           tmpl.typeCode == BuildableTypeCode::MANAGED_GENERIC ||
           // Elevator stations go with their elevator segment, which the elevators remove.
           tmpl.typeCode == BuildableTypeCode::ELEVATOR_STATION;
}

// The yield of a world decor: its mining yields and rolled special drops when fully grown,
// else its yields scaled by its growth. Answers whether a special drop was rolled.
bool worldDecorYield(const WorldDecorEntity& decor, uint64_t characterNameHash, ItemSet& yield) {
    const auto& data = decor.buildableObjectTemplate->typeSpecificData.worldDecorData;
    // A growth duration of 0 cannot be divided by: such a decor counts as fully grown.
    const bool fullyGrown = decor.ticksGrown < 0 || data.growthTimeSeconds <= 0;
    if (fullyGrown) {
        for (const ItemAmount& entry : data.vec_miningYields) {
            if (entry.count != 0 && entry.itemTemplate != nullptr) {
                ItemSets::addItem(yield, entry.itemTemplate, entry.count);
            }
        }
        bool specialDrop = false;
        for (const auto& drop : data.vec_specialDrops) {
            if (drop.itemTemplate == nullptr) {
                continue;
            }
            const uint64_t h = caseInsensitiveStringHash(drop.itemTemplate->identifier);
            const uint64_t p = h * static_cast<uint64_t>(static_cast<int64_t>(decor.aabb.x)) * decor.id * 19993u;
            const uint64_t roll = (p ^ characterNameHash) % 100u;
            if (static_cast<int64_t>(roll * 10000u) <= drop.chance) {
                if (drop.count != 0) {
                    ItemSets::addItem(yield, drop.itemTemplate, drop.count);
                }
                specialDrop = true;
            }
        }
        return specialDrop;
    }
    const fpm progress = std::min<fpm>(
        fpm_div(static_cast<fpm>(decor.ticksGrown) * 10000, static_cast<fpm>(data.growthTimeSeconds) * 60 * 10000),
        10000);
    for (const ItemAmount& entry : data.vec_miningYields) {
        const fpm n = fpm_mulRounded(static_cast<fpm>(entry.count) * 10000, progress);
        if (n >= 10000 && entry.itemTemplate != nullptr) {
            ItemSets::addItem(yield, entry.itemTemplate, static_cast<int32_t>(n / 10000));
        }
    }
    if (yield.count == 0 && data.decorItem != nullptr) {
        ItemSets::addItem(yield, data.decorItem, 1);
    }
    return false;
}

}  // namespace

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
    BuildingManager* manager = buildingManagerOutsideEntityCallback(name);
    Quaternion turn;
    if (manager == nullptr || !pointersGiven(name, {position, rotation}, "argument") ||
        !orientationValid(name, orientation) || !rotationFrom(name, rotation, turn)) {
        return 0;
    }
    BuildableObjectTemplate* tmpl = findBuilding(name, templateId);
    const Int3 p = positionOf(position);
    if (tmpl == nullptr ||
        !placementValid(name, p, BuildingManager::rotatedSize(*tmpl, orientation, turn), orientation, *tmpl)) {
        return 0;
    }
    BuildableEntity* entity =
        manager->constructBuildable(p, *tmpl, itemMode, orientation, turn, managedCreationData, additionalData01);
    if (tmpl->typeCode == BuildableTypeCode::TERRAIN_BLOCK) {
        return 0;
    }
    if (entity == nullptr) {
        logError("quor_assert failed: createdEntity != nullptr");
        return 0;
    }
    if (hostBool(applySettings)) {
        applyInitialSettings(*entity, setting1, setting2);
    }
    return entity->id;
}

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
    if (character == nullptr && inventory == nullptr) {
        logError("{}: neither a character nor an upgrade inventory to refund into", name);
        return 0;
    }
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
    if (!findRecipients("buildingManager_demolishBuildableEntity", characterNameHash, upgradeInventoryId, character,
                        inventory)) {
        return 0;
    }
    return manager->demolishBuildable(entity, character, inventory, hostBool(notify)) ? 1 : 0;
}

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
        if (p.y < 0 || p.y >= CHUNKSIZE_Y) {
            return 0;
        }
        const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(p.x & 31), static_cast<uint32_t>(p.y),
                                                     static_cast<uint32_t>(p.z & 31));
        const uint8_t block = chunks_getTerrainArray(chunk)[blockIdx];
        const auto part = chunk->map_buildingParts.find(blockIdx);
        if (block < 128 || part == chunk->map_buildingParts.end() || part->second == nullptr ||
            part->second->byteIdx != block) {
            return 0;
        }
        found = manager->getEntityById(part->second->id);
    } else {
        found = manager->quadTree_buildings.findAtBlock(p.x, p.y, p.z);
    }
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
    if (!endFits(m.x, s.x) || !endFits(m.y, s.y) || !endFits(m.z, s.z) || s.x > 2048 || s.z > 2048) {
        logError("{}: invalid box ({}, {}, {}) of size ({}, {}, {})", name, m.x, m.y, m.z, s.x, s.y, s.z);
        return 0;
    }
    Character* character = characterManager != nullptr ? characterManager->findCharacter(characterNameHash) : nullptr;
    if (character == nullptr) {
        logError("buildingManager_processBulkDemolishEvent: character is null");
        return 0;
    }
    bool demolished = false;

    AABB box;
    box.set(m.x, m.y, m.z, s.x, s.y, s.z);
    QueryResultMap* found = poolManager->queryResultMaps.acquireMap();
    manager->quadTree_buildings.query(box, found);
    for (const auto& [id, queried] : *found) {
        // A demolition may take other buildings with it (a building's struts): only
        // buildings still registered are visited.
        BuildableEntity* entity = manager->getEntityById(id);
        if (entity == nullptr || skippedByBulkDemolition(*entity)) {
            continue;
        }
        const uint64_t outputLoader = isOutputLoader(*entity) ? 1 : 0;
        demolished = demolishWithPlaceholder(*manager, entity, character, outputLoader) || demolished;
    }
    poolManager->queryResultMaps.releaseMap(found);

    const int32_t yFrom = std::max(m.y, 0);
    const int32_t yTo = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(m.y) + s.y, CHUNKSIZE_Y));
    for (int32_t x = m.x; x < m.x + s.x; ++x) {
        for (int32_t z = m.z; z < m.z + s.z; ++z) {
            chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
            if (chunk == nullptr || chunk->map_buildingParts.empty()) {
                continue;
            }
            for (int32_t y = yFrom; y < yTo; ++y) {
                const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(x & 31),
                                                             static_cast<uint32_t>(y), static_cast<uint32_t>(z & 31));
                const auto part = chunk->map_buildingParts.find(blockIdx);
                if (part == chunk->map_buildingParts.end() || part->second == nullptr ||
                    part->second->byteIdx == 0 || part->second->id == 0) {
                    continue;
                }
                if (BuildableEntity* entity = manager->getEntityById(part->second->id)) {
                    demolished = demolishWithPlaceholder(*manager, entity, character, 0) || demolished;
                }
            }
        }
    }
    return demolished ? 1 : 0;
}

NATIVE_EXPORT void buildingManager_processUpgradeEvent(uint64_t characterNameHash, uint64_t itemTemplateId,
                                                       int32_t variantIdx, uint64_t targetEntityId,
                                                       uint64_t upgradeMode) {
    BuildingManager* manager = buildingManagerOutsideEntityCallback("buildingManager_processUpgradeEvent");
    if (manager == nullptr) {
        return;
    }
    if (characterManager == nullptr || characterManager->findCharacter(characterNameHash) == nullptr) {
        logWarning("buildingManager_processUpgradeEvent: character not found.");
        return;
    }
    BuildableEntity* target = manager->getEntityById(targetEntityId);
    if (target == nullptr) {
        logWarning("buildingManager_processUpgradeEvent: target entity not found.");
        return;
    }
    const ItemTemplate* item = templateManager != nullptr ? templateManager->umap_itemTemplates.find(itemTemplateId)
                                                          : nullptr;
    if (item == nullptr) {
        return;
    }
    const int32_t idx = item->relatedBuildingSelection == 1 ? variantIdx : 0;
    if (idx < 0 || idx >= item->relatedBuildingCount || item->relatedBuildings[static_cast<size_t>(idx)] == nullptr) {
        logWarning("buildingManager_processUpgradeEvent: item {} has no building at index {}.", item->identifier,
                   variantIdx);
        return;
    }
    const BuildableObjectTemplate* newTemplate = item->relatedBuildings[static_cast<size_t>(idx)];
    if (newTemplate->typeCode != target->buildableObjectTemplate->typeCode) {
        logWarning("buildingManager_processUpgradeEvent: type mismatch.");
        return;
    }
    // The conversion itself comes with the building manager's upgrade.
    (void)upgradeMode;
}

NATIVE_EXPORT int32_t buildingManager_demolishWorldDecor(uint64_t entityId, uint64_t characterNameHash,
                                                         uint8_t validateOnly, uint8_t visual, uint8_t quiet,
                                                         uint8_t predict) {
    constexpr int32_t DONE = 0;
    constexpr int32_t SPECIAL_DROP = 1;
    constexpr int32_t INVALID = 2;
    constexpr int32_t DOES_NOT_FIT = 3;
    const char* name = "buildingManager_demolishWorldDecor";
    BuildingManager* manager = buildingManagerOutsideEntityCallback(name);
    if (manager == nullptr) {
        return INVALID;
    }
    if (validateOnly > 1) {
        logError("{}: invalid validateOnly {}", name, validateOnly);
        return INVALID;
    }
    if (validateOnly == 0 && visual == 1) {
        logError("buildingManager_demolishWorldDecor: invalid usage, real event on visual inventory!");
        return INVALID;
    }
    BuildableEntity* entity = manager->getEntityById(entityId);
    Character* character = characterManager != nullptr ? characterManager->findCharacter(characterNameHash) : nullptr;
    if (entity == nullptr || entityIdTag(entity->id) != EntityIdTag::WORLD_DECOR || character == nullptr) {
        return INVALID;
    }
    auto* decor = static_cast<WorldDecorEntity*>(entity);
    ItemSet yield;
    const bool specialDrop = worldDecorYield(*decor, characterNameHash, yield);
    const bool useVisual = visual == 1 && pluginManager.visualInventoriesEnabled;
    QuorInventoryInternal* recipient =
        character->inventoryFor(useVisual, "buildingManager_validateDemolishWorldDecor: visual inventory ptr issue");
    if (recipient == nullptr) {
        return INVALID;
    }
    if (!recipient->validateAddItemSet(yield)) {
        return DOES_NOT_FIT;
    }
    if (validateOnly == 1) {
        if (predict == 1) {
            if (useVisual) {
                ItemSets::addToInventory(yield, *recipient);
            }
            ItemSets::sendItemsGainedCallbacks(yield, character);
        }
        return specialDrop ? SPECIAL_DROP : DONE;
    }
    ItemSets::addToInventory(yield, *recipient);
    if (quiet == 0) {
        ItemSets::sendItemsGainedCallbacks(yield, character);
    }
    // Whatever the decor itself refunds is thrown away with the scratch inventory.
    QuorInventory scratch;
    scratch.addSlots(16);
    destroyWorldDecor(decor, &scratch, quiet == 0);
    return specialDrop ? SPECIAL_DROP : DONE;
}

NATIVE_EXPORT void buildingManager_spawnInitialBuildings() {
    const char* name = "buildingManager_spawnInitialBuildings";
    BuildingManager* manager = buildingManagerOutsideEntityCallback(name);
    if (manager == nullptr || templateManager == nullptr) {
        return;
    }
    BuildableObjectTemplate* tmpl =
        templateManager->umap_buildableObjectTemplates.find(caseInsensitiveStringHash("bot__base_baseStation01"));
    if (tmpl == nullptr) {
        logError("buildingManager_spawnInitialBuildings: could not get base station bot!");
        return;
    }
    const int32_t sx = tmpl->size.x;
    const int32_t sy = tmpl->size.y;
    const int32_t sz = tmpl->size.z;
    if (sx > 10 || sz > 10) {
        logError("buildingManager_spawnInitialBuildings: base station size is too big!");
    }
    const Int3 anchor{-(sx / 2), 133, -(sz / 2)};
    if (!placementValid(name, anchor, {sx, sy, sz}, 0, *tmpl)) {
        return;
    }
    // Everything that would stop the start is checked before the ground changes: a start
    // that cannot place the base station places nothing.
    for (int32_t x = -sx; x < sx; ++x) {
        for (int32_t z = -sz; z < sz; ++z) {
            chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
            if (chunk == nullptr) {
                logError("chunks_getTerrainDataForWorldCoord: chunk missing");
                return;
            }
            const uint8_t* terrain = chunks_getTerrainArray(chunk);
            for (int32_t y = 133; y < CHUNKSIZE_Y; ++y) {
                const uint8_t block = terrain[chunks_getBlockIdx(static_cast<uint32_t>(x & 31),
                                                                 static_cast<uint32_t>(y),
                                                                 static_cast<uint32_t>(z & 31))];
                if (block >= 128) {
                    logError("buildingManager_spawnInitialBuildings: building part blocks base station!");
                    return;
                }
                const TerrainBlockType* type = templateManager->terrainBlockTypesByIdx[block];
                if (block != 0 && (type == nullptr || !type->isRemovable)) {
                    logError("buildingManager_spawnInitialBuildings: could not remove terrain for base station!");
                    return;
                }
            }
        }
    }
    AABB area;
    area.set(-sx, 133, -sz, 2 * sx, 123, 2 * sz);
    QueryResultMap* blocking = poolManager->queryResultMaps.acquireMap();
    manager->quadTree_buildings.query(area, blocking);
    for (const auto& [id, entity] : *blocking) {
        logError("buildingManager_spawnInitialBuildings: buildable entity ({0}) blocking base station! Coords: x: "
                 "{1} / z:{2}",
                 entity->identifier(), entity->aabb.x, entity->aabb.z);
    }
    const bool blocked = !blocking->empty();
    poolManager->queryResultMaps.releaseMap(blocking);
    if (blocked) {
        return;
    }
    for (int32_t x = -sx; x < sx; ++x) {
        for (int32_t z = -sz; z < sz; ++z) {
            chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
            for (int32_t y = 133; y < CHUNKSIZE_Y; ++y) {
                const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(x & 31),
                                                             static_cast<uint32_t>(y), static_cast<uint32_t>(z & 31));
                if (chunks_getTerrainArray(chunk)[blockIdx] == 0) {
                    continue;
                }
                logWarning("buildingManager_spawnInitialBuildings: emergency flattening! this shouldn't be necessary!");
                uint8_t removed = 0;
                if (!chunk->removeTerrainBlock(blockIdx, &removed)) {
                    logError("buildingManager_spawnInitialBuildings: could not remove terrain for base station!");
                    return;
                }
            }
        }
    }
    if (manager->constructBuildable(anchor, *tmpl, 0, 0, Quaternion{}, 0, 0) == nullptr) {
        logError("buildingManager_spawnInitialBuildings: base station could not be built!");
    }
    // The sky platform's logistics handlers come with the sky platform.
}
