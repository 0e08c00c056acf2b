#pragma once
// The host's boiler: it stands at the north face of the intake run's tank (host/FluidMachines.h)
// and boils its water into a tank of steam north of it, burning biomass that a storage gives
// it through a loader, a belt and a second loader. Each second the host prints the boiler's
// state, its biomass, water and steam, the steam stored and the steam per minute.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Needs the intake run in place; answers the tick after the last one run.
uint64_t playBoilers(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                     bool desync, bool paced);

// The boiler line and its steam tank placed, powered and stocked, printed; placed when all
// of them stand.
struct BoilerScene {
    uint64_t boiler = 0;
    uint64_t steamTank = 0;
    bool placed = false;
};
BoilerScene placeBoilers(const NativeLibrary& library, uint64_t player, uint64_t playerInventory);

}  // namespace host
