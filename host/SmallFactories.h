#pragma once
// The small factories: the base station's two furnaces fed by hand through their
// interaction export, and, in the air south of the furnace line, an auto smelter, a
// greenhouse and an item dissolver, each fed by loaders from a storage (the greenhouse's
// mulch quick-inserted by the partner). Each second it prints per building the items made
// (or destroyed) per minute and its errorState or state.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

constexpr uint64_t SMALL_FACTORY_SECONDS = 20;

// Needs the base station placed and the player's character with its inventory's id; runs
// the factories for the seconds and answers the tick after the last one run.
uint64_t playSmallFactories(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                            uint64_t partnerInventory, uint64_t firstTick, bool desync, bool paced,
                            uint64_t seconds = SMALL_FACTORY_SECONDS);

}  // namespace host
