/*
 * Turns one chunk's terrain copy and its preprocessing tables into three vertex and index buffers:
 * two detail levels of the plain mesh and one trimmed mesh whose vertices carry blend data. The
 * trimmed pass emits flagged blocks one at a time, while the level pass merges neighbours with the
 * same look into strips and stretches one block mesh over them. Both passes append to growing
 * buffers, with mesh indices shifted by the vertices already there. Once the level pass has ended,
 * each level is welded into shared positions with index lists of their own.
 */
#include "world/meshing/RenderMesh.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "foundation/ChunkConstants.h"
#include "foundation/Log.h"
#include "world/WorldGenTables.h"
#include "world/meshing/MeshPreprocessing.h"
#include "world/meshing/VoxelMesher.h"
#include "world/noise/NoiseMath.h"

namespace {

// Starting sizes of the buffers, followed by the growth steps that the emit functions hand to
// reserve.
constexpr int32_t INITIAL_VERTEX_CAPACITY = 64000;
constexpr int32_t INITIAL_INDEX_CAPACITY = 128000;
constexpr int32_t VERTEX_GROWTH = 32000;
constexpr int32_t INDEX_GROWTH = 48000;

// Each fault of registered content is reported once per process, then met silently.
std::atomic<bool> lodBadTriangleReported{false};
std::atomic<bool> trimmedBadTriangleReported{false};
std::atomic<bool> emptyMeshSlotReported{false};

bool firstReport(std::atomic<bool>& reported) {
    // The exchange sets the flag and returns its old value in one atomic step, so of several mesh
    // threads arriving together just one gets true.
    return !reported.exchange(true);
}

// A configuration that selects a slot the host left empty: the block gets no mesh.
void reportEmptySlot(uint8_t blockType, int32_t configuration, int32_t level) {
    if (firstReport(emptyMeshSlotReported)) {
        logError("Voxel mesher of terrainTypeIdx={} has no mesh for configuration {} at level {}", blockType,
                 configuration, level);
    }
}

// The unsigned casts let one comparison cover both ends of the range: -1 becomes 4294967295 and
// fails like an index that is too large. With a vertex count of 0 no triangle passes.
bool triangleValid(const int32_t* triangle, int32_t vertexCount) {
    return static_cast<uint32_t>(triangle[0]) < static_cast<uint32_t>(vertexCount) &&
           static_cast<uint32_t>(triangle[1]) < static_cast<uint32_t>(vertexCount) &&
           static_cast<uint32_t>(triangle[2]) < static_cast<uint32_t>(vertexCount);
}

// Meant for a triangle that triangleValid has refused, to give the log the first offending index.
// The final 0 is reached only when all three are in range.
int32_t firstBadIndex(const int32_t* triangle, int32_t vertexCount) {
    for (int32_t k = 0; k < 3; ++k) {
        if (static_cast<uint32_t>(triangle[k]) >= static_cast<uint32_t>(vertexCount)) {
            return triangle[k];
        }
    }
    return 0;
}

enum class MeshKind { Lod, Trimmed };

// Hands on the indices of the mesh's triangles in order. A triangle that names no vertex
// of the mesh is dropped; the first in the process for each kind of mesh is reported and
// the mesh validated.
template <typename Append>
void forEachValidTriangleIndex(const VoxelMesh& mesh, MeshKind kind, Append append) {
    const int32_t meshVertices = mesh.vertexCount();
    const int32_t meshIndices = mesh.indexCount();
    // One or two indices left over at the end are ignored: with 7 indices the loop runs for t = 0
    // and t = 3, then stops.
    for (int32_t t = 0; t + 2 < meshIndices; t += 3) {
        const int32_t* triangle = mesh.indices.data() + t;
        if (!triangleValid(triangle, meshVertices)) {
            const int32_t bad = firstBadIndex(triangle, meshVertices);
            if (kind == MeshKind::Lod && firstReport(lodBadTriangleReported)) {
                logError("LODMESH: meshTri={}, meshPositionCount={}", bad, meshVertices);
                mesh.validate();
            } else if (kind == MeshKind::Trimmed && firstReport(trimmedBadTriangleReported)) {
                logError("TRIMMESH: meshTri={}, meshPositionCount={}", bad, meshVertices);
                mesh.validate();
            }
            // Only the triangle is left out. The vertices of the mesh have already been written,
            // so the indices of its other triangles still fit.
            continue;
        }
        append(triangle[0]);
        append(triangle[1]);
        append(triangle[2]);
    }
}

// Packs a position into one key, 16 bits per axis in hundredths of a block, so that vertices
// agreeing on all three values become one. Position (1, 2, 3) gives 100, 200 and 300 in the low,
// middle and high fields. A height of 256 gives 25600, which still fits its field.
uint64_t weldKey(float x, float y, float z) {
    auto hundredths = [](float value) {
        // The cast to 16 bits keeps a negative coordinate from spilling ones into the neighbouring
        // fields; the cast to 64 bits must come before the shift by 32.
        return static_cast<uint64_t>(static_cast<uint16_t>(noise_math::truncToInt32(value * 100)));
    };
    return hundredths(x) | hundredths(y) << 16 | hundredths(z) << 32;
}

struct Placement {
    // Run lengths in blocks, 1 where there is no run. With stretchX = 5 and x = 3, a vertex at
    // local 0 lands on 3 and one at local 1 lands on 8. The trimmed mesh does not read them.
    int32_t stretchX;
    int32_t stretchZ;
    int32_t x;
    int32_t y;
    int32_t z;
    float shade;
    uint8_t type;
};

// Appends one block mesh, stretched over its run, to a level. Room is reserved first because
// vertices are written by position, not pushed.
void emitLod(LodMeshBuffer& buffer, const VoxelMesh& mesh, const Placement& at) {
    const int32_t meshVertices = mesh.vertexCount();
    const int32_t meshIndices = mesh.indexCount();
    if (buffer.reserve(meshVertices, meshIndices, VERTEX_GROWTH, INDEX_GROWTH)) {
        // weldLod fills the welded lists at the same positions as the index lists, so they have to
        // grow along with them.
        buffer.weldedIndices16.resize(buffer.indices16.size());
        buffer.weldedIndices32.resize(buffer.indices32.size());
    }
    // Mesh indices count from 0, so they are shifted by the vertices already present: with 500 in
    // the buffer, triangle 0, 1, 2 becomes 500, 501, 502.
    const int32_t base = buffer.vertexCount;
    // The half puts the number in the middle of its integer step: type 7 travels as 7.5, and
    // dropping the fraction still gives 7 after a small rounding error.
    const float type = static_cast<float>(at.type) + 0.5f;
    for (int32_t j = 0; j < meshVertices; ++j) {
        const float* p = mesh.positions.data() + static_cast<size_t>(j) * 3;
        const float* n = mesh.normals.data() + static_cast<size_t>(j) * 3;
        // Only coordinates exactly at the block's far side stretch over the run.
        const float x = (p[0] == 1.0f ? static_cast<float>(at.stretchX) : p[0]) + static_cast<float>(at.x);
        // Height is not stretched, since runs go along x or z and stay within one layer.
        const float y = p[1] + static_cast<float>(at.y);
        const float z = (p[2] == 1.0f ? static_cast<float>(at.stretchZ) : p[2]) + static_cast<float>(at.z);
        buffer.bounds.widen(x, y, z);
        buffer.vertices[static_cast<size_t>(base + j)] = {
            x, y, z, n[0], n[1], n[2], at.shade, type, 1.0f - p[1], static_cast<float>(at.y)};
    }
    forEachValidTriangleIndex(mesh, MeshKind::Lod,
                              [&](int32_t index) { buffer.appendIndex(static_cast<uint32_t>(base + index)); });
    buffer.vertexCount += meshVertices;
}

// The welded positions and index lists of a finished level: positions are met in vertex
// order, as emitted. The lookups miss the cache mostly, so each one's slot is asked for
// some vertices ahead.
void weldLod(LodMeshBuffer& buffer) {
    constexpr int32_t LOOKUPS_AHEAD = 16;
    // Sized by the vertex storage rather than the vertices in use, so it is resized again only
    // after the storage itself has grown.
    if (buffer.weldedIndexOfVertex.size() < buffer.vertices.size()) {
        buffer.weldedIndexOfVertex.resize(buffer.vertices.size());
    }
    const LodVertex* vertices = buffer.vertices.data();
    const int32_t vertexCount = buffer.vertexCount;
    auto keyOf = [vertices](int32_t j) {
        const LodVertex& vertex = vertices[j];
        return weldKey(vertex.x, vertex.y, vertex.z);
    };
    // The main loop asks for slots 16 vertices ahead, so the slots of vertices 0 to 15 have to be
    // requested here.
    for (int32_t j = 0; j < std::min(LOOKUPS_AHEAD, vertexCount); ++j) {
        buffer.weldMap.prefetch(keyOf(j));
    }
    for (int32_t j = 0; j < vertexCount; ++j) {
        if (j + LOOKUPS_AHEAD < vertexCount) {
            buffer.weldMap.prefetch(keyOf(j + LOOKUPS_AHEAD));
        }
        const LodVertex& vertex = vertices[j];
        bool inserted = false;
        // The index a new position would get, read before the push below. A new key is stored with
        // this number and its position lands exactly there; a known key yields the index of the
        // vertex that came first, whose exact coordinates stand for the whole group.
        const auto weldedCount = static_cast<int32_t>(buffer.weldedPositions.size());
        const int32_t welded = buffer.weldMap.findOrInsert(keyOf(j), weldedCount, inserted);
        if (inserted) {
            buffer.weldedPositions.push_back({vertex.x, vertex.y, vertex.z});
        }
        buffer.weldedIndexOfVertex[static_cast<size_t>(j)] = welded;
    }
    // Every index is translated through its vertex, so triangles keep their order and number and
    // indexCount holds for the welded lists too.
    for (int32_t at = 0; at < buffer.indexCount; ++at) {
        const auto vertex = static_cast<size_t>(buffer.indices32[static_cast<size_t>(at)]);
        const auto welded = static_cast<uint32_t>(buffer.weldedIndexOfVertex[vertex]);
        // The 16-bit list matches the 32-bit one as long as the level has no more than 65536
        // welded positions; beyond that only the low 16 bits are kept here.
        buffer.weldedIndices16[static_cast<size_t>(at)] = static_cast<uint16_t>(welded);
        buffer.weldedIndices32[static_cast<size_t>(at)] = welded;
    }
}

// The blend partners of a trimmed block: a type and its 9-bit mask.
struct BlendType {
    uint8_t type;
    int32_t mask;
};

// Appends one block without stretching, as its masks describe the surroundings of that block
// alone. Besides the chunk position, each vertex carries its x and z inside the block (p[0] and
// p[2]), the block's own mask and two partners with theirs.
void emitTrimmed(TrimmedMeshBuffer& buffer, const VoxelMesh& mesh, const Placement& at, int32_t ownMask,
                 const BlendType& first, const BlendType& second) {
    const int32_t meshVertices = mesh.vertexCount();
    const int32_t meshIndices = mesh.indexCount();
    buffer.reserve(meshVertices, meshIndices, VERTEX_GROWTH, INDEX_GROWTH);
    const int32_t base = buffer.vertexCount;
    for (int32_t j = 0; j < meshVertices; ++j) {
        const float* p = mesh.positions.data() + static_cast<size_t>(j) * 3;
        const float* n = mesh.normals.data() + static_cast<size_t>(j) * 3;
        const float x = p[0] + static_cast<float>(at.x);
        const float y = p[1] + static_cast<float>(at.y);
        const float z = p[2] + static_cast<float>(at.z);
        buffer.bounds.widen(x, y, z);
        buffer.vertices[static_cast<size_t>(base + j)] = {x,
                                                          y,
                                                          z,
                                                          n[0],
                                                          n[1],
                                                          n[2],
                                                          at.shade,
                                                          static_cast<float>(at.type) + 0.5f,
                                                          1.0f - p[1],
                                                          static_cast<float>(at.y),
                                                          static_cast<float>(ownMask),
                                                          p[0],
                                                          p[2],
                                                          static_cast<float>(first.type) + 0.5f,
                                                          static_cast<float>(first.mask),
                                                          static_cast<float>(second.type) + 0.5f,
                                                          static_cast<float>(second.mask)};
    }
    forEachValidTriangleIndex(mesh, MeshKind::Trimmed,
                              [&](int32_t index) { buffer.appendIndex(static_cast<uint32_t>(base + index)); });
    buffer.vertexCount += meshVertices;
}

// The block's shading value, negated on a block whose type asks for it when nothing of
// at least its rank lies above.
float shadeOf(const BlockRenderInfo& info, uint8_t value, int32_t configuration) {
    // With renderFlagA set and nothing covering the block, a value of 40 becomes -40. A value of 0
    // becomes negative zero, which compares equal to 0.
    const auto shade = static_cast<float>(value);
    const bool covered = (configuration & (1 << CONFIGURATION_BIT_ABOVE)) != 0;
    return !covered && info.renderFlagA != 0 ? -shade : shade;
}

// Masks of the 3 x 3 cells of a layer (bit = cell number, row z - 1 first).
constexpr int32_t ORTHOGONAL_CELLS[9] = {
    0b000001010, 0b000010101, 0b000100010, 0b001010001, 0b010101010,
    0b100010100, 0b010001000, 0b101010000, 0b010100000};

// Marks the cells holding the type, plus the empty cells that share an edge with one of them. With
// the type in centre cell 4 alone and the rest empty, cells 1, 3, 5 and 7 join and the mask is 2 +
// 8 + 16 + 32 + 128 = 186. A cell holding another type is not marked.
int32_t blendMask(const uint8_t (&cells)[9], uint8_t type) {
    int32_t holding = 0;
    for (int32_t c = 0; c < 9; ++c) {
        holding |= cells[c] == type ? 1 << c : 0;
    }
    // Additions go into a copy while the test keeps reading holding; otherwise a cell just added
    // would pull in its own neighbours and the mask would spread further than one step.
    int32_t mask = holding;
    for (int32_t c = 0; c < 9; ++c) {
        if (cells[c] == 0 && (ORTHOGONAL_CELLS[c] & holding) != 0) {
            mask |= 1 << c;
        }
    }
    return mask;
}

void trimmedPass(RenderMeshBuilder& builder, const uint8_t* ownTerrain, const MeshPreprocessingTables& tables,
                 const std::array<BlockRenderInfo, 256>& infos) {
    for (int32_t y = 0; y < CHUNKSIZE_Y; ++y) {
        for (int32_t z = 0; z < CHUNK_ROW_STRIDE; ++z) {
            // Rows without a flagged block are passed over as a whole, before any per-block work.
            if (chunkRowIsZero(tables.trimFlags.data() + z * CHUNK_ROW_STRIDE + y * CHUNK_LAYER_STRIDE)) {
                continue;
            }
            for (int32_t x = 0; x < CHUNK_ROW_STRIDE; ++x) {
                const int32_t idx = x + z * CHUNK_ROW_STRIDE + y * CHUNK_LAYER_STRIDE;
                if (tables.trimFlags[static_cast<size_t>(idx)] == 0) {
                    continue;
                }
                const uint8_t t = ownTerrain[idx];
                const BlockRenderInfo& info = infos[t];
                if (info.voxelMesher == nullptr) {
                    continue;
                }
                const int32_t configuration = tables.neighbourConfig[static_cast<size_t>(idx)];
                uint8_t cells[9];
                for (int32_t c = 0; c < 9; ++c) {
                    // Cell c lies at x + c % 3 - 1 and z + c / 3 - 1: cell 0 is the corner at x -
                    // 1, z - 1, cell 4 the block itself, cell 5 its neighbour at x + 1. For a
                    // block at x = 0, cell 0 reads x = -1, which the border of the table provides.
                    const uint8_t u = tables.blockTypes[borderedIdx(x + c % 3 - 1, y, z + c / 3 - 1)];
                    // Types that do not blend are entered as 0, so blendMask treats them like
                    // empty cells and may extend a neighbouring type over them.
                    cells[c] = infos[u].renderFlagB != 0 ? u : 0;
                }
                // Other blending types around, most cells first, first met among equals.
                BlendType listed[8];
                // Runs parallel to listed, so the sort below must swap both. Eight entries are
                // enough as long as the centre cell holds the block's own type or 0, since both
                // are skipped.
                int32_t counts[8];
                int32_t listedCount = 0;
                for (uint8_t u : cells) {
                    if (u == 0 || u == t) {
                        continue;
                    }
                    int32_t k = 0;
                    while (k < listedCount && listed[k].type != u) {
                        ++k;
                    }
                    if (k == listedCount) {
                        listed[listedCount] = {u, 0};
                        counts[listedCount++] = 0;
                    }
                    ++counts[k];
                }
                // Insertion sort keeps the first met first among equal counts.
                for (int32_t k = 1; k < listedCount; ++k) {
                    // The strict comparison is what leaves equals in place: counts 1, 3, 3 for A,
                    // B, C first become B, A, C and then B, C, A, with C stopping behind B.
                    for (int32_t j = k; j > 0 && counts[j] > counts[j - 1]; --j) {
                        std::swap(listed[j], listed[j - 1]);
                        std::swap(counts[j], counts[j - 1]);
                    }
                }
                // Stands in for a missing partner: the block's own type with an empty mask, so the
                // vertex layout is the same with none, one or two partners.
                const BlendType alone{t, 0};
                const BlendType first =
                    listedCount > 0 ? BlendType{listed[0].type, blendMask(cells, listed[0].type)} : alone;
                // A third or later type in the list gets no place in the vertices, which is why
                // the order by cell count matters.
                const BlendType second =
                    listedCount > 1 ? BlendType{listed[1].type, blendMask(cells, listed[1].type)} : alone;
                const VoxelMesh* mesh = info.voxelMesher->meshFor(0, static_cast<uint32_t>(configuration));
                if (mesh == nullptr) {
                    reportEmptySlot(t, configuration, 0);
                    continue;
                }
                // The shade comes from visual0 even for a type that has a tiler, unlike in
                // lodPass.
                const Placement at{1, 1, x, y, z, shadeOf(info, info.visual0, configuration), t};
                emitTrimmed(builder.trimmed, *mesh, at, blendMask(cells, t), first, second);
            }
        }
    }
}

// The level-0 mesh of the configuration met last: runs of hidden blocks share one, so
// it is looked up once for them.
struct LevelZeroLookup {
    // The mesher must not be null; callers test that first. As the stored mesher starts out null,
    // the first call cannot match and does fill the fields.
    void lookUp(const VoxelMesher* forMesher, int32_t forConfiguration) {
        if (forMesher == mesher && forConfiguration == configuration) {
            return;
        }
        mesher = forMesher;
        configuration = forConfiguration;
        // Kept because lodPass uses the same slot number to find the level-1 mesh.
        meshIdx = mesher->configTable[static_cast<uint32_t>(configuration)];
        level0 = mesher->levels[0][meshIdx].get();
        // A missing mesh also counts 0 vertices, so callers have to look at level0 itself to tell
        // a missing mesh from an empty one.
        level0Vertices = level0 == nullptr ? 0 : level0->vertexCount();
    }

    const VoxelMesher* mesher = nullptr;
    int32_t configuration = 0;
    uint32_t meshIdx = 0;
    const VoxelMesh* level0 = nullptr;
    int32_t level0Vertices = 0;
};

// A row of one block type and one configuration whose level-0 mesh is present and
// empty: every block of it is passed over, as the scan would.
bool rowHasNoLevelZeroMesh(const uint8_t* types, const int32_t* configurations,
                           const std::array<BlockRenderInfo, 256>& infos, LevelZeroLookup& last) {
    const uint8_t t = types[0];
    const int32_t configuration = configurations[0];
    // Gathered with & and without an early exit, which keeps the loop free of branches and easy to
    // vectorise.
    int32_t uniform = 1;
    for (int32_t x = 0; x < CHUNK_ROW_STRIDE; ++x) {
        uniform &= (types[x] == t ? 1 : 0) & (configurations[x] == configuration ? 1 : 0);
    }
    const VoxelMesher* mesher = infos[t].voxelMesher;
    // Mixed rows, empty rows and types without a mesher are left to the block scan, which treats
    // or reports them one by one.
    if (uniform == 0 || t == 0 || mesher == nullptr) {
        return false;
    }
    last.lookUp(mesher, configuration);
    // A missing mesh returns false so that the scan reaches the block and reports the empty slot;
    // only a mesh that is present without vertices lets the row be skipped.
    return last.level0 != nullptr && last.level0Vertices == 0;
}

void lodPass(RenderMeshBuilder& builder, uint8_t* ownTerrain, const MeshPreprocessingTables& tables,
             const std::array<BlockRenderInfo, 256>& infos) {
    const int32_t* configurations = tables.neighbourConfig.data();
    const int32_t* tilerMasks = tables.tilerMask.data();
    // Lives across rows and layers, so neighbouring rows of the same hidden block type reuse one
    // lookup.
    LevelZeroLookup last;
    for (int32_t y = 0; y < CHUNKSIZE_Y; ++y) {
        for (int32_t z = 0; z < CHUNK_ROW_STRIDE; ++z) {
            const int32_t rowStart = z * CHUNK_ROW_STRIDE + y * CHUNK_LAYER_STRIDE;
            if (chunkRowIsZero(ownTerrain + rowStart)) {
                continue;
            }
            if (rowHasNoLevelZeroMesh(ownTerrain + rowStart, configurations + rowStart, infos, last)) {
                continue;
            }
            for (int32_t x = 0; x < CHUNK_ROW_STRIDE; ++x) {
                const int32_t idx = x + z * CHUNK_ROW_STRIDE + y * CHUNK_LAYER_STRIDE;
                const uint8_t t = ownTerrain[idx];
                // Either an empty block or one that a run along z has already taken.
                if (t == 0) {
                    continue;
                }
                const BlockRenderInfo& info = infos[t];
                const VoxelMesher* mesher = info.voxelMesher;
                if (mesher == nullptr) {
                    logError("Mesher is null for terrainTypeIdx={}", t);
                    continue;
                }
                const int32_t configuration = configurations[idx];
                last.lookUp(mesher, configuration);
                const uint32_t meshIdx = last.meshIdx;
                const VoxelMesh* level0 = last.level0;
                if (level0 == nullptr) {
                    reportEmptySlot(t, configuration, 0);
                    continue;
                }
                if (last.level0Vertices == 0) {
                    continue;
                }
                // Checked before anything is emitted: a block lacking its level-1 mesh is left out
                // of both levels, so the two cover the same blocks.
                const VoxelMesh* level1 = mesher->levels[1][meshIdx].get();
                if (level1 == nullptr) {
                    reportEmptySlot(t, configuration, 1);
                    continue;
                }
                const VoxelTiler* tiler = info.voxelTiler;
                const int32_t tilerMask = tilerMasks[idx];
                // One shade serves the whole run; where a tiler supplies it, joins demands an
                // equal tiler mask, so it holds for each block of the run.
                const uint8_t shadeValue = tiler != nullptr ? tiler->shadeFor(static_cast<uint32_t>(tilerMask)) : info.visual0;
                // A neighbour joins the run with the same type, the same mesh and, where
                // a tile table shades the type, the same tile.
                auto joins = [&](int32_t other) {
                    // Equal configurations settle the matter without a lookup. Different ones can
                    // still select the same mesh, hence the comparison of mesh pointers.
                    return ownTerrain[other] == t &&
                           (configurations[other] == configuration ||
                            mesher->meshFor(0, static_cast<uint32_t>(configurations[other])) == level0) &&
                           (tiler == nullptr || tilerMasks[other] == tilerMask);
                };
                // Runs grow along x first, and along z only if no neighbour in x joined, so the
                // result is a strip one block wide. Both directions stop at the chunk's edge.
                int32_t lengthX = 1;
                while (x + lengthX < CHUNK_ROW_STRIDE && joins(idx + lengthX)) {
                    ++lengthX;
                }
                int32_t lengthZ = 1;
                if (lengthX == 1) {
                    while (z + lengthZ < CHUNK_ROW_STRIDE && joins(idx + lengthZ * CHUNK_ROW_STRIDE)) {
                        // Passed over when the scan reaches it.
                        ownTerrain[idx + lengthZ * CHUNK_ROW_STRIDE] = 0;
                        ++lengthZ;
                    }
                }
                const Placement at{lengthX, lengthZ, x, y, z, shadeOf(info, shadeValue, configuration), t};
                emitLod(builder.lods[0], *level0, at);
                emitLod(builder.lods[1], *level1, at);
                // The loop's own ++x adds the last step: a run of 5 from x = 3 sets x to 7, and
                // the scan goes on at 8. Blocks taken along x therefore need no zeroing.
                x += lengthX - 1;
            }
        }
    }
}

}  // namespace

// The welded index lists start at the capacity given to the index lists, and emitLod keeps them
// equal from there on.
LodMeshBuffer::LodMeshBuffer()
    : MeshBuffer(INITIAL_VERTEX_CAPACITY, INITIAL_INDEX_CAPACITY),
      weldedIndices16(INITIAL_INDEX_CAPACITY),
      weldedIndices32(INITIAL_INDEX_CAPACITY),
      weldedIndexOfVertex(INITIAL_VERTEX_CAPACITY) {}

// The map's values are indices into weldedPositions, so the two must be emptied together; a key
// left over would point at a position that is gone.
void LodMeshBuffer::clear() {
    clearMesh();
    weldedPositions.clear();
    weldMap.clear();
}

TrimmedMeshBuffer::TrimmedMeshBuffer() : MeshBuffer(INITIAL_VERTEX_CAPACITY, INITIAL_INDEX_CAPACITY) {}

void RenderMeshBuilder::clear() {
    for (LodMeshBuffer& lod : lods) {
        lod.clear();
    }
    trimmed.clearMesh();
}

// The tables must have been computed from this same terrain, as both are read by the same block
// index. ownTerrain is used up: afterwards it has zeros where blocks were merged along z, so it no
// longer describes the chunk.
void rebuildRenderMesh(RenderMeshBuilder& builder, uint8_t* ownTerrain, const MeshPreprocessingTables& tables,
                       const std::array<BlockRenderInfo, 256>& blockRenderInfos) {
    if (builder.building) {
        logError("Calling rebuildMesh while a mesh is already beint built!");
    }
    builder.building = true;
    builder.clear();
    // Has to come before lodPass, which zeroes merged blocks in ownTerrain; a flagged block in
    // such a run would then be read as type 0 here.
    trimmedPass(builder, ownTerrain, tables, blockRenderInfos);
    lodPass(builder, ownTerrain, tables, blockRenderInfos);
    for (LodMeshBuffer& lod : builder.lods) {
        // Welding needs the final vertex and index counts, so it waits until the whole level has
        // been emitted. It relies on the map and positions emptied by clear above.
        weldLod(lod);
    }
    builder.building = false;
}
