// The start of a new game: the base station near the world origin, on ground cleared for
// it. Everything that would stop the start is checked before the ground changes, so a
// start that cannot place the base station places nothing.
#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "foundation/Log.h"
#include "foundation/PoolManager.h"
#include "foundation/StringHash.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "world/Chunk.h"

namespace {

// The base station's anchor height and the lowest layer that is checked and cleared; blocks below
// it are left alone.
constexpr int32_t GROUND_Y = 133;

// Every block from the ground up in the columns around the origin is empty or removable.
bool groundClearable(int32_t sx, int32_t sz) {
    // The area is twice the template's size on each axis, around the origin: with sx = 10, x runs
    // from -10 to 9, which is 20 columns, and the anchor lies at -5.
    for (int32_t x = -sx; x < sx; ++x) {
        for (int32_t z = -sz; z < sz; ++z) {
            chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
            if (chunk == nullptr) {
                logError("chunks_getTerrainDataForWorldCoord: chunk missing");
                return false;
            }
            const uint8_t* terrain = chunks_getTerrainArray(chunk);
            for (int32_t y = GROUND_Y; y < CHUNKSIZE_Y; ++y) {
                // Masking with 31 gives the position inside the chunk for negative world
                // coordinates too: x = -1 becomes 31 and x = -32 becomes 0.
                const uint8_t block = terrain[chunks_getBlockIdx(static_cast<uint32_t>(x & 31),
                                                                 static_cast<uint32_t>(y),
                                                                 static_cast<uint32_t>(z & 31))];
                // Values from 128 up are refused before the lookup below, which uses the block as
                // an index into the terrain types.
                if (block >= 128) {
                    logError("buildingManager_spawnInitialBuildings: building part blocks base station!");
                    return false;
                }
                const TerrainBlockType* type = templateManager->terrainBlockTypesByIdx[block];
                // Block 0 is empty, so its type does not matter. Any other block without a
                // registered type is refused like one that cannot be removed.
                if (block != 0 && (type == nullptr || !type->isRemovable)) {
                    logError("buildingManager_spawnInitialBuildings: could not remove terrain for base station!");
                    return false;
                }
            }
        }
    }
    return true;
}

// Every building in the area is logged; true when there is one.
bool areaBlocked(BuildingManager& manager, int32_t sx, int32_t sz) {
    AABB area;
    // The last three arguments are extents, not a far corner: from -sx over 2 * sx ends at sx, the
    // same columns that groundClearable walks.
    area.set(-sx, GROUND_Y, -sz, 2 * sx, CHUNKSIZE_Y - GROUND_Y, 2 * sz);
    QueryResultMap* blocking = poolManager->queryResultMaps.acquireMap();
    manager.quadTree_buildings.query(area, blocking);
    for (const auto& [id, entity] : *blocking) {
        logError("buildingManager_spawnInitialBuildings: buildable entity ({0}) blocking base station! Coords: x: "
                 "{1} / z:{2}",
                 entity->identifier(), entity->aabb.x, entity->aabb.z);
    }
    // The result map is borrowed from a pool, so the answer is taken from it before it goes back.
    const bool blocked = !blocking->empty();
    poolManager->queryResultMaps.releaseMap(blocking);
    return blocked;
}

bool flattenGround(int32_t sx, int32_t sz) {
    for (int32_t x = -sx; x < sx; ++x) {
        for (int32_t z = -sz; z < sz; ++z) {
            // The chunk is used without a null test because groundClearable, which has to run
            // first, refuses the start when one of these columns has no chunk.
            chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
            for (int32_t y = GROUND_Y; y < CHUNKSIZE_Y; ++y) {
                const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(x & 31),
                                                             static_cast<uint32_t>(y), static_cast<uint32_t>(z & 31));
                if (chunks_getTerrainArray(chunk)[blockIdx] == 0) {
                    continue;
                }
                logWarning("buildingManager_spawnInitialBuildings: emergency flattening! this shouldn't be necessary!");
                uint8_t removed = 0;
                if (!chunk->removeTerrainBlock(blockIdx, &removed)) {
                    logError("buildingManager_spawnInitialBuildings: could not remove terrain for base station!");
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

void BuildingManager::spawnInitialBuildings() {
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
    // Integer division rounds towards zero: a size of 10 gives -5, a size of 9 gives -4.
    const Int3 anchor{-(sx / 2), GROUND_Y, -(sz / 2)};
    // The || chain fixes the order and stops at the first failure. flattenGround has to stay last:
    // it removes terrain and relies on what groundClearable established.
    if (!placementFitsWorld("buildingManager_spawnInitialBuildings", anchor, {sx, sy, sz}, 0, *tmpl) ||
        !groundClearable(sx, sz) || areaBlocked(*this, sx, sz) || !flattenGround(sx, sz)) {
        return;
    }
    if (constructBuildable(anchor, *tmpl, 0, 0, Quaternion{}, 0, 0) == nullptr) {
        logError("buildingManager_spawnInitialBuildings: base station could not be built!");
    }
}
