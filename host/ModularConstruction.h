#pragma once
// The host asks to rebuild the modular factory as it stands: it pushes the factory with
// its factory module and fabricator module node by node, prints the start code, starts the
// construction, prints the material and rubble it needs, the construction objects it
// draws and the factory's generic data, and stops the construction again.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// Pushes the factory as it stands, prints the start code and starts the rebuild. The
// factory must be disabled and carry its two modules.
void startFactoryRebuild(const NativeLibrary& library, uint64_t factory);
// The factory must be disabled and carry its two modules.
void playModularConstruction(const NativeLibrary& library, uint64_t factory);

}  // namespace host
