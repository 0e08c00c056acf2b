#pragma once
#include <cstdint>
#include <map>

class BuildingPartChunkGroup;

// One low-voltage grid: the connected chunk groups of building-part blocks. Registered
// in the energy system manager under its id from construction to destruction.
class EnergySystem {
public:
    // Takes a new id from the chunk manager's energy-system generator.
    EnergySystem();
    ~EnergySystem();
    EnergySystem(const EnergySystem&) = delete;
    EnergySystem& operator=(const EnergySystem&) = delete;

    uint64_t id = 0;
    std::map<uint64_t, BuildingPartChunkGroup*> map_buildingPartChunkGroups;
};
