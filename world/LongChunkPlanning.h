#pragma once
#include <cstdint>

struct LongChunk;

// Appends the ore patches and reservoirs that one chunk of a new long chunk will hold
// (called for its 64 chunks in a fixed order, on the simulation thread).
void spawnEntitiesInChunk(LongChunk& longChunk, uint64_t chunkIdx);
