#include "world/LongChunkPlanning.h"

// Native planning draws on the world-generation tables; until they are registered a
// new long chunk holds only the entities the host adds.
void spawnEntitiesInChunk(LongChunk& /*longChunk*/, uint64_t /*chunkIdx*/) {}
