/*
 * Forwards the host's chunk streaming events to the chunk manager and moves the chunk library's
 * block in and out of savegames. The event exports do nothing when chunkManagerForExport yields no
 * manager. For saving, the host asks for the block size, provides a buffer and calls the writer;
 * loading hands such a buffer to the reader.
 */
#include "exports/ExportChecks.h"
#include "exports/WorldExports.h"
#include "world/ChunkManager.h"
#include "world/ChunkSavegame.h"

NATIVE_EXPORT void createChunkAsyncEvent_processEvent(uint64_t chunkId) {
    if (ChunkManager* manager = chunkManagerForExport("createChunkAsyncEvent_processEvent")) {
        manager->requestChunk(chunkId);
    }
}

NATIVE_EXPORT void chunkManager_addVisibleChunk(uint64_t chunkId) {
    if (ChunkManager* manager = chunkManagerForExport("chunkManager_addVisibleChunk")) {
        manager->addVisibleChunk(chunkId);
    }
}

NATIVE_EXPORT void chunkManager_removeVisibleChunk(uint64_t chunkId) {
    if (ChunkManager* manager = chunkManagerForExport("chunkManager_removeVisibleChunk")) {
        manager->removeVisibleChunk(chunkId);
    }
}

NATIVE_EXPORT void chunkManager_slidingWindowUpdateCallback(uint64_t centreChunkId) {
    if (ChunkManager* manager = chunkManagerForExport("chunkManager_slidingWindowUpdateCallback")) {
        manager->slidingWindowUpdate(centreChunkId);
    }
}

NATIVE_EXPORT void chunkManager_setIfChunkIsWithinCameraFrustum(uint64_t chunkId, HostBool within) {
    if (ChunkManager* manager = chunkManagerForExport("chunkManager_setIfChunkIsWithinCameraFrustum")) {
        // The flag arrives as the host's own boolean type and is converted before it reaches the
        // manager.
        manager->setChunkWithinCameraFrustum(chunkId, hostBool(within));
    }
}

NATIVE_EXPORT void chunks_refreshAllLightInterfaces() {
    if (ChunkManager* manager = chunkManagerForExport("chunks_refreshAllLightInterfaces")) {
        manager->refreshAllLightInterfaces();
    }
}

NATIVE_EXPORT uint32_t chunks_toSavegame_getRequiredByteSizeForLibData() {
    // A constant, so the host can size its buffer even before a manager exists.
    return CHUNK_LIBRARY_BLOCK_SIZE;
}

NATIVE_EXPORT uint8_t chunks_toSavegame_writeLibData(uint8_t* buffer, uint32_t size) {
    if (chunkManagerForExport("chunks_toSavegame_writeLibData") == nullptr ||
        !outputBufferGiven("chunks_toSavegame_writeLibData", buffer)) {
        return 0;
    }
    // The buffer's size goes along with it, and the outcome is turned into 1 or 0 for the host.
    return chunks_writeLibraryBlock(buffer, size) ? 1 : 0;
}

NATIVE_EXPORT uint8_t chunks_fromSavegame_readLibData(const uint8_t* buffer, uint32_t size) {
    // The manager is tested before the buffer, so with both absent only the first test runs.
    if (chunkManagerForExport("chunks_fromSavegame_readLibData") == nullptr ||
        !pointerGiven("chunks_fromSavegame_readLibData", buffer, "buffer")) {
        return 0;
    }
    return chunks_readLibraryBlock(buffer, size) ? 1 : 0;
}
