#pragma once
// The host's item round: a second character joins, and the two pass items between their
// inventories with the player's item events (move, split, quick move, quick insert, quick
// take, destroy), then the player tries to drop and pick up an item, while the host
// prints both inventories slot by slot.
#include <cstdint>

#include "host/ContentHash.h"
#include "host/NativeLibrary.h"

namespace host {

// The partner's name hash.
inline const uint64_t PARTNER = caseInsensitiveStringHash("partner");

// Needs the sample content and the player's character (player hash, inventory id);
// answers the partner's inventory id.
uint64_t playItemEvents(const NativeLibrary& library, uint64_t player, uint64_t playerInventory);

}  // namespace host
