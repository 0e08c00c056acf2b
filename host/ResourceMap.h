#pragma once
// The resource distribution map of the start area: the host asks the library for it and
// ticks the event-level actions, generating the chunks the library asks for, until the
// bitmap under Temp/ is written, so that a user can look at the world's ores.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Answers whether the map was finished within the tick budget. The library's log lines
// go on to debugLine (the host's own debug callback, registered again afterwards).
bool writeResourceMap(const NativeLibrary& library, int32_t sideInChunks, native::DebugCallback debugLine);

}  // namespace host
