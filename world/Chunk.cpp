/*
 * Creates and destroys chunks and keeps what hangs on their blocks in step when a block changes.
 * Terrain is kept as a zstd frame and, while in use, as a pooled plain array:
 * chunks_makeTerrainResident unpacks it and lists the chunk as resident, chunks_compressData packs
 * it again. Block writes go through setBlock, which also queues a modification; its callers then
 * see to vegetation, ore patches, the map's top blocks, placeholders and dirty visuals. Building
 * parts sit in the same array and also in a map from block to entity. Pools and lists are shared
 * through chunkManager.
 */
#include "world/Chunk.h"

#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "foundation/Profiler.h"
#include "foundation/ZstdContexts.h"
#include "foundation/platform/PageMemory.h"
#include "items/DroppedItem.h"
#include "world/ChunkManager.h"
#include "world/LongChunkSystem.h"
#include "world/WorldPools.h"

// Whole seconds, zero until the first refresh. A new resident buffer takes its lastUseTime from
// here, so a stale clock would make it look older than it is.
std::atomic<int64_t> terrainClockSeconds{0};
// May be null: part blocks are then set and removed without any grouping.
BuildingPartBlockGroups* buildingPartBlockGroups = nullptr;

void chunks_refreshTerrainClock() {
    terrainClockSeconds.store(static_cast<int64_t>(std::time(nullptr)), std::memory_order_relaxed);
}

namespace {

// Neighbour ids wrap like the coordinates they are made of.
uint64_t neighbourChunkId(int32_t chunkX, int32_t chunkZ, int32_t dx, int32_t dz) {
    // Added as unsigned because signed overflow is undefined: -1 becomes 0xFFFFFFFF, and adding
    // that takes one off, while 2147483647 plus 1 wraps to -2147483648.
    return chunkIdOf(static_cast<int32_t>(static_cast<uint32_t>(chunkX) + static_cast<uint32_t>(dx)),
                     static_cast<int32_t>(static_cast<uint32_t>(chunkZ) + static_cast<uint32_t>(dz)));
}

void flagChunkVisualsAsDirty(uint64_t chunkId) {
    invokeCallback(managedCallbacks.flagChunkVisualsAsDirty, chunkId, static_cast<uint8_t>(1), static_cast<uint8_t>(1));
}

// A one-block-wide box at a block of the chunk, height blocks high.
AABB columnBox(const chunk_t& chunk, uint32_t blockIdx, int32_t height) {
    AABB box;
    // Chunk X -1 with block x 5 gives -32 + 5 = -27; the unsigned product wraps instead of
    // overflowing.
    box.set(static_cast<int32_t>(static_cast<uint32_t>(chunk.chunkX) * 32u + blockIdxX(blockIdx)),
            static_cast<int32_t>(blockIdxY(blockIdx)),
            static_cast<int32_t>(static_cast<uint32_t>(chunk.chunkZ) * 32u + blockIdxZ(blockIdx)), 1, height, 1);
    return box;
}

// Drops the placeholders of one block of a chunk, keeping the order of the others.
void erasePlaceholdersOfBlock(std::vector<TerrainRemovalPlaceholder>& placeholders, uint64_t chunkId,
                              uint32_t blockIdx) {
    const auto x = static_cast<int32_t>(blockIdxX(blockIdx));
    const auto y = static_cast<int32_t>(blockIdxY(blockIdx));
    const auto z = static_cast<int32_t>(blockIdxZ(blockIdx));
    std::erase_if(placeholders, [&](const TerrainRemovalPlaceholder& placeholder) {
        // The placeholder's coordinates are local to its chunk, so the chunk id has to match too.
        return placeholder.chunkIdx == chunkId && placeholder.x == x && placeholder.y == y && placeholder.z == z;
    });
}

bool listHoldsChunk(const PointerArray& list, const chunk_t* chunk) {
    return std::find(list.items, list.items + list.count, chunk) != list.items + list.count;
}

// Returns generation data that no generation loop will consume, with its records.
void releaseGenerationData(chunk_t* chunk) {
    ChunkGenerationData* data = chunk->generationData;
    for (WorldDecorRecord* record : data->vec_worldDecorRecords) {
        chunkManager->pool_worldDecorRecords->release(record);
    }
    for (SpecialObjectRecord* record : data->vec_specialObjectRecords) {
        chunkManager->pool_specialObjectRecords->release(record);
    }
    data->vec_worldDecorRecords.clear();
    data->vec_specialObjectRecords.clear();
    worldPools->chunkGenerationData.release(data);
    chunk->generationData = nullptr;
}

}  // namespace

// A savegame chunk starts without generation data, and its record is only checked for presence
// here. Any other chunk gets a pooled generation object, which destroy returns if it is still
// attached. The chunk joins the live chunks last, when its id, coordinates and lists are set.
chunk_t* chunk_t::create(uint64_t id, bool fromSavegame, const ChunkData* data) {
    if (fromSavegame && data == nullptr) {
        fatalError("chunk_t::create: savegame chunk without its record");
    }
    auto* chunk = new chunk_t();
    chunk->id = id;
    chunk->chunkX = chunkXOfId(id);
    chunk->chunkZ = chunkZOfId(id);
    if (chunk->vec_vegetation.capacity() < 128) {
        chunk->vec_vegetation.reserve(128);
    }
    if (chunk->vec_vegetationDespawn.capacity() < 8) {
        chunk->vec_vegetationDespawn.reserve(8);
    }
    chunk->mapTerrainVersion = 1;
    chunk->mapEntityVersion = 1;
    if (fromSavegame) {
        // The chunk savegame reader fills the record from its sections.
        chunk->generationData = nullptr;
    } else {
        // Pooled objects keep what they held: the lists start empty here.
        chunk->generationData = worldPools->chunkGenerationData.acquire();
        chunk->generationData->vec_worldDecorRecords.clear();
        chunk->generationData->vec_specialObjectRecords.clear();
        // paintEntityColour only raises values, so the map has to start at zero or leftovers would
        // win.
        std::memset(chunk->mapEntityColour, 0, sizeof(chunk->mapEntityColour));
    }
    chunkManager->addLiveChunk(chunk);
    return chunk;
}

// The chunk leaves the live chunks and the recent cell before its contents go, so that lookups
// stop finding it first. Pooled parts return to their pools, and no pointer to the chunk may be
// used afterwards.
void chunk_t::destroy(chunk_t* chunk) {
    chunkManager->removeLiveChunk(chunk);
    chunk_t* recent = chunk;
    // Clears the cell only if it still holds this chunk; another chunk may have taken it since.
    recentChunks[recentChunkCell(chunk->id)].compare_exchange_strong(recent, nullptr);
    for (const auto& [blockIdx, entry] : chunk->map_additionalBlockData) {
        chunkManager->pool_additionalBlockData->release(entry);
    }
    chunk->map_additionalBlockData.clear();
    if (chunk->generationData != nullptr) {
        releaseGenerationData(chunk);
    }
    for (const auto& [itemId, item] : chunk->map_droppedItems) {
        delete item;
    }
    chunk->map_droppedItems.clear();
    // The terrain buffer comes from realloc in chunks_compressData, so it goes back with free,
    // which accepts null for a chunk never compressed.
    std::free(chunk->terrainArrayCompressed);
    chunk->terrainArrayCompressed = nullptr;
    std::free(chunk->lightPropagationArrayCompressed);
    chunk->lightPropagationArrayCompressed = nullptr;
    if (chunk->terrainArrayDecompressed != nullptr) {
        chunkManager->pool_terrainArrays->release(chunk->terrainArrayDecompressed);
        chunk->terrainArrayDecompressed = nullptr;
        // A destroyed chunk must not stay in the resident list.
        chunkManager->decompressedChunksLock->lock();
        PointerArray& list = chunkManager->list_decompressedChunks;
        void** end = std::remove(list.items, list.items + list.count, static_cast<void*>(chunk));
        list.count = static_cast<uint32_t>(end - list.items);
        chunkManager->decompressedChunksLock->unlock();
    }
    for (Reservoir* reservoir : chunk->vec_reservoirs) {
        delete reservoir;
    }
    for (OrePatch* patch : chunk->vec_orePatches) {
        chunkManager->pool_orePatches->release(patch);
    }
    delete chunk;
}

chunk_t* chunks_getChunkByWorldCoords(int32_t worldX, int32_t worldZ) {
    return chunkManager->findChunk(chunkIdOfBlock(worldX, worldZ));
}

uint32_t chunks_getBlockIdx(uint32_t x, uint32_t y, uint32_t z) {
    // Unsigned comparisons, so that negative coordinates fail too.
    if (!(x < static_cast<uint32_t>(CHUNKSIZE_XZ))) {
        quorAssertFailed("x >= 0 && x < CHUNKSIZE_XZ");
    }
    if (!(z < static_cast<uint32_t>(CHUNKSIZE_XZ))) {
        quorAssertFailed("z >= 0 && z < CHUNKSIZE_XZ");
    }
    if (!(y < static_cast<uint32_t>(CHUNKSIZE_Y))) {
        quorAssertFailed("y >= 0 && y < CHUNKSIZE_Y");
    }
    // x runs fastest, then z, then y, with 1024 blocks to a layer: x 3, y 2, z 5 gives 3 + 2048 +
    // 160 = 2211. Adding 1024 moves one block up, which the column scans below rely on.
    return x + y * 1024 + z * 32;
}

// The chunk must have a compressed frame and must not be resident yet, or its present buffer would
// be lost. The returned array lies inside the pooled buffer and is valid only while the chunk
// keeps that buffer.
uint8_t* chunks_makeTerrainResident(chunk_t* chunk) {
    quor_assert(chunk != nullptr);
    chunks_refreshTerrainClock();
    TerrainArrayBuffer* buffer = chunkManager->pool_terrainArrays->acquire();
    chunk->terrainArrayDecompressed = buffer;
    buffer->lastUseTime = terrainClockSeconds.load(std::memory_order_relaxed);

    quor_assert(chunk->terrainArrayCompressed != nullptr);
    const unsigned long long decompressedSize =
        ZSTD_getFrameContentSize(chunk->terrainArrayCompressed, chunk->terrainArrayCompressedDataSize);
    // The frame must hold exactly one terrain array. zstd reports an unknown size or a bad header
    // as huge values, which fail this check too.
    quor_assert(decompressedSize == sizeof(chunk->terrainArrayDecompressed->terrainArray));
    // Written whole: a buffer new from the pool commits its pages at once, not a fault each.
    platform::commitWholePagesWithin(buffer->terrainArray, sizeof(buffer->terrainArray));
    const size_t result = decompressOnThisThread(buffer->terrainArray, sizeof(buffer->terrainArray),
                                                 chunk->terrainArrayCompressed,
                                                 chunk->terrainArrayCompressedDataSize);
    if (ZSTD_isError(result)) {
        fatalError(
            fmt::format("chunks_getTerrainArray: zstd error {} for chunk {}", ZSTD_getErrorName(result), chunk->id));
    }

    chunkManager->decompressedChunksLock->lock();
    if (listHoldsChunk(chunkManager->list_decompressedChunks, chunk)) {
        quorAssertFailed("chunkManager->list_decompressedChunks->containsObject(chunk, false) == false");
    }
    chunkManager->list_decompressedChunks.append(chunk);
    chunkManager->decompressedChunksLock->unlock();
    return buffer->terrainArray;
}

// The size plus five times itself, about six times the frame: 1000 bytes give 1000 + 5000 = 6000.
// The spare room lets later, larger frames fit without a new allocation.
uint32_t compressedTerrainBufferSize(uint32_t frameSize) {
    return frameSize + static_cast<uint32_t>(static_cast<float>(frameSize) / 0.2);
}

// Packs the resident array into the chunk's frame but leaves the array attached and the resident
// list alone; letting go of them is up to the caller. Calls share one scratch buffer, so two must
// not run at once.
void chunks_compressData(chunk_t* chunk) {
    NATIVE_PROFILE_SCOPE("chunks_compressData");
    quor_assert(chunk->terrainArrayDecompressed != nullptr);
    uint8_t* scratch = chunkManager->compressionScratch.get();
    const size_t compressed = compressOnThisThread(scratch, COMPRESSION_SCRATCH_SIZE,
                                                   chunk->terrainArrayDecompressed->terrainArray, CHUNK_BLOCK_COUNT, 0);
    if (ZSTD_isError(compressed)) {
        fatalError(
            fmt::format("chunks_compressData: zstd error {} for chunk {}", ZSTD_getErrorName(compressed), chunk->id));
    }
    const auto size = static_cast<uint32_t>(compressed);
    chunk->terrainArrayCompressedDataSize = size;
    // The buffer grows but does not shrink here: 6000 bytes made for a 1000-byte frame take any
    // frame up to 6000. The data size, not the buffer size, tells how much of it is valid.
    if (chunk->terrainArrayCompressedBufferSize < size) {
        const uint32_t bufferSize = compressedTerrainBufferSize(size);
        void* grown = std::realloc(chunk->terrainArrayCompressed, bufferSize);
        if (grown == nullptr) {
            fatalError("chunks_compressData: out of memory for the compressed terrain");
        }
        chunk->terrainArrayCompressed = static_cast<uint8_t*>(grown);
        chunk->terrainArrayCompressedBufferSize = bufferSize;
    }
    std::memcpy(chunk->terrainArrayCompressed, scratch, size);
}

// Writes the block and queues the modification, nothing more: occupancy checks, vegetation, the
// map and the visuals are left to the callers. Writing the type a block already has queues an
// entry as well.
void chunk_t::setBlock(uint32_t blockIdx, uint8_t blockType) {
    if (blockIdx >= CHUNK_BLOCK_COUNT) {
        quorAssertFailed("blockIdx < CHUNK_BLOCK_COUNT");
        return;
    }
    uint8_t* terrain =
        terrainArrayDecompressed != nullptr ? terrainArrayDecompressed->terrainArray : chunks_getTerrainArray(this);
    terrain[blockIdx] = blockType;
    chunkManager->vec_terrainModifications.push_back({id, blockIdx, blockType, {}});
}

bool chunk_t::addTerrainBlock(uint32_t blockIdx, uint8_t blockType) {
    if (blockIdx >= CHUNK_BLOCK_COUNT) {
        quorAssertFailed("blockIdx < CHUNK_BLOCK_COUNT");
        return false;
    }
    const uint8_t* terrain = chunks_getTerrainArray(this);
    if (terrain[blockIdx] != 0) {
        return false;
    }
    setBlock(blockIdx, blockType);
    chunkManager->removeVegetationDecorForAABB3D(columnBox(*this, blockIdx, 1));

    const uint32_t column = blockIdxColumn(blockIdx);
    // Any block higher up, a building part included, hides the new one from above, so the map
    // column keeps its type and version. In the top layer the loop does not run and the new block
    // is the top.
    for (uint32_t y = blockIdxY(blockIdx) + 1; y < static_cast<uint32_t>(CHUNKSIZE_Y); ++y) {
        if (terrain[column + y * 1024] != 0) {
            return true;
        }
    }
    mapTopBlockType[column] = blockType;
    ++mapTerrainVersion;
    return true;
}

// Takes the block out of the patch and rebuilds the bounds from the blocks left, since removing
// one at the edge can shrink them. An unknown patch id changes nothing.
void chunk_t::removeBlockFromOrePatch(uint32_t blockIdx, uint64_t orePatchId) {
    const auto found = std::find_if(vec_orePatches.begin(), vec_orePatches.end(),
                                    [&](const OrePatch* patch) { return patch->id == orePatchId; });
    if (found == vec_orePatches.end()) {
        return;
    }
    OrePatch* patch = *found;
    // The bounds start inside out, minimum past the end and maximum 0, so that the first block
    // sets them. Blocks left at x 4 and 9 give minX 4, maxX 9 and, both ends counting, sizeX 6.
    patch->minX = CHUNKSIZE_XZ;
    patch->minY = CHUNKSIZE_Y;
    patch->minZ = CHUNKSIZE_XZ;
    patch->maxX = patch->maxY = patch->maxZ = 0;
    std::erase(patch->vec_blocks, blockIdx);
    for (uint32_t block : patch->vec_blocks) {
        patch->minX = std::min(patch->minX, blockIdxX(block));
        patch->minY = std::min(patch->minY, blockIdxY(block));
        patch->minZ = std::min(patch->minZ, blockIdxZ(block));
        patch->maxX = std::max(patch->maxX, blockIdxX(block));
        patch->maxY = std::max(patch->maxY, blockIdxY(block));
        patch->maxZ = std::max(patch->maxZ, blockIdxZ(block));
    }
    if (!patch->vec_blocks.empty()) {
        patch->sizeX = patch->maxX - patch->minX + 1;
        patch->sizeY = patch->maxY - patch->minY + 1;
        patch->sizeZ = patch->maxZ - patch->minZ + 1;
        return;
    }
    // The patch is used up: it leaves its long chunk, the one holding the chunk's centre
    // block, found from the chunk's id (its block coordinates leave the i32 range far out).
    const uint64_t longChunkId = LongChunk::chunkIdToLongChunkId(id);
    LongChunkSystem* longChunks = SystemManager::getSystem<LongChunkSystem>("LongChunkSystem");
    if (longChunks == nullptr || !longChunks->removeEntity(longChunkId, orePatchId)) {
        logError("Attempting to remove ore patch from long chunk but the ore patch does not exist.");
    }
    // The patch is released even when the long chunk did not know it. Nothing has changed the
    // vector since the search, so found is still valid for the erase.
    chunkManager->pool_orePatches->release(patch);
    vec_orePatches.erase(found);
}

// Returns false for air, for building parts, which go through chunks_removeBuildingPartBlock, and
// for reservoirs and unremovable veins. Only a true result means the block is gone: oldType is
// already written when the additional data refuses.
bool chunk_t::removeTerrainBlock(uint32_t blockIdx, uint8_t* oldType) {
    if (blockIdx >= CHUNK_BLOCK_COUNT) {
        quorAssertFailed("blockIdx < CHUNK_BLOCK_COUNT");
        return false;
    }
    const uint8_t* terrain = chunks_getTerrainArray(this);
    const uint8_t type = terrain[blockIdx];
    if (type == 0 || type >= BUILDING_PART_ARRAY_IDX_START) {
        return false;
    }
    *oldType = type;

    const auto data = map_additionalBlockData.find(blockIdx);
    if (data != map_additionalBlockData.end()) {
        switch (data->second->kind) {
            case AdditionalBlockKind::RESERVOIR:
            case AdditionalBlockKind::ORE_VEIN_UNREMOVABLE:
                return false;
            case AdditionalBlockKind::ORE_PATCH:
                removeBlockFromOrePatch(blockIdx, data->second->refId);
                break;
            case AdditionalBlockKind::ORE_VEIN:
                break;
            default:
                fatalError(fmt::format("chunk_t::removeTerrainBlock: invalid additional block data kind {}",
                                       data->second->kind));
        }
        chunkManager->pool_additionalBlockData->release(data->second);
        map_additionalBlockData.erase(data);
    }

    setBlock(blockIdx, 0);
    flagVisualsDirtyAroundBlock(blockIdx);
    // The block and the one above it: a plant on top goes with the block.
    chunkManager->removeVegetationDecorForAABB3D(columnBox(*this, blockIdx, 2));

    const uint32_t column = blockIdxColumn(blockIdx);
    const uint32_t y = blockIdxY(blockIdx);
    bool coveredAbove = false;
    for (uint32_t above = y + 1; above < static_cast<uint32_t>(CHUNKSIZE_Y) && !coveredAbove; ++above) {
        coveredAbove = terrain[column + above * 1024] != 0;
    }
    if (!coveredAbove) {
        // Counts down without passing below zero in unsigned arithmetic: y 3 visits 2, 1 and 0, y
        // 0 visits nothing. The first block found becomes the column's top on the map.
        for (uint32_t below = y; below-- > 0;) {
            const uint8_t belowType = terrain[column + below * 1024];
            if (belowType != 0) {
                mapTopBlockType[column] = belowType;
                ++mapTerrainVersion;
                break;
            }
        }
    }

    erasePlaceholdersOfBlock(chunkManager->vec_terrainRemovalPlaceholders, id, blockIdx);
    return true;
}

// A block has at most one entry: a second one is refused and the first kept. Entries go back to
// the pool in removeTerrainBlock or destroy.
bool chunk_t::addAdditionalBlockData(uint32_t blockIdx, uint8_t kind, uint64_t refId, uint32_t amount) {
    if (map_additionalBlockData.contains(blockIdx)) {
        return false;
    }
    // Pooled entries keep what they held.
    AdditionalBlockData* data = chunkManager->pool_additionalBlockData->acquire();
    *data = AdditionalBlockData{kind, refId, amount};
    map_additionalBlockData.emplace(blockIdx, data);
    return true;
}

// A block on a border also concerns the neighbour's visuals. For x 0 and z 31 in chunk (4, 7) this
// flags (3, 7), (4, 8) and then (4, 7) itself; the diagonal neighbour is not flagged.
void chunk_t::flagVisualsDirtyAroundBlock(uint32_t blockIdx) {
    const uint32_t x = blockIdxX(blockIdx);
    const uint32_t z = blockIdxZ(blockIdx);
    if (x == 0) {
        flagChunkVisualsAsDirty(neighbourChunkId(chunkX, chunkZ, -1, 0));
    } else if (x == CHUNKSIZE_XZ - 1) {
        flagChunkVisualsAsDirty(neighbourChunkId(chunkX, chunkZ, 1, 0));
    }
    if (z == 0) {
        flagChunkVisualsAsDirty(neighbourChunkId(chunkX, chunkZ, 0, -1));
    } else if (z == CHUNKSIZE_XZ - 1) {
        flagChunkVisualsAsDirty(neighbourChunkId(chunkX, chunkZ, 0, 1));
    }
    flagChunkVisualsAsDirty(id);
}

void chunks_requestRemeshForAABB(const AABB& box) {
    // The blocks from one before the box's minimum to its exclusive end, visited row by row
    // (z, then x): their chunks in first-seen order are the chunks in (z, x) order.
    const int64_t fromChunkX = (static_cast<int64_t>(box.x) - 1) >> 5;
    // The shift rounds down, which suits negative coordinates: a box at x 32 of width 4 runs from
    // 31 >> 5 = 0 to 36 >> 5 = 1, and one at x 0 starts in chunk -1. The 64-bit sums cannot
    // overflow.
    const int64_t toChunkX = (static_cast<int64_t>(box.x) + box.wx) >> 5;
    const int64_t fromChunkZ = (static_cast<int64_t>(box.z) - 1) >> 5;
    const int64_t toChunkZ = (static_cast<int64_t>(box.z) + box.wz) >> 5;
    constexpr size_t MAX_REMESH_CHUNKS = 256;
    std::vector<uint64_t> chunkIds;
    // Both loops stop at the cap, so a huge box flags just its first 256 chunks.
    for (int64_t chunkZ = fromChunkZ; chunkZ <= toChunkZ && chunkIds.size() < MAX_REMESH_CHUNKS; ++chunkZ) {
        for (int64_t chunkX = fromChunkX; chunkX <= toChunkX && chunkIds.size() < MAX_REMESH_CHUNKS; ++chunkX) {
            chunkIds.push_back(chunkIdOf(static_cast<int32_t>(chunkX), static_cast<int32_t>(chunkZ)));
        }
    }
    for (uint64_t chunkId : chunkIds) {
        flagChunkVisualsAsDirty(chunkId);
    }
}

namespace {

// Calls paint for every column of the box that lies in the chunk.
template <typename Paint>
void forColumnsOfBoxInChunk(const chunk_t& chunk, const AABB& box, Paint paint) {
    // The box is cut to the chunk and made local: with origin 32, a box at x 30 of width 5 covers
    // 30 to 34, which leaves columns 0 to 2.
    const int64_t originX = static_cast<int64_t>(chunk.chunkX) * CHUNKSIZE_XZ;
    const int64_t originZ = static_cast<int64_t>(chunk.chunkZ) * CHUNKSIZE_XZ;
    const int64_t fromX = std::max<int64_t>(box.x, originX) - originX;
    const int64_t toX = std::min<int64_t>(static_cast<int64_t>(box.x) + box.wx - 1, originX + 31) - originX;
    const int64_t fromZ = std::max<int64_t>(box.z, originZ) - originZ;
    const int64_t toZ = std::min<int64_t>(static_cast<int64_t>(box.z) + box.wz - 1, originZ + 31) - originZ;
    // A box beside the chunk, or one of no width, ends up with its start above its end and paints
    // nothing.
    for (int64_t z = fromZ; z <= toZ; ++z) {
        for (int64_t x = fromX; x <= toX; ++x) {
            paint(static_cast<uint32_t>(x + z * 32));
        }
    }
}

}  // namespace

// The highest colour wins, so the order in which overlapping boxes are painted does not matter.
// The version rises even if no column changed.
void chunk_t::paintEntityColour(const AABB& box, uint8_t colour) {
    forColumnsOfBoxInChunk(*this, box, [&](uint32_t column) {
        if (mapEntityColour[column] < colour) {
            mapEntityColour[column] = colour;
        }
    });
    ++mapEntityVersion;
}

// Zeroes the columns whoever painted them, so other entities overlapping the box must be painted
// again to show.
void chunk_t::clearEntityColour(const AABB& box) {
    forColumnsOfBoxInChunk(*this, box, [&](uint32_t column) { mapEntityColour[column] = 0; });
    ++mapEntityVersion;
}

// The block must be free of other parts. The entity enters the block map before joinBlock runs, so
// the map is already up to date for the grouping; chunks_removeBuildingPartBlock likewise erases
// before leaveBlock.
void chunks_setBuildingPartBlock(BuildingPartEntity* entity, chunk_t* chunk, uint32_t blockIdx, uint8_t blockType) {
    chunks_getTerrainArray(chunk);
    chunk->setBlock(blockIdx, blockType);
    chunkManager->removeVegetationDecorForAABB3D(columnBox(*chunk, blockIdx, 1));
    if (chunk->map_buildingParts.find(blockIdx) != chunk->map_buildingParts.end()) {
        // Placement validation never lets two parts share a block.
        fatalError("chunks_setBuildingPartBlock: block already set");
    }
    chunk->map_buildingParts[blockIdx] = entity;
    if (buildingPartBlockGroups != nullptr) {
        buildingPartBlockGroups->joinBlock(entity, chunk, blockIdx);
    }
}

void chunks_removeBuildingPartBlock(BuildingPartEntity* bpEntity, chunk_t* chunk, uint32_t blockIdx) {
    chunks_getTerrainArray(chunk);
    chunk->setBlock(blockIdx, 0);
    chunk->flagVisualsDirtyAroundBlock(blockIdx);
    const auto bpItr = chunk->map_buildingParts.find(blockIdx);
    if (bpItr == chunk->map_buildingParts.end()) {
        return;
    }
    quor_assert(bpEntity == bpItr->second);
    // Copied out first, since the erase invalidates the iterator and leaveBlock still needs the
    // part.
    BuildingPartEntity* part = bpItr->second;
    chunk->map_buildingParts.erase(bpItr);
    if (buildingPartBlockGroups != nullptr) {
        buildingPartBlockGroups->leaveBlock(part);
    }
    erasePlaceholdersOfBlock(chunkManager->vec_buildingPartRemovalPlaceholders, chunk->id, blockIdx);
}

uint8_t* nineGrid_get(const nineGrid& grid, int32_t x, int32_t z) {
    quor_assert(x >= -1);
    quor_assert(x <= 1);
    quor_assert(z >= -1);
    quor_assert(z <= 1);
    if (x < -1 || x > 1 || z < -1 || z > 1) {
        return nullptr;
    }
    // Rows run along x: (-1, -1) is slot 0, the centre (0, 0) slot 4, (1, 0) slot 5 and (1, 1)
    // slot 8.
    return grid.terrain[(z + 1) * 3 + (x + 1)];
}

void nineGrid_set(nineGrid& grid, int32_t x, int32_t z, uint8_t* terrain) {
    quor_assert(x >= -1);
    quor_assert(x <= 1);
    quor_assert(z >= -1);
    quor_assert(z <= 1);
    if (x < -1 || x > 1 || z < -1 || z > 1) {
        return;
    }
    grid.terrain[(z + 1) * 3 + (x + 1)] = terrain;
}

// False also covers a chunk that is not found and a y out of range, so it does not prove that
// something stands there. With both flags off, any block in range counts as empty.
bool chunks_isBlockEmpty(int32_t x, int32_t y, int32_t z, bool terrainOccupies, bool buildingPartOccupies) {
    chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
    if (chunk == nullptr) {
        return false;
    }
    if (y < 0 || y >= CHUNKSIZE_Y) {
        quorAssertFailed("y >= 0 && y < CHUNKSIZE_Y");
        return false;
    }
    const uint8_t* terrain = chunks_getTerrainArray(chunk);
    // As a signed byte, types 1 to 127 are positive and count as terrain, while those from 128 up
    // are negative and count as building parts. Type 200 reads as -56: empty when only terrain
    // occupies, taken when parts do. The mask turns x -1 into 31, the last column of chunk -1.
    const auto block = static_cast<int8_t>(terrain[chunks_getBlockIdx(
        static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y), static_cast<uint32_t>(z & 31))]);
    return (!terrainOccupies || block <= 0) && (!buildingPartOccupies || block >= 0);
}
