#include "buildings/BuildingManager.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"

int32_t BuildingManager::benchmarkFactory_step(int32_t step) {
    // Only layout 0 exists; any other keeps the request where it is, so the error
    // repeats until the next initialisation clears the request.
    if (pluginManager.benchmarkFactoryRequest.subFactoryId != 0) {
        logError("invalid subfactory id");
        return step;
    }
    // A valid request waits at its step.
    return step;
}
