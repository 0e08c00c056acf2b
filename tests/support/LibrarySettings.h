#pragma once
// What the library is started with, named: the one place that spells out the seventeen
// arguments of initializeNativePlugin, for the tests and benchmarks that link the
// library's code and for those that load it (NativeHost::initialize).
#include <cstdint>

#include "exports/FoundationExports.h"

// Host booleans as the host passes them (1 true, 0 false).
struct LibrarySettings {
    uint64_t seed = 1337;
    uint32_t desyncHash = 0;
    uint32_t reservedFlag = 0;
    uint32_t desyncDetection = 0;
    uint32_t hashAll = 0;
    uint32_t desyncDebugText = 0;
    uint32_t visualInventories = 0;
    uint32_t largeInventory = 0;
    uint64_t version[4] = {1, 2, 3, 0};
    int32_t workerThreads = 2;
    uint32_t logLimit = 0;
    uint32_t extraChecks = 0;
    uint32_t alternateMiningYield = 0;
};

// Calls an initializeNativePlugin, the linked one or one looked up in the loaded library.
template <typename InitializeFn>
void initializeWith(InitializeFn initialize, const LibrarySettings& s) {
    initialize(s.seed, s.desyncHash, s.reservedFlag, s.desyncDetection, s.hashAll, s.desyncDebugText,
               s.visualInventories, s.largeInventory, s.version[0], s.version[1], s.version[2], s.version[3],
               s.workerThreads, s.logLimit, s.extraChecks, 0, s.alternateMiningYield);
}

// Starts the library's code linked into the test; cleanupNativePlugin ends it.
inline void initializeLinkedLibrary(const LibrarySettings& settings = {}) {
    initializeWith(&initializeNativePlugin, settings);
}
