#pragma once
// The host's furnace line: a storage of ore gives it through a loader, a belt and a second
// loader to a biomass-burning furnace, whose plates leave the same way into a second
// storage. The player sets the recipe and the partner quick-inserts biomass; each second the host prints
// the furnace's state, progress, fuel and the plates stored, at the end the plates per
// minute.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

constexpr uint64_t FURNACE_LINE_SECONDS = 60;

// Needs the chunks around the origin loaded; runs the line for the seconds and answers the
// tick after the last one run.
uint64_t playProduction(const NativeLibrary& library, uint64_t player, uint64_t partnerInventory, uint64_t firstTick,
                        bool desync, bool paced, uint64_t seconds = FURNACE_LINE_SECONDS);

}  // namespace host
