#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/JobQueue.h"

struct chunk_t;

// Builds one fresh chunk on a job worker. Pooled in the PoolManager; the generation loop
// starts it and picks the chunk up once isDone is set.
class QuorJob_ChunkGeneration : public QuorJob {
public:
    void execute() override;

    uint64_t chunkIdx = 0;
    // Written by the worker before isDone.
    chunk_t* chunk = nullptr;
    std::atomic<uint8_t> isDone{0};
    uint8_t decorAndVegetationGenerationEnabled = 1;
};
