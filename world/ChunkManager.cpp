/*
 * Creates and tears down the one chunk manager, looks chunks up, gives back decompressed terrain
 * and removes plants from boxes. createInstance makes the pools, tables and id generators that the
 * constructor leaves empty; destroyInstance undoes this, chunks first. A lookup that misses the
 * shared recentChunks grid falls back to map_chunks and refills the grid, so the grid must be
 * emptied whenever the chunks go.
 */
#include "world/ChunkManager.h"

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/Profiler.h"
#include "world/WorldPools.h"
#include "world/generation/ChunkGenerationJob.h"
#include "world/meshing/VoxelMesher.h"

ChunkManager* chunkManager = nullptr;
std::atomic<int32_t> jobsInFlight{0};
std::array<std::atomic<chunk_t*>, size_t{1} << (2 * RECENT_CHUNK_GRID_BITS)> recentChunks{};

namespace {

// A cell left over from destroyed chunks would be dereferenced by findRecentChunk, which reads the
// id through the pointer. The relaxed stores order nothing, so no other thread may be looking up
// chunks meanwhile.
void emptyRecentChunks() {
    for (std::atomic<chunk_t*>& cell : recentChunks) {
        cell.store(nullptr, std::memory_order_relaxed);
    }
}

template <typename HashContainer>
void setUpHashContainer(HashContainer& container) {
    container.max_load_factor(1.0f);
    container.rehash(8);
}

// Objects allocated at a time by the chunk manager's pools.
constexpr uint32_t ADDITIONAL_BLOCK_DATA_POOL_CHUNK = 16384;
constexpr uint32_t WORLD_DECOR_RECORD_POOL_CHUNK = 16384;
constexpr uint32_t ORE_PATCH_POOL_CHUNK = 512;
constexpr uint32_t TERRAIN_ARRAY_POOL_CHUNK = 128;
constexpr uint32_t SPECIAL_OBJECT_RECORD_POOL_CHUNK = 256;

constexpr uint32_t DECOMPRESSED_CHUNKS_CAPACITY = 1024;

}  // namespace

ChunkManager::ChunkManager() {
    setUpHashContainer(umap_biomeLayers);
    setUpHashContainer(uset_chunksWithRemovedVegetation);
    setUpHashContainer(umap_visibleChunks);
    setUpHashContainer(uset_chunksToShow);
    setUpHashContainer(uset_chunksToHide);
}

ChunkManager::~ChunkManager() = default;

// Expects that no manager exists, since the global is overwritten unread. It is set before the
// pools and tables are made, so other threads may use the manager only after this returns.
void ChunkManager::createInstance() {
    auto* manager = new ChunkManager();
    chunkManager = manager;
    jobsInFlight.exchange(0);
    emptyRecentChunks();

    manager->pool_additionalBlockData =
        std::make_unique<ObjectPool<AdditionalBlockData>>(ADDITIONAL_BLOCK_DATA_POOL_CHUNK, true);
    manager->pool_worldDecorRecords =
        std::make_unique<ObjectPool<WorldDecorRecord>>(WORLD_DECOR_RECORD_POOL_CHUNK, true);
    manager->pool_orePatches = std::make_unique<ObjectPool<OrePatch>>(ORE_PATCH_POOL_CHUNK, true);
    manager->pool_terrainArrays = std::make_unique<ObjectPool<TerrainArrayBuffer>>(TERRAIN_ARRAY_POOL_CHUNK, true);
    manager->pool_specialObjectRecords =
        std::make_unique<ObjectPool<SpecialObjectRecord>>(SPECIAL_OBJECT_RECORD_POOL_CHUNK, true);

    manager->chunkDataBufferPool =
        std::make_unique<ChunkDataBufferPool>(std::vector<ChunkDataBufferPool::SizeClass>{{16384, 8}, {262144, 8}});

    manager->terrainTypeInfos.fill(TerrainTypeInfo{});
    manager->buildingPartTypeInfos.fill(BuildingPartTypeInfo{});
    manager->blockRenderInfos.fill(BlockRenderInfo{});

    manager->oreTypes.create(256);
    manager->reservoirTypes.create(128);
    manager->surfaceOreTypes.create(128);
    manager->undergroundOreTypes.create(128);
    manager->fixedOreTypes.create(32);

    manager->idGen_buildingPartChunkGroups = std::make_unique<IdGenerator>();
    manager->idGen_energySystems = std::make_unique<IdGenerator>();
    manager->idGen_placeholders = std::make_unique<IdGenerator>();

    manager->list_decompressedChunks.create(DECOMPRESSED_CHUNKS_CAPACITY);
    manager->decompressedChunksLock = std::make_unique<SpinLock>();
    manager->decompressedChunkCheckIdx = 0;
    manager->compressionScratch = std::make_unique<uint8_t[]>(COMPRESSION_SCRATCH_SIZE);
    chunks_refreshTerrainClock();

    for (MapColorPriority*& record : manager->mapColorPriorities) {
        record = new MapColorPriority();
    }

    manager->fixedGenerationNoise.setSeed(worldNoiseSeed(pluginManager.worldSeed, FIXED_GENERATION_NOISE_SEED_OFFSET));
    manager->fixedGenerationNoise.setNoiseType(FastNoise::NoiseType::SimplexFractal);
    manager->fixedGenerationNoise.setFrequency(0.02f);
}

// Must run while no generation worker still uses a job or its chunk. A chunk in both maps is met
// twice but taken once, and the vector keeps the order of meeting, so destruction does not follow
// the set's hash order.
void ChunkManager::destroyChunks() {
    // Every chunk the manager holds goes exactly once: the simulation's chunks, those only
    // registered with rendering, and those that finished jobs still hold.
    std::vector<chunk_t*> chunks;
    std::unordered_set<const chunk_t*> seen;
    auto take = [&](chunk_t* chunk) {
        if (chunk != nullptr && seen.insert(chunk).second) {
            chunks.push_back(chunk);
        }
    };
    for (const auto& [id, chunk] : map_chunks) {
        if (chunk != nullptr) {
            quor_assert(chunk->generationData == nullptr);
        }
        take(chunk);
    }
    for (const auto& [id, chunk] : map_renderChunks) {
        take(chunk);
    }
    for (ChunkAsyncGenEntry* entry : list_chunksAsyncGen) {
        if (entry->job != nullptr) {
            take(entry->job->chunk);
            // Cleared before the job returns to its pool: the chunk is destroyed below, and the
            // job must not keep a pointer to it.
            entry->job->chunk = nullptr;
            worldPools->chunkGenerationJobs.release(entry->job);
        }
        delete entry;
    }
    list_chunksAsyncGen.clear();
    set_chunksAsyncGen.clear();

    for (chunk_t* chunk : chunks) {
        chunk_t::destroy(chunk);
    }
    map_chunks.clear();
    map_renderChunks.clear();
    emptyRecentChunks();
}

void ChunkManager::destroyInstance() {
    ChunkManager* manager = chunkManager;
    if (manager == nullptr) {
        return;
    }
    // Comes first because chunks hold records from the pools reset further down.
    manager->destroyChunks();

    manager->list_decompressedChunks.clear();
    manager->decompressedChunksLock.reset();

    manager->freeOreTypes();

    manager->map_decorIdToBot.clear();
    manager->map_decorTypesByBot.clear();
    manager->vec_worldDecorTypes.clear();

    manager->freeReservoirTypes();

    // Destroying a pool destroys its objects (the ore patches' block lists with them).
    manager->pool_additionalBlockData.reset();
    manager->pool_worldDecorRecords.reset();
    manager->pool_orePatches.reset();
    manager->pool_terrainArrays.reset();
    manager->pool_specialObjectRecords.reset();

    manager->chunkDataBufferPool.reset();

    manager->freeWorldLayerNoise();
    manager->biomeCount = 0;

    manager->idGen_buildingPartChunkGroups.reset();
    manager->idGen_energySystems.reset();
    manager->idGen_placeholders.reset();

    for (MapColorPriority*& record : manager->mapColorPriorities) {
        delete record;
        record = nullptr;
    }

    delete manager;
    chunkManager = nullptr;
}

// Deletes through oreTypes alone: the other three lists share its records, and deleting through
// them too would free a record twice. All four are then emptied, so none keeps a dangling pointer.
void ChunkManager::freeOreTypes() {
    for (uint32_t i = 0; i < oreTypes.count; ++i) {
        delete static_cast<OreType*>(oreTypes.items[i]);
    }
    for (PointerArray* list : {&oreTypes, &surfaceOreTypes, &undergroundOreTypes, &fixedOreTypes}) {
        list->clear();
    }
}

void ChunkManager::freeReservoirTypes() {
    for (uint32_t i = 0; i < reservoirTypes.count; ++i) {
        delete static_cast<ReservoirType*>(reservoirTypes.items[i]);
    }
    reservoirTypes.clear();
    reservoirTypesById.clear();
}

// Only the first worldLayerCount slots are visited, so the count drops to 0 after the loop; a
// second call then does nothing.
void ChunkManager::freeWorldLayerNoise() {
    for (int32_t i = 0; i < worldLayerCount; ++i) {
        delete worldLayerNoise[i];
        worldLayerNoise[i] = nullptr;
    }
    worldLayerCount = 0;
}

BiomeLayer* ChunkManager::getBiomeLayerById(uint64_t id) const {
    const auto found = umap_biomeLayers.find(id);
    return found == umap_biomeLayers.end() ? nullptr : found->second.get();
}

// The slow half of findChunk. A hit overwrites its grid cell, whichever chunk was there; a miss
// stores nothing. Id halves of 3 (low) and 5 (high) give cell 3 + 5 * 64 = 323, and a low half of
// 67 gives the same cell, which is why findRecentChunk compares the id. The release store pairs
// with its acquire load.
chunk_t* ChunkManager::findChunkInMap(uint64_t chunkId) const {
    const auto found = map_chunks.find(chunkId);
    if (found == map_chunks.end() || found->second == nullptr) {
        return nullptr;
    }
    recentChunks[recentChunkCell(chunkId)].store(found->second, std::memory_order_release);
    return found->second;
}

// Goes to the map each time: the grid is filled from map_chunks and would miss a chunk registered
// only with rendering.
chunk_t* ChunkManager::findRenderChunk(uint64_t chunkId) const {
    const auto found = map_renderChunks.find(chunkId);
    return found == map_renderChunks.end() ? nullptr : found->second;
}

chunk_t* ChunkManager::findRenderChunkOrLog(uint64_t chunkId) const {
    chunk_t* chunk = findRenderChunk(chunkId);
    if (chunk == nullptr) {
        logError("quor_assert failed: chunk != nullptr");
    }
    return chunk;
}

void ChunkManager::releaseTerrainArray(chunk_t* chunk) {
    if (chunk->terrainArrayDecompressed == nullptr) {
        return;
    }
    // Has to come before the release, while the array still belongs to this chunk; afterwards the
    // pool may hand it out again.
    chunks_compressData(chunk);
    pool_terrainArrays->release(chunk->terrainArrayDecompressed);
    chunk->terrainArrayDecompressed = nullptr;
    decompressedChunksLock->lock();
    PointerArray& list = list_decompressedChunks;
    // Releasing B from A, B, C, D moves C and D down one place and leaves a count of 3. A chunk
    // that is not listed changes nothing.
    for (uint32_t i = 0; i < list.count; ++i) {
        if (list.items[i] == chunk) {
            // Order is kept: the per-frame check walks the list by position.
            std::copy(list.items + i + 1, list.items + list.count, list.items + i);
            --list.count;
            break;
        }
    }
    decompressedChunksLock->unlock();
}

void ChunkManager::removeVegetationDecorForAABB3D(const AABB& firstBox) {
    NATIVE_PROFILE_SCOPE("ChunkManager_removeVegetationDecorForAABB3D");
    for (const AABB* box = &firstBox; box != nullptr; box = box->next) {
        // Blocks with one block of margin in x and z, chunk by chunk.
        const int64_t minX = static_cast<int64_t>(box->x) - 1;
        // One past the box's last block, which is the margin: x = 32 and wx = 1 give blocks 31 to
        // 33. The rows get no margin.
        const int64_t maxX = static_cast<int64_t>(box->x) + box->wx;
        const int64_t minZ = static_cast<int64_t>(box->z) - 1;
        const int64_t maxZ = static_cast<int64_t>(box->z) + box->wz;
        const int64_t minY = std::max<int64_t>(box->y, 0);
        const int64_t maxY = std::min<int64_t>(static_cast<int64_t>(box->y) + box->wy - 1, CHUNKSIZE_Y - 1);
        // A box without height, or wholly above or below the world, ends with minY above maxY; the
        // rest of the chain still runs.
        if (minX > maxX || minZ > maxZ || minY > maxY) {
            continue;
        }
        // The plant's jittered position, in hundredths of a block, must lie in this range.
        const int64_t boundMinX = static_cast<int64_t>(box->x) * 100 - 80;
        // For x = 32 and wx = 1 the range is 3120 to 3360: a plant in block 31 goes only with a
        // jitter of 20 or more, one in block 33 only with 60 or less.
        const int64_t boundMaxX = (static_cast<int64_t>(box->x) + box->wx) * 100 + 60;
        const int64_t boundMinZ = static_cast<int64_t>(box->z) * 100 - 80;
        const int64_t boundMaxZ = (static_cast<int64_t>(box->z) + box->wz) * 100 + 60;

        // The shift rounds down, so block -1 belongs to chunk -1; dividing by 32 would give chunk
        // 0.
        for (int64_t chunkZ = minZ >> 5; chunkZ <= maxZ >> 5; ++chunkZ) {
            for (int64_t chunkX = minX >> 5; chunkX <= maxX >> 5; ++chunkX) {
                chunk_t* chunk = findChunk(chunkIdOf(static_cast<int32_t>(chunkX), static_cast<int32_t>(chunkZ)));
                // Not in the simulation: the plants of such a chunk stay, even if it is already
                // registered with rendering.
                if (chunk == nullptr) {
                    continue;
                }
                const int64_t originX = chunkX * CHUNKSIZE_XZ;
                const int64_t originZ = chunkZ * CHUNKSIZE_XZ;
                // The range becomes local to the chunk: blocks 31 to 33 turn into 31 to 31 in
                // chunk 0 and 0 to 1 in chunk 1.
                const int64_t fromX = std::max<int64_t>(minX - originX, 0);
                const int64_t toX = std::min<int64_t>(maxX - originX, CHUNKSIZE_XZ - 1);
                const int64_t fromZ = std::max<int64_t>(minZ - originZ, 0);
                const int64_t toZ = std::min<int64_t>(maxZ - originZ, CHUNKSIZE_XZ - 1);
                bool removed = false;
                for (int64_t y = minY; y <= maxY; ++y) {
                    for (int64_t lz = fromZ; lz <= toZ; ++lz) {
                        for (int64_t lx = fromX; lx <= toX; ++lx) {
                            const auto blockIdx = static_cast<uint32_t>(lx + lz * 32 + y * 1024);
                            std::vector<VegetationEntry>& vegetation = chunk->vec_vegetation;
                            // Kept sorted by the block index in the low 24 bits.
                            auto found = std::lower_bound(vegetation.begin(), vegetation.end(), blockIdx,
                                                          [](const VegetationEntry& entry, uint32_t idx) {
                                                              // The upper 8 bits are masked out here and in the
                                                              // test below, so they affect neither order nor
                                                              // match.
                                                              return (entry.blockIdx & 0xFFFFFFu) < idx;
                                                          });
                            if (found == vegetation.end() || (found->blockIdx & 0xFFFFFFu) != blockIdx) {
                                continue;
                            }
                            // The jitter depends only on the column within the chunk and lies
                            // between 0 and 78. For lx = 0 and lz = 0, h is 1000 and the offsets
                            // are 613000 % 79 = 39 and 839000 % 79 = 20. The right plants go only
                            // while this matches the formula that places them.
                            const int64_t h = (lz + 1000) * (lx + 1);
                            const int64_t wx = (originX + lx) * 100 + (h * 613) % 79;
                            const int64_t wz = (originZ + lz) * 100 + (h * 839) % 79;
                            if (wx < boundMinX || wx > boundMaxX || wz < boundMinZ || wz > boundMaxZ) {
                                continue;
                            }
                            // Copied before the erase, which invalidates found. Erasing keeps the
                            // rest sorted, so the next block's search still works.
                            chunk->vec_vegetationDespawn.push_back(*found);
                            vegetation.erase(found);
                            removed = true;
                        }
                    }
                }
                if (removed) {
                    uset_chunksWithRemovedVegetation.insert(chunk->id);
                }
            }
        }
    }
}
