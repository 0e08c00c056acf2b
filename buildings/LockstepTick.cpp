#include "buildings/LockstepTick.h"

#include "foundation/PluginManager.h"
#include "buildings/BuildingManager.h"
#include "items/CharacterManager.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/ResourceDistributionMap.h"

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
    // The end of the building tick: one chunk of the window per kind.
    if (chunkManager != nullptr) {
        chunkManager->refreshChunkLightInterfaceStates();
        chunkManager->refreshLoaderPanelStates();
        chunkManager->refreshPipeFlowAnimations();
    }
    return runningHash;
}

void lockstepEventLevelActions(uint64_t tick) {
    BenchmarkFactoryRequest& benchmark = pluginManager.benchmarkFactoryRequest;
    if (buildingManager != nullptr && benchmark.step != 0 && benchmark.step != 4) {
        benchmark.step = buildingManager->benchmarkFactory_step(benchmark.step);
    }
    ResourceMapRequest& resourceMap = pluginManager.resourceMapRequest;
    if (chunkManager != nullptr && resourceMap.step != 0) {
        resourceMap.step = ResourceDistributionMap::process(resourceMap.step, resourceMap);
    }
    lockstep_updateTickHashSelection(static_cast<uint32_t>(tick));
    if (chunkManager != nullptr) {
        chunkManager->chunkGenerationMainLoop();
    }
}
