// Chunk streaming: the generation requests and the loop that takes a chunk from its
// request through generation to rendering and the simulation, the streaming window the
// host moves around the player, and the chunk manager's share of the savegame.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Callbacks.h"
#include "foundation/IdOrder.h"
#include "foundation/Log.h"
#include "world/Chunk.h"
#include "world/ChunkData.h"
#include "world/ChunkLightInterface.h"
#include "world/ChunkManager.h"
#include "world/ChunkSavegame.h"
#include "world/WorldPools.h"
#include "world/generation/ChunkGenerationJob.h"

namespace {

constexpr int32_t TICKS_UNTIL_LOAD = 120;
constexpr auto LATE_CHUNK_POLL = std::chrono::milliseconds(10);
// Ring d holds the visible chunks d chunks (Chebyshev) from the centre; a full window
// has 8 * d of them, 1 at the centre.
constexpr size_t FULL_RING_SIZES[] = {1, 8, 16, 24, 32};

// The request lock is re-entrant: the host may request chunks from the callbacks the
// loop calls.
class ChunkRequestGuard {
public:
    explicit ChunkRequestGuard(ChunkManager& manager) : manager_(manager) {
        manager_.chunkRequestLock.lock();
        ++manager_.chunkRequestLockDepth;
    }
    ~ChunkRequestGuard() {
        --manager_.chunkRequestLockDepth;
        manager_.chunkRequestLock.unlock();
    }
    ChunkRequestGuard(const ChunkRequestGuard&) = delete;
    ChunkRequestGuard& operator=(const ChunkRequestGuard&) = delete;

private:
    ChunkManager& manager_;
};

int64_t chunkDistance(const chunk_t& a, const chunk_t& b) {
    const int64_t dx = std::abs(static_cast<int64_t>(a.chunkX) - b.chunkX);
    const int64_t dz = std::abs(static_cast<int64_t>(a.chunkZ) - b.chunkZ);
    return std::max(dx, dz);
}

}  // namespace

// --- requests and the loop ---

void ChunkManager::requestChunk(uint64_t chunkId) {
    if (findChunk(chunkId) != nullptr) {
        logWarning("createChunkAsyncEvent_processEvent: chunk {} is already existing", chunkId);
        return;
    }
    const ChunkRequestGuard guard(*this);
    if (!set_chunksAsyncGen.insert(chunkId).second) {
        logInfo("chunks_queryChunkForAsyncGeneration: chunk {} is already in generation", chunkId);
        return;
    }
    list_chunksAsyncGen.push_back(new ChunkAsyncGenEntry{chunkId, nullptr, TICKS_UNTIL_LOAD});
}

void ChunkManager::registerWithRendering(chunk_t* chunk) {
    if (map_renderChunks.emplace(chunk->id, chunk).second) {
        invokeCallback(managedCallbacks.chunkRegisteredWithRendering, chunk->id, static_cast<uint8_t>(0));
    }
}

void ChunkManager::waitForLateChunk(const ChunkAsyncGenEntry& entry) {
    if (entry.job->isDone.load() != 0) {
        return;
    }
    logInfo("ChunkManager::chunkGenerationMainLoop: waiting on chunk {} to be generated.", entry.chunkIdx);
    // Giving up would let this peer register the chunk in another tick than its peers:
    // a worker that takes this long is reported once, and the wait goes on.
    uint32_t polls = 0;
    while (entry.job->isDone.load() == 0) {
        std::this_thread::sleep_for(LATE_CHUNK_POLL);
        if (++polls == lateChunkErrorPolls) {
            logError("ChunkManager::chunkGenerationMainLoop: chunk {} is still not generated after {} ms; "
                     "still waiting.",
                     entry.chunkIdx, static_cast<uint64_t>(polls) * LATE_CHUNK_POLL.count());
        }
    }
}

void ChunkManager::createWorldDecorEntitiesFromGenerationData(chunk_t* chunk) {
    ChunkGenerationData* data = chunk->generationData;
    if (data == nullptr) {
        logError("createWorldDecorEntitiesFromGenerationData: generation data missing for chunk {}", chunk->id);
        return;
    }
    for (WorldDecorRecord* record : data->vec_worldDecorRecords) {
        const auto bot = map_decorIdToBot.find(record->decorId);
        if (bot != map_decorIdToBot.end() && bot->second != nullptr && constructBuildable != nullptr) {
            uint32_t scaleBits = 0;
            std::memcpy(&scaleBits, &record->scale, sizeof(scaleBits));
            const uint64_t yawAndScale =
                static_cast<uint32_t>(record->yawDegrees) | (static_cast<uint64_t>(scaleBits) << 32);
            // Item mode 255 keeps world decor out of the per-category building counts.
            constructBuildable(Int3{record->box.x, record->box.y, record->box.z}, bot->second, 255, 0, Quaternion{},
                               0, yawAndScale);
        }
        pool_worldDecorRecords->release(record);
    }
    // Special objects are not built here; their records go back all the same.
    for (SpecialObjectRecord* record : data->vec_specialObjectRecords) {
        pool_specialObjectRecords->release(record);
    }
    data->vec_worldDecorRecords.clear();
    data->vec_specialObjectRecords.clear();
    worldPools->chunkGenerationData.release(data);
    chunk->generationData = nullptr;
}

void ChunkManager::chunkGenerationMainLoop() {
    const ChunkRequestGuard guard(*this);
    // Entries appended by callbacks during the run are reached in the same run.
    for (auto it = list_chunksAsyncGen.begin(); it != list_chunksAsyncGen.end();) {
        ChunkAsyncGenEntry* entry = *it;
        if (entry->job == nullptr) {
            entry->job = startChunkGenerationJob(entry->chunkIdx);
        } else if (entry->job->isDone.load() != 0) {
            registerWithRendering(entry->job->chunk);
        }
        if (entry->ticksLeftUntilLoad > 0) {
            --entry->ticksLeftUntilLoad;
            ++it;
            continue;
        }

        waitForLateChunk(*entry);
        chunk_t* chunk = entry->job->chunk;
        const uint64_t id = chunk->id;
        if (!set_chunksAsyncGen.contains(id)) {
            logError("chunk generation error 01, cidx: {}", id);
        }
        chunk_t* simulated = findChunk(id);
        if (simulated != nullptr) {
            logError("chunk generation error 02, cidx: {}", id);
        }
        if (simulated != nullptr && simulated != chunk) {
            // The id is taken by another chunk: this one would belong to no map.
            chunk_t::destroy(chunk);
        } else {
            registerWithRendering(chunk);
            map_chunks.emplace(id, chunk);
            invokeCallback(managedCallbacks.chunkRegisteredWithSimulation, id, static_cast<uint8_t>(0));
            createWorldDecorEntitiesFromGenerationData(chunk);
        }

        releaseChunkGenerationJob(entry->job);
        set_chunksAsyncGen.erase(entry->chunkIdx);
        delete entry;
        it = list_chunksAsyncGen.erase(it);
    }
}

bool ChunkManager::waitUntilAllChunksForInitialStartup(int32_t managedChunkCount) {
    chunkGenerationMainLoop();
    // Compared as unsigned: a negative count from the host is never reached.
    const uint64_t nativeCount = map_chunks.size();
    const auto managedCount = static_cast<uint64_t>(static_cast<int64_t>(managedChunkCount));
    if (nativeCount < managedCount) {
        return false;
    }
    if (nativeCount > managedCount) {
        logWarning("waitUntilAllChunksForInitialStartup: more native chunks than managed chunks.");
    }
    return true;
}

// --- the streaming window ---

void ChunkManager::addVisibleChunk(uint64_t chunkId) {
    uset_chunksToHide.erase(chunkId);
    if (!uset_chunksToShow.insert(chunkId).second) {
        logError("ChunkManager::addVisibleChunk: cidx {} already inside", chunkId);
    }
}

void ChunkManager::removeVisibleChunk(uint64_t chunkId) {
    uset_chunksToShow.erase(chunkId);
    if (!uset_chunksToHide.insert(chunkId).second) {
        logError("ChunkManager::removeVisibleChunk: cidx {} already inside", chunkId);
    }
}

void ChunkManager::slidingWindowUpdate(uint64_t centreChunkId) {
    chunk_t* centre = findRenderChunk(centreChunkId);
    if (centre == nullptr) {
        logError("This probably means somehow the player has outrun the streaming system");
    }
    if (centre == slidingWindowCenterChunk) {
        return;
    }
    slidingWindowCenterChunk = centre;

    // In id order, so that the events of a window update come in the same order on
    // every peer.
    for (uint64_t id : idsInOrder(uset_chunksToHide)) {
        chunk_t* chunk = findChunk(id);
        if (chunk != nullptr) {
            chunk->setInvisible();
            umap_visibleChunks.erase(id);
            uset_chunksToHide.erase(id);
        }
    }
    for (uint64_t id : idsInOrder(uset_chunksToShow)) {
        chunk_t* chunk = findRenderChunk(id);
        if (chunk != nullptr) {
            chunk->setVisible();
            umap_visibleChunks.insert_or_assign(id, chunk);
            uset_chunksToShow.erase(id);
        }
    }

    for (std::vector<chunk_t*>& ring : vec_chunksByDistance) {
        ring.clear();
    }
    // Without a centre there is nothing to measure from.
    if (centre == nullptr) {
        return;
    }
    for (chunk_t* chunk : valuesInIdOrder(umap_visibleChunks)) {
        const int64_t distance = chunkDistance(*centre, *chunk);
        if (distance < STREAMING_RINGS) {
            vec_chunksByDistance[static_cast<size_t>(distance)].push_back(chunk);
        }
    }
    for (size_t ring = 0; ring < std::size(FULL_RING_SIZES); ++ring) {
        if (vec_chunksByDistance[ring].size() > FULL_RING_SIZES[ring]) {
            logError("sw err 0{}", ring);
        }
    }
}

void ChunkManager::setChunkWithinCameraFrustum(uint64_t chunkId, bool within) {
    chunk_t* chunk = findChunk(chunkId);
    if (chunk != nullptr) {
        chunk->isWithinCameraFrustum = within ? 1 : 0;
    }
}

void ChunkManager::refreshAllLightInterfaces() {
    for (const std::vector<chunk_t*>& ring : vec_chunksByDistance) {
        for (chunk_t* chunk : ring) {
            for (ChunkLightInterface* lights : valuesInIdOrder(chunk->umap_lightInterfaces)) {
                lights->updateLightState();
            }
        }
    }
}

// --- savegame ---

void ChunkManager::populateSavegame(ChunkSystemData& data) {
    data.vec_chunks.resize(map_chunks.size());
    size_t idx = 0;
    for (const auto& [id, chunk] : map_chunks) {
        chunk->toSavegame(data.vec_chunks[idx++]);
    }
    for (const ChunkAsyncGenEntry* entry : list_chunksAsyncGen) {
        data.vec_chunksAsyncGen.push_back(ChunkAsyncGenData{entry->chunkIdx, entry->ticksLeftUntilLoad, {}, {}});
    }
}

bool ChunkManager::loadFromSavegame(const ChunkSystemData& data, const SavegameVersion& version) {
    // Checking a terrain frame decompresses it whole: all of them at once on the workers.
    const TerrainFramesDecompressedAhead checkedAhead(data.vec_chunks);
    bool complete = true;
    for (const ChunkData& record : data.vec_chunks) {
        if (findRenderChunk(record.id) != nullptr) {
            logError("ChunkManager::loadFromSavegame: chunk {} is loaded twice", record.id);
            complete = false;
            continue;
        }
        chunk_t* chunk = chunk_t::createFromSavegame(record, version);
        if (chunk == nullptr) {
            complete = false;
            continue;
        }
        map_renderChunks.emplace(chunk->id, chunk);
        invokeCallback(managedCallbacks.chunkRegisteredWithRendering, chunk->id, static_cast<uint8_t>(1));
        map_chunks.emplace(chunk->id, chunk);
        invokeCallback(managedCallbacks.chunkRegisteredWithSimulation, chunk->id, static_cast<uint8_t>(1));
    }
    for (const ChunkAsyncGenData& request : data.vec_chunksAsyncGen) {
        // A request for a chunk the savegame holds, or one named twice, would generate a
        // second chunk under one id.
        if (findRenderChunk(request.chunkIdx) != nullptr || !set_chunksAsyncGen.insert(request.chunkIdx).second) {
            logError("ChunkManager::loadFromSavegame: request for chunk {} refused: the chunk exists or is requested",
                     request.chunkIdx);
            complete = false;
            continue;
        }
        list_chunksAsyncGen.push_back(new ChunkAsyncGenEntry{request.chunkIdx, nullptr, request.ticksLeftUntilLoad});
    }
    return complete;
}

void ChunkManager::finalizeSavegameLoad(const ChunkSystemData& data, chunk_t::CritterLookup findCritter) {
    for (const ChunkData& record : data.vec_chunks) {
        chunk_t* chunk = findChunk(record.id);
        if (chunk == nullptr) {
            logError("ChunkManager::finalizeSavegameLoad: chunk missing!");
            continue;
        }
        chunk->initFromSavegame(record, findCritter);
    }
}

// --- chunks that exist ---

bool ChunkManager::isLiveChunk(const void* chunk) const {
    const std::lock_guard guard(liveChunksLock);
    return uset_liveChunks.contains(static_cast<const chunk_t*>(chunk));
}

void ChunkManager::addLiveChunk(const chunk_t* chunk) {
    const std::lock_guard guard(liveChunksLock);
    uset_liveChunks.insert(chunk);
}

void ChunkManager::removeLiveChunk(const chunk_t* chunk) {
    const std::lock_guard guard(liveChunksLock);
    uset_liveChunks.erase(chunk);
}
