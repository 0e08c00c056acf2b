#pragma once
// The host's hand-crafting round: a character is created as the local player, given ore
// and crafts an assembler through its chain of sub-recipes (plates, gears, rods), tick by
// tick, while the host prints what is being crafted.
#include <cstdint>

#include "host/ContentHash.h"
#include "host/NativeLibrary.h"

namespace host {

// The local player's name hash.
inline const uint64_t PLAYER = caseInsensitiveStringHash("player");

struct HandCraftingSummary {
    // The local player's character and its inventory.
    uint64_t player = 0;
    uint64_t inventoryEntityId = 0;
    uint64_t ticks = 0;
    uint64_t lastHash = 0;
    uint32_t crafted = 0;
};

// Needs the sample content registered and linked.
HandCraftingSummary playHandCrafting(const NativeLibrary& library);

}  // namespace host
