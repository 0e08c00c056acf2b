#pragma once
// The host's super buildings, in the air east of the start area: a monument the player raises
// stage by stage (quick-inserting each stage's items, starting it and finishing it once its
// time has run), a research lab whose two stages the player raises at once and which a loader
// then fills with science packs from a storage, and a radio tower powered through a pole by a
// biomass burner, switched on. Each second the host prints the monument's level, state and
// remaining time, the lab's science packs and the tower's state and power.
#include <array>
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

constexpr std::array<int32_t, 3> SUPER_BUILDINGS_AT = {84, 207, -100};

// Answers the tick after the last one run.
uint64_t playSuperBuildings(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                            uint64_t firstTick, bool desync, bool paced);

// The same set-up for the saved base of the save-and-continue check; the monument's first
// stage is started and runs while the other scenes play.
void placeSavedSuperBuildings(const NativeLibrary& library, uint64_t player, uint64_t playerInventory);
// Finishes the saved monument's first stage and starts its second (2 s), which is under way
// when the game is saved 120 ticks later.
void startSavedMonumentStage(const NativeLibrary& library, uint64_t player, uint64_t playerInventory);

}  // namespace host
