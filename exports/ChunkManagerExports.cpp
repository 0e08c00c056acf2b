/*
 * Exposes the chunk manager as a whole to the host: whether chunks exist, raw pointers to them,
 * biome and height lookups by world position, debug switches, terrain removal and its
 * placeholders, and lists of changes to collect. Calls that use the global chunkManager first
 * confirm through chunkManagerForExport that there is one. Lookups by id differ in tone:
 * simulatedChunk treats an absent chunk as a normal answer, requiredChunk logs it. Changes are
 * collected in steps, by asking for the count, reading the entries and then clearing them.
 */
#include "entities/EntityIdTags.h"
#include "exports/ExportChecks.h"
#include "exports/WorldExports.h"
#include "foundation/EntityRegistry.h"
#include "world/ChunkManager.h"
#include "world/TerrainModification.h"
#include "world/generation/BiomeMap.h"
#include "world/generation/TerrainHeights.h"

namespace {

// A chunk that is absent is an ordinary answer; a library without a game is not.
chunk_t* simulatedChunk(const char* exportName, uint64_t chunkId) {
    return chunkManagerForExport(exportName) != nullptr ? chunkManager->findChunk(chunkId) : nullptr;
}

// For the exports that need the chunk: the host was to ask first.
chunk_t* requiredChunk(const char* exportName, uint64_t chunkId) {
    if (chunkManagerForExport(exportName) == nullptr) {
        return nullptr;
    }
    chunk_t* chunk = chunkManager->findChunk(chunkId);
    if (chunk == nullptr) {
        // The failed assertion is only logged and null is still returned, so callers have to
        // handle a missing chunk themselves.
        logError("quor_assert failed: chunk != nullptr");
    }
    return chunk;
}

// Coordinates are local to the chunk, not world positions: x and z run from 0 to CHUNKSIZE_XZ - 1
// and y from 0 to CHUNKSIZE_Y - 1.
bool placeholderInChunk(const char* exportName, int32_t x, int32_t y, int32_t z) {
    if (x < 0 || x >= CHUNKSIZE_XZ || y < 0 || y >= CHUNKSIZE_Y || z < 0 || z >= CHUNKSIZE_XZ) {
        logError("{}: block ({}, {}, {}) outside the chunk", exportName, x, y, z);
        return false;
    }
    return true;
}

// Common path of both placeholder exports; buildingParts selects the kind. It returns 0 if there
// is no game or the block lies outside the chunk.
uint64_t createPlaceholder(const char* exportName, bool buildingParts, uint64_t chunkId, int32_t x, int32_t y,
                           int32_t z) {
    if (chunkManagerForExport(exportName) == nullptr || !placeholderInChunk(exportName, x, y, z)) {
        return 0;
    }
    return createTerrainRemovalPlaceholder(buildingParts, chunkId, x, y, z);
}

}  // namespace

NATIVE_EXPORT uint8_t chunkManager_doesChunkExist(uint64_t chunkId) {
    return simulatedChunk("chunkManager_doesChunkExist", chunkId) != nullptr ? 1 : 0;
}

NATIVE_EXPORT uint8_t chunkManager_doesRenderChunkExist(uint64_t chunkId) {
    // Asks about the render chunk, which is looked up separately from the simulated one, so this
    // answer can differ from chunkManager_doesChunkExist for the same id.
    return chunkManagerForExport("chunkManager_doesRenderChunkExist") != nullptr &&
                   chunkManager->findRenderChunk(chunkId) != nullptr
               ? 1
               : 0;
}

NATIVE_EXPORT void* chunkManager_getChunkPtr(uint64_t chunkId) {
    return simulatedChunk("chunkManager_getChunkPtr", chunkId);
}

NATIVE_EXPORT uint8_t* chunkManager_getTerrainPtr(uint64_t chunkId) {
    chunk_t* chunk = simulatedChunk("chunkManager_getTerrainPtr", chunkId);
    if (chunk == nullptr) {
        return nullptr;
    }
    // Stamped with the time of now, not of the last tick: the per-frame release must not
    // free what the host holds.
    chunks_refreshTerrainClock();
    return chunks_getTerrainArray(chunk);
}

NATIVE_EXPORT uint64_t chunkManager_getBiomeInArea(int32_t x, int32_t, int32_t z) {
    // Without registered biomes there is no element to index below, so the answer is 0 before any
    // lookup. The height parameter is unnamed because biomes depend on the column alone.
    if (chunkManagerForExport("chunkManager_getBiomeInArea") == nullptr || chunkManager->biomeCount == 0) {
        return 0;
    }
    // Splits a world coordinate into chunk and local column. Shift and mask also agree for
    // negatives: x = -33 gives chunk -2 and local 31, and -2 * 32 + 31 is -33 again. Division and
    // remainder would round towards zero and pick the wrong chunk.
    const int32_t index = getBiomeIndex(x >> 5, z >> 5, x & 31, z & 31);
    return chunkManager->biomes[index].id;
}

NATIVE_EXPORT uint8_t chunkManager_getTerrainInArea(int32_t x, int32_t y, int32_t z) {
    if (chunkManagerForExport("chunkManager_getTerrainInArea") == nullptr) {
        return 0;
    }
    chunk_t* chunk = chunkManager->findRenderChunkOrLog(chunkIdOfBlock(x, z));
    if (chunk == nullptr) {
        return 0;
    }
    if (y < 0 || y >= CHUNKSIZE_Y) {
        logError("quor_assert failed: y >= 0 && y < CHUNKSIZE_Y");
        return 0;
    }
    const uint8_t* terrain = chunks_getTerrainArray(chunk);
    // Offset of the column within a layer of 32 * 32 = 1024 blocks. Block (5, 3, 2) is at 5 + 2 *
    // 32 + 3 * 1024 = 3141.
    const uint32_t column = static_cast<uint32_t>(x & 31) + static_cast<uint32_t>(z & 31) * 32;
    // Searches downwards from y for the first block that is not empty, so a position in the air
    // answers with the ground beneath it. The search ends at height 1; layer 0 is not read.
    for (int32_t height = y; height >= 1; --height) {
        const uint8_t block = terrain[column + static_cast<uint32_t>(height) * 1024];
        if (block != 0) {
            return block;
        }
    }
    return 0;
}

NATIVE_EXPORT int32_t chunkManager_getHeightMapHeight(int32_t x, int32_t z) {
    if (chunkManagerForExport("chunkManager_getHeightMapHeight") == nullptr) {
        return 0;
    }
    // Takes the same split into chunk and local column as the biome lookup, so negative positions
    // resolve correctly here too.
    return getSurfaceHeight(x >> 5, z >> 5, x & 31, z & 31);
}

NATIVE_EXPORT int32_t chunkManager_getHeightValueAtWorldPos(int32_t x, int32_t z) {
    if (chunkManagerForExport("chunkManager_getHeightValueAtWorldPos") == nullptr) {
        return 0;
    }
    return getHeightValueAtWorldPos(x, z);
}

NATIVE_EXPORT int64_t chunkManager_getOrePatchCount(uint64_t chunkId) {
    // An absent chunk is logged here, unlike in chunks_getOrePatchCount, which returns 0 for it
    // silently.
    chunk_t* chunk = requiredChunk("chunkManager_getOrePatchCount", chunkId);
    return chunk != nullptr ? static_cast<int64_t>(chunk->vec_orePatches.size()) : 0;
}

NATIVE_EXPORT uint8_t chunkManager_doesChunkHaveAnyBuildings(uint64_t chunkId) {
    chunk_t* chunk = requiredChunk("chunkManager_doesChunkHaveAnyBuildings", chunkId);
    if (chunk == nullptr) {
        return 0;
    }
    // The map holds world decor along with buildings, so its size alone would not do. The tag
    // within the entity id tells them apart, and the first entity that is not decor settles the
    // answer.
    for (const auto& [id, entity] : chunk->umap_buildableEntities) {
        if (entityIdTag(id) != EntityIdTag::WORLD_DECOR) {
            return 1;
        }
    }
    return 0;
}

NATIVE_EXPORT void chunkManager_updateLiquidMap(uint64_t chunkId, int32_t count, const int32_t* records) {
    constexpr const char* EXPORT = "chunkManager_updateLiquidMap";
    // The count is checked before the pointer, and null records are accepted when the count is 0.
    // Such a call still reaches updateLiquidMap with nothing to read.
    if (!countValid(EXPORT, count) || (count > 0 && !pointerGiven(EXPORT, records, "records"))) {
        return;
    }
    if (chunk_t* chunk = requiredChunk(EXPORT, chunkId)) {
        chunkManager->updateLiquidMap(*chunk, records, count);
    }
}

NATIVE_EXPORT void chunkManager_setLightmapDebuggingEnabled(HostBool enabled) {
    if (chunkManagerForExport("chunkManager_setLightmapDebuggingEnabled") != nullptr) {
        // hostBool turns the host's value into a real bool first, so the flag holds exactly 0 or
        // 1.
        chunkManager->lightmapDebuggingEnabled = hostBool(enabled) ? 1 : 0;
    }
}

NATIVE_EXPORT void chunkManager_setDecorAndVegetationGenerationEnabled(HostBool enabled) {
    if (chunkManagerForExport("chunkManager_setDecorAndVegetationGenerationEnabled") != nullptr) {
        chunkManager->decorAndVegetationGenerationEnabled = hostBool(enabled) ? 1 : 0;
    }
}

NATIVE_EXPORT void chunkManager_setDebugChunkCell(uint64_t chunkId, int32_t cell) {
    if (chunkManagerForExport("chunkManager_setDebugChunkCell") != nullptr) {
        // Choosing a cell also switches this debugging on. Neither the chunk id nor the cell is
        // checked here.
        chunkManager->debugChunkCellEnabled = true;
        chunkManager->debugChunkIdx = chunkId;
        chunkManager->debugChunkCell = cell;
    }
}

NATIVE_EXPORT void chunks_setOreVeinDebuggingEnabled(HostBool enabled) {
    if (chunkManagerForExport("chunks_setOreVeinDebuggingEnabled") != nullptr) {
        chunkManager->oreVeinDebuggingEnabled = hostBool(enabled) ? 1 : 0;
    }
}

NATIVE_EXPORT void chunkManager_fixMissingOrePatches() {}

NATIVE_EXPORT void chunkManager_flushCompressionQueue() {
    if (chunkManagerForExport("chunkManager_flushCompressionQueue") != nullptr) {
        chunkManager->flushCompressionQueue();
    }
}

NATIVE_EXPORT uint8_t removeTerrainEvent_process(const int32_t* position, uint64_t characterNameHash,
                                                 uint32_t maxUnits) {
    constexpr const char* EXPORT = "removeTerrainEvent_process";
    // Position must point to three consecutive integers in the order x, y, z; only the pointer
    // itself can be checked.
    if (!pointerGiven(EXPORT, position, "position") || chunkManagerForExport(EXPORT) == nullptr) {
        return 0;
    }
    return processRemoveTerrainEvent(Int3{position[0], position[1], position[2]}, characterNameHash, maxUnits) ? 1
                                                                                                                 : 0;
}

NATIVE_EXPORT int32_t chunkManager_getNumberOfChunksWithRemovedVegetation() {
    ChunkManager* manager = chunkManagerForExport("chunkManager_getNumberOfChunksWithRemovedVegetation");
    return manager != nullptr ? manager->countChunksWithRemovedVegetation() : 0;
}

NATIVE_EXPORT void chunkManager_getAndClearChunksWithRemovedVegetation(uint64_t* ids) {
    constexpr const char* EXPORT = "chunkManager_getAndClearChunksWithRemovedVegetation";
    // No capacity is passed, so the host must size the buffer from
    // chunkManager_getNumberOfChunksWithRemovedVegetation just before this call. Taking the ids
    // also clears them, so each batch is delivered once.
    if (chunkManagerForExport(EXPORT) != nullptr && outputBufferGiven(EXPORT, ids)) {
        chunkManager->takeChunksWithRemovedVegetation(ids);
    }
}

NATIVE_EXPORT uint64_t chunks_createTerrainRemovalPlaceholder(uint64_t chunkId, int32_t x, int32_t y, int32_t z) {
    return createPlaceholder("chunks_createTerrainRemovalPlaceholder", false, chunkId, x, y, z);
}

NATIVE_EXPORT void chunks_removeTerrainRemovalPlaceholder(uint64_t placeholderId) {
    if (chunkManagerForExport("chunks_removeTerrainRemovalPlaceholder") != nullptr) {
        // The flag must match the export that created the placeholder: false here, true for the
        // building-part variant.
        removeTerrainRemovalPlaceholder(false, placeholderId);
    }
}

NATIVE_EXPORT uint64_t chunks_createTerrainRemovalPlaceholder_BuildingParts(uint64_t chunkId, int32_t x, int32_t y,
                                                                            int32_t z) {
    return createPlaceholder("chunks_createTerrainRemovalPlaceholder_BuildingParts", true, chunkId, x, y, z);
}

NATIVE_EXPORT void chunks_removeTerrainRemovalPlaceholder_BuildingParts(uint64_t placeholderId) {
    if (chunkManagerForExport("chunks_removeTerrainRemovalPlaceholder_BuildingParts") != nullptr) {
        removeTerrainRemovalPlaceholder(true, placeholderId);
    }
}

NATIVE_EXPORT int64_t chunkManager_getTerrainModificationCount() {
    ChunkManager* manager = chunkManagerForExport("chunkManager_getTerrainModificationCount");
    return manager != nullptr ? static_cast<int64_t>(manager->vec_terrainModifications.size()) : 0;
}

NATIVE_EXPORT const TerrainModification* chunkManager_getTerrainModifications() {
    ChunkManager* manager = chunkManagerForExport("chunkManager_getTerrainModifications");
    // Hands out the vector's own storage, not a copy. The pointer holds only until the list grows
    // or is cleared, so the host reads the count, then the entries, and clears last. Without a
    // game it is null.
    return manager != nullptr ? manager->vec_terrainModifications.data() : nullptr;
}

NATIVE_EXPORT void chunkManager_clearTerrainModifications() {
    if (ChunkManager* manager = chunkManagerForExport("chunkManager_clearTerrainModifications")) {
        // Invalidates the entries behind a pointer handed out earlier, and drops modifications the
        // host has not read yet.
        manager->vec_terrainModifications.clear();
    }
}

NATIVE_EXPORT void _debug_redrawBuildingMaps() {
    if (chunkManagerForExport("_debug_redrawBuildingMaps") != nullptr) {
        chunks_redrawBuildingMaps();
    }
}
