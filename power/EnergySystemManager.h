#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/ObjectPool.h"
#include "entities/BuildableEntityData.h"
#include "power/EnergySystem.h"
#include "world/Chunk.h"

class BuildingPartChunkGroup;
class PoleGrid;
class PoleGridManager;
class PowerLine;
struct LockstepHashData;
struct PoleGridData;

// Owns every energy system and pole grid, by id; what is left at its end it deletes. It
// keeps the pool of the building-part chunk groups and is the world's
// buildingPartBlockGroups: a block set in a chunk starts a group and joins the groups it
// touches, a block cleared leaves its group, which may split (BuildingPartChunkGroup).
// Every walk over the grids (tick, hash, savegame, exports) goes in id order.
class EnergySystemManager final : public BuildingPartBlockGroups {
public:
    EnergySystemManager();
    ~EnergySystemManager();

    void registerEnergySystem(EnergySystem* energySystem);

    // Before the buildings: each energy system's and then each pole grid's per-tick sums
    // and offers back to 0 (the settled state stays for the consumers), its hash when
    // selected and its desync text; slots 1 and 2.
    void lockstep_tickUpdate_beforeBuildingUpdates(uint64_t* runningHash, LockstepHashData* record);
    // After the buildings' consumption: each energy system's permanent demand, then the
    // pole grids, then each system's settlement, hashing the selected ones; slots 20 to 22.
    void lockstep_tickUpdate_postPowerConsumption(uint64_t* runningHash, LockstepHashData* record);

    void joinBlock(BuildingPartEntity* part, chunk_t* chunk, uint32_t blockIdx) override;
    void restoreBlock(BuildingPartEntity* part, chunk_t* chunk, uint32_t blockIdx, uint64_t chunkGroupId) override;
    void leaveBlock(BuildingPartEntity* part) override;
    uint64_t groupIdOf(const BuildingPartEntity& part) const override;

    // A new line joined two grids: the second's members, counts, transformers, groups and
    // batteries move to the first, which keeps its id and state; the second is destroyed.
    void mergePoleGrids(PoleGrid* first, PoleGrid* second);
    // After a line left the grid: each connected part but the last (by lowest member id)
    // moves to a new grid with its share of the battery charge; the transformers rejoin
    // the groups of the grids they end in.
    void splitPoleGrid(PoleGrid* grid);
    // After the energy system of that id merged or split: its transformers, in every pole
    // grid, rejoin the groups of the systems now behind their building parts.
    void moveTransformersOfEnergySystem(uint64_t formerLvgId);

    // The pole grids' records in id order; restoring them registers each (an id taken
    // already is logged and dropped). Their transformer groups are rebuilt at finalize.
    std::vector<PoleGridData> poleGridsToSavegame() const;
    void initPoleGridsFromSavegame(const std::vector<PoleGridData>& records);
    // After the buildings: attaches the loaded power lines to their ends (a line with a
    // missing end is logged and dropped) and rebuilds the pole grids' transformer groups.
    void finalizePoleGridsLoad(const std::vector<PoleGridData>& records);

    // Enables again the short-circuited transformers of every pole grid that feed the
    // energy system behind the given transformer.
    void restartShortCircuitedTransformers(uint64_t transformerEntityId);

    // The energy systems' records in id order.
    std::vector<EnergySystemData> energySystemsToSavegame() const;
    // Restores the energy systems and their chunk groups, whose links it resolves; the
    // groups wait in _map_savegameLoad_chunkGroups for their building parts. A record
    // whose id is taken already, or a link to a group no record holds, is logged and
    // dropped.
    void initEnergySystemsFromSavegame(const std::vector<EnergySystemData>& records);
    // After the buildings: empties the load map. (The savegame section that calls these
    // comes with the rest of the manager; until then a loaded part rejoins as a set block.)
    void finalizeSavegameLoad();

    // The energy system behind an energy-grid consumer's attached block, null when none.
    static EnergySystem* energySystemOfPart(const BuildingPartEntity* part);

    // Spin-locked, like the chunk manager's pools.
    std::unique_ptr<ObjectPool<BuildingPartChunkGroup>> pool_buildingPartChunkGroups;

    std::map<uint64_t, EnergySystem*> map_energySystems;
    std::map<uint64_t, PoleGrid*> map_poleGrids;
    // What energy-grid consumers attached to no block answer. Full until generators can
    // feed a grid, so that loaders and machines off the grid keep running; tests set it
    // (none, or some power). Not saved.
    fpm detachedConsumerSatisfactionFPM = QZ_FPM_BASE;
    // Only while a savegame loads: the restored chunk groups by id, and the restored power
    // lines with their records by line id.
    std::map<uint64_t, BuildingPartChunkGroup*> _map_savegameLoad_chunkGroups;
    std::map<uint64_t, std::pair<PowerLine*, PowerLineData>> _map_savegameLoad_powerLineDataByPowerlineId;
};

extern EnergySystemManager* energySystemManager;
