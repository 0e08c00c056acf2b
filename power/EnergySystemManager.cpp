#include "power/EnergySystemManager.h"

#include <vector>

#include "entities/BuildingPartEntity.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/Profiler.h"
#include "power/BuildingPartChunkGroup.h"
#include "power/EnergySystem.h"
#include "power/PoleGrid.h"

EnergySystemManager* energySystemManager = nullptr;

namespace {

// Groups allocated at a time by the pool.
constexpr uint32_t CHUNK_GROUP_POOL_CHUNK = 256;

// The desync texts are kept only while the tick fills a record, which clears them.
bool writesDesyncText(const LockstepHashData* record) {
    return record != nullptr && pluginManager.desyncDebugTextEnabled;
}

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

void EnergySystemManager::registerEnergySystem(EnergySystem* energySystem) {
    quor_assert(map_energySystems.find(energySystem->id) == map_energySystems.end());
    map_energySystems[energySystem->id] = energySystem;
}

void EnergySystemManager::lockstep_tickUpdate_beforeBuildingUpdates(uint64_t* runningHash, LockstepHashData* record) {
    NATIVE_PROFILE_SCOPE("EnergySystemManager_lockstep_tickUpdate_beforeBuildingUpdates");
    const bool text = writesDesyncText(record);
    for (const auto& [id, system] : map_energySystems) {
        system->resetForTick();
        if (isSelectedForTickHash(id)) {
            *runningHash += system->calculateHash();
        }
        if (text) {
            system->dumpDesyncData(pluginManager.energySystem_lvg_beforeBuildingUpdates);
        }
    }
    if (record != nullptr) {
        (*record)[DesyncSlot::ENERGY_SYSTEMS_BEFORE_BUILDINGS] = *runningHash;
        (*record)[DesyncSlot::POLE_GRIDS_BEFORE_BUILDINGS] = *runningHash;
    }
}

void EnergySystemManager::lockstep_tickUpdate_postPowerConsumption(uint64_t* runningHash, LockstepHashData* record) {
    NATIVE_PROFILE_SCOPE("EnergySystemManager_lockstep_tickUpdate_postPowerConsumption");
    for (const auto& [id, system] : map_energySystems) {
        system->addPermanentDemand();
        if (isSelectedForTickHash(id)) {
            *runningHash += system->calculateHash();
        }
    }
    if (record != nullptr) {
        (*record)[DesyncSlot::ENERGY_SYSTEMS_DEMAND] = *runningHash;
        (*record)[DesyncSlot::POLE_GRIDS_AFTER_CONSUMPTION] = *runningHash;
    }
    for (const auto& [id, system] : map_energySystems) {
        system->postPowerConsumptionUpdate();
        if (isSelectedForTickHash(id)) {
            *runningHash += system->calculateHash();
        }
    }
    if (record != nullptr) {
        (*record)[DesyncSlot::ENERGY_SYSTEMS_SETTLEMENT] = *runningHash;
    }
}

void EnergySystemManager::joinBlock(BuildingPartEntity* part, chunk_t* chunk, uint32_t blockIdx) {
    BuildingPartChunkGroup* group = pool_buildingPartChunkGroups->acquire();
    part->blockIdx = blockIdx;
    part->chunkGroup = group;
    group->initialize(part, chunk);
    chunksBp_tryMergeNewBlock(part, chunk);
}

void EnergySystemManager::restoreBlock(BuildingPartEntity* part, chunk_t* chunk, uint32_t blockIdx,
                                       uint64_t chunkGroupId) {
    // A savegame without energy systems (written before they were saved) rebuilds the
    // groups from the blocks, as they are placed again.
    if (_map_savegameLoad_chunkGroups.empty()) {
        joinBlock(part, chunk, blockIdx);
        return;
    }
    const auto found = _map_savegameLoad_chunkGroups.find(chunkGroupId);
    BuildingPartChunkGroup* group = found != _map_savegameLoad_chunkGroups.end() ? found->second : nullptr;
    // A damaged savegame: the part starts over as a newly set block rather than keeping
    // no group at all.
    if (group == nullptr || group->map_allBuildingParts.find(blockIdx) != group->map_allBuildingParts.end() ||
        (group->parentChunk != nullptr && group->parentChunk != chunk)) {
        logError("BuildingPartEntity::initFromSavegame: chunk group {} of building part {} not found", chunkGroupId,
                 part->id);
        joinBlock(part, chunk, blockIdx);
        return;
    }
    part->blockIdx = blockIdx;
    part->chunkGroup = group;
    group->parentChunk = chunk;
    group->addBuildingPart(part);
}

void EnergySystemManager::leaveBlock(BuildingPartEntity* part) {
    if (part->chunkGroup != nullptr) {
        part->chunkGroup->removeBuildingPart(part);
    }
}

uint64_t EnergySystemManager::groupIdOf(const BuildingPartEntity& part) const {
    return part.chunkGroup != nullptr ? part.chunkGroup->id : 0;
}

EnergySystem* EnergySystemManager::energySystemOfPart(const BuildingPartEntity* part) {
    return part != nullptr && part->chunkGroup != nullptr ? part->chunkGroup->parentEnergySystem : nullptr;
}

std::vector<EnergySystemData> EnergySystemManager::energySystemsToSavegame() const {
    std::vector<EnergySystemData> records;
    records.reserve(map_energySystems.size());
    for (const auto& [id, system] : map_energySystems) {
        records.push_back(system->toSavegame());
    }
    return records;
}

void EnergySystemManager::initEnergySystemsFromSavegame(const std::vector<EnergySystemData>& records) {
    for (const EnergySystemData& record : records) {
        if (record.id == 0 || map_energySystems.find(record.id) != map_energySystems.end()) {
            logFailedAssertion("map_energySystems.find(energySystem->id) == map_energySystems.end()");
            continue;
        }
        auto* system = new EnergySystem(EnergySystem::ForLoad{});
        system->initFromSavegame(record);
        if (system->map_buildingPartChunkGroups.empty()) {
            // Nothing of it can be reached: a system lives only with its groups.
            system->id = 0;
            delete system;
            continue;
        }
        registerEnergySystem(system);
    }
    for (const auto& [groupId, group] : _map_savegameLoad_chunkGroups) {
        for (const uint64_t cgId : group->vec_savegameConnectedChunkGroupIds) {
            const auto linked = _map_savegameLoad_chunkGroups.find(cgId);
            if (linked == _map_savegameLoad_chunkGroups.end() || linked->second == group) {
                logFailedAssertion("_map_savegameLoad_chunkGroups.find(cgId) != _map_savegameLoad_chunkGroups.end()");
                continue;
            }
            // Both ways and in one system whatever the records say: the merges and
            // splits rely on it.
            group->map_connectedChunkGroups[cgId] = linked->second;
            linked->second->map_connectedChunkGroups[groupId] = group;
            if (linked->second->parentEnergySystem != group->parentEnergySystem) {
                group->parentEnergySystem->mergeWithChunkGroup(linked->second);
            }
        }
        group->vec_savegameConnectedChunkGroupIds.clear();
    }
}

void EnergySystemManager::finalizeSavegameLoad() {
    _map_savegameLoad_chunkGroups.clear();
}
