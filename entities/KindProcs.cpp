/*
 * Serves forEachLoaded: finds a record's building in the registry by id and logs misses under the
 * kind's section key.
 */
#include "entities/KindProcs.h"

#include "entities/BuildingRegistry.h"
#include "foundation/Log.h"

BuildableEntity* loadedBuilding(uint64_t id) {
    const auto found = buildingRegistry.find(id);
    return found != buildingRegistry.end() ? found->second : nullptr;
}

void logMissingLoadedBuilding(const KindProcs& kind, uint64_t id) {
    logError("BuildingManager::initFromSavegame: {} entity {} not found", kind.sectionKey.key, id);
}
