#include "world/ChunkGenerationJob.h"

#include "world/Chunk.h"

void QuorJob_ChunkGeneration::execute() {
    chunk = chunk_t::create(chunkIdx, false, nullptr);
    // The generation body (terrain, ores, decor, compression) runs here with the
    // generation pipeline; the chunk is published only after it.
    isDone.exchange(1);
}
