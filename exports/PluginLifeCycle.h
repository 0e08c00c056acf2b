#pragma once
// The life cycle that assembles the subsystems: initialisation creates every singleton
// in a fixed order and cleanup destroys them in another fixed order.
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

// Adds the world systems the building manager holds, in the order saving and loading
// walk them.
void addWorldSystems(SystemManager& systems);

// Hands the entity model the operations of the subsystems above it that a building's own
// operations and the entity factory call (BuildableEntityHooks).
void installBuildableEntityHooks();

// Fills the entity factory's class table: the building class of every type code.
void registerBuildingClasses();
