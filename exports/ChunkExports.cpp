/*
 * Answers the host's questions about one chunk's blocks, vegetation, ore patches, reservoirs and
 * map layers, and adds or removes single terrain blocks. A typical call obtains the chunk manager,
 * checks its arguments, looks the chunk up by id and copies plain records into memory the host
 * owns. Lists take two calls: a count to size the buffer, then a populate call that copies no more
 * entries than the stated capacity. Vegetation also has a list of pending removals, which the
 * populate calls empty as they hand entries over. Map layers carry version numbers, so that a host
 * holding the current version is spared the copy.
 */
#include <algorithm>
#include <cstring>

#include "entities/BuildingPartEntity.h"
#include "exports/ExportChecks.h"
#include "exports/WorldExports.h"
#include "foundation/Log.h"
#include "world/ChunkManager.h"

namespace {

// Copies field by field, so the host's record does not depend on how OrePatch is laid out in
// memory. A field added to OrePatchInfo must be filled here too, or the host reads whatever its
// buffer held before.
void fillOrePatchInfo(OrePatchInfo& info, const OrePatch& patch) {
    info.id = patch.id;
    info.oreTypeIdx = patch.oreTypeIdx;
    info.miningLayerHardness = patch.miningLayerHardness;
    info.sizeX = patch.sizeX;
    info.sizeY = patch.sizeY;
    info.sizeZ = patch.sizeZ;
    info.minX = patch.minX;
    info.minY = patch.minY;
    info.minZ = patch.minZ;
}

// Shared by the bulk copy and the lookup by id, so both give the host the same values for a
// reservoir.
void fillReservoirInfo(ReservoirInfo& info, const Reservoir& reservoir) {
    info.id = reservoir.id;
    info.reservoirTypeId = reservoir.reservoirTypeId;
    info.amount_fpm = reservoir.amount_fpm;
    info.sizeX = reservoir.sizeX;
    info.sizeY = reservoir.sizeY;
    info.sizeZ = reservoir.sizeZ;
    info.minX = reservoir.minX;
    info.minY = reservoir.minY;
    info.minZ = reservoir.minZ;
    info.miningLayerHardness = reservoir.miningLayerHardness;
}

// Writes one 32 x 32 layer (a row per local z) into its cell of an image.
void copyLayerToImage(uint8_t* image, const uint8_t* layer, int32_t cellX, int32_t cellZ, uint32_t widthInChunks) {
    // The image is widthInChunks cells wide and stored row by row, so a layer's rows lie rowStride
    // bytes apart and need a copy each. With a width of 4 the stride is 128; row z = 3 of cell (1,
    // 2) starts at (2 * 32 + 3) * 128 + 32 = 8608.
    const uint64_t rowStride = static_cast<uint64_t>(widthInChunks) * CHUNKSIZE_XZ;
    for (uint64_t z = 0; z < static_cast<uint64_t>(CHUNKSIZE_XZ); ++z) {
        // The factors are widened to 64 bits before multiplying, so a large image cannot overflow
        // a 32-bit offset.
        const uint64_t offset =
            (static_cast<uint64_t>(cellZ) * CHUNKSIZE_XZ + z) * rowStride + static_cast<uint64_t>(cellX) * CHUNKSIZE_XZ;
        std::memcpy(image + offset, layer + z * CHUNKSIZE_XZ, CHUNKSIZE_XZ);
    }
}

}  // namespace

NATIVE_EXPORT uint32_t c_inc(uint32_t a) {
    return a * a;
}

namespace {

// Kept out of line, so that the hot path of chunks_getTerrainData saves no registers.
[[gnu::noinline]] uint8_t terrainDataOfAnyChunk(uint64_t chunkId, uint32_t blockIdx) {
    // Serves what the fast path turns down: chunks not found among the recent ones, chunks without
    // a decompressed array, and bad indices, which are refused here before the lookup. The answer
    // 0 therefore stands for an empty block, an absent chunk or a refused call alike.
    const char* where = "chunks_getTerrainData";
    ChunkManager* manager = chunkManagerForExport(where);
    if (manager == nullptr || !blockIdxInRange(where, blockIdx)) {
        return 0;
    }
    chunk_t* chunk = manager->findChunk(chunkId);
    return chunk != nullptr ? chunks_getTerrainArray(chunk)[blockIdx] : 0;
}

}  // namespace

NATIVE_EXPORT uint8_t chunks_getTerrainData(uint64_t chunkId, uint32_t blockIdx) {
    // A recent resident chunk is read without a call: hosts read terrain block by block.
    chunk_t* chunk = ChunkManager::findRecentChunk(chunkId);
    TerrainArrayBuffer* resident = chunk != nullptr ? chunk->terrainArrayDecompressed : nullptr;
    // The index is tested here without logging; one that is too large falls through to the slow
    // path, whose own range check refuses it.
    if (resident != nullptr && blockIdx < CHUNK_BLOCK_COUNT) {
        // Reading the array directly bypasses chunks_getTerrainArray, so the use has to be stamped
        // here. Without the stamp an array the host is still reading would look idle to the
        // release of unused terrain.
        chunks_stampTerrainUse(*resident);
        return resident->terrainArray[blockIdx];
    }
    return terrainDataOfAnyChunk(chunkId, blockIdx);
}

// Expands the sparse building-part map into a dense array with one byte per block, 0 where no part
// stands. The buffer stays untouched if the size is wrong or the chunk is absent, so the host
// cannot take unchanged contents for a chunk without parts.
NATIVE_EXPORT void chunks_getBuildingPartArrayCopy(uint64_t chunkId, uint8_t* buffer, int32_t size) {
    ChunkManager* manager = chunkManagerForExport("chunks_getBuildingPartArrayCopy");
    if (manager == nullptr) {
        return;
    }
    // The size must match exactly; a larger buffer is refused as well, since it means that host
    // and library disagree about the chunk's dimensions.
    if (buffer == nullptr || size != static_cast<int32_t>(CHUNK_BLOCK_COUNT)) {
        logError("chunks_getBuildingPartArrayCopy: buffer of {} bytes, {} needed", size, CHUNK_BLOCK_COUNT);
        return;
    }
    chunk_t* chunk = manager->findChunk(chunkId);
    if (chunk == nullptr) {
        return;
    }
    // The loop below writes only blocks that have a map entry, so the rest must be zeroed first or
    // they would keep bytes from an earlier use of the buffer.
    std::memset(buffer, 0, CHUNK_BLOCK_COUNT);
    for (const auto& [blockIdx, part] : chunk->map_buildingParts) {
        // The key is used directly as an offset into the host's buffer. An entry beyond the chunk
        // is reported and skipped, as writing it would run past the buffer's end; the remaining
        // parts are still copied.
        if (blockIdx >= CHUNK_BLOCK_COUNT) {
            quorAssertFailed("kvp.first < dataArraySize");
            continue;
        }
        buffer[blockIdx] = part->byteIdx;
    }
}

NATIVE_EXPORT uint8_t chunks_removeTerrainBlock(uint64_t chunkId, uint32_t blockIdx, uint8_t* oldType) {
    const char* where = "chunks_removeTerrainBlock";
    ChunkManager* manager = chunkManagerForExport(where);
    // The three checks run in this order and stop at the first failure, so a refused call neither
    // looks up the chunk nor changes the world.
    if (manager == nullptr || !blockIdxInRange(where, blockIdx) || !outputBufferGiven(where, oldType)) {
        return 0;
    }
    chunk_t* chunk = manager->findChunk(chunkId);
    return chunk != nullptr && chunk->removeTerrainBlock(blockIdx, oldType) ? 1 : 0;
}

NATIVE_EXPORT uint8_t chunks_addTerrainBlock(uint64_t chunkId, uint32_t blockIdx, uint8_t blockType) {
    ChunkManager* manager = chunkManagerForExport("chunks_addTerrainBlock");
    // Only types from 1 to BUILDING_PART_ARRAY_IDX_START - 1 get past the checks that follow. An
    // absent chunk then gives 0 just as a block the chunk declines does, but without a log entry
    // here.
    if (manager == nullptr || !blockIdxInRange("chunks_addTerrainBlock", blockIdx)) {
        return 0;
    }
    // A building-part byte needs its entry in the building-part map, which only building
    // placement makes; an empty byte is no block.
    if (blockType == 0 || blockType >= BUILDING_PART_ARRAY_IDX_START) {
        logError("chunks_addTerrainBlock: {} is not a terrain block type", blockType);
        return 0;
    }
    chunk_t* chunk = manager->findChunk(chunkId);
    return chunk != nullptr && chunk->addTerrainBlock(blockIdx, blockType) ? 1 : 0;
}

NATIVE_EXPORT uint8_t chunks_getBuildingPartBlock(uint64_t chunkId, uint32_t blockIdx, uint64_t* entityId) {
    const char* where = "chunks_getBuildingPartBlock";
    ChunkManager* manager = chunkManagerForExport(where);
    if (manager == nullptr || !blockIdxInRange(where, blockIdx) || !outputBufferGiven(where, entityId)) {
        return 0;
    }
    chunk_t* chunk = manager->findChunk(chunkId);
    if (chunk == nullptr) {
        return 0;
    }
    // A missing entry is an ordinary answer and sets the entity id to 0. A refused call or an
    // absent chunk also returns 0 but leaves the id as it was, so a host that reads the id should
    // clear it beforehand.
    const auto found = chunk->map_buildingParts.find(blockIdx);
    if (found == chunk->map_buildingParts.end()) {
        *entityId = 0;
        return 0;
    }
    *entityId = found->second->id;
    return found->second->byteIdx;
}

NATIVE_EXPORT uint8_t chunks_checkBlockEmpty(int32_t x, int32_t y, int32_t z, HostBool terrainOccupies,
                                             HostBool buildingPartOccupies) {
    // The manager is fetched only to make sure that a game exists; chunks_isBlockEmpty takes block
    // coordinates and no chunk id. The answer 0 covers errors too, so a height below 0 or from
    // CHUNKSIZE_Y upwards reads as not empty.
    if (chunkManagerForExport("chunks_checkBlockEmpty") == nullptr) {
        return 0;
    }
    if (y < 0 || y >= CHUNKSIZE_Y) {
        logError("chunks_checkBlockEmpty: height {} out of range", y);
        return 0;
    }
    return chunks_isBlockEmpty(x, y, z, hostBool(terrainOccupies), hostBool(buildingPartOccupies)) ? 1 : 0;
}

NATIVE_EXPORT uint8_t chunks_getAdditionalBlockData(uint64_t chunkId, uint32_t blockIdx,
                                                    AdditionalBlockDataInfo* info) {
    const char* where = "chunks_getAdditionalBlockData";
    ChunkManager* manager = chunkManagerForExport(where);
    if (manager == nullptr || !blockIdxInRange(where, blockIdx) || !outputBufferGiven(where, info)) {
        return 0;
    }
    chunk_t* chunk = manager->findChunk(chunkId);
    if (chunk == nullptr) {
        return 0;
    }
    // Few blocks need an entry in this map, so finding none is not logged. The record is written
    // only when 1 is returned.
    const auto found = chunk->map_additionalBlockData.find(blockIdx);
    if (found == chunk->map_additionalBlockData.end()) {
        return 0;
    }
    info->kind = found->second->kind;
    info->refId = found->second->refId;
    info->amount = found->second->amount;
    return 1;
}

NATIVE_EXPORT uint8_t chunks_tryGetVegetationCount(uint64_t chunkId, int32_t* count) {
    ChunkManager* manager = chunkManagerForExport("chunks_tryGetVegetationCount");
    if (manager == nullptr || !outputBufferGiven("chunks_tryGetVegetationCount", count)) {
        return 0;
    }
    // Vegetation is read from the render chunk, unlike the block, ore and reservoir queries, which
    // use findChunk. An absent chunk returns 0 with the count untouched, while a chunk without
    // vegetation returns 1 and a count of 0.
    chunk_t* chunk = manager->findRenderChunk(chunkId);
    if (chunk == nullptr) {
        return 0;
    }
    *count = static_cast<int32_t>(chunk->vec_vegetation.size());
    return 1;
}

NATIVE_EXPORT void chunks_populateVegetationData(uint64_t chunkId, uint8_t* buffer, uint32_t capacity) {
    ChunkManager* manager = chunkManagerForExport("chunks_populateVegetationData");
    chunk_t* chunk = manager != nullptr ? manager->findRenderChunkOrLog(chunkId) : nullptr;
    if (chunk == nullptr || (capacity > 0 && !outputBufferGiven("chunks_populateVegetationData", buffer))) {
        return;
    }
    // Capacity counts entries, not bytes, although the buffer is a byte pointer: it must hold
    // capacity * sizeof(VegetationEntry) bytes. A null buffer is accepted only with capacity 0.
    const size_t n = std::min<size_t>(chunk->vec_vegetation.size(), capacity);
    if (n > 0) {
        std::memcpy(buffer, chunk->vec_vegetation.data(), n * sizeof(VegetationEntry));
    }
    // The full list supersedes the removals still pending.
    chunk->vec_vegetationDespawn.clear();
}

NATIVE_EXPORT uint32_t chunks_getVegetationDespawnCount(uint64_t chunkId) {
    // Reading the count does not drain the list. It gives the capacity for the populate call that
    // follows, and removals added in between simply stay for a later call.
    ChunkManager* manager = chunkManagerForExport("chunks_getVegetationDespawnCount");
    chunk_t* chunk = manager != nullptr ? manager->findRenderChunkOrLog(chunkId) : nullptr;
    return chunk != nullptr ? static_cast<uint32_t>(chunk->vec_vegetationDespawn.size()) : 0;
}

NATIVE_EXPORT void chunks_populateVegetationDespawnData(uint64_t chunkId, uint8_t* buffer, uint32_t capacity) {
    ChunkManager* manager = chunkManagerForExport("chunks_populateVegetationDespawnData");
    chunk_t* chunk = manager != nullptr ? manager->findRenderChunkOrLog(chunkId) : nullptr;
    if (chunk == nullptr || (capacity > 0 && !outputBufferGiven("chunks_populateVegetationDespawnData", buffer))) {
        return;
    }
    std::vector<VegetationEntry>& despawn = chunk->vec_vegetationDespawn;
    // Copies from the front and then erases the same n entries, so removals reach the host in list
    // order and each is handed out once. With 10 entries and room for 4, the first 4 are copied
    // and erased and 6 remain.
    const size_t n = std::min<size_t>(despawn.size(), capacity);
    if (n < despawn.size()) {
        // Only what was handed out leaves the list: the rest waits for the next call
        // instead of staying on the host's screen for good.
        logError("chunks_populateVegetationDespawnData: room for {} of {} entries", capacity, despawn.size());
    }
    if (n > 0) {
        std::memcpy(buffer, despawn.data(), n * sizeof(VegetationEntry));
    }
    despawn.erase(despawn.begin(), despawn.begin() + static_cast<std::ptrdiff_t>(n));
}

NATIVE_EXPORT uint32_t chunks_getOrePatchCount(uint64_t chunkId) {
    ChunkManager* manager = chunkManagerForExport("chunks_getOrePatchCount");
    chunk_t* chunk = manager != nullptr ? manager->findChunk(chunkId) : nullptr;
    return chunk != nullptr ? static_cast<uint32_t>(chunk->vec_orePatches.size()) : 0;
}

NATIVE_EXPORT uint32_t chunks_populateOrePatchData(uint64_t chunkId, OrePatchInfo* buffer, uint32_t capacity) {
    ChunkManager* manager = chunkManagerForExport("chunks_populateOrePatchData");
    chunk_t* chunk = manager != nullptr ? manager->findChunk(chunkId) : nullptr;
    if (chunk == nullptr || (capacity > 0 && !outputBufferGiven("chunks_populateOrePatchData", buffer))) {
        return 0;
    }
    // Writes as many records as fit but returns the full number of patches, so the host can tell a
    // short buffer from a complete copy: with 5 patches and capacity 3, three records are written
    // and 5 is returned. The host must not read past its own capacity on the strength of the
    // return value.
    const size_t n = std::min<size_t>(chunk->vec_orePatches.size(), capacity);
    for (size_t i = 0; i < n; ++i) {
        fillOrePatchInfo(buffer[i], *chunk->vec_orePatches[i]);
    }
    return static_cast<uint32_t>(chunk->vec_orePatches.size());
}

NATIVE_EXPORT uint32_t chunks_getReservoirCount(uint64_t chunkId) {
    ChunkManager* manager = chunkManagerForExport("chunks_getReservoirCount");
    chunk_t* chunk = manager != nullptr ? manager->findChunk(chunkId) : nullptr;
    return chunk != nullptr ? static_cast<uint32_t>(chunk->vec_reservoirs.size()) : 0;
}

NATIVE_EXPORT uint32_t chunks_populateReservoirData(uint64_t chunkId, ReservoirInfo* buffer, uint32_t capacity) {
    ChunkManager* manager = chunkManagerForExport("chunks_populateReservoirData");
    chunk_t* chunk = manager != nullptr ? manager->findChunk(chunkId) : nullptr;
    if (chunk == nullptr || (capacity > 0 && !outputBufferGiven("chunks_populateReservoirData", buffer))) {
        return 0;
    }
    // Same contract as the ore patches: at most capacity records are written, and the return value
    // is the chunk's total.
    const size_t n = std::min<size_t>(chunk->vec_reservoirs.size(), capacity);
    for (size_t i = 0; i < n; ++i) {
        fillReservoirInfo(buffer[i], *chunk->vec_reservoirs[i]);
    }
    return static_cast<uint32_t>(chunk->vec_reservoirs.size());
}

NATIVE_EXPORT uint8_t chunks_getReservoirData(uint64_t chunkId, uint64_t reservoirId, ReservoirInfo* info) {
    ChunkManager* manager = chunkManagerForExport("chunks_getReservoirData");
    if (manager == nullptr || !outputBufferGiven("chunks_getReservoirData", info)) {
        return 0;
    }
    chunk_t* chunk = manager->findChunk(chunkId);
    if (chunk == nullptr) {
        return 0;
    }
    // A linear search by id; the first match fills the record. An unknown id returns 0 without
    // logging and leaves the record as it was.
    for (const Reservoir* reservoir : chunk->vec_reservoirs) {
        if (reservoir->id == reservoirId) {
            fillReservoirInfo(*info, *reservoir);
            return 1;
        }
    }
    return 0;
}

// Draws one chunk into its 32 x 32 cell of four map images that share a layout. The host passes
// the versions it drew last and stores the ones returned for its next call; layers whose version
// is unchanged are not copied.
NATIVE_EXPORT void chunks_populateMapArray(uint64_t chunkId, uint8_t* topBlockImage, uint8_t* entityColourImage,
                                           uint8_t* liquidAmountImage, uint8_t* liquidTypeImage, int32_t cellX,
                                           int32_t cellZ, uint32_t widthInChunks, int32_t knownTerrainVersion,
                                           int32_t knownEntityVersion, int32_t* terrainVersion, int32_t* entityVersion,
                                           int32_t* exists) {
    ChunkManager* manager = chunkManagerForExport("chunks_populateMapArray");
    if (manager == nullptr) {
        return;
    }
    if (topBlockImage == nullptr || entityColourImage == nullptr || liquidAmountImage == nullptr ||
        liquidTypeImage == nullptr || terrainVersion == nullptr || entityVersion == nullptr || exists == nullptr) {
        logError("chunks_populateMapArray: missing output buffer");
        return;
    }
    // The cell must lie inside the image's width; its height is the caller's to size.
    if (cellX < 0 || cellZ < 0 || static_cast<uint32_t>(cellX) >= widthInChunks) {
        // A cell beyond the width would not fail by itself but land in the wrong place: with a
        // width of 4, cell 4 starts 128 bytes into a row, which is cell 0 of the next row.
        logError("chunks_populateMapArray: cell ({}, {}) outside an image {} chunks wide", cellX, cellZ, widthInChunks);
        return;
    }
    const chunk_t* chunk = manager->findChunk(chunkId);
    if (chunk == nullptr) {
        // An absent chunk has its cell blanked in all four images, whatever versions the host
        // knows, so nothing drawn there earlier stays visible.
        for (uint8_t* image : {topBlockImage, entityColourImage, liquidAmountImage, liquidTypeImage}) {
            for (uint64_t z = 0; z < static_cast<uint64_t>(CHUNKSIZE_XZ); ++z) {
                // Must remain the same offset formula as in copyLayerToImage, or blanking would
                // hit another cell than drawing does.
                const uint64_t offset =
                    (static_cast<uint64_t>(cellZ) * CHUNKSIZE_XZ + z) * widthInChunks * CHUNKSIZE_XZ +
                    static_cast<uint64_t>(cellX) * CHUNKSIZE_XZ;
                std::memcpy(image + offset, manager->emptyMapRow, CHUNKSIZE_XZ);
            }
        }
        *terrainVersion = 0;
        *entityVersion = 0;
        *exists = 0;
        return;
    }
    // The terrain version covers three layers: top block, liquid amount and liquid type. They are
    // copied together so that they always show the same state. Any difference triggers the copy,
    // not just a higher number.
    if (static_cast<uint32_t>(knownTerrainVersion) != chunk->mapTerrainVersion) {
        copyLayerToImage(topBlockImage, chunk->mapTopBlockType, cellX, cellZ, widthInChunks);
        copyLayerToImage(liquidAmountImage, chunk->mapLiquidAmount, cellX, cellZ, widthInChunks);
        copyLayerToImage(liquidTypeImage, chunk->mapLiquidType, cellX, cellZ, widthInChunks);
    }
    // Entity colours have a version of their own, so a changed building does not resend the
    // terrain layers.
    if (static_cast<uint32_t>(knownEntityVersion) != chunk->mapEntityVersion) {
        copyLayerToImage(entityColourImage, chunk->mapEntityColour, cellX, cellZ, widthInChunks);
    }
    *terrainVersion = static_cast<int32_t>(chunk->mapTerrainVersion);
    *entityVersion = static_cast<int32_t>(chunk->mapEntityVersion);
    *exists = 1;
}

NATIVE_EXPORT uint32_t chunks_getMapArrayIdx(uint32_t x, int32_t z) {
    // x is unsigned, so a negative column passed by the host arrives as a huge number and fails
    // the same comparison. The 0 returned on failure is also the valid index of column (0, 0);
    // only the log tells them apart.
    if (x >= static_cast<uint32_t>(CHUNKSIZE_XZ) || z < 0 || z >= CHUNKSIZE_XZ) {
        logError("chunks_getMapArrayIdx: column ({}, {}) out of range", x, z);
        return 0;
    }
    // Rows follow z, matching the map layers: column (5, 2) gives 5 + 2 * 32 = 69.
    return x + static_cast<uint32_t>(z) * CHUNKSIZE_XZ;
}
