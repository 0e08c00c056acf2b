#pragma once
// What the world's building map asks of the buildings (world/Chunk.h, set by the life
// cycle as buildingMapSource).
#include "world/Chunk.h"

// Draws again, in ascending id, every building of the building manager's quad tree other
// than leaving whose box overlaps the box; nothing without a building manager.
class BuildingMapRedraw final : public BuildingMapSource {
public:
    void redrawOverlapping(const AABB& box, const ChunkResident* leaving) override;
};
extern BuildingMapRedraw buildingMapRedraw;
