#pragma once
// The collision mesh of a chunk: the exposed faces of its blocks, merged plane by plane
// into rectangles regardless of block type, as a welded triangle mesh of axis-aligned
// quads in chunk-local block units. The host uses it for physics.
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/ZeroPageAllocator.h"
#include "world/meshing/MeshBuffer.h"
#include "world/meshing/WeldMap.h"

// A merged rectangle of one face slice: columns and rows inclusive.
struct CollisionFaceRect {
    int32_t firstColumn;
    int32_t lastColumn;
    int32_t firstRow;
    int32_t lastRow;
    int32_t plane;
    int32_t faceBit;
};

// The mesh handed to the host: positions in block units, steps of 3,200 vertices and
// 4,800 indices.
struct CollisionMeshBuffer : MeshBuffer<MeshPosition> {
    CollisionMeshBuffer();
};

// The working state of the collision step and its mesh. About 1.6 MB.
struct CollisionMeshBuilder {
    CollisionMeshBuilder();

    // One slice per face direction (+x, -x, +y, -y, +z, -z), holding the block type where
    // that face is exposed. Layouts: x faces z + y * 32 + x * 8,192; y faces x + z * 32 +
    // y * 1,024; z faces x + y * 32 + z * 8,192. All zero between jobs: merging clears
    // every cell it takes.
    std::array<ZeroPageVector<uint8_t>, 6> faceSlices;
    // Cells written per plane of each slice, so that empty planes are passed over.
    std::array<std::array<int32_t, 256>, 6> planeCellCounts{};
    // The first and last row holding a cell, of each plane with a cell.
    std::array<std::array<std::array<int32_t, 2>, 256>, 6> planeRows{};
    std::vector<CollisionFaceRect> rects;
    // The rectangles' corners as weld keys, four a rectangle.
    std::vector<uint64_t> cornerKeys;
    WeldMap weldMap;
    CollisionMeshBuffer mesh;
};

// ownTerrain is the job's copy of its chunk, faceFlags preprocessing's exposed faces.
void rebuildCollisionMesh(const uint8_t* ownTerrain, const ZeroPageVector<uint8_t>& faceFlags,
                          CollisionMeshBuilder& builder);
