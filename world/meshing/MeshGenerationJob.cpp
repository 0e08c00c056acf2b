/*
 * Copies what the mesh of one chunk depends on into a pooled job on the pushing thread, then turns
 * the copies into light and meshes on a worker and lends them to the host. If one of the nine
 * terrains cannot be gathered, the whole job goes back through dropUnrun. Otherwise execute
 * borrows a scratch record and mesh runs the steps in order. The grid's terrain pointers borrow
 * from pooled buffers or from the record's cache and end with releaseGatheredChunks. jobsInFlight
 * rises once per job and falls once, in mesh or in dropUnrun.
 */
#include "world/meshing/MeshGenerationJob.h"

#include <algorithm>
#include <cstring>

#include <zstd.h>

#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "foundation/Profiler.h"
#include "foundation/ZstdContexts.h"
#include "foundation/platform/PageMemory.h"
#include "world/ChunkDataBufferPool.h"
#include "world/WorldPools.h"

MeshingBuildingSource* meshingBuildingSource = nullptr;

namespace {

// The middle of the nine: slotOf(0, 0) = (0 + 1) * 3 + (0 + 1) = 4.
constexpr int32_t OWN_SLOT = 4;

int32_t slotOf(int32_t dx, int32_t dz) {
    return (dz + 1) * 3 + (dx + 1);
}

// Neighbour ids wrap like chunk coordinates do.
uint64_t neighbourId(uint64_t chunkId, int32_t dx, int32_t dz) {
    // Added as unsigned because signed overflow is undefined. An offset of -1 becomes 4294967295,
    // and 5 + 4294967295 wraps to 4; one step past the largest int32 lands on the smallest.
    const auto x = static_cast<uint32_t>(chunkXOfId(chunkId)) + static_cast<uint32_t>(dx);
    const auto z = static_cast<uint32_t>(chunkZOfId(chunkId)) + static_cast<uint32_t>(dz);
    return chunkIdOf(static_cast<int32_t>(x), static_cast<int32_t>(z));
}

// A step's time goes to the benchmark when it asks.
class StepTimer {
public:
    explicit StepTimer(MeshGenerationStepTimes* times) : times_(times) {}
    void lap(MeshGenerationStep step) {
        if (times_ == nullptr) {
            return;
        }
        // Stopped before the sum and started again after it, so the bookkeeping falls into no
        // step. Times add up over jobs until the owner of the record clears them.
        timer_.stop();
        times_->nanoseconds[static_cast<size_t>(step)] += timer_.stopTicks() - timer_.startTicks();
        timer_.start();
    }
    void start() {
        if (times_ != nullptr) {
            timer_.start();
        }
    }

private:
    MeshGenerationStepTimes* times_;
    HighResolutionTimer timer_;
};

// Copies a chunk's terrain as it lies: the resident array, or the compressed frame for
// the worker to decompress.
bool gatherTerrain(ChunkDataBufferPool& pool, const chunk_t& chunk, QuorJob_MeshGeneration::GatheredChunk& entry) {
    // compressedSize tells the worker which form it got: 0 for the raw array, otherwise the
    // frame's length. On failure entry.buffer stays null, so there is nothing to give back for
    // this slot.
    if (chunk.terrainArrayDecompressed != nullptr) {
        entry.buffer = pool.acquire(static_cast<int32_t>(CHUNK_BLOCK_COUNT));
        if (entry.buffer == nullptr) {
            return false;
        }
        std::memcpy(entry.buffer->data(), chunk.terrainArrayDecompressed->terrainArray, CHUNK_BLOCK_COUNT);
        entry.compressedSize = 0;
        return true;
    }
    // A frame of length 0 has to be refused here, since decompressGatheredChunks would take it for
    // a raw array.
    if (chunk.terrainArrayCompressed == nullptr || chunk.terrainArrayCompressedDataSize == 0) {
        logError("Chunk {} has no terrain to mesh", chunk.id);
        return false;
    }
    const auto size = static_cast<int32_t>(chunk.terrainArrayCompressedDataSize);
    entry.buffer = pool.acquire(size);
    if (entry.buffer == nullptr) {
        return false;
    }
    std::memcpy(entry.buffer->data(), chunk.terrainArrayCompressed, static_cast<size_t>(size));
    entry.compressedSize = size;
    return true;
}

void copyLightEmitters(const chunk_t& chunk, BlockLightEmitterList& emitters) {
    emitters.clear();
    for (const auto& [blockIdx, level] : chunk.umap_lightEmitters) {
        emitters.push_back({blockIdx, level});
    }
    // The sort makes the order depend on the block index alone, not on how the map happens to
    // iterate.
    std::sort(emitters.begin(), emitters.end(),
              [](const BlockLightEmitter& a, const BlockLightEmitter& b) { return a.blockIdx < b.blockIdx; });
}

}  // namespace

// Answers for registration only: prepareMeshGenerationJob can still fail afterwards on a chunk
// that has no terrain to copy.
bool canPushMeshGenerationJob(uint64_t chunkId) {
    const chunk_t* chunk = chunkManager->findRenderChunk(chunkId);
    if (chunk == nullptr) {
        return false;
    }
    const uint64_t ownId = chunkIdOf(chunk->chunkX, chunk->chunkZ);
    for (int32_t dz = -1; dz <= 1; ++dz) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if (chunkManager->findRenderChunk(neighbourId(ownId, dx, dz)) == nullptr) {
                return false;
            }
        }
    }
    return true;
}

QuorJob_MeshGeneration* prepareMeshGenerationJob(uint64_t chunkId, int32_t priority, bool lightOnly) {
    NATIVE_PROFILE_SCOPE("QuorJob_MeshGeneration_prepareJob");
    QuorJob_MeshGeneration* job = worldPools->meshGenerationJobs.acquire();
    // Counted before anything can fail, so that dropUnrun, which always subtracts one, balances it
    // on the failure path just as mesh does after a run.
    jobsInFlight.fetch_add(1);
    job->bufferPool = chunkManager->chunkDataBufferPool.get();
    bool complete = true;
    {
        NATIVE_PROFILE_SCOPE("gatherChunks");
        job->jobListIndex = QuorJob_MeshGeneration::JOB_LIST;
        job->chunkId = chunkId;
        job->priority = priority;
        job->lightOnly = lightOnly;
        job->grid = nineGrid{};
        for (int32_t dx = -1; dx <= 1; ++dx) {
            for (int32_t dz = -1; dz <= 1; ++dz) {
                const int32_t slot = slotOf(dx, dz);
                const uint64_t id = neighbourId(chunkId, dx, dz);
                QuorJob_MeshGeneration::GatheredChunk& entry = job->gatheredChunks[static_cast<size_t>(slot)];
                // Set before the lookup: a slot whose chunk is missing keeps the null buffer,
                // which releaseGatheredChunks skips.
                entry = {id, nullptr, 0};
                job->lightEmitters[static_cast<size_t>(slot)].clear();
                const chunk_t* chunk = chunkManager->findRenderChunk(id);
                if (chunk == nullptr) {
                    logError("Chunk does not exist {}", id);
                    complete = false;
                    continue;
                }
                // The call stands left of && so that it still runs after an earlier slot failed;
                // each chunk without terrain is then logged in the same attempt.
                complete = gatherTerrain(*job->bufferPool, *chunk, entry) && complete;
                copyLightEmitters(*chunk, job->lightEmitters[static_cast<size_t>(slot)]);
            }
        }
    }
    // Without all nine chunks there is nothing to mesh: the job goes back unqueued and
    // calls nothing.
    if (!complete) {
        // Gives back the buffers gathered so far along with the job, so the pointer must not be
        // used after this.
        job->dropUnrun();
        return nullptr;
    }
    // Both kinds go into one list, taken for all chunks: mesh and preprocessChunk pick out those
    // that touch this chunk or its border.
    job->placeholders = chunkManager->vec_terrainRemovalPlaceholders;
    job->placeholders.insert(job->placeholders.end(), chunkManager->vec_buildingPartRemovalPlaceholders.begin(),
                             chunkManager->vec_buildingPartRemovalPlaceholders.end());
    // A light-only job hands the host no boxes, never another chunk's.
    job->allBoxes.clear();
    job->coveringBoxes.clear();
    if (!lightOnly && meshingBuildingSource != nullptr) {
        NATIVE_PROFILE_SCOPE("gatherBuildableEntities");
        AABB area;
        // The chunk and one block around it, the border that preprocessing covers. Chunk x = 2
        // starts at 2 * 32 - 1 = 63 and is 34 wide, so it reaches block 96.
        area.set(chunkXOfId(chunkId) * CHUNKSIZE_XZ - 1, 0, chunkZOfId(chunkId) * CHUNKSIZE_XZ - 1,
                 CHUNKSIZE_XZ + 2, CHUNKSIZE_Y, CHUNKSIZE_XZ + 2);
        meshingBuildingSource->gatherBoxes(area, job->allBoxes, job->coveringBoxes);
    }
    return job;
}

bool pushMeshGenerationJob(uint64_t chunkId, int32_t priority, bool lightOnly) {
    QuorJob_MeshGeneration* job = prepareMeshGenerationJob(chunkId, priority, lightOnly);
    if (job == nullptr) {
        return false;
    }
    // From here the job belongs to the queue: a worker may already have run it and returned it to
    // the pool, so it must not be touched again.
    quorJobQueue->pushJob(job);
    return true;
}

// Leaves jobsInFlight and the gathered buffers alone, so it suits a job that mesh has finished
// with; one that never ran goes through dropUnrun.
void releaseMeshGenerationJob(QuorJob_MeshGeneration* job) {
    worldPools->meshGenerationJobs.release(job);
}

// Resetting each entry makes a second call harmless. The grid is cleared too, because its pointers
// lead into the buffers just released or into a cache that later jobs overwrite.
void QuorJob_MeshGeneration::releaseGatheredChunks() {
    for (GatheredChunk& entry : gatheredChunks) {
        if (entry.buffer != nullptr) {
            bufferPool->release(entry.buffer);
        }
        entry = {};
    }
    grid = nineGrid{};
}

void QuorJob_MeshGeneration::dropUnrun() {
    releaseGatheredChunks();
    jobsInFlight.fetch_sub(1);
    // Last, because another thread may take the record as soon as it is back in the pool.
    releaseMeshGenerationJob(this);
}

// Finds terrain by the bytes of its frame, not by chunk: an edited chunk misses by itself, and
// chunks with equal frames share one entry. chunkId serves the log alone. On a miss the least
// recently used entry is overwritten.
const uint8_t* DecompressedTerrainCache::terrainOf(uint64_t chunkId, const uint8_t* frame, size_t frameSize,
                                                   int32_t& highestLayer) {
    ++clock_;
    Entry* oldest = &entries_[0];
    for (Entry& entry : entries_) {
        // The sizes are compared first, as memcmp reads frameSize bytes from both sides. An
        // unfilled entry has an empty frame and cannot match, since callers pass a size above 0.
        if (entry.frame.size() == frameSize && std::memcmp(entry.frame.data(), frame, frameSize) == 0) {
            entry.lastUse = clock_;
            highestLayer = entry.highestLayer;
            return entry.terrain.data();
        }
        // Strictly less, so unused entries, all at 0, fill in index order. A job makes at most
        // nine calls: at the ninth, at most eight entries carry its clock values and at least 19
        // are older, so no terrain it already holds is evicted.
        if (entry.lastUse < oldest->lastUse) {
            oldest = &entry;
        }
    }
    if (oldest->terrain.empty()) {
        // Written whole below: its pages committed at once rather than a fault each.
        oldest->terrain.reserve(CHUNK_BLOCK_COUNT);
        platform::commitWholePagesWithin(oldest->terrain.data(), CHUNK_BLOCK_COUNT);
        oldest->terrain.resize(CHUNK_BLOCK_COUNT);
    }
    // Set before the outcome is known: even a failed entry is handed out and must outlast the rest
    // of the job.
    oldest->lastUse = clock_;
    const size_t size = decompressOnThisThread(oldest->terrain.data(), CHUNK_BLOCK_COUNT, frame, frameSize);
    // A frame that decompresses without error but to fewer bytes is refused too, since the rest of
    // the array would still hold the entry's former terrain.
    if (ZSTD_isError(size) || size != CHUNK_BLOCK_COUNT) {
        logError("Could not decompress the terrain of chunk {} for meshing", chunkId);
        std::memset(oldest->terrain.data(), 0, CHUNK_BLOCK_COUNT);
        // Met again, it is logged again.
        oldest->frame.clear();
        highestLayer = -1;
        return oldest->terrain.data();
    }
    // Stored only after success, so a remembered frame always belongs to the terrain beside it.
    oldest->frame.assign(frame, frame + frameSize);
    oldest->highestLayer = highestTerrainLayer(oldest->terrain.data());
    highestLayer = oldest->highestLayer;
    return oldest->terrain.data();
}

void QuorJob_MeshGeneration::decompressGatheredChunks(DecompressedTerrainCache& cache) {
    for (int32_t slot = 0; slot < 9; ++slot) {
        GatheredChunk& entry = gatheredChunks[static_cast<size_t>(slot)];
        int32_t& highestLayer = highestLayers[static_cast<size_t>(slot)];
        if (entry.compressedSize == 0) {
            grid.terrain[slot] = entry.buffer->data();
            highestLayer = highestTerrainLayer(grid.terrain[slot]);
            continue;
        }
        // The own copy's placeholders only take blocks away: its frame's layer stays above.
        const uint8_t* terrain = cache.terrainOf(entry.chunkId, entry.buffer->data(),
                                                 static_cast<size_t>(entry.compressedSize), highestLayer);
        // The returned terrain lies in the cache, which keeps its own copy of the frame, so the
        // compressed buffer is no longer needed.
        bufferPool->release(entry.buffer);
        entry.buffer = nullptr;
        entry.compressedSize = 0;
        if (slot == OWN_SLOT) {
            // mesh clears blocks in this terrain. Done in the cache itself, that would leave holes
            // for every later job that finds the same frame.
            entry.buffer = bufferPool->acquire(static_cast<int32_t>(CHUNK_BLOCK_COUNT));
            std::memcpy(entry.buffer->data(), terrain, CHUNK_BLOCK_COUNT);
            grid.terrain[slot] = entry.buffer->data();
        } else {
            // Neighbours are only read.
            grid.terrain[slot] = const_cast<uint8_t*>(terrain);
        }
    }
}

void QuorJob_MeshGeneration::mesh(MeshGenerationScratch& scratch) {
    StepTimer timer(scratch.stepTimes);
    timer.start();
    decompressGatheredChunks(scratch.terrainCache);
    // Blocks the player is removing already look removed.
    uint8_t* ownTerrain = grid.terrain[OWN_SLOT];
    for (const TerrainRemovalPlaceholder& placeholder : placeholders) {
        // Coordinates outside the chunk would alias another cell: x = 32, z = 0 gives the index of
        // x = 0, z = 1. Placeholders in the border columns are left to preprocessChunk.
        if (placeholder.chunkIdx == chunkId && placeholder.x >= 0 && placeholder.x < CHUNKSIZE_XZ &&
            placeholder.z >= 0 && placeholder.z < CHUNKSIZE_XZ && placeholder.y >= 0 &&
            placeholder.y < CHUNKSIZE_Y) {
            ownTerrain[chunks_getBlockIdx(static_cast<uint32_t>(placeholder.x), static_cast<uint32_t>(placeholder.y),
                                          static_cast<uint32_t>(placeholder.z))] = 0;
        }
    }
    timer.lap(MeshGenerationStep::Setup);
    // After the placeholders, so that light passes through the chunk's own blocks that are being
    // removed.
    chunkGI_generateGIDataForChunk(grid, highestLayers, lightEmitters,
                                   chunkManager->lightmapDebuggingEnabled.load() != 0, scratch.light);
    timer.lap(MeshGenerationStep::Light);
    if (lightOnly) {
        // The host gets empty meshes, never those of the chunk the record meshed before.
        scratch.collision.mesh.clearMesh();
        scratch.render.clear();
    } else {
        // Fills the tables that both mesh builders read, so it has to come before them.
        preprocessChunk(chunkId, grid, ownTerrain, placeholders, coveringBoxes, chunkManager->meshRankByType,
                        chunkManager->blockRenderInfos, scratch.tables);
        timer.lap(MeshGenerationStep::Preprocess);
        rebuildCollisionMesh(ownTerrain, scratch.tables.faceFlags, scratch.collision);
        timer.lap(MeshGenerationStep::Collision);
        rebuildRenderMesh(scratch.render, ownTerrain, scratch.tables, chunkManager->blockRenderInfos);
        timer.lap(MeshGenerationStep::Render);
    }
    // The host receives pointers into the own terrain buffer and the scratch record, so the
    // gathered chunks are released only after this returns.
    handResultsToHost(scratch);
    timer.lap(MeshGenerationStep::Callbacks);
    jobsInFlight.fetch_sub(1);
    releaseGatheredChunks();
}

void QuorJob_MeshGeneration::handResultsToHost(MeshGenerationScratch& scratch) {
    const CollisionMeshBuffer& collision = scratch.collision.mesh;
    const LodMeshBuffer& lod0 = scratch.render.lods[0];
    const LodMeshBuffer& lod1 = scratch.render.lods[1];
    const TrimmedMeshBuffer& trimmed = scratch.render.trimmed;
    auto floats = [](const auto& vertices) { return reinterpret_cast<const float*>(vertices.data()); };
    // The welded positions are counted by their vector's size; the other buffers keep spare room
    // and carry separate counts.
    auto weldedCount = [](const LodMeshBuffer& lod) { return static_cast<int32_t>(lod.weldedPositions.size()); };
    // Many neighbouring arguments share a type, so a swapped pair would still compile: keep the
    // order in step with the callback's declaration. Each lod's indexCount is passed twice because
    // its welded index lists have the same length.
    invokeCallback(managedCallbacks.finishChunkMeshing, chunkId, priority,
                   collision.vertexCount, collision.indexCount, collision.bounds.min, collision.bounds.max,
                   floats(collision.vertices), collision.indices16.data(), collision.indices32.data(),
                   lod0.bounds.min, lod0.bounds.max, lod0.vertexCount, lod0.indexCount, floats(lod0.vertices),
                   lod0.indices16.data(), lod0.indices32.data(), weldedCount(lod0), lod0.indexCount,
                   floats(lod0.weldedPositions), lod0.weldedIndices16.data(), lod0.weldedIndices32.data(),
                   lod1.vertexCount, lod1.indexCount, floats(lod1.vertices), lod1.indices16.data(),
                   lod1.indices32.data(), weldedCount(lod1), lod1.indexCount, floats(lod1.weldedPositions),
                   lod1.weldedIndices16.data(), lod1.weldedIndices32.data(),
                   trimmed.vertexCount, trimmed.indexCount, floats(trimmed.vertices), trimmed.indices16.data(),
                   trimmed.indices32.data(),
                   lightOnly ? 1 : 0, scratch.light.chunkLight.data(), scratch.light.lightDebugVolume.data());
    // Runs for light-only jobs as well, then with no boxes. The boxes go out as plain int32
    // values, but the count is in boxes.
    invokeCallback(managedCallbacks.spawnEnvironmentEffects, chunkId, static_cast<const uint8_t*>(grid.terrain[OWN_SLOT]),
                   reinterpret_cast<const int32_t*>(allBoxes.data()), static_cast<uint64_t>(allBoxes.size()));
}

void QuorJob_MeshGeneration::execute() {
    MeshGenerationScratch* scratch = worldPools->meshGenerationScratches.acquire();
    mesh(*scratch);
    worldPools->meshGenerationScratches.release(scratch);
    // Nothing of this object may be read after this call.
    releaseMeshGenerationJob(this);
}
