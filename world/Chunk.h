#pragma once
// The chunk record: one 32 x 256 x 32 column of the world with its terrain (kept
// zstd-compressed, decompressed on demand into a pooled buffer), the extra data of
// special blocks, its building-part blocks, vegetation, ore patches, reservoirs, the four
// map layers of the managed map view and the registries of what stands in it.
#include <atomic>
#include <cstdint>
#include <map>
#include <span>
#include <unordered_map>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "foundation/Geometry.h"
#include "foundation/ObjectPool.h"
#include "world/ChunkResident.h"

class BuildingPartEntity;
class ChunkGenerationData;
class ChunkLightInterface;
struct BuildableObjectTemplate;
struct ChunkData;
class ConveyorSegment;
struct SavegameVersion;
struct DroppedItem;

// The decompressed terrain of a resident chunk. Pooled in the chunk manager. Aligned to a
// cache line so that the pool's buffers do not lie a power of two apart: block reads
// spread over many chunks would otherwise find every buffer's stamp (and every buffer's
// same block) in one cache set.
struct alignas(64) TerrainArrayBuffer {
    uint8_t terrainArray[CHUNK_BLOCK_COUNT];
    // The terrain clock (below) at the last chunks_getTerrainArray; the per-frame expiry
    // reads it.
    int64_t lastUseTime;
};

// Calendar seconds as of the terrain clock's last refresh: what chunks_getTerrainArray
// stamps, so that a block read asks no system clock. Decompressing a terrain, creating
// the chunk manager and every tick refresh it; the per-frame expiry refreshes it before
// it compares.
extern std::atomic<int64_t> terrainClockSeconds;
void chunks_refreshTerrainClock();

// The kinds of AdditionalBlockData.
namespace AdditionalBlockKind {
constexpr uint8_t ORE_PATCH = 0;
constexpr uint8_t RESERVOIR = 1;
constexpr uint8_t ORE_VEIN = 2;
constexpr uint8_t ORE_VEIN_UNREMOVABLE = 3;
}  // namespace AdditionalBlockKind

// The extra data of one special block. Pooled in the chunk manager.
struct AdditionalBlockData {
    uint8_t kind = 0;
    uint64_t refId = 0;
    uint32_t amount = 0;
};

// A load builds a whole chunk of these; as zero pages it costs only the pages it uses.
template <>
inline constexpr bool POOL_STARTS_ZEROED<AdditionalBlockData> = true;
static_assert(AdditionalBlockData{}.kind == 0 && AdditionalBlockData{}.refId == 0 && AdditionalBlockData{}.amount == 0,
              "its pooled default is zero bytes");

// An ore deposit in one chunk; its bounds are local block coordinates. Pooled in the
// chunk manager, owned by the chunk's vec_orePatches.
struct OrePatch {
    uint64_t id = 0;
    uint8_t oreTypeIdx = 0;
    uint8_t miningLayerHardness = 0;
    uint32_t minX = 0;
    uint32_t minY = 0;
    uint32_t minZ = 0;
    uint32_t maxX = 0;
    uint32_t maxY = 0;
    uint32_t maxZ = 0;
    uint32_t sizeX = 0;
    uint32_t sizeY = 0;
    uint32_t sizeZ = 0;
    std::vector<uint32_t> vec_blocks;
};

// A liquid deposit in one chunk. One heap object each, owned by the chunk's vec_reservoirs.
struct Reservoir {
    uint64_t id = 0;
    uint64_t reservoirTypeId = 0;
    std::vector<uint32_t> vec_blocks;
    int64_t amount_fpm = 0;
    uint32_t minX = CHUNKSIZE_XZ;
    uint32_t minY = CHUNKSIZE_Y;
    uint32_t minZ = CHUNKSIZE_XZ;
    uint32_t maxX = 0;
    uint32_t maxY = 0;
    uint32_t maxZ = 0;
    uint32_t sizeX = 0;
    uint32_t sizeY = 0;
    uint32_t sizeZ = 0;
    uint8_t miningLayerHardness = 0;
    uint8_t padding[3] = {};
};

// One plant placed by generation; handed to the managed side and saved as raw bytes.
struct VegetationEntry {
    uint32_t vegetationKind = 0;
    uint32_t serial = 0;
    // Block index of the plant's cell in its low 24 bits.
    uint32_t blockIdx = 0;
    uint32_t variant = 0;
};
static_assert(sizeof(VegetationEntry) == 16, "vegetation entries are 16 bytes on both sides");

// One write of chunk_t::setBlock, read by the managed side.
struct TerrainModification {
    uint64_t chunkId = 0;
    uint32_t blockIdx = 0;
    uint8_t blockType = 0;
    uint8_t unused[3] = {};
};
static_assert(sizeof(TerrainModification) == 16, "the managed side reads 16-byte records");

struct chunk_t {
    // Made only here: fresh for generation (with generation data), or from a savegame
    // record, which is then required (createFromSavegame reads it).
    static chunk_t* create(uint64_t id, bool fromSavegame, const ChunkData* data);
    // A chunk restored from its record, or null (logged) when the record is refused; a
    // refused chunk leaves nothing behind.
    static chunk_t* createFromSavegame(const ChunkData& data, const SavegameVersion& version);
    // Frees the chunk and everything it owns (pooled records back to their pools).
    static void destroy(chunk_t* chunk);

    // --- terrain (the terrain must be resident for setBlock) ---
    void setBlock(uint32_t blockIdx, uint8_t blockType);
    bool addTerrainBlock(uint32_t blockIdx, uint8_t blockType);
    bool removeTerrainBlock(uint32_t blockIdx, uint8_t* oldType);
    // Marks a block (below 262,144) with extra data unless it has some already: the first
    // marking stays, and a refused one takes nothing from the pool. True when stored.
    bool addAdditionalBlockData(uint32_t blockIdx, uint8_t kind, uint64_t refId, uint32_t amount);
    void flagVisualsDirtyAroundBlock(uint32_t blockIdx);
    void paintEntityColour(const AABB& box, uint8_t colour);
    void clearEntityColour(const AABB& box);

    // --- registries ---
    // What stands in the chunk is entered under its id (ChunkResident); the chunk shows
    // and hides it through its virtuals. Buildings enter and leave through their own
    // chunk registration (BuildableEntity).
    void registerFreightElevator(ChunkResident* entity);
    void deRegisterFreightElevator(uint64_t id);
    void registerMinecartTracks(ChunkResident* entity);
    void deRegisterMinecartTracks(uint64_t id);
    void registerOreVeinMiner(ChunkResident* entity);
    void deRegisterOreVeinMiner(uint64_t id);
    void registerElevatorSegment(ChunkResident* segment);
    void deRegisterElevatorSegment(uint64_t id);
    void registerTrainTracks(ChunkResident* track);
    void deRegisterTrainTracks(ChunkResident* track);
    void registerCritter(uint64_t id, ChunkResident* critter);
    void deRegisterCritter(uint64_t id);
    // A conveyor segment with a piece anchored here; entering twice or leaving unentered
    // changes nothing.
    void enterConveyorSegment(uint64_t id, ConveyorSegment* segment);
    void leaveConveyorSegment(uint64_t id);
    void registerDroppedItem(DroppedItem* item);
    void deRegisterDroppedItem(uint64_t id);
    void registerChunkLightInterface(ChunkLightInterface* lightInterface);
    void deRegisterChunkLightInterface(ChunkLightInterface* lightInterface);
    // An emitter already at the block keeps its value.
    void addLightEmitter(uint32_t blockIdx, uint8_t lightValue);
    void removeLightEmitter(uint32_t blockIdx);
    // A depot's rail miner; quiet sends nothing to the host.
    void registerDepotWithActiveRailMiner(ChunkResident* railMiner, bool quiet);
    void deRegisterDepotWithActiveRailMiner(ChunkResident* railMiner, bool quiet);

    // Show or hide every object of the chunk on the managed side.
    void setVisible();
    void setInvisible();

    // --- savegame (ChunkSavegame.cpp) ---
    // Fills the chunk's record; resident terrain is compressed first and stays resident.
    void toSavegame(ChunkData& data);
    // Reads the record's dropped items and byte sections; false (logged) when one is refused.
    bool readSavegameSections(const ChunkData& data, const SavegameVersion& version);
    // After the critters exist: enters the record's critters, found through findCritter.
    using CritterLookup = ChunkResident* (*)(uint64_t critterId);
    void initFromSavegame(const ChunkData& data, CritterLookup findCritter);

    // Identity.
    uint64_t id = 0;
    int32_t chunkX = 0;
    int32_t chunkZ = 0;
    // Terrain. Additional block data: block index -> pooled entry.
    std::map<uint64_t, AdditionalBlockData*> map_additionalBlockData;
    // A zstd frame of the terrain, in a plain heap buffer.
    uint8_t* terrainArrayCompressed = nullptr;
    uint32_t terrainArrayCompressedDataSize = 0;
    uint32_t terrainArrayCompressedBufferSize = 0;
    // Never filled; must be null when generation starts.
    uint8_t* lightPropagationArrayCompressed = nullptr;
    uint64_t lightPropagationArrayCompressedSize = 0;
    // The resident terrain, or null.
    TerrainArrayBuffer* terrainArrayDecompressed = nullptr;
    // Building-part blocks by block index.
    std::map<uint32_t, BuildingPartEntity*> map_buildingParts;
    // Vegetation and what the host still has to remove of it.
    std::vector<VegetationEntry> vec_vegetation;
    std::vector<VegetationEntry> vec_vegetationDespawn;
    // Ore patches and reservoirs.
    std::vector<OrePatch*> vec_orePatches;
    std::vector<Reservoir*> vec_reservoirs;
    // Not read yet.
    int32_t vegetationKindCount = 0;
    // Buildings the chunk keeps in maps of their own.
    std::map<uint64_t, ChunkResident*> map_freightElevators;
    std::map<uint64_t, ChunkResident*> map_minecartTracks;
    std::map<uint64_t, ChunkResident*> map_oreVeinMiners;
    std::map<uint64_t, ChunkResident*> map_elevatorSegments;
    std::map<uint64_t, ChunkResident*> map_trainTracks;
    // The map layers, per column.
    uint8_t mapTopBlockType[CHUNK_COLUMN_COUNT] = {};
    uint32_t mapTerrainVersion = 1;
    uint8_t mapEntityColour[CHUNK_COLUMN_COUNT] = {};
    uint32_t mapEntityVersion = 1;
    uint8_t mapLiquidType[CHUNK_COLUMN_COUNT] = {};
    uint8_t mapLiquidAmount[CHUNK_COLUMN_COUNT] = {};
    // Generation state while the chunk is being generated.
    ChunkGenerationData* generationData = nullptr;
    // The registries. Hash maps are looked up by id; whatever walks them sorts first.
    // The buildings anchored here, building parts aside.
    std::unordered_map<uint64_t, ChunkResident*> umap_buildableEntities;
    std::map<uint64_t, ChunkResident*> map_critters;
    int64_t critterSimEnabledUntilTickId = -1;
    uint8_t isVisible = 0;
    uint8_t isWithinCameraFrustum = 0;
    std::unordered_map<uint64_t, ChunkLightInterface*> umap_lightInterfaces;
    std::unordered_map<uint32_t, uint8_t> umap_lightEmitters;
    std::unordered_map<uint64_t, ChunkResident*> umap_depotsWithActiveRailMiner;
    // The conveyor segments with a piece anchored here, entered by the segments themselves.
    std::map<uint64_t, ConveyorSegment*> map_conveyorSegments_chunk;
    // The same segments in id order, for the item rendering's walk over them each tick
    // (a vector: stepping through the tree cost it a cache miss per segment). Those before
    // `conveyorSegmentsLeftInFront` have left: segments mostly leave in the order they came,
    // and taking each off the front at once would shift all the others every time.
    std::vector<ConveyorSegment*> vec_conveyorSegments_chunk;
    size_t conveyorSegmentsLeftInFront = 0;
    std::span<ConveyorSegment* const> conveyorSegmentsInIdOrder() const {
        return std::span<ConveyorSegment* const>(vec_conveyorSegments_chunk).subspan(conveyorSegmentsLeftInFront);
    }
    // Owned: the items go with the chunk.
    std::map<uint64_t, DroppedItem*> map_droppedItems;
    // The terrain size last announced to the host's liquid simulation, -1 before the first:
    // its fill writes only while the chunk still has that size. Read from the host's threads.
    std::atomic<int32_t> liquidAnnouncedTerrainSize{-1};

private:
    chunk_t() = default;
    ~chunk_t() = default;
    void removeBlockFromOrePatch(uint32_t blockIdx, uint64_t orePatchId);
};

// The loaded chunk (in the simulation's chunk map) of a world block column, or null.
chunk_t* chunks_getChunkByWorldCoords(int32_t worldX, int32_t worldZ);

// x + z * 32 + y * 1024; a coordinate out of the chunk fails its quor_assert.
uint32_t chunks_getBlockIdx(uint32_t x, uint32_t y, uint32_t z);

// Stamps a resident terrain's last use with the terrain clock.
inline void chunks_stampTerrainUse(TerrainArrayBuffer& buffer) {
    const int64_t now = terrainClockSeconds.load(std::memory_order_relaxed);
    std::atomic_ref<int64_t> stamp(buffer.lastUseTime);
    // Written only when it changes: threads reading one chunk do not fight over the line.
    if (stamp.load(std::memory_order_relaxed) != now) {
        stamp.store(now, std::memory_order_relaxed);
    }
}

// Decompresses the chunk's terrain into a pooled buffer and lists it as resident; the
// part of chunks_getTerrainArray that is not a block read's hot path.
uint8_t* chunks_makeTerrainResident(chunk_t* chunk);

// The chunk's 262,144-byte terrain, decompressed first when it is not resident; stamps
// the buffer's last use with the terrain clock.
inline uint8_t* chunks_getTerrainArray(chunk_t* chunk) {
    TerrainArrayBuffer* buffer = chunk != nullptr ? chunk->terrainArrayDecompressed : nullptr;
    if (buffer == nullptr) {
        return chunks_makeTerrainResident(chunk);
    }
    chunks_stampTerrainUse(*buffer);
    return buffer->terrainArray;
}

// The buffer a compressed terrain of that many bytes gets: room for six times the frame
// (size + size / 0.2), so that later frames rarely need a new buffer.
uint32_t compressedTerrainBufferSize(uint32_t frameSize);

// Compresses the resident terrain into the chunk's compressed buffer; the resident buffer
// stays. Uses the chunk manager's one scratch buffer: simulation thread only.
void chunks_compressData(chunk_t* chunk);

// The building-part blocks' chunk groups belong to the power grid, which lives above the
// world: it joins a block the chunk has just entered in its building-part map and lets go
// of one the chunk has just taken out. The life cycle installs it; unset, a block joins no
// group.
class BuildingPartBlockGroups {
public:
    virtual void joinBlock(BuildingPartEntity* part, chunk_t* chunk, uint32_t blockIdx) = 0;
    // A part restored from a savegame rejoins its saved group (one it cannot find, it
    // joins as a newly set block does).
    virtual void restoreBlock(BuildingPartEntity* part, chunk_t* chunk, uint32_t blockIdx, uint64_t chunkGroupId) = 0;
    virtual void leaveBlock(BuildingPartEntity* part) = 0;
    // The id of the part's group, 0 without one: the part's hash folds it.
    virtual uint64_t groupIdOf(const BuildingPartEntity& part) const = 0;

protected:
    ~BuildingPartBlockGroups() = default;
};
extern BuildingPartBlockGroups* buildingPartBlockGroups;

// Writes and clears building-part blocks together with the chunk's building-part map and
// the parts' chunk groups.
void chunks_setBuildingPartBlock(BuildingPartEntity* entity, chunk_t* chunk, uint32_t blockIdx, uint8_t blockType);
void chunks_removeBuildingPartBlock(BuildingPartEntity* entity, chunk_t* chunk, uint32_t blockIdx);

// Flags every chunk that the box, grown by one block towards its minimum corner, touches.
void chunks_requestRemeshForAABB(const AABB& box);

// The buildings drawn into the building map live above the world: the building manager
// draws again every building other than leaving whose box overlaps the box. The life
// cycle installs it; unset, nothing is drawn again.
class BuildingMapSource {
public:
    virtual void redrawOverlapping(const AABB& box, const ChunkResident* leaving) = 0;

protected:
    ~BuildingMapSource() = default;
};
extern BuildingMapSource* buildingMapSource;

// Draws a building of the template (when it is shown on the map) into the building map of
// the loaded chunks under its boxes (the chain from firstBox); a removed one is cleared
// and the buildings overlapping its columns are drawn again. Building-part blocks in
// those columns are not redrawn yet (their class lies above).
void chunks_addBoxesToMapArray(const AABB& firstBox, const BuildableObjectTemplate* buildableObjectTemplate);
void chunks_removeBoxesFromMapArray(const AABB& firstBox, const ChunkResident* leaving);
// Draws every building into the building map of every loaded chunk, clearing nothing.
void chunks_redrawBuildingMaps();

// The mesh job's view of a chunk and its eight neighbours: slot (dz + 1) * 3 + (dx + 1).
struct nineGrid {
    uint8_t* terrain[9] = {};
};
uint8_t* nineGrid_get(const nineGrid& grid, int32_t dx, int32_t dz);
void nineGrid_set(nineGrid& grid, int32_t dx, int32_t dz, uint8_t* terrain);

// Whether the block at a world position passes the requested tests: with terrainOccupies
// a terrain block fails, with buildingPartOccupies a building-part block fails. False when
// the chunk is not loaded. Exported as chunks_checkBlockEmpty.
bool chunks_isBlockEmpty(int32_t x, int32_t y, int32_t z, bool terrainOccupies, bool buildingPartOccupies);
