#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/JobQueue.h"

struct chunk_t;

// Builds one fresh chunk on a job worker (job list 1). Pooled in the PoolManager; the
// generation loop starts it and picks the chunk up once isDone reads 1, which the worker
// stores with an atomic exchange after its last write.
class QuorJob_ChunkGeneration : public QuorJob {
public:
    static constexpr uint32_t JOB_LIST = 1;

    void execute() override;

    uint64_t chunkIdx = 0;
    // Written by the worker before isDone.
    chunk_t* chunk = nullptr;
    std::atomic<uint8_t> isDone{0};
    // The generation switches, copied when the job starts so that the worker never reads
    // what the simulation thread may be writing: 1 enables ores, reservoirs, world decor
    // and vegetation; world decor and vegetation also need the resource map's switch.
    uint8_t decorAndVegetationGenerationEnabled = 1;
    uint8_t worldDecorGenerationEnabled = 1;
};

// Starts the generation of a chunk as the generation loop does, on the simulation
// thread: takes a job from its pool with the switches of this moment, makes sure the
// chunk's long chunk exists and is planned, and queues the job. The chunk is complete
// once the job's isDone reads 1; it then belongs to whoever releases the job.
QuorJob_ChunkGeneration* startChunkGenerationJob(uint64_t chunkIdx);

// Gives a finished job back to its pool; its chunk is no longer referenced by it.
void releaseChunkGenerationJob(QuorJob_ChunkGeneration* job);
