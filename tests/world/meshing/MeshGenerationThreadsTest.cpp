// Mesh jobs on several workers over generated terrain: the same bytes from one worker
// and from eight, and three hundred jobs, full and light-only, pushed while the workers run.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "exports/ChunkMeshingExports.h"
#include "host/ChunkMeshing.h"
#include "support/NativeHost.h"
#include "tests/world/ChunkGenerationTestSupport.h"
#include "tests/world/TerrainTestSupport.h"

namespace {

constexpr uint64_t MESHING_SEED = 20240611;
// Generated: 5 x 5 chunks around the start; meshed: the 3 x 3 inside them.
constexpr int32_t GENERATED_MIN = -2;
constexpr int32_t GENERATED_SIDE = 5;

struct MeshedBytes {
    uint64_t mesh = 0;
    uint64_t light = 0;
    uint64_t terrain = 0;
    int32_t lod0Vertices = 0;

    bool operator==(const MeshedBytes&) const = default;
};

using Key = std::pair<uint64_t, bool>;  // chunk id, light only

std::vector<uint64_t> meshedChunks() {
    return chunkSquare(GENERATED_MIN + 1, GENERATED_MIN + 1, GENERATED_SIDE - 2);
}

// Every result by chunk and kind; results of one kind for one chunk must agree.
std::map<Key, MeshedBytes> collect(host::ChunkMeshReceiver& receiver, size_t expectedCalls) {
    const std::vector<host::ChunkMeshResult> meshes = receiver.takeMeshes();
    EXPECT_EQ(meshes.size(), expectedCalls);
    std::map<Key, MeshedBytes> results;
    for (const host::ChunkMeshResult& call : meshes) {
        EXPECT_TRUE(call.environmentEffects);
        const MeshedBytes bytes{call.meshDigest, call.lightDigest, call.terrainDigest, call.lod0Vertices};
        const auto [it, inserted] = results.emplace(Key{call.chunkId, call.lightOnly}, bytes);
        EXPECT_EQ(it->second, bytes) << "chunk " << call.chunkId << (call.lightOnly ? " light only" : "");
    }
    return results;
}

// Generates the chunks with the workers, then pushes the jobs (the chunks in turn, every
// fourth round light only) and collects what came back.
std::map<Key, MeshedBytes> generateAndMesh(int32_t workers, int32_t jobs) {
    startSampleWorld(MESHING_SEED, workers);
    generateChunks(chunkSquare(GENERATED_MIN, GENERATED_MIN, GENERATED_SIDE));
    host::registerSampleVoxelMeshers(NativeHost::linkedLibrary());
    std::map<Key, MeshedBytes> results;
    {
        host::ChunkMeshReceiver receiver(NativeHost::linkedLibrary());
        const std::vector<uint64_t> ids = meshedChunks();
        for (int32_t job = 0; job < jobs; ++job) {
            const uint64_t id = ids[static_cast<size_t>(job) % ids.size()];
            EXPECT_EQ(chunks_canPushMeshGenerationJob(id), 1);
            chunks_pushMeshGenerationJob(id, job % 5, (job / static_cast<int32_t>(ids.size())) % 4 == 1 ? 1 : 0);
        }
        host::waitForMeshJobs(NativeHost::linkedLibrary());
        EXPECT_EQ(chunks_getMeshGenerationJobsInFlight(), 0);
        results = collect(receiver, static_cast<size_t>(jobs));
    }
    cleanupNativePlugin();
    return results;
}

TEST(MeshGenerationThreads, OneAndEightWorkersHandOverTheSameBytesOverManyJobs) {
    // One round of each kind on one worker.
    const std::map<Key, MeshedBytes> oneWorker = generateAndMesh(1, static_cast<int32_t>(meshedChunks().size()) * 2);
    const std::map<Key, MeshedBytes> eightWorkers = generateAndMesh(8, 300);
    ASSERT_EQ(oneWorker.size(), meshedChunks().size() * 2);
    EXPECT_EQ(oneWorker, eightWorkers);
    for (const auto& [key, bytes] : oneWorker) {
        EXPECT_EQ(bytes.lod0Vertices > 0, !key.second) << "chunk " << key.first;
    }
}

}  // namespace
