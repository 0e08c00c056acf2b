// Reserved areas and the occupancy summary of a box.
#include <map>

#include "buildings/BuildingManager.h"
#include "buildings/BuildingPools.h"
#include "buildings/PowerLineBlock.h"
#include "buildings/ReservedArea.h"
#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PoolManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"

namespace {

// The end corner is the corner plus the size: a box whose end left the 32-bit block range
// (and wrapped) names no blocks that the index could find again.
bool endsInBlockRange(const AABB& box) {
    // The sums run in 64 bits while the stored end is a 32-bit value. With x = 2147483640 and wx =
    // 10 the sum is 2147483650, which x2 cannot hold, so the comparison fails and the box is
    // refused.
    return int64_t{box.x} + box.wx == box.x2 && int64_t{box.y} + box.wy == box.y2 && int64_t{box.z} + box.wz == box.z2;
}

}  // namespace

// Compares the box with other reserved areas alone; buildings, power lines and terrain inside it
// do not stop the reservation. Both refusals answer null before the pool is asked for an area, so
// nothing has to be given back. The area returned is the one held by the indexes and leaves them
// through releaseReservedArea.
ReservedArea* BuildingManager::reserveArea(const AABB& box) {
    if (!endsInBlockRange(box)) {
        logError("BuildingManager::reserveArea: box at ({}, {}, {}) of size ({}, {}, {}) leaves the 32-bit block range",
                 box.x, box.y, box.z, box.wx, box.wy, box.wz);
        return nullptr;
    }
    std::map<uint64_t, ReservedArea*> overlapping;
    quadTree_reservedAreas.query(box, &overlapping);
    if (!overlapping.empty()) {
        return nullptr;
    }
    ReservedArea* area = acquireReservedArea();
    // The id has to be set before insertReservedArea, which uses it as the map key.
    area->id = makeEntityId(EntityIdTag::RESERVED_AREA);
    // Taking over the corner and size alone leaves behind whatever chain hangs on the caller's
    // box.
    area->aabb.set(box.x, box.y, box.z, box.wx, box.wy, box.wz);
    area->aabb.next = nullptr;
    insertReservedArea(area);
    return area;
}

// Files the area in the quadtree by its box and in the map by its id. Both must be final by now,
// since releaseReservedArea finds the area again through the same two values.
void BuildingManager::insertReservedArea(ReservedArea* area) {
    quadTree_reservedAreas.insert(area, &area->aabb);
    map_reservedAreas.insert_or_assign(area->id, area);
}

// The indexes are touched only if the id still leads to this very area. Otherwise the area just
// goes back to the pool, and an entry that belongs to another area under that id stays.
void BuildingManager::releaseReservedArea(ReservedArea* area) {
    const auto found = map_reservedAreas.find(area->id);
    if (found != map_reservedAreas.end() && found->second == area) {
        quadTree_reservedAreas.remove(area, &area->aabb);
        map_reservedAreas.erase(found);
    }
    // The id is cleared last, after the map lookup and the tree removal have used the area as it
    // was filed.
    area->id = 0;
    area->aabb.next = nullptr;
    buildingPools->reservedAreas.release(area);
}

// An id of 0 is reported but still looked up; an id that is not in the map answers null.
ReservedArea* BuildingManager::getReservedAreaById(uint64_t id) const {
    if (id == 0) {
        logWarning("getReservedAreaById called with ID 0!");
    }
    const auto found = map_reservedAreas.find(id);
    return found != map_reservedAreas.end() ? found->second : nullptr;
}

// Ors together one flag per kind of thing found in the box. The ignore set applies to buildings
// and power line blocks; reserved areas and terrain blocks count regardless. A null set ignores
// nothing.
uint8_t BuildingManager::getOccupancyFlagsForAABB(const AABB& box, const std::set<uint64_t>* ignore) {
    const auto ignored = [ignore](uint64_t id) { return ignore != nullptr && ignore->count(id) != 0; };
    uint8_t flags = 0;

    // The map is borrowed from a pool and handed back after the loop, so an early return added in
    // between would keep it from the pool.
    QueryResultMap* buildings = poolManager->queryResultMaps.acquireMap();
    quadTree_buildings.query(box, buildings);
    for (const auto& [id, entity] : *buildings) {
        if (ignored(id)) {
            continue;
        }
        const int32_t typeCode = entity->buildableObjectTemplate->typeCode;
        if (typeCode == BuildableTypeCode::WORLD_DECOR) {
            flags |= OccupancyFlag::WORLD_DECOR;
        } else {
            // A conveyor sets both BUILDING and CONVEYOR, whereas world decor sets its own flag
            // without BUILDING.
            flags |= OccupancyFlag::BUILDING;
            if (typeCode == BuildableTypeCode::CONVEYOR) {
                flags |= OccupancyFlag::CONVEYOR;
            }
        }
    }
    poolManager->queryResultMaps.releaseMap(buildings);

    std::map<uint64_t, PowerLineBlock*> lineBlocks;
    quadTree_powerLineBlocks.query(box, &lineBlocks);
    for (const auto& [id, block] : lineBlocks) {
        if (!ignored(id)) {
            flags |= OccupancyFlag::POWER_LINE;
            // One block that is not ignored settles the flag.
            break;
        }
    }

    std::map<uint64_t, ReservedArea*> areas;
    quadTree_reservedAreas.query(box, &areas);
    if (!areas.empty()) {
        flags |= OccupancyFlag::RESERVED_AREA;
    }

    // Heights are clipped to the chunk, with the upper end exclusive: a box from y = -3 to y2 = 5
    // reads blocks 0 to 4. A box wholly above or below the chunk leaves yFrom >= yTo and reads no
    // terrain.
    const int32_t yFrom = std::max(box.y, 0);
    const int32_t yTo = std::min(box.y2, CHUNKSIZE_Y);
    for (int32_t x = box.x; x < box.x2; ++x) {
        for (int32_t z = box.z; z < box.z2; ++z) {
            if (yFrom >= yTo) {
                continue;
            }
            chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
            if (chunk == nullptr) {
                logError("chunks_getTerrainDataForWorldCoord: chunk missing");
                // A column without a chunk adds no flag, so a result without terrain flags does
                // not prove that the column is empty.
                continue;
            }
            const uint8_t* terrain = chunks_getTerrainArray(chunk);
            for (int32_t y = yFrom; y < yTo; ++y) {
                // The mask turns world coordinates into columns 0 to 31 of the chunk, also for
                // negative ones: x = 33 gives 1 and x = -1 gives 31.
                const uint8_t block = terrain[chunks_getBlockIdx(static_cast<uint32_t>(x & 31),
                                                                 static_cast<uint32_t>(y),
                                                                 static_cast<uint32_t>(z & 31))];
                // Block values from 128 up count as building parts, 1 to 127 as terrain, and 0
                // sets nothing.
                if (block >= 128) {
                    flags |= OccupancyFlag::BUILDING_PART_BLOCK;
                } else if (block != 0) {
                    flags |= OccupancyFlag::TERRAIN_BLOCK;
                }
            }
        }
    }
    return flags;
}

// Hands out the id in place of the pointer; 0 means that reserveArea refused the box.
uint64_t BuildingManager::reserveAreaForConfiguration(const AABB& box) {
    const ReservedArea* area = reserveArea(box);
    return area != nullptr ? area->id : 0;
}

// An id that is not in the map is passed over silently. The release erases the found entry, so the
// iterator must not be used afterwards.
void BuildingManager::releaseReservedAreaById(uint64_t areaId) {
    const auto found = map_reservedAreas.find(areaId);
    if (found != map_reservedAreas.end()) {
        releaseReservedArea(found->second);
    }
}
