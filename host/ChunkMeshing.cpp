/*
 * Gives the library simple cube meshes to build chunks from, then pushes mesh jobs and reduces
 * every result to counts and digests. The results arrive on the library's worker threads: the two
 * callbacks write into one list behind a lock, and a per-thread index ties an environment-effects
 * call to the mesh result the same worker delivered just before. A receiver has to be alive before
 * jobs are pushed, and its list is taken only after the jobs have drained. The start-area function
 * runs the whole sequence: register the meshers, create the receiver, push, wait, sum.
 */
#include "host/ChunkMeshing.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "host/MeshingExportTypes.h"
#include "host/SampleContent.h"
#include "host/StartArea.h"

namespace host {
namespace {

// The sample world's terrain block types (SampleWorld.cpp), the ore vein's last, and grass among them.
constexpr uint8_t FIRST_TERRAIN_TYPE = 1;
// Inclusive, so the range covers eleven types.
constexpr uint8_t LAST_TERRAIN_TYPE = 11;
// The floor's building-part block type (host/SampleContent.cpp) is meshed as a cube too.
constexpr uint8_t FLOOR_BLOCK_TYPE = 130;
// One table entry for each value of a 19-bit configuration, 524,288 in all. The cube looks at only
// six of those bits, so many entries are equal.
constexpr int32_t CONFIGURATIONS = 1 << 19;
constexpr uint32_t TILER_MASKS = 1u << 9;

// The cube's faces in the order of the mesh index bits: the configuration bit of the
// neighbour that hides it, the face's four corners and its normal.
struct CubeFace {
    // A set bit hides the face, a clear one shows it.
    int32_t neighbourBit;
    // Listed so that the triangles 0-1-2 and 0-2-3 wind the same way on all six faces: the cross
    // product of their edges points along the normal. Reordering the corners of a face would turn
    // it inside out.
    float corners[4][3];
    float normal[3];
};
constexpr CubeFace CUBE_FACES[6] = {
    {10, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {1, 0, 0}},
    {8, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {-1, 0, 0}},
    {16, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {0, 1, 0}},
    {2, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {0, -1, 0}},
    {12, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {0, 0, 1}},
    {6, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 0, -1}},
};

// Positions and normals run in parallel, three floats per vertex, so the vertex count is the
// number of positions divided by 3.
struct CubeMesh {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<int32_t> indices;
};

// Bit f of the argument shows face f of the table above. 0 gives an empty mesh and 63 the full
// cube, with 24 vertices and 36 indices. Corners are not shared between faces, because each face
// needs its own normal.
CubeMesh cubeMesh(int32_t shownFaces) {
    CubeMesh mesh;
    for (int32_t f = 0; f < 6; ++f) {
        if ((shownFaces & (1 << f)) == 0) {
            continue;
        }
        // Taken before the face's corners are added: the second face shown starts at vertex 4, so
        // its indices are 4, 5, 6, 4, 6, 7.
        const auto base = static_cast<int32_t>(mesh.positions.size() / 3);
        for (const auto& corner : CUBE_FACES[f].corners) {
            mesh.positions.insert(mesh.positions.end(), corner, corner + 3);
            mesh.normals.insert(mesh.normals.end(), CUBE_FACES[f].normal, CUBE_FACES[f].normal + 3);
        }
        for (int32_t k : {0, 1, 2, 0, 2, 3}) {
            mesh.indices.push_back(base + k);
        }
    }
    return mesh;
}

uint64_t foldWord(uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * 0x100000001B3ull;
    // A multiply carries changes only towards the higher bits; the shift brings them back down so
    // that they reach the whole word in the next round.
    return hash ^ (hash >> 29);
}

// A word-at-a-time fold of bytes: enough to tell two results apart. Four words at a time
// go to four folds of their own, so that the folds do not wait for each other's
// multiply: a host reading the meshes costs about a copy of them, not a chain of them.
uint64_t digestBytes(uint64_t hash, const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t i = 0;
    // A run of 45 bytes goes 32 through the lanes, 8 as one word and 5 byte by byte. Runs shorter
    // than 32 skip the lanes, and an empty one returns the hash as it came.
    if (bytes >= 32) {
        // The lanes start from different values, so the same words arranged differently across the
        // lanes still give different results.
        uint64_t lanes[4] = {hash, hash + 1, hash + 2, hash + 3};
        for (; i + 32 <= bytes; i += 32) {
            uint64_t words[4];
            // Copied rather than read through a cast pointer, because the data need not be aligned
            // to eight bytes.
            std::memcpy(words, p + i, 32);
            for (size_t k = 0; k < 4; ++k) {
                lanes[k] = foldWord(lanes[k], words[k]);
            }
        }
        for (uint64_t lane : lanes) {
            hash = foldWord(hash, lane);
        }
    }
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        hash = foldWord(hash, word);
    }
    for (; i < bytes; ++i) {
        hash = (hash ^ p[i]) * 0x100000001B3ull;
    }
    return hash;
}

// With a count of 0 or less the pointer is not touched, so an absent array may be null. The
// element size is given explicitly where a vertex is wider than the float its pointer names.
template <typename T>
uint64_t digestArray(uint64_t hash, const T* data, int32_t count, size_t elementBytes = sizeof(T)) {
    return count > 0 ? digestBytes(hash, data, static_cast<size_t>(count) * elementBytes) : hash;
}

// A mesh's vertices and both of its index lists.
uint64_t digestMesh(uint64_t hash, const float* vertices, int32_t vertexCount, size_t vertexBytes,
                    const uint16_t* indices16, const uint32_t* indices32, int32_t indexCount) {
    // Both index lists are read with the same count, so each has to hold that many entries
    // whenever the count is above 0.
    hash = digestArray(hash, vertices, vertexCount, vertexBytes);
    hash = digestArray(hash, indices16, indexCount);
    return digestArray(hash, indices32, indexCount);
}

// Strides in bytes, passed as element sizes to the digests: 40 is ten floats, 68 is seventeen and
// 12 is three. A wrong stride would read too little or run past the end of the array.
constexpr size_t LOD_VERTEX_BYTES = 40;
constexpr size_t TRIMMED_VERTEX_BYTES = 68;
constexpr size_t POSITION_BYTES = 12;
// 298,248 bytes, two cells more in each dimension than the terrain below, which has 262,144.
constexpr size_t CHUNK_LIGHT_BYTES = size_t{34} * 258 * 34;
constexpr size_t CHUNK_TERRAIN_BYTES = size_t{32} * 32 * 256;

// Guards the result list and the alive flag, which worker threads and the host's thread share.
std::mutex resultsLock;
std::vector<ChunkMeshResult> meshResults;
bool receiverAlive = false;
// The result this worker handed over last, for the environment-effects call after it.
thread_local size_t lastResultOnThisWorker = SIZE_MAX;

void onFinishChunkMeshing(uint64_t chunkId, int32_t priority, int32_t collisionVertexCount,
                          int32_t collisionIndexCount, const float* collisionBoundsMin, const float* collisionBoundsMax,
                          const float* collisionPositions, const uint16_t* collisionIndices16,
                          const uint32_t* collisionIndices32, const float* lod0BoundsMin, const float* lod0BoundsMax,
                          int32_t lod0VertexCount, int32_t lod0IndexCount, const float* lod0Vertices,
                          const uint16_t* lod0Indices16, const uint32_t* lod0Indices32,
                          int32_t lod0WeldedPositionCount, int32_t lod0WeldedIndexCount,
                          const float* lod0WeldedPositions, const uint16_t* lod0WeldedIndices16,
                          const uint32_t* lod0WeldedIndices32, int32_t lod1VertexCount, int32_t lod1IndexCount,
                          const float* lod1Vertices, const uint16_t* lod1Indices16, const uint32_t* lod1Indices32,
                          int32_t lod1WeldedPositionCount, int32_t lod1WeldedIndexCount,
                          const float* lod1WeldedPositions, const uint16_t* lod1WeldedIndices16,
                          const uint32_t* lod1WeldedIndices32, int32_t trimmedVertexCount, int32_t trimmedIndexCount,
                          const float* trimmedVertices, const uint16_t* trimmedIndices16,
                          const uint32_t* trimmedIndices32, int32_t lightOnly, const uint8_t* chunkLight,
                          const uint8_t*) {
    // Only counts and digests are kept and no pointer is stored, so nothing here depends on the
    // library's buffers after the call returns.
    ChunkMeshResult result;
    result.chunkId = chunkId;
    result.priority = priority;
    result.lightOnly = lightOnly == 1;
    result.collisionVertices = collisionVertexCount;
    result.collisionIndices = collisionIndexCount;
    result.lod0Vertices = lod0VertexCount;
    result.lod0Indices = lod0IndexCount;
    result.lod0WeldedPositions = lod0WeldedPositionCount;
    result.lod1Vertices = lod1VertexCount;
    result.lod1Indices = lod1IndexCount;
    result.trimmedVertices = trimmedVertexCount;
    result.trimmedIndices = trimmedIndexCount;
    // The order of the folds is part of the digest: moving one changes every mesh digest, and
    // digests can be compared only if they were taken in the same order.
    uint64_t h = 0xCBF29CE484222325ull;
    h = digestArray(h, collisionBoundsMin, 3);
    h = digestArray(h, collisionBoundsMax, 3);
    h = digestMesh(h, collisionPositions, collisionVertexCount, POSITION_BYTES, collisionIndices16,
                   collisionIndices32, collisionIndexCount);
    h = digestArray(h, lod0BoundsMin, 3);
    h = digestArray(h, lod0BoundsMax, 3);
    h = digestMesh(h, lod0Vertices, lod0VertexCount, LOD_VERTEX_BYTES, lod0Indices16, lod0Indices32, lod0IndexCount);
    h = digestMesh(h, lod0WeldedPositions, lod0WeldedPositionCount, POSITION_BYTES, lod0WeldedIndices16,
                   lod0WeldedIndices32, lod0WeldedIndexCount);
    h = digestMesh(h, lod1Vertices, lod1VertexCount, LOD_VERTEX_BYTES, lod1Indices16, lod1Indices32, lod1IndexCount);
    h = digestMesh(h, lod1WeldedPositions, lod1WeldedPositionCount, POSITION_BYTES, lod1WeldedIndices16,
                   lod1WeldedIndices32, lod1WeldedIndexCount);
    h = digestMesh(h, trimmedVertices, trimmedVertexCount, TRIMMED_VERTEX_BYTES, trimmedIndices16, trimmedIndices32,
                   trimmedIndexCount);
    result.meshDigest = h;
    // Read at its full size whatever the counts say, so the light has to be there in every call,
    // also for a job that brings no mesh.
    result.lightDigest = digestBytes(0xCBF29CE484222325ull, chunkLight, CHUNK_LIGHT_BYTES);
    // Locked only now, after the hashing, so that workers digest their meshes side by side and
    // wait for each other just for the append.
    const std::lock_guard<std::mutex> guard(resultsLock);
    // The size before the append is the index of the new entry: with five results stored, this one
    // becomes number 5.
    lastResultOnThisWorker = meshResults.size();
    meshResults.push_back(result);
}

void onSpawnEnvironmentEffects(uint64_t chunkId, const uint8_t* terrain, const int32_t*, uint64_t boxCount) {
    // Hashed before the lock is taken, for the same reason as the meshes.
    const uint64_t terrainDigest = digestBytes(0xCBF29CE484222325ull, terrain, CHUNK_TERRAIN_BYTES);
    const std::lock_guard<std::mutex> guard(resultsLock);
    // The first test covers a worker without a pending result (SIZE_MAX) and an index left over
    // from a list that has been taken since. The second makes sure the entry belongs to this
    // chunk. Otherwise the call is dropped.
    if (lastResultOnThisWorker >= meshResults.size() || meshResults[lastResultOnThisWorker].chunkId != chunkId) {
        return;
    }
    ChunkMeshResult& result = meshResults[lastResultOnThisWorker];
    result.environmentEffects = true;
    result.boxCount = boxCount;
    result.terrainDigest = terrainDigest;
    // Used up, so another call on this worker cannot overwrite the entry.
    lastResultOnThisWorker = SIZE_MAX;
}

}  // namespace

int registerSampleVoxelMeshers(const NativeLibrary& library) {
    std::vector<uint32_t> table(CONFIGURATIONS);
    // Turns each configuration into the set of faces to show. Configuration 0 has no hiding
    // neighbour and gives 63; with only bit 10 set, face 0 is hidden and the entry is 62.
    for (int32_t configuration = 0; configuration < CONFIGURATIONS; ++configuration) {
        uint32_t shown = 0;
        for (int32_t f = 0; f < 6; ++f) {
            shown |= (configuration & (1 << CUBE_FACES[f].neighbourBit)) == 0 ? 1u << f : 0u;
        }
        table[static_cast<size_t>(configuration)] = shown;
    }
    const int32_t mesher = library.get<native::CreateVoxelMesherFn>("chunks_createVoxelMesher")(
        table.data(), CONFIGURATIONS, SAMPLE_MESHES_PER_LEVEL, 2, SAMPLE_MESHER_RANK);
    if (mesher < 0) {
        throw std::runtime_error("the sample voxel mesher was refused");
    }
    auto addMesh = library.get<native::AddVoxelMeshToMesherFn>("chunks_addVoxelMeshToMesher");
    // The mesh index is the same face set that the table holds, so table and meshes have to keep
    // one bit order. Both levels get identical cubes.
    for (int32_t level = 0; level < 2; ++level) {
        for (int32_t shown = 0; shown < SAMPLE_MESHES_PER_LEVEL; ++shown) {
            const CubeMesh mesh = cubeMesh(shown);
            addMesh(mesher, shown, level, mesh.positions.data(), mesh.normals.data(), mesh.indices.data(),
                    static_cast<int32_t>(mesh.positions.size() / 3), static_cast<int32_t>(mesh.indices.size()));
        }
    }
    auto setMesher = library.get<native::SetTerrainTypeVoxelMesherFn>("chunks_setTerrainTypeVoxelMesher");
    int given = 0;
    for (int32_t type = FIRST_TERRAIN_TYPE; type <= LAST_TERRAIN_TYPE; ++type) {
        setMesher(type, mesher);
        ++given;
    }
    // Not counted in the answer, which covers the terrain types only and is 11.
    setMesher(FLOOR_BLOCK_TYPE, mesher);
    std::vector<uint32_t> grassTiles(TILER_MASKS);
    for (uint32_t mask = 0; mask < TILER_MASKS; ++mask) {
        // The mask 0b101 has two bits set and gets shade 2; the nine bits allow shades from 0 to
        // 9.
        grassTiles[mask] = static_cast<uint32_t>(__builtin_popcount(mask));
    }
    library.get<native::CreateVoxelTilerFn>("chunks_createVoxelTiler")(GRASS, grassTiles.data(), TILER_MASKS);
    return given;
}

ChunkMeshReceiver::ChunkMeshReceiver(const NativeLibrary& library) : library_(library) {
    {
        // The lock ends with this block, before the callbacks are registered, because they take
        // the same lock. A second receiver throws here, before it registers anything, so the first
        // one's callbacks and results stay as they are.
        const std::lock_guard<std::mutex> guard(resultsLock);
        if (receiverAlive) {
            throw std::logic_error("one chunk mesh receiver at a time");
        }
        receiverAlive = true;
        meshResults.clear();
    }
    library_.get<native::RegisterFinishChunkMeshingFn>("registerNativeCB_finishChunkMeshing")(&onFinishChunkMeshing);
    library_.get<native::RegisterSpawnEnvironmentEffectsFn>("chunks_registerSpawnEnvironmentEffectsAsyncCB")(
        &onSpawnEnvironmentEffects);
}

// Unregisters before it clears the flag. The other way round, a new receiver could register in
// between and lose its callbacks to the calls here. Let the jobs finish first, since this does not
// wait for them.
ChunkMeshReceiver::~ChunkMeshReceiver() {
    library_.get<native::RegisterFinishChunkMeshingFn>("registerNativeCB_finishChunkMeshing")(nullptr);
    library_.get<native::RegisterSpawnEnvironmentEffectsFn>("chunks_registerSpawnEnvironmentEffectsAsyncCB")(nullptr);
    const std::lock_guard<std::mutex> guard(resultsLock);
    receiverAlive = false;
}

std::vector<ChunkMeshResult> ChunkMeshReceiver::takeMeshes() {
    const std::lock_guard<std::mutex> guard(resultsLock);
    std::vector<ChunkMeshResult> taken;
    // The swap empties the shared list in one short step. An environment-effects call that came
    // after it would no longer find its entry, which is why no job may be in flight.
    taken.swap(meshResults);
    return taken;
}

void waitForMeshJobs(const NativeLibrary& library) {
    auto inFlight = library.get<native::GetMeshGenerationJobsInFlightFn>("chunks_getMeshGenerationJobsInFlight");
    // Counts the jobs of the whole library, not just the caller's, and returns at once when there
    // are none.
    while (inFlight() > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

MeshingSummary meshChunks(const NativeLibrary& library, ChunkMeshReceiver& receiver,
                          const std::vector<uint64_t>& chunkIds) {
    auto canPush = library.get<native::CanPushMeshGenerationJobFn>("chunks_canPushMeshGenerationJob");
    auto push = library.get<native::PushMeshGenerationJobFn>("chunks_pushMeshGenerationJob");
    MeshingSummary summary;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t id : chunkIds) {
        if (canPush(id) != 1) {
            ++summary.skipped;
            continue;
        }
        push(id, 0, 0);
    }
    // Workers append the results, so the list is complete only after this. The time measured
    // covers pushing and waiting, not the summing below.
    waitForMeshJobs(library);
    summary.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Sums everything the receiver holds, so results left from earlier jobs would be counted too.
    // Three indices make one triangle.
    for (const ChunkMeshResult& result : receiver.takeMeshes()) {
        ++summary.chunks;
        summary.vertices += result.lod0Vertices;
        summary.triangles += result.lod0Indices / 3;
        summary.collisionTriangles += result.collisionIndices / 3;
        summary.trimmedTriangles += result.trimmedIndices / 3;
    }
    return summary;
}

MeshingSummary meshStartArea(const NativeLibrary& library, int32_t radiusInChunks) {
    // Creates a new mesher on every call and assigns it to the block types before any job is
    // pushed.
    registerSampleVoxelMeshers(library);
    // Lives until the function returns, so the callbacks stay registered for the whole run and are
    // removed on the way out.
    ChunkMeshReceiver receiver(library);
    const MeshingSummary summary = meshChunks(library, receiver, startAreaChunkIds(radiusInChunks));
    std::printf(
        "host: meshed %d chunks of the start area (%d without all their neighbours): %lld vertices and %lld "
        "triangles at level 0, %lld collision triangles, %lld blended triangles, in %.1f ms\n",
        summary.chunks, summary.skipped, static_cast<long long>(summary.vertices),
        static_cast<long long>(summary.triangles), static_cast<long long>(summary.collisionTriangles),
        static_cast<long long>(summary.trimmedTriangles), summary.milliseconds);
    return summary;
}

}  // namespace host
