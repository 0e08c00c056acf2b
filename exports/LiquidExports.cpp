/*
 * Gives the host's liquid code access to chunk terrain and takes back its active regions. The
 * chunk queries first ask for the chunk manager and answer null, 0 or -1 without one, then call
 * static LiquidSystem functions; the region call needs the system instance instead. The two
 * register calls store the host's function pointers in managedCallbacks.
 */
#include "exports/ExportChecks.h"
#include "exports/WorldExports.h"
#include "foundation/Log.h"
#include "foundation/SystemManager.h"
#include "world/ChunkManager.h"
#include "world/LiquidSystem.h"

NATIVE_EXPORT void LiquidSystem_postProcessActiveRegions(const LiquidActiveRegion* regions, int32_t count) {
    if (count < 0) {
        logError("LiquidSystem_postProcessActiveRegions: negative region count {}", count);
        return;
    }
    // A null array is fine with a count of 0, so an empty region list is still passed on.
    if (regions == nullptr && count > 0) {
        logError("LiquidSystem_postProcessActiveRegions: no regions for a count of {}", count);
        return;
    }
    // When no LiquidSystem is found the regions are dropped and the host gets no answer about it.
    if (auto* system = SystemManager::getSystem<LiquidSystem>("LiquidSystem")) {
        system->postProcessActiveRegions(regions, count);
    }
}

NATIVE_EXPORT uint8_t* LiquidSystem_getTerrainArrayForChunkId(uint64_t chunkId) {
    if (chunkManagerForExport("LiquidSystem_getTerrainArrayForChunkId") == nullptr) {
        return nullptr;
    }
    return LiquidSystem::terrainArrayForChunk(chunkId);
}

NATIVE_EXPORT uint8_t LiquidSystem_doesTerrainChunkExist(uint64_t chunkId) {
    if (chunkManagerForExport("LiquidSystem_doesTerrainChunkExist") == nullptr) {
        return 0;
    }
    return LiquidSystem::terrainChunkExists(chunkId) ? 1 : 0;
}

NATIVE_EXPORT int32_t LiquidSystem_getChunkCompressedSize(uint64_t chunkId) {
    if (chunkManagerForExport("LiquidSystem_getChunkCompressedSize") == nullptr) {
        return 0;
    }
    return LiquidSystem::chunkCompressedSize(chunkId);
}

// Takes no length, so the caller must provide room for the whole chunk. A refusal is -1 here, not
// the 0 of the size query.
NATIVE_EXPORT int32_t LiquidSystem_fillTerrainArray(uint64_t chunkId, uint8_t* destination) {
    if (destination == nullptr) {
        logError("LiquidSystem_fillTerrainArray: missing output buffer");
        return -1;
    }
    if (chunkManagerForExport("LiquidSystem_fillTerrainArray") == nullptr) {
        return -1;
    }
    return LiquidSystem::fillTerrainArray(chunkId, destination);
}

// A later call replaces the earlier pointer.
NATIVE_EXPORT void LiquidSystem_registerTryGetLiquidCellContentsCB(TryGetLiquidCellContentsCallback callback) {
    managedCallbacks.tryGetLiquidCellContents = callback;
}

NATIVE_EXPORT void LiquidSystem_registerFinishChunkGenerationCB(LiquidFinishChunkGenerationCallback callback) {
    managedCallbacks.liquidFinishChunkGeneration = callback;
}
