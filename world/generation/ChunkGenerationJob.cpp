/*
 * Runs the generation of one chunk as a pooled job. The starting side fills the job in and queues
 * it; the worker builds the chunk into it and raises isDone as its final act, after which the job
 * can be released. What the worker reads must be set before the push.
 */
#include "world/generation/ChunkGenerationJob.h"

#include "foundation/PluginManager.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/LongChunkSystem.h"
#include "world/WorldPools.h"
#include "world/generation/ChunkGeneration.h"
#include "world/generation/LongChunkPlanning.h"

void QuorJob_ChunkGeneration::execute() {
    chunk = chunk_t::create(chunkIdx, false, nullptr);
    ChunkGenerationScratch* scratch = worldPools->chunkGenerationScratches.acquire();
    scratch->job = this;
    _workerPopulateTerrainArray(chunk, scratch, decorAndVegetationGenerationEnabled, worldDecorGenerationEnabled);
    // Cleared while still held: once released, another worker may acquire the record.
    scratch->clearForNextChunk();
    scratch->job = nullptr;
    worldPools->chunkGenerationScratches.release(scratch);
    // The last action: the loop may take the chunk from here on.
    isDone.exchange(1);
}

QuorJob_ChunkGeneration* startChunkGenerationJob(uint64_t chunkIdx) {
    QuorJob_ChunkGeneration* job = worldPools->chunkGenerationJobs.acquire();
    job->jobListIndex = QuorJob_ChunkGeneration::JOB_LIST;
    job->priority = 0;
    job->chunkIdx = chunkIdx;
    job->chunk = nullptr;
    // A reused job may still read 1 from its last run.
    job->isDone.exchange(0);
    job->decorAndVegetationGenerationEnabled = chunkManager->decorAndVegetationGenerationEnabled;
    job->worldDecorGenerationEnabled = pluginManager.resourceMapRequest.worldDecorGenerationEnabled ? 1 : 0;
    if (LongChunkSystem::singleton != nullptr) {
        // Comes before the push, so the chunk's deposits are planned when a worker needs them.
        LongChunkSystem::singleton->createLongChunkThatOverlapsRegularChunk(chunkIdx, &spawnEntitiesInChunk);
    }
    quorJobQueue->pushJob(job);
    return job;
}

void releaseChunkGenerationJob(QuorJob_ChunkGeneration* job) {
    job->chunkIdx = 0;
    job->chunk = nullptr;
    worldPools->chunkGenerationJobs.release(job);
}
