#pragma once
// The life cycle that assembles the subsystems: initialisation creates every singleton
// in a fixed order and cleanup destroys them in another fixed order. On the way it hands
// the lower layers what they reach up through.
#include <cstdint>

#include "foundation/PluginManager.h"
#include "foundation/SystemManager.h"

// Arguments of initializeNativePlugin after the host booleans were read.
struct PluginSettings : GameSettings {
    uint64_t version[4] = {};
    int32_t workerThreads = 1;
    bool logLimitEnabled = false;
    bool extraConsistencyChecks = false;
};

void initializePlugin(const PluginSettings& settings);
void cleanupPlugin();

// Told each singleton's name right after initialisation made it or cleanup destroyed it,
// in the order that happens; the tests pin both orders with it. Null: nobody listens.
using SingletonStepObserver = void (*)(const char* singleton, bool created);
extern SingletonStepObserver singletonStepObserver;

// Adds the world systems the building manager holds, in the order saving and loading
// walk them.
void addWorldSystems(SystemManager& systems);

// The pool manager and every folder's pools, entered at their fixed slots; dropping them
// frees the chunks slot by slot (Pools.cpp).
void createPools();
void destroyPools();

// Fills the rows through which the entity model makes the parts the subsystems above it
// define, and installs the walkways' railing rule (BuildingPartRows.cpp).
void registerBuildingParts();
// The world's reach to the buildings: the per-chunk sets of loaders, pipe loaders, pipes
// and belt connections start every game empty, and terrain removal tells what stands on
// the block (WorldHooks.cpp).
void clearPerChunkSets();
void installTerrainModificationHooks();

