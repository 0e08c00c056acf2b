#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "foundation/ObjectPool.h"
#include "world/Chunk.h"

class BuildingPartChunkGroup;
class EnergySystem;
class PoleGrid;
struct LockstepHashData;

// Owns every energy system and pole grid, by id; what is left at its end it deletes. It
// keeps the pool of the building-part chunk groups and is the world's
// buildingPartBlockGroups: a block set in a chunk starts a group (BuildingPartChunkGroup.cpp).
class EnergySystemManager final : public BuildingPartBlockGroups {
public:
    EnergySystemManager();
    ~EnergySystemManager();

    // The tick's two energy updates, before the buildings and after their consumption;
    // so far each only records the running hash in its desync slots.
    void lockstep_tickUpdate_beforeBuildingUpdates(uint64_t* runningHash, LockstepHashData* record);
    void lockstep_tickUpdate_postPowerConsumption(uint64_t* runningHash, LockstepHashData* record);

    void joinBlock(BuildingPartEntity* part, chunk_t* chunk, uint32_t blockIdx) override;
    void leaveBlock(BuildingPartEntity* part) override;
    uint64_t groupIdOf(const BuildingPartEntity& part) const override;

    // Spin-locked, like the chunk manager's pools.
    std::unique_ptr<ObjectPool<BuildingPartChunkGroup>> pool_buildingPartChunkGroups;

    std::map<uint64_t, EnergySystem*> map_energySystems;
    std::map<uint64_t, PoleGrid*> map_poleGrids;
    // Used only while a savegame loads.
    std::map<uint64_t, EnergySystem*> map_loadedEnergySystems;
    std::map<uint64_t, PoleGrid*> map_loadedPoleGrids;
    uint64_t pendingWords[2] = {0, 0};
};

extern EnergySystemManager* energySystemManager;
