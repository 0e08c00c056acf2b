#pragma once
// The planning of a new long chunk: for each of its 64 chunks, the ore patches and
// reservoirs that chunk will hold, listed as long-chunk records before any of them is
// generated, so that objects never overlap across chunk borders. The generation of each
// chunk later carves the records of its chunk.
#include <cstdint>

#include "foundation/EntityRegistry.h"

struct LongChunk;

// Entity-id tags (entityIdTag) of the long-chunk records generation reads.
constexpr uint8_t ORE_PATCH_ENTITY_TAG = 0x4a;
constexpr uint8_t RESERVOIR_ENTITY_TAG = 0x4b;
// A site the host registers: the terrain rises to a plateau around it.
constexpr uint8_t SITE_ENTITY_TAG = 0x76;

// Appends the ore patches and reservoirs that one chunk of a new long chunk will hold,
// with entity ids from the simulation thread's counters and draws from a generator seeded
// with world seed + chunk id. The start area (chunks -8 to 7 on both axes) gets only the
// fixed ore patches and the start reservoir; nothing is listed while ore-vein debugging
// is on. An object whose claim box overlaps a record of the long chunk is not listed.
// Called for the 64 chunks in a fixed order on the simulation thread, on a long chunk no
// other thread sees, so it takes no lock (and may log).
void spawnEntitiesInChunk(LongChunk& longChunk, uint64_t chunkIdx);
