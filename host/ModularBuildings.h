#pragma once
// The host builds a modular factory in the air west of the base: it asks to enable it
// without modules (refused, 3001), places a factory module and a fabricator module on its
// roof, enables it, prints its module counts and a refused demolition (2020), disables it
// and prints the next refusal (3004), asks to rebuild it as it stands and stops again
// (host/ModularConstruction.h); then it places a platform on strut pillars, has its
// struts removed and prints the strut state (3), and runs a second of ticks for the hash.
#include <array>
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Open air west of the base: nothing else stands there.
constexpr std::array<int32_t, 3> MODULAR_FACTORY_AT = {-40, 180, -40};

// Needs the start area loaded and the player's character; answers the tick after the last
// one run.
uint64_t playModularBuildings(const NativeLibrary& library, uint64_t player, uint64_t firstTick, bool desync,
                              bool paced);
// The factory playModularBuildings placed, 0 before.
uint64_t sampleModularFactory();

}  // namespace host
