/*
 * Host calls are passed on to the building manager and the polling queue, and host callbacks are
 * stored in the shared managedCallbacks record. The chunk check runs the other way, calling back
 * into the host through that record, so its callback must be set beforehand.
 */
#include "exports/BuildingManagerExports.h"

#include "buildings/BuildingManager.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "transport/MinecartDepotEntity.h"

#include <cstring>

// One pointer is held, so registering again replaces the earlier callback.
NATIVE_EXPORT void buildingManager_registerbuildableEntitySpawnedCB(BuildableEntitySpawnedCallback callback) {
    managedCallbacks.buildableEntitySpawned = callback;
}

NATIVE_EXPORT void buildingManager_registerbuildableEntityDestroyedCB(BuildableEntityDestroyedCallback callback) {
    managedCallbacks.buildableEntityDestroyed = callback;
}

NATIVE_EXPORT int32_t pollingManager_pollEvents(PollingEvent* buffer, int32_t capacity) {
    const char* name = "pollingManager_pollEvents";
    // The lookup serves only as a check that the events exist; the poll itself is a static call.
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

NATIVE_EXPORT void buildingManager_hostOnly_checkNewChunkCreations() {
    BuildingManager* manager = buildingManagerForExport("buildingManager_hostOnly_checkNewChunkCreations");
    // Tested once here because the walk below calls the pointer without checking it again.
    if (manager == nullptr || managedCallbacks.queueChunkGeneration == nullptr) {
        return;
    }
    manager->simulationContainer<EntityIdTag::MINECART_DEPOT>().walk([](BuildableEntityWithLockstepUpdate& entity) {
        auto& depot = static_cast<MinecartDepotEntity&>(entity);
        Float3 position;
        Quaternion rotation;
        // The position is read only after both calls succeed; the rotation is fetched because the
        // call requires it and is then unused.
        if (!depot.hasActiveRailMiner() || !depot.getRailMinerPositionData(position, rotation)) {
            return;
        }
        int32_t values[3] = {};
        // The bits are copied, not converted: 1.0f arrives as 1065353216 (0x3F800000), and the
        // receiver must reinterpret it as a float.
        std::memcpy(&values[0], &position.x, sizeof(float));
        std::memcpy(&values[1], &position.y, sizeof(float));
        std::memcpy(&values[2], &position.z, sizeof(float));
        managedCallbacks.queueChunkGeneration(values, 2);
    });
}
