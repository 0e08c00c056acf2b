#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ObjectPool.h"
#include "entities/BuildableEntityData.h"
#include "power/EnergySystem.h"
#include "world/Chunk.h"

class BuildingManager;
class BuildingPartChunkGroup;
class PoleGrid;
class PoleGridManager;
struct PoleGridSlot;
class PowerLine;
struct LockstepHashData;
struct EnergySystemManagerData;
struct PoleGridData;

// The pole grids by id, and, for the tick's walks, the same in a flat list in id order:
// stepping from node to node of the map cost more than the grids' own steps once there
// are many grids. Every change goes through here and makes the list stale; it is rebuilt
// at the next walk.
class PoleGridMap {
public:
    using Map = std::map<uint64_t, PoleGrid*>;
    using const_iterator = Map::const_iterator;

    const_iterator begin() const { return byId_.begin(); }
    const_iterator end() const { return byId_.end(); }
    const_iterator find(uint64_t id) const { return byId_.find(id); }
    PoleGrid* at(uint64_t id) const { return byId_.at(id); }
    size_t count(uint64_t id) const { return byId_.count(id); }
    size_t size() const { return byId_.size(); }
    bool empty() const { return byId_.empty(); }

    void insert(uint64_t id, PoleGrid* grid) {
        byId_[id] = grid;
        stale_ = true;
    }
    size_t erase(uint64_t id) {
        stale_ = true;
        return byId_.erase(id);
    }
    void erase(const_iterator entry) {
        stale_ = true;
        byId_.erase(entry);
    }
    // Empties it, answering what it held.
    Map takeAll() {
        stale_ = true;
        return std::exchange(byId_, {});
    }
    // Whether a grid came or went since the flat list was last made.
    bool changedSinceListed() const { return stale_; }
    // The grids with their ids, in id order.
    const std::vector<std::pair<uint64_t, PoleGrid*>>& inIdOrder() {
        if (stale_) {
            flat_.assign(byId_.begin(), byId_.end());
            stale_ = false;
        }
        return flat_;
    }

private:
    Map byId_;
    std::vector<std::pair<uint64_t, PoleGrid*>> flat_;
    bool stale_ = false;
};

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
    void registerPoleGrid(PoleGrid* poleGrid);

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

    // --- savegame ---
    // The section: the energy systems' records, then the pole grids', in id order.
    void populateSavegame(EnergySystemManagerData& data) const;
    // Restores the energy systems with their chunk groups, whose links it resolves, then
    // the pole grids; the groups wait in _map_savegameLoad_chunkGroups for their building
    // parts. A record whose id is taken already, or a link to a group no record holds, is
    // logged and dropped.
    void initFromSavegame(const EnergySystemManagerData& data);
    // The building manager's load, once its buildings exist: attaches the loaded power
    // lines to their ends (a line with a missing end is logged and dropped) and empties
    // their load map.
    void finalizePowerLinesLoad();
    // After the buildings and their lines: mends what the records left contradictory (see
    // mendRestoredGrids), rebuilds the pole grids' transformer groups and empties the chunk
    // groups' load map.
    void finalizeSavegameLoad(const EnergySystemManagerData& data);
    // What a damaged savegame may leave, put right as the game would have it: a restored
    // group without parts goes; the parts of a group that do not touch its first part, and
    // the parts whose saved group could not take them, join as newly set blocks join;
    // touching groups of a chunk become one; every group's links follow its blocks; every
    // energy system is one linked set of groups; each group's counts and permanent demand
    // are those its attached consumers booked. Each mend is logged; a sound savegame
    // changes nothing.
    void mendRestoredGrids();

    // Enables again the short-circuited transformers of every pole grid that feed the
    // energy system behind the given transformer. The id of no building, or of another
    // kind, is warned about and does nothing.
    void restartShortCircuitedTransformers(uint64_t transformerEntityId);

    // --- what the host shows of a grid: false, nothing written, for an unknown id ---
    // Adds the system's groups' building counts to the two arrays and copies its values
    // of the last tick.
    bool getUIDataForEnergyGrid(uint64_t energySystemId, uint16_t* enabledBuildings, uint16_t* disabledBuildings,
                                int64_t* energyProducedPerProducerType, int64_t* energyProducedPerTick,
                                int64_t* energyRequestedPerBuildingType, int64_t* maxTotalProducerOutputPerTick,
                                int64_t* energyRequestedPerTick, int64_t* energySatisfactionLevel) const;
    bool getUIDataForPoleGrid(uint64_t poleGridId, int32_t* enabledBuildings, int32_t* disabledBuildings,
                              int64_t* energyRequestedPerBuildingType, int64_t* energyProducedPerBuildingType,
                              int64_t* energyRequestedPerTick, int64_t* energyDrawnPerTick,
                              int64_t* battery_appliedDelta_kj, int64_t* energySatisfactionLevel,
                              int64_t* battery_capacity_kj, int64_t* battery_storedCharge_kj,
                              int64_t* maxTotalProducerOutputPerTick_current, int64_t* energyProducedPerTick) const;
    bool getUIDataForTransformerGroup(uint64_t poleGridId, uint64_t lvgId, uint32_t* enabledTransformers,
                                      uint32_t* disabledTransformers, uint64_t* enabledCount,
                                      uint64_t* disabledCount, int64_t* deliveredEnergyPerTick,
                                      int64_t* lvgDemandPerTick) const;

    // --- the host's walk over the network of pole grids (high voltage) and energy
    // systems (low voltage); it reads the maps as they are and changes nothing ---
    // The host's callbacks, held across game starts: set once, kept until replaced.
    using PerIteratedTransformerGroupCallback = void (*)(uint64_t lvgId, uint64_t poleGridId);
    using CheckForConnectedHvgCallback = void (*)(uint64_t poleGridId);
    static PerIteratedTransformerGroupCallback cb_perIteratedTransformerGroup;
    static CheckForConnectedHvgCallback cb_checkForConnectedHvg;
    // The first pole grid (by id) with a transformer group for the energy system; 0 for none.
    uint64_t anyPoleGridIdForLvg(uint64_t lvgId) const;
    // Calls cb_perIteratedTransformerGroup once per group of the pole grid, in lvgId order;
    // nothing for an unknown grid. An empty slot is logged and nothing is called.
    void iteratePoleGridTransformerGroups(uint64_t poleGridId) const;
    // Calls cb_checkForConnectedHvg for each pole grid (by id) feeding the energy system.
    void checkForConnectedHvg(uint64_t lvgId) const;
    // Whether the pole grid exists and has a transformer group for the energy system.
    bool validateHvgToLvgConnection(uint64_t lvgId, uint64_t poleGridId) const;

    // --- debug views ---
    // Every transformer group's transformers (enabled, then disabled, by id) drawn in the
    // group's colour, one of twelve taken in turn through the frame.
    void visualizeTransformerGroups(BuildingManager& manager) const;
    // Appends the text of one chunk's energy systems and chunk groups to the file (made
    // when missing, also for a chunk without building parts); false, no file touched, for
    // a chunk the chunk manager does not hold.
    bool appendChunkEnergySystemDump(uint64_t chunkId, const char* path) const;
    static std::string chunkEnergySystemDump(const chunk_t& chunk);

    // The energy system behind an energy-grid consumer's attached block, null when none.
    static EnergySystem* energySystemOfPart(const BuildingPartEntity* part);

    // Moves on whenever a building part's group, a group's energy system, a consumer's
    // part or registration changes, or a group or system goes (BuildingPartChunkGroup::
    // watchedValueChanged); also whenever a pole-grid consumer's grid changes, such a
    // consumer is made or goes, or a pole grid goes; never 0, never the same value twice
    // (64 bits, one step a change).
    uint64_t wiringStamp() const { return wiringStamp_; }
    void wiringChanged() { ++wiringStamp_; }
    // Moves on whenever any system's set of groups or a group's booked demand changes
    // (energySystemGroupsChanged); never 0, never the same value twice.
    uint64_t groupsRevision() const { return groupsRevision_; }
    void groupsChanged() { ++groupsRevision_; }

    // Spin-locked, like the chunk manager's pools.
    std::unique_ptr<ObjectPool<BuildingPartChunkGroup>> pool_buildingPartChunkGroups;
    // The room of the pole grids (PoleGrid's operator new); it goes after the grids.
    std::unique_ptr<ObjectPool<PoleGridSlot>> pool_poleGrids;

    std::map<uint64_t, EnergySystem*> map_energySystems;
    PoleGridMap map_poleGrids;
    // Only while a savegame loads: the restored chunk groups by id, and the restored power
    // lines with their records by line id.
    std::map<uint64_t, BuildingPartChunkGroup*> _map_savegameLoad_chunkGroups;
    // Only while a savegame loads: the restored parts whose saved group could not take
    // them; they join once every part is back.
    std::vector<BuildingPartEntity*> _vec_savegameLoad_partsToJoin;
    std::map<uint64_t, std::pair<PowerLine*, PowerLineData>> _map_savegameLoad_powerLineDataByPowerlineId;
private:
    uint64_t groupsRevision_ = 1;
    // Read by every linked consumer's tick, on a line of its own (the last member of a
    // class aligned to lines): beside the fields above and whatever followed the manager
    // in memory, a producer's read of it cost a miss (measured: a thousand producers on
    // pole grids three times slower).
    alignas(64) uint64_t wiringStamp_ = 1;
    // The split's move: every marked part but the last to a new grid of its own.
    void moveSplitParts(PoleGrid& grid, size_t partCount);
    // Takes a restored group out of its system and links and hands it back to the pool.
    void dropRestoredGroup(BuildingPartChunkGroup* group);
    // Sets every group's counts and permanent demand to what its consumers booked.
    void recountConsumers();
};

extern EnergySystemManager* energySystemManager;
