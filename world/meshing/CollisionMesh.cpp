/*
 * Turns a chunk's exposed-face flags into a welded triangle mesh in three passes over one
 * CollisionMeshBuilder. The first pass scatters each flagged block into a slice per face direction
 * and notes how many cells and which rows each plane received. The second pass walks the planes
 * that received cells, merges them into rectangles and empties the slices as it goes. The third
 * turns the rectangles into corner keys, welds equal corners through the weld map and appends two
 * triangles a rectangle. The passes must run in this order, and the next job relies on the slices
 * having been emptied.
 */
#include "world/meshing/CollisionMesh.h"

#include <algorithm>
#include <cstring>

#include "foundation/ChunkConstants.h"
#include "foundation/Log.h"

namespace {

// Enough for 800 quads that share no corner; the 6,400 indices hold 1,066 quads of six.
constexpr int32_t COLLISION_INITIAL_VERTEX_CAPACITY = 3200;
constexpr int32_t COLLISION_INITIAL_INDEX_CAPACITY = 6400;
constexpr int32_t COLLISION_VERTEX_GROWTH = 3200;
constexpr int32_t COLLISION_INDEX_GROWTH = 4800;
constexpr int32_t COLUMNS = CHUNKSIZE_XZ;

// The order is shared: bit d of a block's face flags, faceSlices[d] and a rectangle's faceBit 1 <<
// d mean the same direction. Positive directions must stay on even values for isPositive.
enum FaceDirection { POS_X, NEG_X, POS_Y, NEG_Y, POS_Z, NEG_Z, FACE_DIRECTIONS };

constexpr bool isYFace(int32_t direction) {
    return direction == POS_Y || direction == NEG_Y;
}
constexpr bool isXFace(int32_t direction) {
    return direction == POS_X || direction == NEG_X;
}
constexpr bool isPositive(int32_t direction) {
    return direction % 2 == 0;
}
// Rows of a plane: 32 for the horizontal planes, 256 for the vertical ones.
constexpr int32_t rowCountOf(int32_t direction) {
    return isYFace(direction) ? CHUNKSIZE_XZ : CHUNKSIZE_Y;
}
constexpr int32_t planeCountOf(int32_t direction) {
    return isYFace(direction) ? CHUNKSIZE_Y : CHUNKSIZE_XZ;
}
// 1,024 cells for a horizontal plane and 8,192 for a vertical one, which must equal the plane
// strides used when writeExposedFaces computes a cell.
constexpr int32_t planeSizeOf(int32_t direction) {
    return rowCountOf(direction) * COLUMNS;
}

// Slices are merged in this order; it fixes the order of the rectangles and vertices.
constexpr FaceDirection MERGE_ORDER[] = {POS_Y, NEG_Y, NEG_X, POS_Z, NEG_Z, POS_X};

void writeExposedFaces(const uint8_t* ownTerrain, const ZeroPageVector<uint8_t>& faceFlags,
                       CollisionMeshBuilder& builder) {
    // Only the counts are reset. The slices are expected to be zero already, and planeRows may
    // hold an earlier job's rows until a plane gets its first cell.
    for (auto& counts : builder.planeCellCounts) {
        counts.fill(0);
    }
    uint8_t* slices[FACE_DIRECTIONS];
    for (int32_t d = 0; d < FACE_DIRECTIONS; ++d) {
        slices[d] = builder.faceSlices[static_cast<size_t>(d)].data();
    }
    for (int32_t y = 0; y < CHUNKSIZE_Y; ++y) {
        for (int32_t z = 0; z < CHUNKSIZE_XZ; ++z) {
            const uint32_t row = static_cast<uint32_t>(z * CHUNKSIZE_XZ + y * CHUNKSIZE_XZ * CHUNKSIZE_XZ);
            if (chunkRowIsZero(faceFlags.data() + row)) {
                continue;
            }
            for (int32_t x = 0; x < CHUNKSIZE_XZ; ++x) {
                const uint8_t faces = faceFlags[row + x];
                const uint8_t type = ownTerrain[row + x];
                // Zero marks an unfilled cell in a slice, so a block of type 0 can't be recorded
                // as a face.
                if (faces == 0 || type == 0) {
                    continue;
                }
                for (int32_t d = 0; d < FACE_DIRECTIONS; ++d) {
                    if ((faces & (1 << d)) == 0) {
                        continue;
                    }
                    int32_t plane;
                    uint32_t cell;
                    if (isXFace(d)) {
                        plane = x;
                        // The column is z, the row y and the plane x: a block at x 3, y 10, z 5
                        // lands in 5 + 320 + 24,576 = 24,901.
                        cell = static_cast<uint32_t>(z + y * 32 + x * 8192);
                    } else if (isYFace(d)) {
                        plane = y;
                        // A horizontal plane has the terrain's own layout, so the block's index
                        // serves as the cell.
                        cell = row + static_cast<uint32_t>(x);
                    } else {
                        plane = z;
                        cell = static_cast<uint32_t>(x + y * 32 + z * 8192);
                    }
                    slices[d][cell] = type;
                    // The row of the cell in its plane: y, or z in the horizontal planes.
                    const int32_t planeRow = isYFace(d) ? z : y;
                    int32_t& count = builder.planeCellCounts[static_cast<size_t>(d)][static_cast<size_t>(plane)];
                    auto& rows = builder.planeRows[static_cast<size_t>(d)][static_cast<size_t>(plane)];
                    // The first cell of a plane replaces whatever rows were left there, and later
                    // ones widen the range: cells in rows 4 and 9 give {4, 9}.
                    rows = count == 0 ? std::array<int32_t, 2>{planeRow, planeRow}
                                      : std::array<int32_t, 2>{std::min(rows[0], planeRow), std::max(rows[1], planeRow)};
                    ++count;
                }
            }
        }
    }
}

// Greedy rectangles: at each filled cell, extend right, then down while the whole span
// is filled; cells taken are cleared in place. Rows outside the filled ones are empty.
void mergePlane(uint8_t* cells, int32_t rowCount, const std::array<int32_t, 2>& filledRows, int32_t plane,
                int32_t faceBit, std::vector<CollisionFaceRect>& rects) {
    for (int32_t row = filledRows[0]; row <= filledRows[1]; ++row) {
        uint8_t* rowCells = cells + row * COLUMNS;
        // A row inside the range can be empty from the start, or emptied by a rectangle that
        // reached down from above.
        if (chunkRowIsZero(rowCells)) {
            continue;
        }
        for (int32_t column = 0; column < COLUMNS; ++column) {
            if (rowCells[column] == 0) {
                continue;
            }
            int32_t lastColumn = column;
            rowCells[column] = 0;
            // Any nonzero type continues the span, so different blocks merge. Width is settled
            // before height: columns 3 to 6 above columns 3 to 5 become two rectangles, as the
            // lower row does not fill the span.
            while (lastColumn + 1 < COLUMNS && rowCells[lastColumn + 1] != 0) {
                ++lastColumn;
                rowCells[lastColumn] = 0;
            }
            int32_t lastRow = row;
            while (lastRow + 1 < rowCount) {
                uint8_t* next = cells + (lastRow + 1) * COLUMNS;
                bool filled = true;
                for (int32_t c = column; c <= lastColumn && filled; ++c) {
                    filled = next[c] != 0;
                }
                if (!filled) {
                    break;
                }
                // Cleared only after the whole span has been found filled; clearing during the
                // test would lose faces whenever the row turned out to be partial.
                std::memset(next + column, 0, static_cast<size_t>(lastColumn - column + 1));
                ++lastRow;
            }
            rects.push_back({column, lastColumn, row, lastRow, plane, faceBit});
            // The column after the span is empty or past the edge, so the loop's increment may
            // step over it.
            column = lastColumn;
        }
    }
}

// Packs x into bits 0 to 7, z into 8 to 15 and y from 16 up. Corners lie on block edges, so y can
// reach 256 and needs more than eight bits. Corner (32, 256, 5) becomes 32 + 1,280 + 16,777,216 =
// 16,778,528, and getOrAddVertex unpacks it again.
uint64_t vertexKey(int32_t x, int32_t y, int32_t z) {
    quor_assert(x < 256);
    quor_assert(z < 256);
    quor_assert(y < 65536);
    return static_cast<uint64_t>(static_cast<uint32_t>(x) | static_cast<uint32_t>(z) << 8 |
                                 static_cast<uint32_t>(y) << 16);
}

// The current vertex count is offered as the index for a new key, and a known key yields the index
// it got earlier. The caller must have reserved room, since the position is written by index.
int32_t getOrAddVertex(CollisionMeshBuilder& builder, uint64_t key) {
    CollisionMeshBuffer& mesh = builder.mesh;
    bool inserted = false;
    const int32_t index = builder.weldMap.findOrInsert(key, mesh.vertexCount, inserted);
    if (inserted) {
        const MeshPosition position{static_cast<float>(key & 0xFF), static_cast<float>(key >> 16),
                                    static_cast<float>((key >> 8) & 0xFF)};
        mesh.vertices[static_cast<size_t>(index)] = position;
        mesh.bounds.widen(position.x, position.y, position.z);
        ++mesh.vertexCount;
    }
    return index;
}

// Needs exactly one bit set: 8 gives 3, NEG_Y. With zero the loop would find no end.
int32_t directionOf(const CollisionFaceRect& rect) {
    int32_t direction = 0;
    while ((rect.faceBit >> direction) != 1) {
        ++direction;
    }
    return direction;
}

// The keys of the rectangle's corners a, b, c, d.
void appendCornerKeys(const CollisionFaceRect& rect, std::vector<uint64_t>& keys) {
    const int32_t direction = directionOf(rect);
    // A positive face lies on the far side of its block. An upward face in plane 10 over columns 2
    // to 4 and row 7 has its corners at y 11, x 2 and 5, z 7 and 8; the inclusive ends gain one as
    // well.
    const int32_t s = rect.plane + (isPositive(direction) ? 1 : 0);
    const int32_t i0 = rect.firstColumn;
    const int32_t i1 = rect.lastColumn + 1;
    const int32_t j0 = rect.firstRow;
    const int32_t j1 = rect.lastRow + 1;
    // Corners a, b, c, d as (column, row): the x faces go round the other way.
    const int32_t corners[4][2] = {{i0, j0},
                                   {isXFace(direction) ? i1 : i0, isXFace(direction) ? j0 : j1},
                                   {i1, j1},
                                   {isXFace(direction) ? i0 : i1, isXFace(direction) ? j1 : j0}};
    for (const auto& [column, row] : corners) {
        if (isXFace(direction)) {
            keys.push_back(vertexKey(s, row, column));
        } else if (isYFace(direction)) {
            keys.push_back(vertexKey(column, s, row));
        } else {
            keys.push_back(vertexKey(column, row, s));
        }
    }
}

// The quads of the rectangles in order, their corners welded in order. The lookups miss
// the cache mostly, so each one's slot is asked for some corners ahead.
void appendQuads(CollisionMeshBuilder& builder) {
    constexpr size_t LOOKUPS_AHEAD = 16;
    std::vector<uint64_t>& keys = builder.cornerKeys;
    keys.clear();
    // All keys are gathered before any lookup so that later ones are known for prefetching. Four
    // keys a rectangle, in rectangle order, is what lets r * 4 + k find a corner below.
    for (const CollisionFaceRect& rect : builder.rects) {
        appendCornerKeys(rect, keys);
    }
    for (size_t k = 0; k < std::min(LOOKUPS_AHEAD, keys.size()); ++k) {
        builder.weldMap.prefetch(keys[k]);
    }
    CollisionMeshBuffer& mesh = builder.mesh;
    for (size_t r = 0; r < builder.rects.size(); ++r) {
        // A quad adds at most four vertices, fewer where corners are welded, and always six
        // indices.
        mesh.reserve(4, 6, COLLISION_VERTEX_GROWTH, COLLISION_INDEX_GROWTH);
        int32_t vertex[4];
        for (size_t k = 0; k < 4; ++k) {
            const size_t corner = r * 4 + k;
            if (corner + LOOKUPS_AHEAD < keys.size()) {
                builder.weldMap.prefetch(keys[corner + LOOKUPS_AHEAD]);
            }
            vertex[k] = getOrAddVertex(builder, keys[corner]);
        }
        const int32_t direction = directionOf(builder.rects[r]);
        const int32_t a = vertex[0];
        const int32_t b = vertex[1];
        const int32_t c = vertex[2];
        const int32_t d = vertex[3];
        // Front faces wind so that the face looks outward.
        const bool reversed = direction == POS_X || direction == NEG_Y || direction == POS_Z;
        // The triangles are a, b, c and a, c, d, or c, b, a and d, c, a when reversed, sharing the
        // diagonal from a to c. Either way the cross product of a triangle's successive edges
        // points out of the block.
        const int32_t triangles[6] = {reversed ? c : a, b, reversed ? a : c, reversed ? d : a, c, reversed ? a : d};
        for (int32_t index : triangles) {
            mesh.appendIndex(static_cast<uint32_t>(index));
        }
    }
}

}  // namespace

CollisionMeshBuffer::CollisionMeshBuffer() : MeshBuffer(COLLISION_INITIAL_VERTEX_CAPACITY, COLLISION_INITIAL_INDEX_CAPACITY) {}

CollisionMeshBuilder::CollisionMeshBuilder() {
    for (auto& slice : faceSlices) {
        // Each layout addresses one byte per block of the chunk, so all six slices have the same
        // size.
        slice.resize(CHUNK_BLOCK_COUNT);
    }
}

void rebuildCollisionMesh(const uint8_t* ownTerrain, const ZeroPageVector<uint8_t>& faceFlags,
                          CollisionMeshBuilder& builder) {
    writeExposedFaces(ownTerrain, faceFlags, builder);
    builder.rects.clear();
    for (FaceDirection direction : MERGE_ORDER) {
        uint8_t* slice = builder.faceSlices[direction].data();
        for (int32_t plane = 0; plane < planeCountOf(direction); ++plane) {
            // This skip is also needed for correctness: a plane without cells has no valid
            // planeRows entry for this job.
            if (builder.planeCellCounts[direction][static_cast<size_t>(plane)] == 0) {
                continue;
            }
            mergePlane(slice + plane * planeSizeOf(direction), rowCountOf(direction),
                       builder.planeRows[direction][static_cast<size_t>(plane)], plane, 1 << direction, builder.rects);
        }
    }
    // The mesh and the weld map are cleared together, because the map's values are indices into
    // the mesh's vertices; a key kept from the last job would point at a vertex that is gone.
    builder.mesh.clearMesh();
    builder.weldMap.clear();
    appendQuads(builder);
}
