// Placing a validated building: the belts near the site, the building (or a single
// terrain block), its belt neighbours, its surroundings, the drone miners within reach and
// the construction counters.
#include <map>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/EntityFactory.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

namespace {

// Sets the template's block in the column's chunk; with no chunk there it logs and places nothing.
// The block type is dereferenced without a test, so it must not be null, which placementFitsWorld
// checks.
void placeTerrainBlock(const Int3& p, const BuildableObjectTemplate& tmpl) {
    chunk_t* chunk = chunks_getChunkByWorldCoords(p.x, p.z);
    if (chunk == nullptr) {
        logError("chunks_getTerrainDataForWorldCoord: chunk missing");
        return;
    }
    const TerrainBlockType* type = tmpl.typeSpecificData.terrainBlockData.terrainBlockType;
    chunks_getTerrainArray(chunk);
    // The mask turns world coordinates into chunk-local ones from 0 to 31, also for negatives: 33
    // becomes 1 and -1 becomes 31, where a remainder would give -1.
    chunk->addTerrainBlock(chunks_getBlockIdx(static_cast<uint32_t>(p.x & 31), static_cast<uint32_t>(p.y),
                                              static_cast<uint32_t>(p.z & 31)),
                           type->blockIdx);
}

}  // namespace

// Goes by the template because the new entity does not exist yet. constructBuildable calls this
// before the piece is made and links the piece to its neighbours afterwards.
void BuildingManager::separateBeltsBeforePieceChanges(const BuildableObjectTemplate& tmpl, const AABB& box) {
    if (tmpl.typeCode == BuildableTypeCode::LOADER || tmpl.typeCode == BuildableTypeCode::CONVEYOR ||
        tmpl.typeCode == BuildableTypeCode::CONVEYOR_BALANCER || tmpl.hasConveyorConnectionManager) {
        if (conveyorNetwork != nullptr) {
            conveyorNetwork->separateNearbyConveyorBeltLines(box);
        }
    }
}

// The order matters: nearby belt lines are separated first, then the entity is made, then it is
// connected, and the surroundings are refreshed last so that they see the finished state. A null
// return does not always mean failure: a terrain block has no entity, yet it is still refreshed
// and counted.
BuildableEntity* BuildingManager::constructBuildable(const Int3& p, BuildableObjectTemplate& tmpl, uint32_t itemMode,
                                                     uint8_t orientation, const Quaternion& rotation,
                                                     int32_t managedCreationData, uint64_t additionalData01) {
    const Int3 size = rotatedSize(tmpl, orientation, rotation);
    AABB mainBox;
    mainBox.set(p.x, p.y, p.z, size.x, size.y, size.z);
    separateBeltsBeforePieceChanges(tmpl, mainBox);

    BuildableEntity* entity = nullptr;
    AABB surroundings;
    if (tmpl.typeCode == BuildableTypeCode::TERRAIN_BLOCK) {
        placeTerrainBlock(p, tmpl);
        surroundings.set(p.x, p.y, p.z, 1, 1, 1);
    } else {
        entity = EntityFactory::createNewEntity(p, orientation, rotation, size, &tmpl,
                                                static_cast<int32_t>(itemMode), managedCreationData,
                                                additionalData01);
        if (entity == nullptr) {
            return nullptr;
        }
        if (tmpl.typeCode != BuildableTypeCode::BUILDING_PART && tmpl.typeCode != BuildableTypeCode::WORLD_DECOR &&
            chunkManager != nullptr) {
            chunkManager->removeVegetationDecorForAABB3D(entity->aabb);
        }
        BuildableEntity::computeBoundingBox(surroundings, *entity);
    }
    // Widened so that the neighbours of the new piece are refreshed too, not just what lies inside
    // its own box.
    surroundings = surroundings.grownBy(3);

    if (entity != nullptr) {
        const uint8_t tag = entityIdTag(entity->id);
        if (tag == EntityIdTag::LOADER || tag == EntityIdTag::CONVEYOR || tag == EntityIdTag::CONVEYOR_BALANCER ||
            tmpl.hasConveyorConnectionManager) {
            if (conveyorNetwork != nullptr) {
                conveyorNetwork->connectConveyorToNeighbours(entity);
            }
        }
        if (assemblyLineNetwork != nullptr) {
            assemblyLineNetwork->connectAssemblyLineToNeighbours(entity);
        }
    }
    refreshEntitiesInAABB(surroundings);
    // Takes the building's own box rather than the widened surroundings, because the callee adds
    // the miners' reach itself.
    refreshDroneMinerPathsNear(mainBox);

    const bool generatedDecor = tmpl.typeCode == BuildableTypeCode::WORLD_DECOR && itemMode == 255;
    // The range test guards the array index: ids below 0 or from 16 on are not counted. The
    // rebuilding step of convertTo comes through here as well, so it raises the count again.
    if (!generatedDecor && tmpl.trackingId >= 0 && tmpl.trackingId < 16) {
        ++constructionCountByCategory[static_cast<size_t>(tmpl.trackingId)];
    }
    return entity;
}

// Lets the drone miners whose reach may touch the changed box search their paths again; without
// miners it costs nothing.
void BuildingManager::refreshDroneMinerPathsNear(const AABB& box) {
    if (droneMinerCount <= 0 || templateManager == nullptr) {
        return;
    }
    std::map<uint64_t, BuildableEntity*> found;
    // The box is widened by the largest reach of the miners plus one, so a distant miner that can
    // reach the site is found. The sum is done in 64 bits so that adding one cannot overflow.
    collectEntitiesInAABB(box.grownBy(int64_t{templateManager->droneMinerMaxHorizontalExtent} + 1,
                                      int64_t{templateManager->droneMinerMaxVerticalExtent} + 1),
                          found);
    for (const auto& [id, entity] : found) {
        if (entityIdTag(id) == EntityIdTag::DRONE_MINER) {
            entity->refreshPathSearch();
        }
    }
}

// Tests whether a box can exist in the world at all, not whether its blocks are free; that is the
// work of validateConstruction_buildableEntity. Each refusal is logged.
bool BuildingManager::placementFitsWorld(const char* caller, const Int3& p, const Int3& size, uint8_t orientation,
                                         const BuildableObjectTemplate& tmpl) {
    if (size.x < 1 || size.y < 1 || size.z < 1) {
        logError("{}: empty box of {}", caller, tmpl.identifier);
        return false;
    }
    // The top block is p.y + size.y - 1, widened to 64 bits against overflow: from 250 a height of
    // 6 ends at 255 and passes, a height of 7 does not.
    if (p.y < 0 || static_cast<int64_t>(p.y) + size.y - 1 > 255 ||
        !placementInBlockRange(p, size, orientation, tmpl, PLACEMENT_MARGIN)) {
        logError("{}: box of {} at ({}, {}, {}) is outside the world", caller, tmpl.identifier, p.x, p.y, p.z);
        return false;
    }
    if (chunks_getChunkByWorldCoords(p.x, p.z) == nullptr) {
        logError("{}: chunk missing at ({}, {})", caller, p.x, p.z);
        return false;
    }
    if (tmpl.typeCode == BuildableTypeCode::TERRAIN_BLOCK) {
        const TerrainBlockType* type = tmpl.typeSpecificData.terrainBlockData.terrainBlockType;
        // Accepts block indices from 1 to 127.
        if (type == nullptr || type->blockIdx == 0 || type->blockIdx >= 128) {
            logError("{}: {} names no terrain block type", caller, tmpl.identifier);
            return false;
        }
    } else if (EntityFactory::findBuildingClass(tmpl.typeCode) == nullptr) {
        logError("quor_assert failed: createdEntity != nullptr");
        return false;
    }
    return true;
}
