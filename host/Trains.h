#pragma once
// Trains on a line of 30 straight track pieces in the air north of the base, over four
// shown chunks: the host lays the pieces (learning their ids from the pieces' shown
// events), a loading station beside the middle piece (it links the piece at both its link
// points), a locomotive and behind it a wagon appended to its train, sets the train to 4
// slots a tick and runs it to the line's end, then decouples the wagon and demolishes it.
// Each second it prints the hash, then each train shown: its vehicles, its speed and
// where its front end stands (piece and slot).
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Answers the tick after the last one run.
uint64_t playTrains(const NativeLibrary& library, uint64_t firstTick, bool desync, bool paced);

// The loaded game's network: the same 30 pieces laid again (a load leaves it empty).
void relayTrainTracks(const NativeLibrary& library);

}  // namespace host
