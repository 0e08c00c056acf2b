#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/FixedPoint.h"
#include "foundation/LockstepHashData.h"
#include "foundation/Semaphore.h"

struct InteropString {
    char* text = nullptr;
    uint32_t length = 0;
};

struct BenchmarkFactoryRequest {
    int32_t step = 0;
    int32_t subFactoryId = 1;
    int32_t a = 1;
    int32_t b = 1;
    int32_t c = 0;
};

struct ResourceMapRequest {
    int32_t step = 0;
    int32_t mapWidth = 1;
    int32_t mapHeight = 1;
    int32_t miningLayerFilter = -1;
    bool drawOreVeins = true;
    bool drawChunkResources = true;
    bool worldDecorGenerationEnabled = true;
};

constexpr int UNMANAGED_SYNC_OBJECTS = 16;

// The world seed and the game flags as initialisation gave them.
struct GameSettings {
    uint64_t worldSeed = 1337;
    bool desyncHashEnabled = false;
    bool reservedFlag = false;
    bool desyncDetectionEnabled = false;
    bool hashAllEntitiesEveryTick = false;
    bool desyncDebugTextEnabled = false;
    bool visualInventoriesEnabled = false;
    bool largeInventoryAndUnlimitedMining = false;
    bool alternateMiningYieldResearch = false;
};

// The root settings block: what initialisation was given and the few values that
// outlive a cleanup.
struct PluginManager : GameSettings {
    uint64_t gameVersionMajor = ~0ULL;
    uint64_t gameVersionMinor = ~0ULL;
    uint64_t gameVersionRevision = ~0ULL;
    uint64_t gameVersionExtra = ~0ULL;
    bool firstInitDone = false;
    bool gameExitCalled = false;
    fpm sunAngle_fpm = 0;
    // Stored for the host's session; nothing in the simulation reads it.
    std::unordered_map<uint64_t, uint64_t> settingOptions;
    BenchmarkFactoryRequest benchmarkFactoryRequest;
    ResourceMapRequest resourceMapRequest;
    std::array<UnmanagedSemaphore*, UNMANAGED_SYNC_OBJECTS> unmanagedSemaphores{};
    std::array<int32_t*, UNMANAGED_SYNC_OBJECTS> unmanagedSpinlocks{};
    std::vector<InteropString> interopStrings;
    LockstepHashData lockstepHashData;
    std::string manualDebuggingStr;
    std::string energySystem_lvg_beforeBuildingUpdates;
    std::string energySystem_hvg_beforeBuildingUpdates;
    std::string desyncDebugString;
};

extern PluginManager pluginManager;

extern bool extraConsistencyChecks;
extern uint64_t tickHashMask;
extern uint64_t tickHashValue;

// Makes the semaphores and spin-lock words lent to the host, or puts them back to their
// fresh state in place when an earlier initialisation made them.
void createOrResetUnmanagedSyncObjects();
// Frees the strings registerInteropString copied.
void freeInteropStrings();

// Which entities hash this tick: (id & tickHashMask) == tickHashValue.
void lockstep_updateTickHashSelection(uint32_t tick);

// Whether an entity id takes part in this tick's hash.
inline bool isSelectedForTickHash(uint64_t id) {
    return (id & tickHashMask) == tickHashValue;
}
