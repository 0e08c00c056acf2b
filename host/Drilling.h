#pragma once
// The host's drills: a pumpjack stands on the start reservoir's gas rock, powered through a
// pole by a biomass burner, and pumps its gas; a fracking tower over the ore-vein miner's
// vein drills down to the vein and pumps the water the host keeps in a pipe beside its
// mining-fluid module into it. Each second the host prints the pumpjack's state and drill
// depth, the gas pumped per minute and the reservoir's amount, the tower's state, drill
// state, the cells drilled, its water and the mining fluid it used.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Needs the start area generated and the ore-vein miner's vein (host/OreVeinMining.cpp);
// answers the tick after the last one run.
uint64_t playDrilling(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                      bool desync, bool paced);

// The pumpjack with its pole and burner, joined and fuelled, and with withTower the tower
// with its module and pipe, the pipe filled (the tower needs the vein); each step printed.
// Placed when all of them stand.
struct DrillingScene {
    uint64_t pumpjack = 0;
    uint64_t tower = 0;
    uint64_t pipe = 0;
    bool placed = false;
};
DrillingScene placeDrilling(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, bool withTower);

}  // namespace host
