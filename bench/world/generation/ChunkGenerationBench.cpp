#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/SampleContentGame.h"
#include "bench/ThreadClock.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "host/SampleContent.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/LongChunkSystem.h"
#include "world/WorldPools.h"
#include "world/generation/ChunkGeneration.h"
#include "world/generation/ChunkGenerationJob.h"
#include "world/generation/LongChunkPlanning.h"
#include "world/noise/NoiseSampleLog.h"

// Chunk generation of the host's sample world in chunks per second (items_per_second),
// complete from the biome map to the compressed terrain and the liquid handed on.
//
// BM_ChunkGenerationOneCore runs the generation body on the benchmark's thread over the
// 16 x 16 chunks around the start (their long chunks planned beforehand) and reports
// each step's share in milliseconds per chunk, and the generation's time over that of its
// own noise samples ("noise_ratio"): each chunk's samples, recorded from a generation of
// it beforehand, are replayed through the noise module after each timed generation of it,
// outside the timing, both measured in thread time. BM_ChunkGenerationWorkers pushes the 19 x
// 19 chunks of the start window as jobs through the queue with 1 to 8 workers, long
// chunks included as the generation loop creates them, and reports the wall time of the
// window and chunks per second per worker.

namespace {

constexpr int32_t BLOCK_MIN_CHUNK = -8;
constexpr int32_t BLOCK_SIDE = 16;
constexpr int32_t WINDOW_RADIUS = 9;

const char* const GENERATION_STEP_NAMES[] = {"biomes",      "layers",     "fill",       "veins",
                                             "deposits",    "spawnMask",  "special",    "columnDecor",
                                             "layerDecor",  "vegetation", "liquidMap",  "compress"};
static_assert(std::size(GENERATION_STEP_NAMES) == static_cast<size_t>(ChunkGenerationStep::Count));

void BM_ChunkGenerationOneCore(benchmark::State& state) {
    SampleContentGame world(firstVersionSettings(1));
    std::vector<uint64_t> ids;
    for (int32_t z = BLOCK_MIN_CHUNK; z < BLOCK_MIN_CHUNK + BLOCK_SIDE; ++z) {
        for (int32_t x = BLOCK_MIN_CHUNK; x < BLOCK_MIN_CHUNK + BLOCK_SIDE; ++x) {
            ids.push_back(chunkIdOf(x, z));
            LongChunkSystem::singleton->createLongChunkThatOverlapsRegularChunk(ids.back(), &spawnEntitiesInChunk);
        }
    }
    ChunkGenerationScratch* scratch = worldPools->chunkGenerationScratches.acquire();
    const auto generate = [&](size_t index) {
        chunk_t* chunk = chunk_t::create(ids[index], false, nullptr);
        _workerPopulateTerrainArray(chunk, scratch, 1, 1);
        scratch->clearForNextChunk();
        return chunk;
    };
    std::vector<std::vector<NoiseSample>> samples(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const NoiseSampleLog log;
        chunk_t* chunk = generate(i);
        samples[i] = log.samples();
        chunk_t::destroy(chunk);
    }
    ChunkGenerationStepTimes times;
    scratch->stepTimes = &times;
    size_t next = 0;
    double generationNs = 0.0;
    double noiseNs = 0.0;
    for (auto _ : state) {
        const double start = threadCpuNanoseconds();
        chunk_t* chunk = generate(next);
        generationNs += threadCpuNanoseconds() - start;
        state.PauseTiming();
        chunk_t::destroy(chunk);
        const double replayStart = threadCpuNanoseconds();
        benchmark::DoNotOptimize(replayNoiseSamples(samples[next]));
        noiseNs += threadCpuNanoseconds() - replayStart;
        state.ResumeTiming();
        next = (next + 1) % ids.size();
    }
    state.counters["noise_ratio"] = noiseNs > 0.0 ? generationNs / noiseNs : 0.0;
    scratch->stepTimes = nullptr;
    worldPools->chunkGenerationScratches.release(scratch);
    const auto chunks = static_cast<double>(state.iterations());
    for (size_t step = 0; step < std::size(GENERATION_STEP_NAMES); ++step) {
        state.counters[std::string("ms_") + GENERATION_STEP_NAMES[step]] =
            static_cast<double>(times.nanoseconds[step]) / 1e6 / chunks;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("chunks");
}
BENCHMARK(BM_ChunkGenerationOneCore)->Unit(benchmark::kMillisecond);

void BM_ChunkGenerationWorkers(benchmark::State& state) {
    const auto workers = static_cast<int32_t>(state.range(0));
    rusage usageBefore{};
    getrusage(RUSAGE_SELF, &usageBefore);
    int64_t chunks = 0;
    // The simulation thread's share: starting the jobs, long-chunk planning included.
    double startMs = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh game each round, so that the long chunks are planned again.
        auto world = std::make_unique<SampleContentGame>(firstVersionSettings(workers));
        state.ResumeTiming();
        std::vector<QuorJob_ChunkGeneration*> jobs;
        const auto startTime = std::chrono::steady_clock::now();
        for (int32_t z = -WINDOW_RADIUS; z <= WINDOW_RADIUS; ++z) {
            for (int32_t x = -WINDOW_RADIUS; x <= WINDOW_RADIUS; ++x) {
                jobs.push_back(startChunkGenerationJob(chunkIdOf(x, z)));
            }
        }
        startMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startTime).count();
        ++rounds;
        // Polled like the generation loop polls, so that this thread leaves the cores to
        // the workers.
        for (QuorJob_ChunkGeneration* job : jobs) {
            while (job->isDone.load() == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        state.PauseTiming();
        for (QuorJob_ChunkGeneration* job : jobs) {
            chunk_t::destroy(job->chunk);
            releaseChunkGenerationJob(job);
        }
        chunks += static_cast<int64_t>(jobs.size());
        world.reset();
        state.ResumeTiming();
    }
    rusage usageAfter{};
    getrusage(RUSAGE_SELF, &usageAfter);
    const auto cpuMs = [](const rusage& u) {
        return (static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_stime.tv_sec)) * 1e3 +
               (static_cast<double>(u.ru_utime.tv_usec) + static_cast<double>(u.ru_stime.tv_usec)) / 1e3;
    };
    state.counters["cpu_ms_per_chunk"] = (cpuMs(usageAfter) - cpuMs(usageBefore)) / static_cast<double>(chunks);
    state.SetItemsProcessed(chunks);
    state.counters["chunks_per_s_per_worker"] =
        benchmark::Counter(static_cast<double>(chunks) / workers, benchmark::Counter::kIsRate);
    state.counters["ms_start_jobs"] = startMs / static_cast<double>(rounds);
    state.SetLabel("chunks, 19 x 19 window");
}
BENCHMARK(BM_ChunkGenerationWorkers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
