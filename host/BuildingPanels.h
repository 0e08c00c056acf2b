#pragma once
// The host opens the panels a player looks at on the base: it places a storage where the
// demolished one stood and quick-inserts the player's plates into it, sets the assembler's
// colour and switches it off and on, prints the assembler's general data with its box,
// the building statistics and the height at which a character spawns at the origin.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Needs the base placed and the player's character with its inventory's id; runs no tick.
void showBuildingPanels(const NativeLibrary& library, uint64_t player, uint64_t inventory);

}  // namespace host
