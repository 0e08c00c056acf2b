#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/FixedPoint.h"
#include "foundation/WatchedValue.h"
#include "power/EnergySystem.h"

class BuildingPartEntity;
struct chunk_t;

// A maximal set of face-touching building-part blocks of one chunk. Groups of
// horizontally neighbouring chunks whose border blocks touch are linked (always both
// ways), and linked groups share one energy system. The group also holds what the
// energy-grid consumers attached to its blocks book: their counts per building type,
// enabled or not, and their permanent demand.
//
// Between operations every part's chunkGroup is the group holding it, every border part
// is also an edge part, and the energy systems are exactly the linked sets of groups.
// Groups come from and go back to the energy system manager's pool.
class BuildingPartChunkGroup {
public:
    // Starts the group with its first part, a new id and a new energy system of its own.
    void initialize(BuildingPartEntity* firstPart, chunk_t* chunk);
    void addBuildingPart(BuildingPartEntity* bpEntity);
    // Takes the part out, splitting the group (and its energy system) when it falls
    // apart; the last part releases the group, and an energy system left without groups
    // goes with it.
    void removeBuildingPart(BuildingPartEntity* bpEntity);
    // A consumer's booking of its permanent demand, and its withdrawal.
    void addPermanentEnergyDemand(fpm kjPerTick_fpm, int32_t buildingTypeIdx);
    void removePermanentEnergyDemand(fpm kjPerTick_fpm, int32_t buildingTypeIdx);
    // Takes every part, link and counter of another group of the same chunk, which is
    // released; the two energy systems become one.
    void absorb(BuildingPartChunkGroup* otherChunkGroup);
    // Empties the group, leaves its energy system and returns it to the pool.
    void release();
    // Drops every link, on both sides.
    void disconnectAll();
    // Links the group to the groups of the neighbouring chunks that its edge parts touch.
    void rebuildEdgeConnections();
    // Links the group to the group of the part at a cell just outside its chunk (x or z
    // of -1 or 32); nothing for a cell inside the chunk or without a part.
    void connectAcrossChunkBorder(int32_t x, int32_t y, int32_t z);

    BuildingPartChunkGroupData toSavegame() const;
    // The id, chunk, counters and saved link ids; the parts come with the parts' restore.
    void initFromSavegame(const BuildingPartChunkGroupData& record);
    // After a load: the parts that do not touch the group's first part through its other
    // parts leave it (their chunkGroup cleared) and are appended to cut.
    void cutUnconnectedParts(std::vector<BuildingPartEntity*>& cut);

    // A part's group, a group's system, a consumer's part or its registration changed, or
    // a group or system goes: the energy system manager's wiring stamp moves on.
    static void watchedValueChanged();

    uint64_t id = 0;
    WatchedValue<EnergySystem*, BuildingPartChunkGroup> parentEnergySystem;
    chunk_t* parentChunk = nullptr;
    std::map<uint64_t, BuildingPartChunkGroup*> map_connectedChunkGroups;
    // By building template runningIdx_all: attached consumers enabled and disabled, and
    // the kJ per tick they book.
    std::array<uint16_t, BUILDING_TYPE_ARRAY_SIZE> enabledBuildingsArray{};
    std::array<uint16_t, BUILDING_TYPE_ARRAY_SIZE> disabledBuildingsArray{};
    std::array<fpm, BUILDING_TYPE_ARRAY_SIZE> permanentEnergyDemand{};
    std::map<uint32_t, BuildingPartEntity*> map_allBuildingParts;
    // The blocks on the chunk's x or z border.
    std::map<uint32_t, BuildingPartEntity*> map_edgeBuildingParts;
    // Only while a savegame loads: the ids of the linked groups, until the manager
    // resolves them.
    std::vector<uint64_t> vec_savegameConnectedChunkGroupIds;

private:
    // The energy system sums its groups' demand anew before it settles.
    void permanentDemandChanged() const;
};

// Joins a newly set building-part block (already alone in a fresh group) to the groups of
// the blocks it touches, in its chunk and across the chunk borders.
void chunksBp_tryMergeNewBlock(BuildingPartEntity* bpEntity, chunk_t* chunk);
// After a load: every two groups of the chunk whose blocks touch become one, as if the
// block between them had just been set; answers how many merges it took.
int32_t chunksBp_mergeTouchingGroups(chunk_t* chunk);
