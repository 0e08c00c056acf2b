#pragma once
// The host's sky platform: a sales item warehouse for gears and a sales currency warehouse
// for credits beside the transport drone port (host/DronePorts.cpp). Once the first
// research is done the host starts the upgrade that opens the sales, loads gears into the
// item warehouse and runs 10,000 ticks printing each second the upgrade's progress, the
// gears and credits the platform stores and the warehouses' counts, and at each sale the
// day's sold gears and earned credits.
#include <array>
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// West of the drone port, in the air with nothing above.
constexpr std::array<int32_t, 3> SALES_WAREHOUSES_AT = {-26, 185, 72};

struct SalesWarehouses {
    uint64_t items = 0;
    uint64_t currency = 0;
};

// Both warehouses west from at, configured for gears and credits, the item warehouse
// filled with the player's gears; both ids 0 unless all of it stands.
SalesWarehouses placeSalesWarehouses(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                                     std::array<int32_t, 3> at);
// Starts the upgrade that opens the sales and says so; whether it became current.
bool startSkyTrade(const NativeLibrary& library);

// Needs the first research done and the drone port standing; answers the tick after the
// last one run.
uint64_t playSkyPlatform(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                         bool desync, bool paced);

}  // namespace host
