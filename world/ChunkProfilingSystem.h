#pragma once
// Measures ways of compressing the terrain of every loaded chunk: zstd, a byte run-length
// encoding, a bit-packing look at the runs and zstd over the runs. Each pass is timed through
// the host's profiler, both decompressions must give the terrain back, and the sizes are
// logged. A developer tool: it runs on the thread that draws the system editors while nothing
// else changes the world, and leaves nothing behind.
#include <cstdint>
#include <set>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "foundation/SystemManager.h"

// One run of equal terrain bytes as the encoding stores it: 4 bytes, the value, a zero byte
// and the length (at most 65,535) as a little-endian 16-bit number.
struct TerrainRun {
    uint8_t value = 0;
    uint8_t zero = 0;
    uint16_t length = 0;
};
static_assert(sizeof(TerrainRun) == 4, "a run is 4 bytes");

constexpr uint32_t TERRAIN_RUN_MAX_LENGTH = 65535;
// Every run holds at least one byte.
constexpr uint32_t TERRAIN_RUNS_MAX = CHUNK_BLOCK_COUNT;

// Encodes a chunk's terrain into runs (room for TERRAIN_RUNS_MAX) from its first byte on;
// answers the run count. A uniform terrain gives four runs of 65,535 and one of 4.
uint32_t encodeTerrainRuns(const uint8_t* terrain, TerrainRun* runs);
// Expands runs into a terrain of CHUNK_BLOCK_COUNT bytes; runs that would write past it are
// cut there.
void decodeTerrainRuns(const TerrainRun* runs, uint32_t runCount, uint8_t* terrain);

// What one profile run keeps of a chunk while it lasts.
struct ChunkProfileRecord {
    std::vector<uint8_t> terrainArrayDecompressed;
    std::vector<uint8_t> terrainArrayZSTDDecompressed;
    std::vector<uint8_t> zstdCompressed;
    uint32_t zstdSize = 0;
    std::vector<TerrainRun> runs;
    uint32_t runCount = 0;
    std::vector<uint8_t> terrainArrayRLEDecompressed;
    uint32_t largestRunLength = 0;
    uint32_t distinctValueCount = 0;
    std::set<uint8_t> distinctValues;
    uint32_t rleZstdSize = 0;
};

// The sizes a profile run logs.
struct ChunkProfileSizes {
    uint64_t chunkCount = 0;
    uint32_t zstdSize = 0;
    uint32_t rleSize = 0;
    uint32_t rleZstdSize = 0;
};

class ChunkProfilingSystem : public SystemManager::System {
public:
    ChunkProfilingSystem() : System("ChunkProfilingSystem") {}

    // A "RunProfile" button; pressed, the profile runs at once.
    void drawEditor() override;

    // The profile over every chunk of the chunk manager's map, in id order; logs "ChunkCount:
    // n, ZSTD Size: z, RLE Size: r, RLEZSTD Size: s" and answers the sizes.
    static ChunkProfileSizes runProfile();
    // Every byte of both decompressions against the chunk's terrain; each that differs fails
    // its quor_assert.
    static void checkDecompressions(const std::vector<ChunkProfileRecord>& records);
};
