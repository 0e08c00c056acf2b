// A player's demolition of everything in a box: the buildings the quadtree finds there, then
// the building parts of the box's blocks, each into the player with a placeholder for the
// host.
#include <algorithm>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildingPartEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/Callbacks.h"
#include "foundation/EntityRegistry.h"
#include "foundation/PoolManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"

namespace {

// Demolishes one building into the character and, on success, hands the host its
// placeholder record. The box pointer would point into the freed building: the record
// carries null there.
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

}  // namespace

bool BuildingManager::processBulkDemolition(const Int3& m, const Int3& s, Character* character,
                                            PlaceholderValueOf placeholderValueOf) {
    bool demolished = false;
    AABB box;
    box.set(m.x, m.y, m.z, s.x, s.y, s.z);
    QueryResultMap* found = poolManager->queryResultMaps.acquireMap();
    quadTree_buildings.query(box, found);
    for (const auto& [id, queried] : *found) {
        // A demolition may take other buildings with it (a building's struts): only
        // buildings still registered are visited.
        BuildableEntity* entity = getEntityById(id);
        if (entity == nullptr || skippedByBulkDemolition(*entity)) {
            continue;
        }
        demolished = demolishWithPlaceholder(*this, entity, character, placeholderValueOf(*entity)) || demolished;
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
                if (BuildableEntity* entity = getEntityById(part->second->id)) {
                    demolished = demolishWithPlaceholder(*this, entity, character, 0) || demolished;
                }
            }
        }
    }
    return demolished;
}
