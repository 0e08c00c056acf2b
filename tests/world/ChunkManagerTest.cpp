// The chunk manager's state after creation, its teardown and a second creation.
#include <gtest/gtest.h>

#include <thread>

#include "power/EnergySystemManager.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "tests/world/ChunkTestSupport.h"
#include "world/generation/ChunkGenerationJob.h"

namespace {

// What creation fixes, gathered so that two managers can be compared.
struct ManagerSnapshot {
    // Several of these are sums over related containers. The sizes are unsigned and small, so a
    // sum of 0 means that each container is empty.
    size_t chunks, renderChunks, requests, modifications, placeholders, visible, decorTypes, biomeLayers;
    uint8_t lightmapDebugging, decorAndVegetation, bedrock;
    uint32_t poolChunkSizes[6];
    uint32_t poolFreeCounts[6];
    uint32_t oreCapacities[5];
    uint32_t oreCounts[5];
    uint32_t decompressedCapacity, decompressedCount, checkIdx;
    uint64_t idGenerators[3];
    int32_t biomeCount, biomeLayerCount, worldLayerCount;
    int32_t fixedNoiseSeed;
    float fixedNoiseFrequency;
    FastNoise::NoiseType fixedNoiseType;
    size_t bufferFree[2];
    int32_t bufferSizes[2];

    // Compares every field, arrays included, so a field added later joins the comparison by
    // itself. It must still be filled in by snapshot, or it stays 0 on both sides and proves
    // nothing.
    bool operator==(const ManagerSnapshot&) const = default;
};

ManagerSnapshot snapshot(const ChunkManager& m) {
    ManagerSnapshot s{};
    s.chunks = m.map_chunks.size();
    s.renderChunks = m.map_renderChunks.size();
    // A request is kept both in the list and in the set, so one pending chunk counts as two here.
    s.requests = m.list_chunksAsyncGen.size() + m.set_chunksAsyncGen.size();
    s.modifications = m.vec_terrainModifications.size();
    s.placeholders = m.vec_terrainRemovalPlaceholders.size() + m.vec_buildingPartRemovalPlaceholders.size();
    s.visible = m.umap_visibleChunks.size() + m.uset_chunksToShow.size() + m.uset_chunksToHide.size();
    s.decorTypes = m.map_decorTypesByBot.size() + m.map_decorIdToBot.size() + m.vec_worldDecorTypes.size();
    s.biomeLayers = m.umap_biomeLayers.size();
    s.lightmapDebugging = m.lightmapDebuggingEnabled;
    s.decorAndVegetation = m.decorAndVegetationGenerationEnabled;
    s.bedrock = m.bedrockBlockType;
    // The order must match the expected chunk sizes in the creation test. The fifth pool belongs
    // to the energy system manager, so a snapshot also needs that global to be alive.
    const ObjectPoolBase* pools[6] = {
        m.pool_additionalBlockData.get(), m.pool_worldDecorRecords.get(),       m.pool_orePatches.get(),
        m.pool_terrainArrays.get(),       energySystemManager->pool_buildingPartChunkGroups.get(),
        m.pool_specialObjectRecords.get()};
    for (int i = 0; i < 6; ++i) {
        // A pool without a lock is recorded as 0, which matches none of the expected sizes. One
        // number thus checks both the lock and the chunk size.
        s.poolChunkSizes[i] = pools[i]->isLocked() ? pools[i]->chunkSize() : 0;
        s.poolFreeCounts[i] = pools[i]->freeCount();
    }
    const PointerArray* ores[5] = {&m.oreTypes, &m.surfaceOreTypes, &m.undergroundOreTypes, &m.fixedOreTypes,
                                   &m.reservoirTypes};
    for (int i = 0; i < 5; ++i) {
        s.oreCapacities[i] = ores[i]->capacity;
        s.oreCounts[i] = ores[i]->count;
    }
    s.decompressedCapacity = m.list_decompressedChunks.capacity;
    s.decompressedCount = m.list_decompressedChunks.count;
    s.checkIdx = m.decompressedChunkCheckIdx;
    // Reads the last id directly, because next() would advance the generator and change the state
    // being recorded.
    s.idGenerators[0] = m.idGen_buildingPartChunkGroups->lastId;
    s.idGenerators[1] = m.idGen_energySystems->lastId;
    s.idGenerators[2] = m.idGen_placeholders->lastId;
    s.biomeCount = m.biomeCount;
    s.biomeLayerCount = m.biomeLayerCount;
    s.worldLayerCount = m.worldLayerCount;
    s.fixedNoiseSeed = m.fixedGenerationNoise.seed();
    s.fixedNoiseFrequency = m.fixedGenerationNoise.frequency();
    s.fixedNoiseType = m.fixedGenerationNoise.noiseType();
    for (size_t i = 0; i < 2; ++i) {
        s.bufferFree[i] = m.chunkDataBufferPool->freeCount(i);
        s.bufferSizes[i] = m.chunkDataBufferPool->bufferSize(i);
    }
    return s;
}

TEST(ChunkManager, StateRightAfterCreation) {
    initializePluginForChunks(0x1234567800000010ULL);
    const ChunkManager& m = *chunkManager;
    const ManagerSnapshot s = snapshot(m);
    EXPECT_EQ(s.chunks + s.renderChunks + s.requests + s.modifications + s.placeholders + s.visible, 0u);
    EXPECT_EQ(s.decorAndVegetation, 1);
    EXPECT_EQ(s.lightmapDebugging, 0);
    EXPECT_EQ(jobsInFlight.load(), 0);
    // Six spin-locked pools with their chunk sizes, none allocated yet.
    const uint32_t chunkSizes[6] = {16384, 16384, 512, 128, 256, 256};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.poolChunkSizes[i], chunkSizes[i]) << i;
        EXPECT_EQ(s.poolFreeCounts[i], 0u) << i;
    }
    const uint32_t capacities[5] = {256, 128, 128, 32, 128};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.oreCapacities[i], capacities[i]) << i;
        EXPECT_EQ(s.oreCounts[i], 0u) << i;
    }
    EXPECT_EQ(s.decompressedCapacity, 1024u);
    EXPECT_EQ(s.decompressedCount, 0u);
    EXPECT_EQ(s.bufferSizes[0], 16384);
    EXPECT_EQ(s.bufferSizes[1], 262144);
    // Eight buffers of each size are ready from the start, unlike the object pools above, which
    // begin with nothing free.
    EXPECT_EQ(s.bufferFree[0], 8u);
    EXPECT_EQ(s.bufferFree[1], 8u);
    // The fixed generator: low word of the world seed + 1891372, SimplexFractal, 0.02.
    EXPECT_EQ(s.fixedNoiseSeed, 0x10 + 1891372);
    EXPECT_EQ(s.fixedNoiseType, FastNoise::NoiseType::SimplexFractal);
    EXPECT_EQ(s.fixedNoiseFrequency, 0.02f);
    EXPECT_EQ(m.fixedGenerationNoise.octaves(), 3);
    // The 19 channels at the noise library's defaults.
    for (const FastNoiseLite& noise : m.noiseGenerators) {
        EXPECT_EQ(noise.seed(), 1337);
        EXPECT_EQ(noise.frequency(), 0.01f);
        EXPECT_EQ(noise.noiseType(), FastNoiseLite::NoiseType::OpenSimplex2);
        EXPECT_EQ(noise.fractalType(), FastNoiseLite::FractalType::None);
        EXPECT_EQ(noise.octaves(), 3);
        EXPECT_EQ(noise.lacunarity(), 2.0f);
        EXPECT_EQ(noise.gain(), 0.5f);
    }
    for (const MapColorPriority* priority : m.mapColorPriorities) {
        ASSERT_NE(priority, nullptr);
        // The four values joined by OR give 0 only when each of them is 0.
        EXPECT_EQ(priority->values[0] | priority->values[1] | priority->values[2] | priority->values[3], 0);
    }
    for (uint8_t byte : m.emptyMapRow) {
        EXPECT_EQ(byte, 0);
    }
    EXPECT_EQ(m.getBiomeLayerById(1), nullptr);
    // Every id generator hands out 1 first.
    EXPECT_EQ(chunkManager->idGen_buildingPartChunkGroups->next(), 1u);
    EXPECT_EQ(chunkManager->idGen_energySystems->next(), 1u);
    EXPECT_EQ(chunkManager->idGen_placeholders->next(), 1u);
    EXPECT_EQ(chunkManager->idGen_placeholders->next(), 2u);
    cleanupNativePlugin();
    // Teardown also clears the global pointer. The reference m names a destroyed object from here
    // on.
    EXPECT_EQ(chunkManager, nullptr);
}

TEST(ChunkManager, CreateDestroyCreateGivesTheSameState) {
    initializePluginForChunks();
    // The snapshot holds plain values and no pointers, so it can be compared after its manager is
    // gone.
    const ManagerSnapshot first = snapshot(*chunkManager);
    // Use everything that a game changes, then start over.
    chunk_t* chunk = insertTestChunk(2, -3, [](uint32_t, uint32_t y, uint32_t) -> uint8_t { return y < 4 ? 1 : 0; });
    chunks_getTerrainArray(chunk);
    uint8_t oldType = 0;
    // Takes the block at height 3, the top of a column filled from 0 to 3, so that a terrain
    // change has taken place before the restart.
    chunk->removeTerrainBlock(chunks_getBlockIdx(1, 3, 1), &oldType);
    chunkManager->idGen_energySystems->next();
    chunkManager->lightmapDebuggingEnabled = 1;
    chunkManager->decorAndVegetationGenerationEnabled = 0;
    // Nothing in this test deletes the ore type, nor the noise object created below, so both are
    // left to the manager's teardown.
    chunkManager->oreTypes.append(new OreType());
    chunkManager->umap_biomeLayers[5] = std::make_unique<BiomeLayer>();
    chunkManager->worldLayerNoise[0] = new FastNoise(7);
    chunkManager->worldLayerCount = 1;
    chunkManager->vec_worldDecorTypes.push_back(std::make_unique<WorldDecorType>());
    // The map only points at the decor type; the vector of unique pointers owns it.
    chunkManager->map_decorTypesByBot[9] = chunkManager->vec_worldDecorTypes.back().get();
    chunkManager->chunkDataBufferPool->release(chunkManager->chunkDataBufferPool->acquire(100));
    cleanupNativePlugin();

    initializePluginForChunks();
    // Any counter, flag or list that outlived the first manager would make the two snapshots
    // differ.
    EXPECT_EQ(snapshot(*chunkManager), first);
    cleanupNativePlugin();
}

TEST(ChunkManager, TeardownFreesEveryChunkItHolds) {
    // Chunks only registered with rendering (still holding their generation data with its
    // records), chunks held by finished generation jobs and resident chunks all go: the
    // sanitizer's leak check fails the test otherwise.
    initializePluginForChunks();
    chunk_t* resident = insertTestChunk(0, 0, flatGround);
    chunks_getTerrainArray(resident);
    // Created without being simulated, so it still has its generation data. The records taken from
    // the pools below hang on that data, and teardown has to reach them through a chunk that is in
    // the render map alone.
    chunk_t* renderOnly = chunk_t::create(chunkIdOf(1, 0), false, nullptr);
    renderOnly->generationData->vec_worldDecorRecords.push_back(chunkManager->pool_worldDecorRecords->acquire());
    renderOnly->generationData->vec_specialObjectRecords.push_back(chunkManager->pool_specialObjectRecords->acquire());
    chunkManager->map_renderChunks[renderOnly->id] = renderOnly;

    QuorJob_ChunkGeneration* job = startChunkGenerationJob(chunkIdOf(2, 0));
    // Waits for the job to finish, so that teardown meets a finished job holding a chunk every
    // time and the outcome does not depend on thread timing.
    waitUntil([job] { return job->isDone.load() != 0; });
    auto* entry = new ChunkAsyncGenEntry{job->chunkIdx, job, 57};
    chunkManager->list_chunksAsyncGen.push_back(entry);
    chunkManager->set_chunksAsyncGen.insert(entry->chunkIdx);
    // A request whose job was never started. Teardown has to get past the null job pointer and
    // still free the entry.
    chunkManager->list_chunksAsyncGen.push_back(new ChunkAsyncGenEntry{chunkIdOf(3, 0), nullptr, 120});
    chunkManager->set_chunksAsyncGen.insert(chunkIdOf(3, 0));

    LogCapture log;
    cleanupNativePlugin();
    // The message after << is built only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().message;
}

using ChunkManagerDeathTest = ChunkWorld;

TEST_F(ChunkManagerDeathTest, TeardownOfASimulatedChunkWithGenerationDataTrips) {
    // The statement runs in a child process, so the chunk put into both maps there never reaches
    // the fixture's own teardown. The log goes to standard error because that is the output the
    // expected text is matched against.
    EXPECT_DEATH(
        {
            logToStandardError();
            chunk_t* chunk = chunk_t::create(chunkIdOf(0, 0), false, nullptr);
            chunkManager->map_renderChunks[chunk->id] = chunk;
            chunkManager->map_chunks[chunk->id] = chunk;
            ChunkManager::destroyInstance();
        },
        "quor_assert failed: chunk->generationData == nullptr");
}

TEST(ChunkDataBufferPool, TakesTheSmallestFittingClassAndRefusesLargerSizes) {
    // The sizes are passed with the larger one first, yet index 0 is the smaller one. The pool
    // orders its classes by size, which lets the first class that fits be the smallest.
    ChunkDataBufferPool pool({{262144, 1}, {16384, 2}});
    ASSERT_EQ(pool.classCount(), 2u);
    EXPECT_EQ(pool.bufferSize(0), 16384);
    std::vector<uint8_t>* small = pool.acquire(100);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->size(), 100u);
    // The buffer has the requested size of 100 but the full capacity of its class, so it can serve
    // any request up to 16384 without growing.
    EXPECT_EQ(small->capacity(), 16384u);
    EXPECT_EQ(pool.freeCount(0), 1u);
    // One byte more than the small class holds, so the request moves up although a small buffer is
    // still free.
    std::vector<uint8_t>* large = pool.acquire(16385);
    EXPECT_EQ(large->capacity(), 262144u);
    // An empty class makes a new buffer.
    std::vector<uint8_t>* extra = pool.acquire(200000);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(pool.inUseCount(1), 2);
    {
        LogCapture log;
        // One byte above the largest class. The answer is null with a logged error, so a caller
        // has to check the result.
        EXPECT_EQ(pool.acquire(262145), nullptr);
        EXPECT_EQ(log.count("Could not find allocator for size:262145", 2), 1u);
    }
    pool.release(small);
    pool.release(large);
    pool.release(extra);
    EXPECT_EQ(pool.freeCount(0), 2u);
    // The class started with one buffer and ends with two: the extra one made on demand stays in
    // the pool when it is released.
    EXPECT_EQ(pool.freeCount(1), 2u);
    EXPECT_EQ(pool.inUseCount(1), 0);
}

}  // namespace
