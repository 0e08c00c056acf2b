#pragma once
// The host upgrades a belt in place and blasts a corner with dynamite: the content (a second
// conveyor tier with its slope twin, a shed dynamite destroys and that leaves debris, a
// debris rock) and the play, which previews the upgrade of a 30-piece belt, upgrades it,
// prints the totals, the player's conveyors and the hash, then blows up the sheds at a
// corner and prints what went and the debris left below.
#include <cstdint>

#include "host/NativeLibrary.h"
#include "host/SampleContent.h"

namespace host {

// Registered with the sample content, before the templates are post-processed.
void registerUpgradeContent(const NativeLibrary& library, ContentSummary& summary);

// Needs the start area loaded and the player's character with its inventory's id;
// answers the tick after the last one run.
uint64_t playUpgradesAndDynamite(const NativeLibrary& library, uint64_t player, uint64_t inventory,
                                 uint64_t firstTick, bool desync, bool paced);

}  // namespace host
