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
#include "world/NoiseTemplate.h"
#include "world/WorldGenTables.h"
#include "world/generation/ChunkGenerationData.h"
#include "world/noise/FastNoise.h"
#include "world/noise/FastNoiseLite.h"

class BuildableEntity;
class QuorJob_ChunkGeneration;
class VoxelMesher;
class VoxelTiler;
struct BuildableObjectTemplate;
struct ChunkSystemData;
struct SavegameVersion;

// Builds a building as the building manager's constructBuildable does, for the world
// decor that generation listed for a chunk joining the simulation. The building manager
// installs it; unset, the records build nothing.
using ConstructBuildableHook = BuildableEntity* (*)(const Int3& position,
                                                    BuildableObjectTemplate* buildableObjectTemplate,
                                                    uint32_t itemMode, uint8_t orientationY,
                                                    const Quaternion& rotation, int32_t value,
                                                    uint64_t managedValue);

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
// Each channel's generator is seeded with the low 32 bits of the world seed plus its offset.
constexpr std::array<uint32_t, CHUNK_MANAGER_NOISE_CHANNELS> NOISE_CHANNEL_SEED_OFFSETS = {
    9533857, 2874736801u, 11092022, 410554, 92602,  215210,  612267,   612267,  678330, 9587025,
    9587025, 9533857,     6859041,  1182113, 11041034, 8987562, 11101242, 38731,  13419};
// Layer-data noise without a seed offset of its own: world seed + 13 x layer count + this.
constexpr int32_t BIOME_LAYER_NOISE_SEED_BASE = 6759083;

constexpr int32_t STREAMING_RINGS = 10;
constexpr uint32_t COMPRESSION_SCRATCH_SIZE = 0x80000;
// Offset of the fixed SimplexFractal generator's seed from the world seed.
constexpr int32_t FIXED_GENERATION_NOISE_SEED_OFFSET = 1891372;

// The chunks findChunk last found in map_chunks, one per cell of a 64 x 64 grid of chunk
// coordinates (each taken modulo 64): a block read by id finds its chunk with one load,
// wherever it lies within a window of 64 x 64 chunks, however many chunks are loaded. Any
// thread fills a cell with what it found in the map, where chunks stay while a game runs;
// destroying a chunk empties its cell, and the chunk manager's creation and teardown
// empty the grid. Process-wide, like the one chunk manager.
constexpr uint32_t RECENT_CHUNK_GRID_BITS = 6;
extern std::array<std::atomic<chunk_t*>, size_t{1} << (2 * RECENT_CHUNK_GRID_BITS)> recentChunks;

inline size_t recentChunkCell(uint64_t chunkId) {
    constexpr uint64_t MASK = (uint64_t{1} << RECENT_CHUNK_GRID_BITS) - 1;
    return static_cast<size_t>((chunkId & MASK) | ((chunkId >> 32 & MASK) << RECENT_CHUNK_GRID_BITS));
}

class ChunkManager {
public:
    static void createInstance();
    static void destroyInstance();

    BiomeLayer* getBiomeLayerById(uint64_t id) const;

    // --- World content, registered at every game start before any chunk is generated ---
    // (WorldGenRegistration.cpp, BiomeLayers.cpp). Registration runs on the host's thread
    // and takes no lock; generation workers read the tables afterwards.

    // Puts every table that content registration fills back to its state at creation:
    // biome layers and their count, the noise channels, the block-type tables (the voxel
    // meshers stay), bedrock, ore, reservoir and decor types, world layers, biomes, the
    // biome grid and the map colour priorities. A game start calls it, so that a second
    // game in the same process registers and seeds exactly like the first and nothing
    // keeps a template of the destroyed registry.
    void resetRegisteredContent();

    void registerTerrainType(const TerrainTypeInfo& info, bool renderFlagA, bool renderFlagB);
    void registerBuildingPartType(uint64_t buildableObjectTemplateId, const BuildingPartTypeInfo& info);
    // Clamps the size maxima and files the record into the ore lists by its flags.
    void registerOreType(std::unique_ptr<OreType> ore);
    void registerFixedOrePatchData(uint64_t terrainBlockTypeId, const FixedOrePatchData& patch);
    // Clamps the size maxima and resolves the element.
    void registerReservoirType(std::unique_ptr<ReservoirType> reservoir);
    void registerWorldLayer(int32_t baseHeight, int32_t amplitude, uint8_t blockType, float frequency,
                            float perturbAmplitude, int32_t seedOffset);
    // Appends the cells of a biome grid file; a file that cannot be read whole leaves the
    // grid unchanged (logged).
    void loadBiomeGrid(const char* path);
    void registerBiome(uint64_t id, uint8_t defaultTopBlock, uint8_t defaultFillerBlock);
    void registerMapColorPriority(uint8_t index, const uint8_t (&values)[4]);
    // The last biome of the table with the id, or null.
    Biome* findBiome(uint64_t id);
    // Names a special world object template in the biome of that id; false when there is
    // no such biome.
    bool addSpecialWorldObjectToBiome(uint64_t biomeId, uint64_t templateId);

    // World decor types. createDecorType answers null for a decor kind other than 0 and 1.
    WorldDecorType* createDecorType(const WorldDecorType& fields, uint64_t buildableObjectTemplateId);
    void mapDecorIdToBot(uint64_t decorId, uint64_t buildableObjectTemplateId);
    void registerDecorWithTerrainBlockType(uint64_t terrainBlockTypeId, WorldDecorType* decorType);
    // The decor type behind a pointer the host got from createDecorType, or null.
    WorldDecorType* findDecorType(const void* handle) const;

    // Biome layers and noise channels, configured from noise templates.
    void addBiomeLayer(uint64_t id);
    // The record's noise is built here when it uses noise; a seed offset of 0 derives the
    // seed from biomeLayerCount.
    void addBiomeLayerData(uint64_t layerId, std::unique_ptr<BiomeLayerData> record,
                           const NoiseTemplateSettings& noise, int32_t seedOffset);
    void addBiomeLayerDecor(uint64_t layerId, int32_t layerDataIdx, WorldDecorType* decorType,
                            int32_t placementKind);
    void registerBiomeLayerWithBiome(uint64_t layerId, uint64_t biomeId);
    void setNoiseChannel(int32_t channel, const NoiseTemplateSettings& settings);

    // The chunk registered with simulation (map_chunks) or rendering (map_renderChunks).
    // findChunk asks the recent-chunk grid first (below) and the map only when the grid
    // does not hold the chunk.
    chunk_t* findChunk(uint64_t chunkId) const {
        chunk_t* recent = findRecentChunk(chunkId);
        return recent != nullptr ? recent : findChunkInMap(chunkId);
    }
    // The chunk when the recent-chunk grid holds it, else null.
    static chunk_t* findRecentChunk(uint64_t chunkId) {
        chunk_t* recent = recentChunks[recentChunkCell(chunkId)].load(std::memory_order_acquire);
        return recent != nullptr && recent->id == chunkId ? recent : nullptr;
    }
    chunk_t* findRenderChunk(uint64_t chunkId) const;
    // The same for an id the host was to check first: a missing chunk is its fault, logged
    // as the broken precondition ("quor_assert failed: chunk != nullptr") and answered null.
    chunk_t* findRenderChunkOrLog(uint64_t chunkId) const;

    // --- Streaming and the generation loop (ChunkStreaming.cpp) ---
    // All on the simulation thread. A requested chunk is generated on a job worker,
    // registered with rendering (map_renderChunks and the host's callback) in the first
    // loop run after its job finished, and with the simulation (map_chunks) in the run in
    // which its ticksLeftUntilLoad (120 from the request) is found at 0; chunks never leave
    // the maps while a game runs.

    // A chunk that exists is refused with a warning, one already requested with an info line.
    void requestChunk(uint64_t chunkId);
    // Advances every requested chunk by one tick. A chunk due for the simulation whose job
    // has not finished blocks the thread in 10 ms polls: peers must register it in the same
    // tick. One info line says so; a wait beyond lateChunkErrorPolls polls adds one error.
    void chunkGenerationMainLoop();
    // Runs the loop once and answers whether the simulation holds at least the host's
    // count of chunks (more is warned about; a negative count is never reached).
    bool waitUntilAllChunksForInitialStartup(int32_t managedChunkCount);
    // The streaming window: show and hide requests wait for the next update with a new
    // centre, which applies them (those whose chunk is not there yet stay queued) and
    // sorts the visible chunks into the ten rings around the centre, each ring in
    // ascending id. An update whose centre is not registered with rendering is logged,
    // applies the requests and leaves the rings empty.
    void addVisibleChunk(uint64_t chunkId);
    void removeVisibleChunk(uint64_t chunkId);
    void slidingWindowUpdate(uint64_t centreChunkId);
    void setChunkWithinCameraFrustum(uint64_t chunkId, bool within);
    // Every light interface of the chunks in the rings: ring 0 first, ring order, ascending
    // owner id.
    void refreshAllLightInterfaces();

    // The chunk phase of a savegame: every simulated chunk in ascending id, then the
    // generation list without its jobs (those chunks are generated again after a load).
    void populateSavegame(ChunkSystemData& data);
    // Registers the saved chunks with rendering and the simulation (fromSavegame) and
    // queues the saved requests. A refused chunk, a chunk or request named twice, and a
    // chunk of a savegame without version are logged and skipped; the rest loads. False
    // when anything was skipped.
    bool loadFromSavegame(const ChunkSystemData& data, const SavegameVersion& version);
    // After the critters exist: each saved chunk takes its critters back.
    void finalizeSavegameLoad(const ChunkSystemData& data, chunk_t::CritterLookup findCritter);

    // Whether a pointer names a chunk that exists (generation workers' chunks included).
    // Any thread.
    bool isLiveChunk(const void* chunk) const;
    void addLiveChunk(const chunk_t* chunk);
    void removeLiveChunk(const chunk_t* chunk);

    // Compresses a resident terrain, returns its buffer to the pool and takes the chunk
    // out of the resident list: the chunk is compressed only again.
    void releaseTerrainArray(chunk_t* chunk);

    // --- Housekeeping (ChunkHousekeeping.cpp) ---
    // Once per rendered frame: looks at one resident terrain (rotating through the list)
    // and gives it back when it was last used more than 10 seconds ago, then expires the
    // old removal placeholders. A pointer the host got from an export in the same frame
    // is never freed: those exports stamp the terrain with the current time.
    void releaseUnusedTerrainArrays();
    // Gives every resident terrain back at once.
    void flushCompressionQueue();
    // Once per tick each, one chunk of the window's inner rings per call (rings 0 to 9,
    // 0 to 1 and 0 to 2): light interfaces, then loader panels, then pipe flows. The
    // loaders and pipes live above the world and keep their own sets per chunk: the
    // chunk manager only answers the chunk whose turn it is (or null), and the tick
    // refreshes what that chunk holds.
    void refreshChunkLightInterfaceStates();
    chunk_t* nextLoaderPanelChunk();
    chunk_t* nextPipeFlowChunk();
    // The chunks whose vegetation lost plants since the host last took them. The host
    // asks for the count, then takes at most that many ids (ascending); the rest wait.
    int32_t countChunksWithRemovedVegetation();
    void takeChunksWithRemovedVegetation(uint64_t* ids);
    // The host's liquid map of a chunk: records of {column index, type, amount}. A record
    // whose column is outside 0..1023 is refused with an error (the rest apply).
    void updateLiquidMap(chunk_t& chunk, const int32_t* records, int32_t count);

    // Moves the vegetation whose plant stands in a box of the chain (with the margins of
    // the plant jitter) from each chunk's vegetation to its despawn list.
    void removeVegetationDecorForAABB3D(const AABB& firstBox);

    // Generation requests.
    std::list<ChunkAsyncGenEntry*> list_chunksAsyncGen;
    std::set<uint64_t> set_chunksAsyncGen;
    std::recursive_mutex chunkRequestLock;
    int32_t chunkRequestLockDepth = 0;
    // Block-type tables, indexed by the terrain byte.
    std::array<TerrainTypeInfo, 256> terrainTypeInfos{};
    std::array<BuildingPartTypeInfo, 256> buildingPartTypeInfos{};
    std::array<BlockRenderInfo, 256> blockRenderInfos{};
    std::array<uint8_t, 256> meshRankByType{};
    // Voxel meshers by index and every tile table ever registered (VoxelMesher.h); they
    // stay for the manager's life, whatever game starts come.
    std::vector<std::unique_ptr<VoxelMesher>> vec_voxelMeshers;
    std::vector<std::unique_ptr<VoxelTiler>> vec_voxelTilers;
    // Buffers of chunk data.
    std::unique_ptr<ChunkDataBufferPool> chunkDataBufferPool;
    // Ore types. The records are owned through oreTypes; the other lists share them.
    PointerArray oreTypes;
    PointerArray surfaceOreTypes;
    PointerArray undergroundOreTypes;
    PointerArray fixedOreTypes;
    // World decor types. They are owned by vec_worldDecorTypes: the maps and the ore types'
    // lists only point to them, and a later record under the same template id replaces the
    // map entry without freeing the earlier one.
    std::map<uint64_t, WorldDecorType*> map_decorTypesByBot;
    std::map<uint64_t, BuildableObjectTemplate*> map_decorIdToBot;
    std::vector<std::unique_ptr<WorldDecorType>> vec_worldDecorTypes;
    // Reservoir types. The records are owned through reservoirTypes.
    PointerArray reservoirTypes;
    std::map<uint64_t, ReservoirType*> reservoirTypesById;
    // Id generators.
    std::unique_ptr<IdGenerator> idGen_buildingPartChunkGroups;
    std::unique_ptr<IdGenerator> idGen_energySystems;
    std::unique_ptr<IdGenerator> idGen_placeholders;
    // Noise channels, configured from noise templates.
    std::array<FastNoiseLite, CHUNK_MANAGER_NOISE_CHANNELS> noiseGenerators{};
    // Biomes and biome layers.
    std::vector<BiomeGridCell> biomeGridCells;
    std::array<Biome, MAX_BIOMES> biomes{};
    int32_t biomeCount = 0;
    std::unordered_map<uint64_t, std::unique_ptr<BiomeLayer>> umap_biomeLayers;
    int32_t biomeLayerCount = 0;
    // World layers and their noise.
    FastNoise fixedGenerationNoise;
    std::array<FastNoise*, MAX_WORLD_LAYERS> worldLayerNoise{};
    std::array<WorldLayer, MAX_WORLD_LAYERS> worldLayers{};
    int32_t worldLayerCount = 0;
    // Settings and debugging switches.
    uint8_t bedrockBlockType = 0;
    uint8_t emptyMapRow[CHUNKSIZE_XZ] = {};
    // Set by the host while mesh workers read it.
    std::atomic<uint8_t> lightmapDebuggingEnabled{0};
    // Copied into each generation job when it starts: 0 leaves out ores, reservoirs,
    // world decor and vegetation.
    uint8_t decorAndVegetationGenerationEnabled = 1;
    // While set, new long chunks get no planned ore patches or reservoirs.
    uint8_t oreVeinDebuggingEnabled = 0;
    std::unordered_set<uint64_t> uset_chunksWithRemovedVegetation;
    // The count last answered to the host: the room its array has.
    uint32_t removedVegetationCountAnswered = 0;
    bool debugChunkCellEnabled = false;
    uint64_t debugChunkIdx = 0;
    int32_t debugChunkCell = 0;
    // The chunks: the same objects in both maps; a chunk enters the render map first.
    std::map<uint64_t, chunk_t*> map_chunks;
    std::map<uint64_t, chunk_t*> map_renderChunks;
    // Pools; spin-locked, so generation workers take records too.
    std::unique_ptr<ObjectPool<AdditionalBlockData>> pool_additionalBlockData;
    std::unique_ptr<ObjectPool<WorldDecorRecord>> pool_worldDecorRecords;
    std::unique_ptr<ObjectPool<OrePatch>> pool_orePatches;
    std::unique_ptr<ObjectPool<TerrainArrayBuffer>> pool_terrainArrays;
    std::unique_ptr<ObjectPool<SpecialObjectRecord>> pool_specialObjectRecords;
    // Terrain residency: the chunks whose terrain is resident, guarded (with the check
    // index) by the lock, and the one scratch buffer of compression.
    PointerArray list_decompressedChunks;
    std::unique_ptr<SpinLock> decompressedChunksLock;
    std::unique_ptr<uint8_t[]> compressionScratch;
    uint32_t decompressedChunkCheckIdx = 0;
    // Blocks shown as removed before the simulation has removed them.
    std::vector<TerrainRemovalPlaceholder> vec_terrainRemovalPlaceholders;
    std::vector<TerrainRemovalPlaceholder> vec_buildingPartRemovalPlaceholders;
    // Map colours.
    std::array<MapColorPriority*, 256> mapColorPriorities{};
    // Polls of the late-chunk wait before its error line: 60 seconds. Tests lower it.
    uint32_t lateChunkErrorPolls = 6000;
    ConstructBuildableHook constructBuildable = nullptr;
    // The streaming window.
    chunk_t* slidingWindowCenterChunk = nullptr;
    std::unordered_map<uint64_t, chunk_t*> umap_visibleChunks;
    std::unordered_set<uint64_t> uset_chunksToShow;
    std::unordered_set<uint64_t> uset_chunksToHide;
    std::array<std::vector<chunk_t*>, STREAMING_RINGS> vec_chunksByDistance;
    RingCursor lightRefreshCursor;
    RingCursor loaderPanelRefreshCursor;
    RingCursor pipeFlowRefreshCursor;
    // Block writes for the managed side to read.
    std::vector<TerrainModification> vec_terrainModifications;

private:
    ChunkManager();
    ~ChunkManager();
    ChunkManager(const ChunkManager&) = delete;
    ChunkManager& operator=(const ChunkManager&) = delete;

    void waitForLateChunk(const ChunkAsyncGenEntry& entry);
    void registerWithRendering(chunk_t* chunk);
    void createWorldDecorEntitiesFromGenerationData(chunk_t* chunk);
    chunk_t* findChunkInMap(uint64_t chunkId) const;
    void destroyChunks();

    std::unordered_set<const chunk_t*> uset_liveChunks;
    mutable SpinLock liveChunksLock;
    void freeOreTypes();
    void freeReservoirTypes();
    void freeWorldLayerNoise();
};

extern ChunkManager* chunkManager;
// The process-wide count of mesh jobs in flight; reset with every chunk manager.
extern std::atomic<int32_t> jobsInFlight;
