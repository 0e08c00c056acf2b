#pragma once
// The host's drone ships: a ship station filled by a loader from a storage, and a
// receiving station forty blocks east emptied by a loader into another storage. The ship
// leaves once it has waited four seconds with cargo (or is full), flies its cargo over and
// comes back. Each second the host prints both stations' states, the ship's distance to
// where it flies and the items per minute that reached the far storage.
#include <cstdint>
#include <string>

#include "host/NativeLibrary.h"

namespace host {

// Needs the chunks around the origin loaded and the player's character with its
// inventory's id (the loaders' generators); answers the tick after the last one run.
uint64_t playDroneShips(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                        bool desync, bool paced);

// The save-and-continue check's ships: two ship stations loaded from storages, bound for
// one receiving station; runs no tick.
bool placeSavedDroneShips(const NativeLibrary& library, uint64_t player, uint64_t playerInventory);
// Whether the first ship flies out with the second queued behind it.
bool savedDroneShipsUnderWay(const NativeLibrary& library);
// Both ships' states, "the first flying out, the second queued".
std::string savedDroneShipsState(const NativeLibrary& library);

}  // namespace host
