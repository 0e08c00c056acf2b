#include "exports/BuildingManagerExports.h"

#include "buildings/BuildingManager.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"

NATIVE_EXPORT void buildingManager_registerbuildableEntitySpawnedCB(BuildableEntitySpawnedCallback callback) {
    managedCallbacks.buildableEntitySpawned = callback;
}

NATIVE_EXPORT void buildingManager_registerbuildableEntityDestroyedCB(BuildableEntityDestroyedCallback callback) {
    managedCallbacks.buildableEntityDestroyed = callback;
}

NATIVE_EXPORT int32_t pollingManager_pollEvents(PollingEvent* buffer, int32_t capacity) {
    const char* name = "pollingManager_pollEvents";
    if (pollingEventsForExport(name) == nullptr || !outputBufferGiven(name, buffer)) {
        return 0;
    }
    return PollingManager::pollEvents(buffer, capacity);
}

NATIVE_EXPORT void buildingManager_drawSystemEditors() {
    if (BuildingManager* manager = buildingManagerForExport("buildingManager_drawSystemEditors")) {
        manager->systemManager.drawSystemEditors();
    }
}
