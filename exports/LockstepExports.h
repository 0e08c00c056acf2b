#pragma once
// The lockstep tick's C interface.
#include <cstdint>

#include "exports/Export.h"

// Runs one tick and writes its running hash. So far the tick holds its characters' step.
NATIVE_EXPORT void lockstep_tickUpdate(uint64_t tick, uint64_t* hash);

// Start-up of a new game: runs the chunk generation loop once and answers (low byte 1)
// once the simulation holds the host's count of chunks; more than that is warned about.
// The host requests its starting chunks first and polls this.
NATIVE_EXPORT uint8_t waitUntilAllChunksForInitialStartup(int32_t managedChunkCount);
