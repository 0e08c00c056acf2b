/*
 * Lets the host drive simulated time and read what a tick left behind. The two tick exports pass
 * one shared gate, run the simulation and then write their result. The populate exports copy parts
 * of the desync record in pluginManager, and the debug text takes two calls: generate for the
 * size, then get with a buffer of that size. A call refused by these checks leaves its output
 * untouched.
 */
#include "exports/LockstepExports.h"

#include <algorithm>

#include "buildings/BuildingManager.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "simulation/LockstepTick.h"
#include "world/ChunkManager.h"

namespace {

// The tick exports need a running game and a host outside the building callbacks.
bool tickMayRun(const char* exportName, const void* out) {
    // The pointer is tested first and && stops there, so a null output is refused before the
    // building manager is looked up.
    return pointerGiven(exportName, out, "output") && buildingManagerOutsideEntityCallback(exportName) != nullptr;
}

// The desync record outlives a cleanup; outside a game it is not read.
const LockstepHashData* hashDataForExport(const char* exportName, const void* out) {
    // Either failure gives null, which the populate exports take as the sign to write nothing.
    if (!pointerGiven(exportName, out, "output") || buildingManagerForExport(exportName) == nullptr) {
        return nullptr;
    }
    return &pluginManager.lockstepHashData;
}

}  // namespace

NATIVE_EXPORT void lockstepTickUpdate_eventLevelActions(uint64_t tick, uint64_t* out) {
    if (!tickMayRun("lockstepTickUpdate_eventLevelActions", out)) {
        return;
    }
    // Runs before the output is written, so a 0 in out also tells that the actions have finished.
    lockstepEventLevelActions(tick);
    *out = 0;
}

NATIVE_EXPORT void lockstep_tickUpdate(uint64_t tick, uint64_t* hash) {
    if (!tickMayRun("lockstep_tickUpdate", hash)) {
        return;
    }
    *hash = lockstepTickUpdate(tick);
}

NATIVE_EXPORT void lockstepSimulation_populateHashData(uint64_t* values) {
    if (const LockstepHashData* record = hashDataForExport("lockstepSimulation_populateHashData", values)) {
        // Every slot after the characters' and before the logistics slot.
        const auto slots = record->values.begin();
        // The end of the range is exclusive: with the characters in slot 0 and logistics in slot
        // 60 this copies slots 1 to 59, so values must have room for 59 entries.
        std::copy(slots + static_cast<ptrdiff_t>(DesyncSlot::CHARACTERS) + 1,
                  slots + static_cast<ptrdiff_t>(DesyncSlot::LOGISTICS), values);
    }
}

NATIVE_EXPORT void lockstepSimulation_populateCharacterHashData(uint64_t* value) {
    if (const LockstepHashData* record = hashDataForExport("lockstepSimulation_populateCharacterHashData", value)) {
        *value = (*record)[DesyncSlot::CHARACTERS];
    }
}

NATIVE_EXPORT void lockstepSimulation_populateLogisticsSystemHashData(uint64_t* value) {
    if (const LockstepHashData* record =
            hashDataForExport("lockstepSimulation_populateLogisticsSystemHashData", value)) {
        *value = (*record)[DesyncSlot::LOGISTICS];
    }
}

NATIVE_EXPORT void lockstepSimulation_populateSkyPlatformSystemHashData(uint64_t* value) {
    if (const LockstepHashData* record =
            hashDataForExport("lockstepSimulation_populateSkyPlatformSystemHashData", value)) {
        *value = (*record)[DesyncSlot::SKY_PLATFORM];
    }
}

NATIVE_EXPORT int32_t lockstepSimulation_generateDesyncDebugString() {
    if (buildingManagerForExport("lockstepSimulation_generateDesyncDebugString") == nullptr) {
        return 0;
    }
    return generateDesyncDebugString();
}

NATIVE_EXPORT int32_t lockstepSimulation_getDesyncDebugString(char* buffer, int32_t bufferLength) {
    if (!outputBufferGiven("lockstepSimulation_getDesyncDebugString", buffer) ||
        buildingManagerForExport("lockstepSimulation_getDesyncDebugString") == nullptr) {
        return 0;
    }
    return copyDesyncDebugString(buffer, bufferLength);
}

NATIVE_EXPORT void nativeRenderUpdate() {
    // The two halves are independent: without a chunk manager the colour index below is still
    // reset.
    if (ChunkManager* manager = chunkManagerForExport("nativeRenderUpdate")) {
        manager->releaseUnusedTerrainArrays();
    }
    if (buildingManager != nullptr) {
        buildingManager->debugColourIdx = 0;
    }
}

NATIVE_EXPORT bool waitUntilAllChunksForInitialStartup(int32_t managedChunkCount) {
    ChunkManager* manager = chunkManagerForExport("waitUntilAllChunksForInitialStartup");
    // Without a chunk manager the answer is false and no generation step runs, so a polling host
    // keeps waiting instead of starting too early.
    return manager != nullptr && manager->waitUntilAllChunksForInitialStartup(managedChunkCount);
}
