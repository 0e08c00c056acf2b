#pragma once
// The world's state: every chunk, the generation requests, the tables registered for
// generation and meshing, the pools that chunks take their records from, the resident
// terrain list, the compression scratch buffer, the lists of terrain editing and the
// streaming window. One instance between initialisation and cleanup.
#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/ObjectPool.h"
#include "foundation/platform/SpinLock.h"
#include "world/Chunk.h"
#include "world/ChunkDataBufferPool.h"
#include "world/ChunkGenerationData.h"
#include "world/WorldGenTables.h"
#include "world/noise/FastNoise.h"
#include "world/noise/FastNoiseLite.h"

class BuildingPartChunkGroup;
class QuorJob_ChunkGeneration;
class VoxelMesher;

// A chunk the managed side asked for, from the request until it joins the simulation.
struct ChunkAsyncGenEntry {
    uint64_t chunkIdx = 0;
    // Null until the generation loop starts the job.
    QuorJob_ChunkGeneration* job = nullptr;
    int32_t ticksLeftUntilLoad = 120;
};

// Ids handed out under the generator's own spin lock, so that generation workers may take
// them too. The first id is 1.
class IdGenerator {
public:
    uint64_t next() {
        lock->lock();
        const uint64_t id = ++lastId;
        lock->unlock();
        return id;
    }

    uint64_t lastId = 0;
    std::unique_ptr<SpinLock> lock = std::make_unique<SpinLock>();
};

// A block shown as removed before the simulation has removed it.
struct TerrainRemovalPlaceholder {
    uint64_t placeholderId = 0;
    uint64_t chunkIdx = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int64_t creationTime = 0;
};

// A rotating position of a per-tick refresh over the rings of the streaming window.
struct RingCursor {
    int32_t ring = 0;
    int32_t position = 0;
};

constexpr int32_t CHUNK_MANAGER_NOISE_CHANNELS = 19;
constexpr int32_t STREAMING_RINGS = 10;
constexpr uint32_t COMPRESSION_SCRATCH_SIZE = 0x80000;
// Offset of the fixed SimplexFractal generator's seed from the world seed.
constexpr int32_t FIXED_GENERATION_NOISE_SEED_OFFSET = 1891372;

class ChunkManager {
public:
    static void createInstance();
    static void destroyInstance();

    BiomeLayer* getBiomeLayerById(uint64_t id) const;

    // The chunk registered with simulation (map_chunks) or rendering (map_renderChunks).
    chunk_t* findChunk(uint64_t chunkId) const;
    chunk_t* findRenderChunk(uint64_t chunkId) const;

    // Compresses a resident terrain, returns its buffer to the pool and takes the chunk
    // out of the resident list: the chunk is compressed only again.
    void releaseTerrainArray(chunk_t* chunk);

    // Moves the vegetation whose plant stands in a box of the chain (with the margins of
    // the plant jitter) from each chunk's vegetation to its despawn list.
    void removeVegetationDecorForAABB3D(const AABB& firstBox);

    // 1 to 3: the generation requests.
    std::list<ChunkAsyncGenEntry*> list_chunksAsyncGen;
    std::set<uint64_t> set_chunksAsyncGen;
    std::recursive_mutex chunkRequestLock;
    int32_t chunkRequestLockDepth = 0;
    // 4 to 8: block-type tables, indexed by the terrain byte.
    std::array<TerrainTypeInfo, 256> terrainTypeInfos{};
    std::array<BuildingPartTypeInfo, 256> buildingPartTypeInfos{};
    std::array<BlockRenderInfo, 256> blockRenderInfos{};
    std::array<uint8_t, 256> meshRankByType{};
    std::vector<VoxelMesher*> vec_voxelMeshers;
    // 9.
    std::unique_ptr<ChunkDataBufferPool> chunkDataBufferPool;
    // 10. The ore-type records are owned through oreTypes; the other lists share them.
    PointerArray oreTypes;
    PointerArray surfaceOreTypes;
    PointerArray undergroundOreTypes;
    PointerArray fixedOreTypes;
    // 11. The decor types are owned by vec_worldDecorTypes: the maps and the ore types'
    // lists only point to them, and a later record under the same template id replaces the
    // map entry without freeing the earlier one.
    std::map<uint64_t, WorldDecorType*> map_decorTypesByBot;
    std::map<uint64_t, BuildableObjectTemplate*> map_decorIdToBot;
    std::vector<std::unique_ptr<WorldDecorType>> vec_worldDecorTypes;
    // 12. The reservoir-type records are owned through reservoirTypes.
    PointerArray reservoirTypes;
    std::map<uint64_t, ReservoirType*> reservoirTypesById;
    // 13.
    std::unique_ptr<IdGenerator> idGen_buildingPartChunkGroups;
    std::unique_ptr<IdGenerator> idGen_energySystems;
    std::unique_ptr<IdGenerator> idGen_placeholders;
    // 14. Configured from noise templates by channel.
    std::array<FastNoiseLite, CHUNK_MANAGER_NOISE_CHANNELS> noiseGenerators{};
    // 15.
    std::vector<BiomeGridCell> biomeGridCells;
    std::array<Biome, MAX_BIOMES> biomes{};
    int32_t biomeCount = 0;
    std::unordered_map<uint64_t, std::unique_ptr<BiomeLayer>> umap_biomeLayers;
    int32_t biomeLayerCount = 0;
    // 16.
    FastNoise fixedGenerationNoise;
    // 17.
    std::array<FastNoise*, MAX_WORLD_LAYERS> worldLayerNoise{};
    std::array<WorldLayer, MAX_WORLD_LAYERS> worldLayers{};
    int32_t worldLayerCount = 0;
    // 18 to 22.
    uint8_t bedrockBlockType = 0;
    uint8_t emptyMapRow[CHUNKSIZE_XZ] = {};
    uint8_t lightmapDebuggingEnabled = 0;
    uint8_t decorAndVegetationGenerationEnabled = 1;
    std::unordered_set<uint64_t> uset_chunksWithRemovedVegetation;
    bool debugChunkCellEnabled = false;
    uint64_t debugChunkIdx = 0;
    int32_t debugChunkCell = 0;
    // 23, 24. The same chunk objects; a chunk enters the render map first.
    std::map<uint64_t, chunk_t*> map_chunks;
    std::map<uint64_t, chunk_t*> map_renderChunks;
    // 25. Spin-locked, so generation workers take records too.
    std::unique_ptr<ObjectPool<AdditionalBlockData>> pool_additionalBlockData;
    std::unique_ptr<ObjectPool<WorldDecorRecord>> pool_worldDecorRecords;
    std::unique_ptr<ObjectPool<OrePatch>> pool_orePatches;
    std::unique_ptr<ObjectPool<TerrainArrayBuffer>> pool_terrainArrays;
    std::unique_ptr<ObjectPool<BuildingPartChunkGroup>> pool_buildingPartChunkGroups;
    std::unique_ptr<ObjectPool<SpecialObjectRecord>> pool_specialObjectRecords;
    // 26. The chunks whose terrain is resident, guarded (with the check index) by the lock.
    PointerArray list_decompressedChunks;
    std::unique_ptr<SpinLock> decompressedChunksLock;
    // 27.
    std::unique_ptr<uint8_t[]> compressionScratch;
    // 28.
    uint32_t decompressedChunkCheckIdx = 0;
    // 29.
    std::vector<TerrainRemovalPlaceholder> vec_terrainRemovalPlaceholders;
    std::vector<TerrainRemovalPlaceholder> vec_buildingPartRemovalPlaceholders;
    // 30.
    std::array<MapColorPriority*, 256> mapColorPriorities{};
    // 31. The streaming window.
    chunk_t* slidingWindowCenterChunk = nullptr;
    std::unordered_map<uint64_t, chunk_t*> umap_visibleChunks;
    std::unordered_set<uint64_t> uset_chunksToShow;
    std::unordered_set<uint64_t> uset_chunksToHide;
    std::array<std::vector<chunk_t*>, STREAMING_RINGS> vec_chunksByDistance;
    RingCursor lightRefreshCursor;
    RingCursor loaderPanelRefreshCursor;
    RingCursor pipeFlowRefreshCursor;
    // 32.
    std::vector<TerrainModification> vec_terrainModifications;

private:
    ChunkManager();
    ~ChunkManager();
    ChunkManager(const ChunkManager&) = delete;
    ChunkManager& operator=(const ChunkManager&) = delete;

    void destroyChunks();
};

extern ChunkManager* chunkManager;
// The process-wide count of mesh jobs in flight; reset with every chunk manager.
extern std::atomic<int32_t> jobsInFlight;
