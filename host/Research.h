#pragma once
// The host's research: a research station fed with science packs by a loader line from a
// storage (its loaders on a floor grid with a generator) and powered through a pole by a
// burner generator. The host registers the first research, prints each second the research's
// progress, the station's state, packs and buffer, the plates producers made and the items
// players crafted so far, posts each completion and goes on with the endless research at
// its next level, as the game does.
#include <array>
#include <cstdint>

#include "host/NativeLibrary.h"
#include "host/Savegame.h"

namespace host {

// The line runs east from here, in the air far from the other scenes.
constexpr std::array<int32_t, 3> RESEARCH_LINE_AT = {40, 185, 80};

// The station and its line east from at, the storage filled with science packs, the
// floor, generator, pole and burner fuelled and joined by lines from the player's items;
// answers the station's id, 0 when not all of it stands.
uint64_t placeResearchStation(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                              std::array<int32_t, 3> at);

// Makes the research active as the managed side does and notes it (with its level) where
// the host keeps it for its save.
void registerResearch(const NativeLibrary& library, HostSaveData& saved, const char* research, int32_t level);

// Needs the start area generated; answers the tick after the last one run. Leaves the
// active research in saved.
uint64_t playResearch(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                      bool desync, bool paced, HostSaveData& saved);

}  // namespace host
