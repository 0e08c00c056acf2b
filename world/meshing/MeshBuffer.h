#pragma once
// The buffers the host reads a mesh from: vertices, the same indices twice (u16, the
// low bits, and exact u32) and the box of the positions. They grow in the steps of their
// mesh and keep their size between jobs; counts say how much of them holds this mesh.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <vector>

#include "foundation/ZeroPageAllocator.h"

// The box of a mesh's positions. An empty mesh keeps the start values: the largest
// finite float as minimum and the smallest positive normal float as maximum.
struct MeshBounds {
    void reset() {
        min[0] = min[1] = min[2] = FLT_MAX;
        max[0] = max[1] = max[2] = FLT_MIN;
    }
    void widen(float x, float y, float z) {
        min[0] = std::min(min[0], x);
        min[1] = std::min(min[1], y);
        min[2] = std::min(min[2], z);
        max[0] = std::max(max[0], x);
        max[1] = std::max(max[1], y);
        max[2] = std::max(max[2], z);
    }

    float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float max[3] = {FLT_MIN, FLT_MIN, FLT_MIN};
};

template <typename Vertex>
struct MeshBuffer {
    MeshBuffer(int32_t initialVertices, int32_t initialIndices)
        : indices16(static_cast<size_t>(initialIndices)),
          indices32(static_cast<size_t>(initialIndices)),
          vertices(static_cast<size_t>(initialVertices)),
          vertexCapacity(initialVertices),
          indexCapacity(initialIndices) {}

    // Counts 0 and the bounds at their start values; the storage stays.
    void clearMesh() {
        vertexCount = 0;
        indexCount = 0;
        bounds.reset();
    }
    // Room for the vertices and indices to come, in whole steps; answers whether the
    // index lists grew (companions of the index lists grow with them).
    bool reserve(int32_t moreVertices, int32_t moreIndices, int32_t vertexStep, int32_t indexStep) {
        if (vertexCount + moreVertices >= vertexCapacity) {
            while (vertexCount + moreVertices >= vertexCapacity) {
                vertexCapacity += vertexStep;
            }
            vertices.resize(static_cast<size_t>(vertexCapacity));
        }
        if (indexCount + moreIndices < indexCapacity) {
            return false;
        }
        while (indexCount + moreIndices >= indexCapacity) {
            indexCapacity += indexStep;
        }
        indices16.resize(static_cast<size_t>(indexCapacity));
        indices32.resize(static_cast<size_t>(indexCapacity));
        return true;
    }
    void appendIndex(uint32_t index) {
        indices16[static_cast<size_t>(indexCount)] = static_cast<uint16_t>(index);
        indices32[static_cast<size_t>(indexCount)] = index;
        ++indexCount;
    }

    MeshBounds bounds;
    ZeroPageVector<uint16_t> indices16;
    ZeroPageVector<uint32_t> indices32;
    ZeroPageVector<Vertex> vertices;
    int32_t vertexCapacity = 0;
    int32_t indexCapacity = 0;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
};

// A position-only vertex: collision and welded positions.
struct MeshPosition {
    float x, y, z;
};
static_assert(sizeof(MeshPosition) == 12, "the host reads three floats per position");
