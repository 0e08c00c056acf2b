#include "buildings/LockstepTick.h"

#include "foundation/PluginManager.h"
#include "items/CharacterManager.h"
#include "world/Chunk.h"

uint64_t lockstepTickUpdate(uint64_t tick) {
    // Housekeeping, not simulation state: the clock block reads stamp resident terrain with.
    chunks_refreshTerrainClock();
    if (pluginManager.desyncDetectionEnabled) {
        pluginManager.lockstepHashData = LockstepHashData{};
        pluginManager.manualDebuggingStr.clear();
        pluginManager.energySystem_lvg_beforeBuildingUpdates.clear();
        pluginManager.energySystem_hvg_beforeBuildingUpdates.clear();
    }
    lockstep_updateTickHashSelection(static_cast<uint32_t>(tick));
    uint64_t runningHash = 0;
    if (characterManager != nullptr) {
        characterManager->tickUpdate(runningHash);
    }
    if (pluginManager.desyncDetectionEnabled) {
        pluginManager.lockstepHashData.values[0] = runningHash;
    }
    return runningHash;
}
