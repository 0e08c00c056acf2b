#include "power/EnergySystemManager.h"

#include <vector>

#include "foundation/PluginManager.h"
#include "foundation/Profiler.h"
#include "power/BuildingPartChunkGroup.h"
#include "power/EnergySystem.h"
#include "power/PoleGrid.h"

EnergySystemManager* energySystemManager = nullptr;

namespace {

// Groups allocated at a time by the pool.
constexpr uint32_t CHUNK_GROUP_POOL_CHUNK = 256;

}  // namespace

EnergySystemManager::EnergySystemManager()
    : pool_buildingPartChunkGroups(std::make_unique<ObjectPool<BuildingPartChunkGroup>>(CHUNK_GROUP_POOL_CHUNK, true)) {}

EnergySystemManager::~EnergySystemManager() {
    std::map<uint64_t, PoleGrid*> poleGrids;
    poleGrids.swap(map_poleGrids);
    for (const auto& [id, grid] : poleGrids) {
        delete grid;
    }
    // Each system hands its chunk groups back to the pool, which goes after this body.
    std::map<uint64_t, EnergySystem*> systems;
    systems.swap(map_energySystems);
    for (const auto& [id, system] : systems) {
        std::vector<BuildingPartChunkGroup*> groups;
        for (const auto& [groupId, group] : system->map_buildingPartChunkGroups) {
            groups.push_back(group);
        }
        for (BuildingPartChunkGroup* group : groups) {
            group->release();
        }
        delete system;
    }
}

void EnergySystemManager::lockstep_tickUpdate_beforeBuildingUpdates(uint64_t* runningHash, LockstepHashData* record) {
    if (record != nullptr) {
        (*record)[DesyncSlot::ENERGY_SYSTEMS_BEFORE_BUILDINGS] = *runningHash;
        (*record)[DesyncSlot::POLE_GRIDS_BEFORE_BUILDINGS] = *runningHash;
    }
}

void EnergySystemManager::lockstep_tickUpdate_postPowerConsumption(uint64_t* runningHash, LockstepHashData* record) {
    NATIVE_PROFILE_SCOPE("EnergySystemManager_lockstep_tickUpdate_postPowerConsumption");
    if (record != nullptr) {
        (*record)[DesyncSlot::ENERGY_SYSTEMS_DEMAND] = *runningHash;
        (*record)[DesyncSlot::POLE_GRIDS_AFTER_CONSUMPTION] = *runningHash;
        (*record)[DesyncSlot::ENERGY_SYSTEMS_SETTLEMENT] = *runningHash;
    }
}
