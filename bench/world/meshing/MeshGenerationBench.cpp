#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bench/SampleContentGame.h"
#include "exports/ChunkMeshingExports.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "host/ChunkMeshing.h"
#include "host/SampleContent.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/WorldPools.h"
#include "world/generation/ChunkGenerationJob.h"
#include "world/meshing/MeshGenerationJob.h"

// Chunk meshing of the host's generated sample world in chunks per second
// (items_per_second): light, preprocessing, collision and render meshes, with the host
// mesher of SampleWorld (a cube showing its open faces). The target is 1 ms or less per
// chunk on one core for the whole job.
//
// BM_MeshGenerationOneCore runs prepared jobs on the benchmark's thread over the 7 x 7
// chunks inside the generated 9 x 9 around the start and reports each step's share in
// milliseconds per chunk. BM_MeshGenerationWorkers pushes the same chunks as jobs
// through the queue with 1 to 8 workers and reports chunks per second per worker.

namespace {

constexpr int32_t GENERATED_RADIUS = 4;
constexpr int32_t MESHED_RADIUS = GENERATED_RADIUS - 1;

const char* const MESH_STEP_NAMES[] = {"setup", "light", "preprocess", "collision", "render", "callbacks"};
static_assert(std::size(MESH_STEP_NAMES) == static_cast<size_t>(MeshGenerationStep::Count));

std::vector<uint64_t> square(int32_t radius) {
    std::vector<uint64_t> ids;
    for (int32_t z = -radius; z <= radius; ++z) {
        for (int32_t x = -radius; x <= radius; ++x) {
            ids.push_back(chunkIdOf(x, z));
        }
    }
    return ids;
}

// The generated world with the host's meshers; its chunks in the render map.
class MeshedWorld {
public:
    explicit MeshedWorld(int32_t workers) {
        startSampleContentGame(firstVersionSettings(workers));
        std::vector<QuorJob_ChunkGeneration*> jobs;
        for (uint64_t id : square(GENERATED_RADIUS)) {
            jobs.push_back(startChunkGenerationJob(id));
        }
        for (QuorJob_ChunkGeneration* job : jobs) {
            while (job->isDone.load() == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            chunkManager->map_renderChunks[job->chunk->id] = job->chunk;
            releaseChunkGenerationJob(job);
        }
        host::registerSampleVoxelMeshers(linkedSampleLibrary());
    }
    ~MeshedWorld() { cleanupNativePlugin(); }
};

void BM_MeshGenerationOneCore(benchmark::State& state) {
    MeshedWorld world(1);
    host::ChunkMeshReceiver receiver(linkedSampleLibrary());
    const std::vector<uint64_t> ids = square(MESHED_RADIUS);
    MeshGenerationScratch* scratch = worldPools->meshGenerationScratches.acquire();
    MeshGenerationStepTimes times;
    scratch->stepTimes = &times;
    size_t next = 0;
    int64_t vertices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Gathering runs on the pushing thread: not the worker's time.
        QuorJob_MeshGeneration* job = prepareMeshGenerationJob(ids[next], 0, false);
        state.ResumeTiming();
        job->mesh(*scratch);
        state.PauseTiming();
        releaseMeshGenerationJob(job);
        vertices += scratch->render.lods[0].vertexCount;
        receiver.takeMeshes();
        state.ResumeTiming();
        next = (next + 1) % ids.size();
    }
    scratch->stepTimes = nullptr;
    worldPools->meshGenerationScratches.release(scratch);
    const auto chunks = static_cast<double>(state.iterations());
    for (size_t step = 0; step < std::size(MESH_STEP_NAMES); ++step) {
        state.counters[std::string("ms_") + MESH_STEP_NAMES[step]] =
            static_cast<double>(times.nanoseconds[step]) / 1e6 / chunks;
    }
    state.counters["lod0_vertices_per_chunk"] = static_cast<double>(vertices) / chunks;
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("chunks");
}
BENCHMARK(BM_MeshGenerationOneCore)->Unit(benchmark::kMillisecond);

void BM_MeshGenerationWorkers(benchmark::State& state) {
    const auto workers = static_cast<int32_t>(state.range(0));
    MeshedWorld world(workers);
    host::ChunkMeshReceiver receiver(linkedSampleLibrary());
    const std::vector<uint64_t> ids = square(MESHED_RADIUS);
    int64_t chunks = 0;
    for (auto _ : state) {
        // Each chunk four times over, so that every worker has work.
        for (int32_t round = 0; round < 4; ++round) {
            for (uint64_t id : ids) {
                chunks_pushMeshGenerationJob(id, 0, 0);
            }
        }
        host::waitForMeshJobs(linkedSampleLibrary());
        state.PauseTiming();
        receiver.takeMeshes();
        state.ResumeTiming();
        chunks += static_cast<int64_t>(ids.size()) * 4;
    }
    state.SetItemsProcessed(chunks);
    state.counters["chunks_per_s_per_worker"] =
        benchmark::Counter(static_cast<double>(chunks) / workers, benchmark::Counter::kIsRate);
    state.SetLabel("chunks");
}
BENCHMARK(BM_MeshGenerationWorkers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
