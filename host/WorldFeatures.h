#pragma once
// The host's world features, on a floor of building parts high over the start area: an
// emergency beacon under a roof of building parts calls its pod down, which breaks the roof
// and the floor under it and leaves debris in the corners around it; a chunk scanner with a
// speed, a range and a power module (powered through a pole by a biomass burner) scans the
// chunks around it, which the host keeps; a sign whose text the host sets and reads back; a
// lamp switched off and on; three saplings that grow for five seconds. Each second the host
// prints the pod's state, the roof parts destroyed, the scanner's current chunk and the
// chunks scanned, and the saplings planted.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// The scanner's two callbacks over the host's list of scanned chunks, emptied: a game
// started or loaded asks them before its scanners tick.
void registerScanCallbacks(const NativeLibrary& library);
// Answers the tick after the last one run.
uint64_t playWorldFeatures(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                           uint64_t firstTick, bool desync, bool paced);

// The same set-up for the saved base of the save-and-continue check: the pod called down,
// the scanner running; the host answers that no chunk is scanned yet.
void placeSavedWorldFeatures(const NativeLibrary& library, uint64_t player, uint64_t playerInventory);

}  // namespace host
