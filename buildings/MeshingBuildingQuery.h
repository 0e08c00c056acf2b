#pragma once
// What the world's mesh job asks of the buildings near a chunk (world/meshing/MeshGenerationJob.h,
// named by the life cycle as meshingBuildingSource).
#include <vector>

#include "foundation/Geometry.h"
#include "world/meshing/MeshGenerationJob.h"
#include "world/meshing/MeshPreprocessing.h"

// Every placed building whose box overlaps the area, in ascending id, with its main box;
// those whose template covers the ground beneath them also into coveringBoxes. Nothing
// without a building manager.
class MeshingBuildingBoxes final : public MeshingBuildingSource {
public:
    void gatherBoxes(const AABB& area, std::vector<MeshBuildingBox>& allBoxes,
                     std::vector<MeshBuildingBox>& coveringBoxes) override;
};
extern MeshingBuildingBoxes meshingBuildingBoxes;
