/*
 * Collects the boxes of buildings in an area for the mesh job by querying the building quadtree
 * into a pooled map. Results are appended, so whatever the caller's vectors already hold stays in
 * them.
 */
#include "buildings/MeshingBuildingQuery.h"

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "foundation/PoolManager.h"
#include "templates/BuildableObjectTemplate.h"

MeshingBuildingBoxes meshingBuildingBoxes;

void MeshingBuildingBoxes::gatherBoxes(const AABB& area, std::vector<MeshBuildingBox>& allBoxes,
                                       std::vector<MeshBuildingBox>& coveringBoxes) {
    if (buildingManager == nullptr) {
        return;
    }
    QueryResultMap* found = poolManager->queryResultMaps.acquireMap();
    found->clear();
    buildingManager->quadTree_buildings.query(area, found);
    for (const auto& [id, building] : *found) {
        const AABB& box = building->aabb;
        const MeshBuildingBox entry{box.x, box.y, box.z, box.wx, box.wy, box.wz};
        allBoxes.push_back(entry);
        // A building without a template still counts in allBoxes but never as covering.
        if (building->buildableObjectTemplate != nullptr && building->buildableObjectTemplate->meshingFlag) {
            coveringBoxes.push_back(entry);
        }
    }
    // The map was only borrowed and goes back to the pool once its entries are copied.
    poolManager->queryResultMaps.releaseMap(found);
}
