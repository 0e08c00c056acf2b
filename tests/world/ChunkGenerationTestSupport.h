#pragma once
// Chunk generation as the generation loop runs it (a job per chunk on the job queue),
// and digests of what a generation leaves in a chunk, for comparing runs.
#include <zstd.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "exports/LockstepExports.h"
#include "exports/WorldExports.h"
#include "foundation/HashFold.h"
#include "support/WaitUntil.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/LongChunkSystem.h"
#include "world/generation/ChunkGenerationJob.h"

// The chunks of the square minChunk to minChunk + side - 1 on both axes, in rows of
// increasing z.
inline std::vector<uint64_t> chunkSquare(int32_t minChunkX, int32_t minChunkZ, int32_t side) {
    std::vector<uint64_t> ids;
    for (int32_t z = minChunkZ; z < minChunkZ + side; ++z) {
        for (int32_t x = minChunkX; x < minChunkX + side; ++x) {
            ids.push_back(chunkIdOf(x, z));
        }
    }
    return ids;
}

inline void waitForJob(const QuorJob_ChunkGeneration& job) {
    waitUntil([&job] { return job.isDone.load() != 0; });
}

// Starts every chunk's job first (creating long chunks on this thread), then collects
// the chunks in the order given. They enter the render map, so that cleanup frees them.
inline std::vector<chunk_t*> generateChunks(const std::vector<uint64_t>& ids) {
    std::vector<QuorJob_ChunkGeneration*> jobs;
    jobs.reserve(ids.size());
    for (uint64_t id : ids) {
        jobs.push_back(startChunkGenerationJob(id));
    }
    std::vector<chunk_t*> chunks;
    for (QuorJob_ChunkGeneration* job : jobs) {
        waitForJob(*job);
        chunks.push_back(job->chunk);
        chunkManager->map_renderChunks[job->chunk->id] = job->chunk;
        releaseChunkGenerationJob(job);
    }
    return chunks;
}

// The chunks as the host gets them: requested through the export, then the start-up wait
// polled (one loop run each) until the simulation holds them all. Answers the chunks in
// the order given and the loop runs it took.
struct StreamedChunks {
    std::vector<chunk_t*> chunks;
    int32_t loopRuns = 0;
};

inline StreamedChunks streamChunks(const std::vector<uint64_t>& ids) {
    for (uint64_t id : ids) {
        createChunkAsyncEvent_processEvent(id);
    }
    const auto target = static_cast<int32_t>(chunkManager->map_chunks.size() + ids.size());
    StreamedChunks streamed;
    do {
        ++streamed.loopRuns;
    } while (!waitUntilAllChunksForInitialStartup(target));
    for (uint64_t id : ids) {
        streamed.chunks.push_back(chunkManager->findChunk(id));
    }
    return streamed;
}

inline chunk_t* generateChunk(int32_t chunkX, int32_t chunkZ) {
    return generateChunks({chunkIdOf(chunkX, chunkZ)}).front();
}

// The terrain of a generated chunk, decompressed without making the chunk resident.
inline std::vector<uint8_t> decompressedTerrain(const chunk_t& chunk) {
    std::vector<uint8_t> terrain(CHUNK_BLOCK_COUNT);
    const size_t size = ZSTD_decompress(terrain.data(), terrain.size(), chunk.terrainArrayCompressed,
                                        chunk.terrainArrayCompressedDataSize);
    EXPECT_EQ(size, CHUNK_BLOCK_COUNT);
    return terrain;
}

// What a generation decided for one chunk, folded per kind.
struct ChunkDigest {
    uint64_t terrain = 0;
    uint64_t maps = 0;
    uint64_t vegetation = 0;
    uint64_t deposits = 0;
    uint64_t records = 0;

    bool operator==(const ChunkDigest&) const = default;
};

inline uint64_t foldBytes(uint64_t hash, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        hash = hashFold(hash, bytes[i]);
    }
    return hash;
}

inline ChunkDigest digestOf(const chunk_t& chunk) {
    ChunkDigest digest;
    const std::vector<uint8_t> terrain = decompressedTerrain(chunk);
    digest.terrain = foldBytes(0, terrain.data(), terrain.size());
    digest.maps = foldBytes(0, chunk.mapTopBlockType, CHUNK_COLUMN_COUNT);
    digest.maps = foldBytes(digest.maps, chunk.mapLiquidType, CHUNK_COLUMN_COUNT);
    digest.maps = foldBytes(digest.maps, chunk.mapLiquidAmount, CHUNK_COLUMN_COUNT);
    for (const VegetationEntry& plant : chunk.vec_vegetation) {
        for (uint32_t word : {plant.vegetationKind, plant.serial, plant.blockIdx, plant.variant}) {
            digest.vegetation = hashFold(digest.vegetation, word);
        }
    }
    digest.vegetation = hashFold(digest.vegetation, static_cast<uint64_t>(chunk.vegetationKindCount));
    for (const OrePatch* patch : chunk.vec_orePatches) {
        digest.deposits = hashFold(digest.deposits, patch->id);
        digest.deposits = hashFold(digest.deposits, patch->oreTypeIdx);
        for (uint32_t block : patch->vec_blocks) {
            digest.deposits = hashFold(digest.deposits, block);
        }
    }
    for (const Reservoir* reservoir : chunk.vec_reservoirs) {
        digest.deposits = hashFold(digest.deposits, reservoir->id);
        digest.deposits = hashFold(digest.deposits, static_cast<uint64_t>(reservoir->amount_fpm));
        for (uint32_t block : reservoir->vec_blocks) {
            digest.deposits = hashFold(digest.deposits, block);
        }
    }
    for (const auto& [blockIdx, data] : chunk.map_additionalBlockData) {
        digest.deposits = hashFold(digest.deposits, blockIdx);
        digest.deposits = hashFold(digest.deposits, (uint64_t{data->kind} << 32) | data->amount);
        digest.deposits = hashFold(digest.deposits, data->refId);
    }
    for (const WorldDecorRecord* record : chunk.generationData->vec_worldDecorRecords) {
        for (uint64_t word : {record->serial, record->decorId, static_cast<uint64_t>(record->yawDegrees),
                              static_cast<uint64_t>(record->box.x), static_cast<uint64_t>(record->box.y),
                              static_cast<uint64_t>(record->box.z), static_cast<uint64_t>(record->box.wx),
                              static_cast<uint64_t>(record->box.wy), static_cast<uint64_t>(record->box.wz)}) {
            digest.records = hashFold(digest.records, word);
        }
        uint32_t scaleBits = 0;
        std::memcpy(&scaleBits, &record->scale, sizeof(scaleBits));
        digest.records = hashFold(digest.records, scaleBits);
    }
    for (const SpecialObjectRecord* record : chunk.generationData->vec_specialObjectRecords) {
        for (uint64_t word : {record->serial, record->botId, static_cast<uint64_t>(record->orientation),
                              static_cast<uint64_t>(record->box.x), static_cast<uint64_t>(record->box.y),
                              static_cast<uint64_t>(record->box.z)}) {
            digest.records = hashFold(digest.records, word);
        }
    }
    return digest;
}

// Every record of every long chunk, in ascending long chunk id.
inline uint64_t longChunkRecordsDigest() {
    uint64_t digest = 0;
    for (const LongChunkData& longChunk : LongChunkSystem::singleton->populateSaveData().simLongChunkData) {
        digest = hashFold(digest, longChunk.id);
        for (const LongChunkEntityData& record : longChunk.vec_entities) {
            digest = foldBytes(digest, reinterpret_cast<const uint8_t*>(&record), sizeof(record));
        }
    }
    return digest;
}
