#pragma once
// The lockstep tick's C interface.
#include <cstdint>

#include "exports/Export.h"

// Before each tick: the debug requests' steps (benchmark factory, resource map), the
// tick-hash selection and the chunk generation loop; writes 0 to out.
NATIVE_EXPORT void lockstepTickUpdate_eventLevelActions(uint64_t tick, uint64_t* out);

// Once per rendered frame, between ticks: gives back one terrain array idle for more
// than 10 seconds and expires old removal placeholders.
NATIVE_EXPORT void nativeRenderUpdate();

// Runs one tick and writes its running hash. So far the tick holds its characters' step.
NATIVE_EXPORT void lockstep_tickUpdate(uint64_t tick, uint64_t* hash);

// Start-up of a new game: runs the chunk generation loop once and answers (low byte 1)
// once the simulation holds the host's count of chunks; more than that is warned about.
// The host requests its starting chunks first and polls this.
NATIVE_EXPORT uint8_t waitUntilAllChunksForInitialStartup(int32_t managedChunkCount);
