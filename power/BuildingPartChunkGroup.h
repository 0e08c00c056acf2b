#pragma once
#include <cstdint>
#include <map>

class BuildingPartEntity;
class EnergySystem;
struct chunk_t;

// A set of building-part blocks of one chunk, with the energy system it belongs to.
// Groups come from and go back to the energy system manager's pool.
//
// Joining touching blocks into one group (and splitting a group that falls apart) is the
// power grid's; until it exists every block keeps the group it was given when placed.
class BuildingPartChunkGroup {
public:
    // Starts the group with its first part, a new id and a new energy system of its own.
    void initialize(BuildingPartEntity* firstPart, chunk_t* chunk);
    void addBuildingPart(BuildingPartEntity* part);
    // Takes the part out; the group's last part releases the group (and an energy system
    // left without groups goes with it).
    void removeBuildingPart(BuildingPartEntity* part);
    // Empties the group, leaves its energy system and returns it to the pool.
    void release();

    uint64_t id = 0;
    EnergySystem* parentEnergySystem = nullptr;
    chunk_t* parentChunk = nullptr;
    std::map<uint64_t, BuildingPartChunkGroup*> map_connectedChunkGroups;
    std::map<uint32_t, BuildingPartEntity*> map_allBuildingParts;
    // The blocks on the chunk's x or z border.
    std::map<uint32_t, BuildingPartEntity*> map_edgeBuildingParts;
};

// Joins a newly set building-part block to the groups of its neighbouring blocks.
void chunksBp_tryMergeNewBlock(BuildingPartEntity* part, chunk_t* chunk);
