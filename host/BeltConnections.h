#pragma once
// The host lays a belt of three conveyors into the belt input of a modular factory east of
// the base station; the factory's connection links to the belt's last conveyor, which the
// polling records show.
#include "host/NativeLibrary.h"

namespace host {

// Needs the base station's cleared ground; prints what it placed and, when showChunk,
// shows the factory's chunk and prints what its belt connection takes.
void placeBeltIntoFactory(const NativeLibrary& library, bool showChunk = true);

}  // namespace host
