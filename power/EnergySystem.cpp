#include "power/EnergySystem.h"

#include "power/EnergySystemManager.h"
#include "world/ChunkManager.h"

EnergySystem::EnergySystem() : id(chunkManager->idGen_energySystems->next()) {
    energySystemManager->map_energySystems[id] = this;
}

EnergySystem::~EnergySystem() {
    if (energySystemManager != nullptr) {
        energySystemManager->map_energySystems.erase(id);
    }
}
