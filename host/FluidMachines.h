#pragma once
// The host stands a pipe intake in a pond cell (the liquid-cell answer gives water there
// only), pipes from it to a pump, and pipes on to a tank, beside a modular tank with a
// tower and a top. It runs ten seconds of ticks, printing each second what the intake
// holds, the pump's state, the tank's litres and the handheld read of the segment.
#include <cstdint>
#include <vector>

#include "host/NativeLibrary.h"

namespace host {

// Needs the chunks around the origin loaded; answers the tick after the last one run.
uint64_t playFluidMachines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                           bool desync, bool paced);

// The intake run and the modular tank placed and printed, the pond's answer registered.
struct FluidMachinesScene {
    uint64_t intake = 0;
    uint64_t pump = 0;
    uint64_t tank = 0;
    std::vector<uint64_t> pipes;
};
FluidMachinesScene placeFluidMachines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory);

}  // namespace host
