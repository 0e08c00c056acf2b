/*
 * Answers questions about the placed buildings and the space around them without changing the
 * world: whether the blocks of a power line are clear, whether the entity map agrees with the ids
 * in its entities, how many entries are not world decor, and where a character can spawn in a
 * column. The methods read the manager's quad trees and entity map and can be called in any order.
 */
#include <map>
#include <vector>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/BuildableEntity.h"
#include "foundation/ChunkConstants.h"
#include "foundation/Log.h"
#include "foundation/Profiler.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"

namespace {

// The map check walks at most this many entries.
constexpr size_t BUILDING_MAP_CHECK_LIMIT = 22501;
constexpr int32_t SPAWN_HEIGHT_TOP = 256;

}  // namespace

bool BuildingManager::validatePowerLinePath(const std::vector<Int3>& path, uint64_t entityId1, uint64_t entityId2,
                                            int32_t* blockedIdx) {
    // The index goes out at the first blocked point; on success blockedIdx stays untouched, so
    // callers read it after false alone.
    for (size_t i = 0; i < path.size(); ++i) {
        const Int3& p = path[i];
        bool free = p.y >= 0 && p.y < CHUNKSIZE_Y && chunks_isBlockEmpty(p.x, p.y, p.z, true, true);
        if (free) {
            const BuildableEntity* entity = quadTree_buildings.findAtBlock(p.x, p.y, p.z);
            free = entity == nullptr || entity->id == entityId1 || entity->id == entityId2;
        }
        if (free) {
            free = quadTree_reservedAreas.findAtBlock(p.x, p.y, p.z) == nullptr;
        }
        if (!free) {
            *blockedIdx = static_cast<int32_t>(i);
            return false;
        }
    }
    return true;
}

void BuildingManager::validateBuildableEntityMap(int32_t markerId) {
    // Shared by all calls: once a mismatch was found, later calls return at once.
    static bool failed = false;
    if (failed) {
        return;
    }
    NATIVE_PROFILE_SCOPE("validateBuildableEntityMap");
    size_t walked = 0;
    for (const auto& [key, entity] : map_buildableEntities) {
        if (walked++ == BUILDING_MAP_CHECK_LIMIT) {
            break;
        }
        if (key != entity->id) {
            logError("Error validating buildable entity map: markerId={}, id={}, entityId={}, identifier={}, "
                     "entityCount={}",
                     markerId, key, entity->id, entity->identifier(), map_buildableEntities.size());
            failed = true;
            fatalError("validateBuildableEntityMap");
        }
    }
}

uint64_t BuildingManager::buildingCount() const {
    // Signed, so that 5 entries with a decor count of 7 give 0 instead of wrapping round to a huge
    // number.
    const int64_t count = static_cast<int64_t>(map_buildableEntities.size()) - worldDecorCount;
    return static_cast<uint64_t>(count > 0 ? count : 0);
}

int32_t BuildingManager::getCharacterSpawnHeightForXZ(int32_t x, int32_t z) {
    // Probes downwards from block 255 to block 1: an occupied block 70 gives 71, an empty column
    // gives 1.
    for (int32_t h = SPAWN_HEIGHT_TOP; h - 1 >= 1; --h) {
        AABB block;
        block.set(x, h - 1, z, 1, 1, 1);
        if (getOccupancyFlagsForAABB(block, nullptr) != 0) {
            return h;
        }
    }
    return 1;
}
