#pragma once
// The start of a new game: the host requests the chunks around the world origin and polls
// the library's start-up wait once per frame, as the game does (or one poll after the other
// when unpaced: the chunks join the simulation after the same count of polls), printing how
// many of them have been generated and how long it took.
#include <cstdint>
#include <vector>

#include "host/NativeLibrary.h"

namespace host {

struct StartAreaSummary {
    int32_t requested = 0;
    // Registered with rendering (their generation finished) and with the simulation.
    int32_t generated = 0;
    int32_t simulated = 0;
    int32_t polls = 0;
};

// The start area: the square of chunks from -radius to radius - 1 on both axes around
// chunk (0, 0), row by row.
std::vector<uint64_t> startAreaChunkIds(int32_t radiusInChunks);

StartAreaSummary streamStartArea(const NativeLibrary& library, int32_t radiusInChunks, bool paced);

}  // namespace host
