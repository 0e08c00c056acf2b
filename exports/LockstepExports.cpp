#include "exports/LockstepExports.h"

#include "buildings/LockstepTick.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "items/CharacterManager.h"
#include "world/ChunkManager.h"

NATIVE_EXPORT void lockstep_tickUpdate(uint64_t tick, uint64_t* hash) {
    if (hash == nullptr || characterManager == nullptr) {
        logError("lockstep_tickUpdate: {}", hash == nullptr ? "null hash pointer" : "not initialised");
        return;
    }
    if (buildingManagerOutsideEntityCallback("lockstep_tickUpdate") == nullptr) {
        return;
    }
    *hash = lockstepTickUpdate(tick);
}

NATIVE_EXPORT void lockstepTickUpdate_eventLevelActions(uint64_t tick, uint64_t* out) {
    if (out == nullptr || chunkManager == nullptr) {
        logError("lockstepTickUpdate_eventLevelActions: {}", out == nullptr ? "null out pointer" : "not initialised");
        return;
    }
    lockstepEventLevelActions(tick);
    *out = 0;
}

NATIVE_EXPORT void nativeRenderUpdate() {
    if (ChunkManager* manager = chunkManagerForExport("nativeRenderUpdate")) {
        manager->releaseUnusedTerrainArrays();
    }
}

NATIVE_EXPORT uint8_t waitUntilAllChunksForInitialStartup(int32_t managedChunkCount) {
    ChunkManager* manager = chunkManagerForExport("waitUntilAllChunksForInitialStartup");
    if (manager == nullptr) {
        return 0;
    }
    return manager->waitUntilAllChunksForInitialStartup(managedChunkCount) ? 1 : 0;
}
