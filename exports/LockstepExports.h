#pragma once
// The host's control over simulated time: the two calls per tick, the desync record and
// text read after a tick, the per-frame call and the start-up wait for the first chunks.
#include <cstdint>

#include "exports/Export.h"

// Before each tick: the event-level actions (the debug requests' steps, the tick-hash
// selection, the building manager's pass, the chunk generation loop); writes 0.
NATIVE_EXPORT void lockstepTickUpdate_eventLevelActions(uint64_t tick, uint64_t* out);
// Runs one tick and writes its state hash.
NATIVE_EXPORT void lockstep_tickUpdate(uint64_t tick, uint64_t* hash);

// The desync record of the last tick (zeros without desync detection): slots 1 to 59,
// slot 0 (the characters), slot 60 (logistics) and slot 61 (the sky platform).
NATIVE_EXPORT void lockstepSimulation_populateHashData(uint64_t* values);
NATIVE_EXPORT void lockstepSimulation_populateCharacterHashData(uint64_t* value);
NATIVE_EXPORT void lockstepSimulation_populateLogisticsSystemHashData(uint64_t* value);
NATIVE_EXPORT void lockstepSimulation_populateSkyPlatformSystemHashData(uint64_t* value);
// Assembles the desync text and answers its size with the terminator (1 while the desync
// debug text is off).
NATIVE_EXPORT int32_t lockstepSimulation_generateDesyncDebugString();
// Copies the assembled text with its terminator and answers the bytes written; a buffer
// smaller than the size generate answered gets nothing and the answer 0.
NATIVE_EXPORT int32_t lockstepSimulation_getDesyncDebugString(char* buffer, int32_t bufferLength);

// Once per rendered frame, between ticks: gives back one terrain array idle for more
// than 10 seconds and expires old removal placeholders.
NATIVE_EXPORT void nativeRenderUpdate();
// Start-up of a new game: runs the chunk generation loop once and answers true once the
// simulation holds at least the host's count of chunks (more than that is warned about).
// The host requests its starting chunks first and polls this.
NATIVE_EXPORT bool waitUntilAllChunksForInitialStartup(int32_t managedChunkCount);
