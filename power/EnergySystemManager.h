#pragma once
#include <cstdint>
#include <map>

class EnergySystem;
class PoleGrid;

// Owns every energy system and pole grid, by id; what is left at its end it deletes.
class EnergySystemManager {
public:
    EnergySystemManager();
    ~EnergySystemManager();

    std::map<uint64_t, EnergySystem*> map_energySystems;
    std::map<uint64_t, PoleGrid*> map_poleGrids;
    // Used only while a savegame loads.
    std::map<uint64_t, EnergySystem*> map_loadedEnergySystems;
    std::map<uint64_t, PoleGrid*> map_loadedPoleGrids;
    uint64_t pendingWords[2] = {0, 0};
};

extern EnergySystemManager* energySystemManager;
