#pragma once
// The generation of one chunk on a job worker: biomes, heights and the column fill, the
// host's ore veins, the ore patches and reservoirs its long chunk planned, special world
// objects, world decor and vegetation, the surface liquid map, and the compressed terrain
// with the liquid handed to the host.
//
// Deterministic: every random draw of a chunk comes from one MT19937-64 seeded with
// world seed + chunk id, in the fixed order of the steps, so the same seed, content and
// chunk id give the same chunk on every machine and with any number of workers. Several
// generations run at once, each with its own scratch record and chunk; they share only
// read-only content, the spin-locked pools and a copy of their long chunk's records.
#include <zstd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "foundation/Geometry.h"
#include "world/LongChunkSystem.h"
#include "world/WorldGenTables.h"
#include "world/generation/TerrainColumn.h"
#include "world/generation/TerrainHeights.h"
#include "world/generation/WorldDecorPlacement.h"

class QuorJob_ChunkGeneration;
struct TerrainArrayBuffer;
struct VegetationEntry;
struct chunk_t;

// The steps of a generation as the benchmark splits its time.
enum class ChunkGenerationStep : uint8_t {
    BiomeMap,
    LayerHeights,
    ColumnFill,
    OreVeins,
    Deposits,
    SpawnMask,
    SpecialObjects,
    ColumnDecor,
    LayerDecor,
    Vegetation,
    SurfaceLiquid,
    Compression,
    Count
};

struct ChunkGenerationStepTimes {
    std::array<int64_t, static_cast<size_t>(ChunkGenerationStep::Count)> nanoseconds{};
};

// The liquid arrays hold one byte per block and, after the generation, their own zstd
// frame at their start: room for a frame of data that does not compress.
constexpr size_t LIQUID_ARRAY_CAPACITY = ZSTD_COMPRESSBOUND(CHUNK_BLOCK_COUNT);
constexpr size_t GENERATION_COMPRESSION_BUFFER_SIZE = 0x80000;

// The large work record of one running generation (about two megabytes), so that a
// generation allocates little beyond its chunk. Pooled in the PoolManager; the job that
// holds it clears what the next generation expects cleared.
class ChunkGenerationScratch {
public:
    ChunkGenerationScratch();
    ~ChunkGenerationScratch();
    ChunkGenerationScratch(const ChunkGenerationScratch&) = delete;
    ChunkGenerationScratch& operator=(const ChunkGenerationScratch&) = delete;

    // Zeroes the per-column arrays for the next generation. The compression buffer is
    // written before each read of it and stays as it is.
    void clearForNextChunk();

    // Per column (x + z * 32).
    int32_t surfaceHeight[CHUNK_COLUMN_COUNT];
    // 1 where world decor may stand.
    uint8_t spawnMask[CHUNK_COLUMN_COUNT];
    int32_t surfaceBlockType[CHUNK_COLUMN_COUNT];
    int32_t biomeColumnCount[MAX_BIOMES];
    int32_t columnBiome[CHUNK_COLUMN_COUNT];
    uint8_t columnScanDone[CHUNK_COLUMN_COUNT];
    // Per block: the liquid index (0 none) and the amount (255 full, 0 none).
    uint8_t liquidTypes[LIQUID_ARRAY_CAPACITY];
    uint8_t liquidLevels[LIQUID_ARRAY_CAPACITY];
    // How many leading bytes of each liquid array's block count the last generation may
    // have left other than zero: all of them, or the frame of an array of zeros.
    size_t liquidTypesDirtyBytes = CHUNK_BLOCK_COUNT;
    size_t liquidLevelsDirtyBytes = CHUNK_BLOCK_COUNT;
    uint8_t compressionBuffer[GENERATION_COMPRESSION_BUFFER_SIZE];
    // The chunk's resident terrain while it is generated, until it is compressed: one
    // buffer for every chunk the record generates, so that no generation takes a pooled
    // buffer and commits its pages again.
    std::unique_ptr<TerrainArrayBuffer> terrain;
    // The zstd frame of a liquid array of zeros, once one was compressed.
    std::vector<uint8_t> zeroLiquidFrame;
    // The job using the record; null while pooled.
    QuorJob_ChunkGeneration* job = nullptr;
    std::unique_ptr<WorldDecorPlacer> decorPlacer;

    // Reused from generation to generation: the world layer heights, each column's
    // noise, its height from the noise alone (before sites and lakes) and its fill's plan.
    int32_t layerHeights[MAX_WORLD_LAYERS * CHUNK_COLUMN_COUNT];
    int32_t noiseSurfaceHeight[CHUNK_COLUMN_COUNT];
    std::vector<ColumnNoise> columns;
    std::vector<TerrainColumnPlan> columnPlans;
    std::vector<LongChunkEntityData> longChunkRecords;
    // The chunk's plants while they are put in order.
    std::vector<VegetationEntry> vegetationOrder;
    std::vector<AABB> reservedBoxes;
    ChunkPlacementTree placementTree;

    // Filled with each step's time when set (benchmarks); null in play.
    ChunkGenerationStepTimes* stepTimes = nullptr;
};

// The generation body: fills the fresh chunk (no terrain yet) with everything above and
// leaves it with compressed terrain and no resident buffer. The switches are those the
// job copied when it started.
void _workerPopulateTerrainArray(chunk_t* chunk, ChunkGenerationScratch* scratch,
                                 uint8_t decorAndVegetationGenerationEnabled, uint8_t worldDecorGenerationEnabled);
