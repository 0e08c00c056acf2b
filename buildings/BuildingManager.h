#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "buildings/SystemManager.h"
#include "foundation/Semaphore.h"

// Owns every placed building, the world systems and the tick.
class BuildingManager {
public:
    // Allocates the manager, starts its item-rendering worker, adds the world systems.
    static void createInstance();
    ~BuildingManager();

    SystemManager systemManager;

    // Runs one step of the benchmark-factory request and answers the next step.
    int32_t benchmarkFactory_step(int32_t step);

    // The item-rendering worker is woken once per tick and signals when it is done.
    Semaphore itemRenderingStart;
    Semaphore itemRenderingDone;

private:
    BuildingManager();
    void itemRenderingWorker();

    std::atomic<bool> stopItemRendering_{false};
    std::thread itemRenderingThread_;
};

extern BuildingManager* buildingManager;

template <typename T>
T* SystemManager::getSystem(const char* typeName) {
    if (buildingManager == nullptr) {
        logError("System manager is null!");
        return nullptr;
    }
    T* system = buildingManager->systemManager.findSystem<T>();
    if (system == nullptr) {
        logError("Could not find system of type: {}", typeName);
    }
    return system;
}
