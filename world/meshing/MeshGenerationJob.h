#pragma once
// The meshing of one chunk for the host. Pushing a job copies, on the pushing thread,
// the terrain of the chunk and its eight neighbours (still compressed where it is), their
// light emitters, the removal placeholders and the boxes of the nearby buildings. A
// worker of job list 2 then computes the chunk's light and, unless the job is light
// only, preprocesses its blocks and builds its collision and render meshes, and hands
// everything to the host through finishChunkMeshing, then the environment-effects
// callback. The worker touches no chunk; it reads only the block-type tables and voxel
// meshers registered before play. The library keeps nothing of the result: it lives in
// a pooled scratch record that the next job overwrites.
//
// jobsInFlight counts a job from its push until both callbacks have returned.
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/JobQueue.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/meshing/CollisionMesh.h"
#include "world/meshing/LightPropagation.h"
#include "world/meshing/MeshPreprocessing.h"
#include "world/meshing/RenderMesh.h"

class ChunkDataBufferPool;

// The steps of a mesh job as the benchmark splits its time.
enum class MeshGenerationStep : uint8_t { Setup, Light, Preprocess, Collision, Render, Callbacks, Count };

struct MeshGenerationStepTimes {
    std::array<int64_t, static_cast<size_t>(MeshGenerationStep::Count)> nanoseconds{};
};

// The terrain of the chunks a scratch record meshed last, decompressed, by their
// compressed frames: a worker meshing chunks row by row finds there the two rows of
// neighbours its last row shared, so that of a job's nine frames about one is
// decompressed. Three rows of nine: about 7 MB once filled. A frame that does not
// decompress is logged each time it is met and reads as empty.
class DecompressedTerrainCache {
public:
    static constexpr size_t ENTRIES = 27;

    // The terrain of the chunk's frame, kept over the next ENTRIES - 1 calls at least,
    // and the highest layer holding a block (highestTerrainLayer).
    const uint8_t* terrainOf(uint64_t chunkId, const uint8_t* frame, size_t frameSize, int32_t& highestLayer);

private:
    struct Entry {
        std::vector<uint8_t> frame;
        std::vector<uint8_t> terrain;
        int32_t highestLayer = -1;
        uint64_t lastUse = 0;
    };
    std::array<Entry, ENTRIES> entries_;
    uint64_t clock_ = 0;
};

// The working memory of one running job (about 30 MB with the mesh buffers at their
// initial size), pooled in the PoolManager and reused: a job allocates nothing large,
// only the mesh buffers grow and stay grown.
class MeshGenerationScratch {
public:
    MeshGenerationScratch() = default;
    MeshGenerationScratch(const MeshGenerationScratch&) = delete;
    MeshGenerationScratch& operator=(const MeshGenerationScratch&) = delete;

    MeshPreprocessingTables tables;
    LightVolume light;
    CollisionMeshBuilder collision;
    RenderMeshBuilder render;
    DecompressedTerrainCache terrainCache;
    // Set by the benchmark: each step's time is added here.
    MeshGenerationStepTimes* stepTimes = nullptr;
};

class QuorJob_MeshGeneration : public QuorJob {
public:
    // Shared with the max-craftable checks.
    static constexpr uint32_t JOB_LIST = 2;

    // Takes a scratch record, meshes, gives both back to their pools.
    void execute() override;
    // Gives back what the job holds and brings the in-flight count down.
    void dropUnrun() override;
    // Everything execute does with a scratch record of the caller's; the job stays the
    // caller's to release.
    void mesh(MeshGenerationScratch& scratch);

    // A terrain copy: the raw 262,144-byte array, or (compressedSize > 0) a zstd frame.
    struct GatheredChunk {
        uint64_t chunkId = 0;
        std::vector<uint8_t>* buffer = nullptr;
        int32_t compressedSize = 0;
    };

    uint64_t chunkId = 0;
    bool lightOnly = false;
    // Slot (dz + 1) * 3 + (dx + 1), the job's own chunk in slot 4.
    nineGrid grid;
    std::vector<TerrainRemovalPlaceholder> placeholders;
    // The nearby buildings whose template covers the ground beneath them, and all of them.
    std::vector<MeshBuildingBox> coveringBoxes;
    std::vector<MeshBuildingBox> allBoxes;
    ChunkDataBufferPool* bufferPool = nullptr;
    std::array<GatheredChunk, 9> gatheredChunks;
    std::array<BlockLightEmitterList, 9> lightEmitters;
    // Of each chunk of the grid once decompressed: a layer at or above its highest block.
    std::array<int32_t, 9> highestLayers{};

private:
    void releaseGatheredChunks();
    // On the worker, with its own zstd context (foundation/ZstdContexts.h), through the
    // record's cache: the job's own chunk into a copy of its own, which meshing writes.
    void decompressGatheredChunks(DecompressedTerrainCache& cache);
    void handResultsToHost(MeshGenerationScratch& scratch);
};

// The buildings near a chunk for its mesh job: every building whose box overlaps the
// area goes into allBoxes and, when its template covers the ground, into coveringBoxes,
// in ascending id. Buildings live above the world, so the life cycle names the source;
// unset, a chunk has no buildings near it.
class MeshingBuildingSource {
public:
    virtual void gatherBoxes(const AABB& area, std::vector<MeshBuildingBox>& allBoxes,
                             std::vector<MeshBuildingBox>& coveringBoxes) = 0;

protected:
    ~MeshingBuildingSource() = default;
};
extern MeshingBuildingSource* meshingBuildingSource;

// Whether the chunk and its eight neighbours are all registered with rendering.
bool canPushMeshGenerationJob(uint64_t chunkId);
// Prepares a job on this thread and queues it; false (logged, nothing queued, the
// in-flight count as before) when a chunk of the nine is missing or its terrain cannot
// be copied.
bool pushMeshGenerationJob(uint64_t chunkId, int32_t priority, bool lightOnly);
// The preparation alone: a job ready for mesh() or the queue, or null as above.
QuorJob_MeshGeneration* prepareMeshGenerationJob(uint64_t chunkId, int32_t priority, bool lightOnly);
void releaseMeshGenerationJob(QuorJob_MeshGeneration* job);
