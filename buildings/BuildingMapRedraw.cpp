/*
 * Enters the buildings overlapping a box into the chunks' map array again, passing over the one
 * that is leaving, since the quad tree may still hold it.
 */
#include "buildings/BuildingMapRedraw.h"

#include <map>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"

BuildingMapRedraw buildingMapRedraw;

void BuildingMapRedraw::redrawOverlapping(const AABB& box, const ChunkResident* leaving) {
    if (buildingManager == nullptr) {
        return;
    }
    std::map<uint64_t, BuildableEntity*> found;
    buildingManager->quadTree_buildings.query(box, &found);
    for (const auto& [id, building] : found) {
        if (building != leaving) {
            chunks_addEntityToMapArray(building);
        }
    }
}
