/*
 * Measures how small terrain gets under zstd, a run-length encoding and zstd over the runs, and
 * checks that the first two give the bytes back. runProfile copies each chunk's terrain into a
 * record, sizes the record's buffers in an untimed pass, then takes all records through one
 * algorithm at a time, each under its own profiler scope. Later passes read what earlier ones left
 * in the records, so their order matters: the runs must be encoded before they are examined,
 * expanded or compressed again.
 */
#include "world/ChunkProfilingSystem.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>

#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "foundation/Profiler.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

namespace {

// Far above zstd's worst case for one terrain: compression never runs out of room.
constexpr size_t PROFILE_OUTPUT_AREA = 2621440;
// Level 0 is zstd's default level.
constexpr int PROFILE_ZSTD_LEVEL = 0;

// A size as the profile counts it; an error (which the output area rules out) counts 0.
uint32_t zstdCompressInto(std::vector<uint8_t>& output, const void* source, size_t size) {
    // Each call writes from the start of output, so the compressed bytes last only until the next
    // call and must be copied out before it.
    const size_t written = ZSTD_compress(output.data(), output.size(), source, size, PROFILE_ZSTD_LEVEL);
    if (ZSTD_isError(written)) {
        logError("ChunkProfilingSystem: zstd error {}", ZSTD_getErrorName(written));
        return 0;
    }
    return static_cast<uint32_t>(written);
}

}  // namespace

// Walks the terrain four bytes at a time and closes a run when the value changes. For A A A B A A
// A A the first word is walked by byte: B closes {A, 3} and starts a run of 1. The second word
// closes {B, 1} and counts four A, which the last close writes as {A, 4}.
uint32_t encodeTerrainRuns(const uint8_t* terrain, TerrainRun* runs) {
    uint32_t count = 0;
    uint8_t value = terrain[0];
    uint32_t length = 0;
    // Splits a run too long for the 16-bit length: 70,000 equal bytes become 65,535 and 4,465. It
    // leaves length at 0.
    const auto close = [&] {
        while (length > 0) {
            const uint32_t part = std::min(length, TERRAIN_RUN_MAX_LENGTH);
            runs[count++] = {value, 0, static_cast<uint16_t>(part)};
            length -= part;
        }
    };
    for (uint32_t i = 0; i < CHUNK_BLOCK_COUNT; i += 4) {
        uint32_t word = 0;
        std::memcpy(&word, terrain + i, sizeof(word));
        // The product repeats the value in all four bytes, 0x07 giving 0x07070707, so one
        // comparison tests four blocks whatever the byte order.
        if (word == value * 0x01010101u) {
            length += 4;
            continue;
        }
        for (uint32_t b = i; b < i + 4; ++b) {
            if (terrain[b] == value) {
                ++length;
            } else {
                close();
                value = terrain[b];
                length = 1;
            }
        }
    }
    close();
    return count;
}

void decodeTerrainRuns(const TerrainRun* runs, uint32_t runCount, uint8_t* terrain) {
    uint32_t at = 0;
    for (uint32_t i = 0; i < runCount && at < CHUNK_BLOCK_COUNT; ++i) {
        // Clipping to the room left keeps memset inside the terrain. Runs that add up to less
        // leave the remaining bytes as they were.
        const uint32_t length = std::min<uint32_t>(runs[i].length, CHUNK_BLOCK_COUNT - at);
        std::memset(terrain + at, runs[i].value, length);
        at += length;
    }
}

void ChunkProfilingSystem::drawEditor() {
    if (editorGUILayout_button("RunProfile")) {
        runProfile();
    }
}

void ChunkProfilingSystem::checkDecompressions(const std::vector<ChunkProfileRecord>& records) {
    for (const ChunkProfileRecord& chunkInfo : records) {
        for (uint32_t i = 0; i < CHUNK_BLOCK_COUNT; ++i) {
            quor_assert(chunkInfo.terrainArrayDecompressed[i] == chunkInfo.terrainArrayZSTDDecompressed[i]);
        }
    }
    for (const ChunkProfileRecord& chunkInfo : records) {
        for (uint32_t i = 0; i < CHUNK_BLOCK_COUNT; ++i) {
            quor_assert(chunkInfo.terrainArrayDecompressed[i] == chunkInfo.terrainArrayRLEDecompressed[i]);
        }
    }
}

ChunkProfileSizes ChunkProfilingSystem::runProfile() {
    NATIVE_PROFILE_SCOPE("ChunkProfilingSystem_RunProfile");
    std::vector<uint8_t> output(PROFILE_OUTPUT_AREA);
    std::vector<TerrainRun> scratchRuns(TERRAIN_RUNS_MAX);
    std::vector<ChunkProfileRecord> records;
    if (chunkManager != nullptr) {
        for (const auto& [id, chunk] : chunkManager->map_chunks) {
            if (chunk == nullptr) {
                continue;
            }
            const uint8_t* terrain = chunks_getTerrainArray(chunk);
            ChunkProfileRecord& record = records.emplace_back();
            // A copy, so every pass and the final check work on the same bytes. The reference is
            // not used past this step, because the next emplace_back may move the records.
            record.terrainArrayDecompressed.assign(terrain, terrain + CHUNK_BLOCK_COUNT);
        }
    }

    // Sizing, not timed: every buffer the timed passes fill is made here.
    ChunkProfileSizes sizes;
    sizes.chunkCount = records.size();
    for (ChunkProfileRecord& record : records) {
        record.zstdSize = zstdCompressInto(output, record.terrainArrayDecompressed.data(), CHUNK_BLOCK_COUNT);
        record.zstdCompressed.resize(record.zstdSize);
        record.runCount = encodeTerrainRuns(record.terrainArrayDecompressed.data(), scratchRuns.data());
        record.runs.resize(record.runCount);
        record.terrainArrayZSTDDecompressed.resize(CHUNK_BLOCK_COUNT);
        record.terrainArrayRLEDecompressed.resize(CHUNK_BLOCK_COUNT);
        sizes.zstdSize += record.zstdSize;
        sizes.rleSize += 4 * record.runCount;
    }
    {
        NATIVE_PROFILE_SCOPE("compression_zstd");
        for (ChunkProfileRecord& record : records) {
            record.zstdSize = zstdCompressInto(output, record.terrainArrayDecompressed.data(), CHUNK_BLOCK_COUNT);
            std::memcpy(record.zstdCompressed.data(), output.data(),
                        std::min<size_t>(record.zstdSize, record.zstdCompressed.size()));
        }
    }
    {
        NATIVE_PROFILE_SCOPE("compression_rle");
        for (ChunkProfileRecord& record : records) {
            record.runCount = encodeTerrainRuns(record.terrainArrayDecompressed.data(), scratchRuns.data());
            std::copy_n(scratchRuns.begin(), std::min<size_t>(record.runCount, record.runs.size()),
                        record.runs.begin());
        }
    }
    {
        NATIVE_PROFILE_SCOPE("bitpacking_rle");
        for (ChunkProfileRecord& record : records) {
            // Packs nothing: it gathers the longest run and the number of distinct values, which
            // stay in the record and are not among the logged sizes.
            for (const TerrainRun& run : record.runs) {
                record.largestRunLength = std::max<uint32_t>(record.largestRunLength, run.length);
                if (record.distinctValues.insert(run.value).second) {
                    ++record.distinctValueCount;
                }
            }
        }
    }
    {
        NATIVE_PROFILE_SCOPE("decompression_zstd");
        for (ChunkProfileRecord& record : records) {
            ZSTD_decompress(record.terrainArrayZSTDDecompressed.data(), CHUNK_BLOCK_COUNT, record.zstdCompressed.data(),
                            record.zstdCompressed.size());
        }
    }
    {
        NATIVE_PROFILE_SCOPE("decompression_rle");
        for (ChunkProfileRecord& record : records) {
            decodeTerrainRuns(record.runs.data(), static_cast<uint32_t>(record.runs.size()),
                              record.terrainArrayRLEDecompressed.data());
        }
    }
    {
        NATIVE_PROFILE_SCOPE("compress_rle_std");
        for (ChunkProfileRecord& record : records) {
            // Compresses the runs as they lie in memory, zero bytes included. Only the size is
            // kept, so the sizing pass prepares no buffer for it.
            record.rleZstdSize = zstdCompressInto(output, record.runs.data(), record.runs.size() * sizeof(TerrainRun));
            sizes.rleZstdSize += record.rleZstdSize;
        }
    }
    checkDecompressions(records);
    logInfo("ChunkCount: {}, ZSTD Size: {}, RLE Size: {}, RLEZSTD Size: {}", sizes.chunkCount, sizes.zstdSize,
            sizes.rleSize, sizes.rleZstdSize);
    return sizes;
}
