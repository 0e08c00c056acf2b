// The terrain functions give the same bits on the job workers as on the calling thread,
// with several workers and the calling thread sampling the same world at once.
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <vector>

#include "foundation/JobQueue.h"
#include "tests/world/TerrainTestSupport.h"
#include "world/generation/TerrainColumn.h"

namespace {

// Computes the same terrain on four job workers and on the calling thread at once, then compares
// the results. Each job fills its own TerrainResult and counts down a shared latch; the test waits
// on that latch before it shuts the world down, and compares afterwards.
constexpr int32_t TERRAIN_WORKERS = 4;
constexpr int32_t JOBS = 8;
constexpr uint8_t TERRAIN_WATER_IDX = 1;

// The block vectors get their full size up front because the fill writes through raw pointers. The
// defaulted comparison covers every member, so one differing byte is enough to fail.
struct TerrainResult {
    std::vector<ColumnTerrain> area;
    std::vector<uint8_t> terrain = std::vector<uint8_t>(CHUNK_BLOCK_COUNT);
    std::vector<uint8_t> liquidTypes = std::vector<uint8_t>(CHUNK_BLOCK_COUNT);
    std::vector<uint8_t> liquidLevels = std::vector<uint8_t>(CHUNK_BLOCK_COUNT);
    std::vector<int32_t> surfaceHeight = std::vector<int32_t>(CHUNK_COLUMN_COUNT);
    std::vector<int32_t> surfaceBlockType = std::vector<int32_t>(CHUNK_COLUMN_COUNT);
    std::vector<uint8_t> mapTopBlockType = std::vector<uint8_t>(CHUNK_COLUMN_COUNT);

    bool operator==(const TerrainResult&) const = default;
};

// The heights and biomes of a block area and the filled columns of one chunk, as
// generation computes them.
TerrainResult computeTerrain() {
    // Writes go only to locals, so concurrent calls share nothing but the world they sample.
    TerrainResult result;
    result.area = sampleTerrainArea(4, 4, 2);
    std::vector<int32_t> layerHeights(static_cast<size_t>(MAX_WORLD_LAYERS) * CHUNK_COLUMN_COUNT);
    // Must precede the column loop, which reads these heights.
    computeLayerHeights(layerHeights.data(), 5, 4);
    for (int32_t localZ = 0; localZ < CHUNKSIZE_XZ; ++localZ) {
        for (int32_t localX = 0; localX < CHUNKSIZE_XZ; ++localX) {
            const int32_t biome = getBiomeIndex(5, 4, localX, localZ);
            fillTerrainColumn({5, 4, localX, localZ, biome, layerHeights.data(), nullptr, TERRAIN_WATER_IDX},
                              {result.terrain.data(), result.liquidTypes.data(), result.liquidLevels.data(),
                               result.surfaceHeight.data(), result.surfaceBlockType.data(),
                               result.mapTopBlockType.data()});
        }
    }
    return result;
}

class TerrainJob : public QuorJob {
public:
    explicit TerrainJob(std::latch& finished) : finished_(finished) { jobListIndex = 1; }
    void execute() override {
        result = computeTerrain();
        // Comes last: the count-down makes the stored result visible to the thread that waits.
        finished_.count_down();
    }

    TerrainResult result;

private:
    std::latch& finished_;
};

TEST(TerrainThreads, WorkersAndTheCallingThreadComputeTheSameTerrain) {
    startSampleWorld(20240611, TERRAIN_WORKERS);
    // The count must equal the number of jobs pushed, or the wait would not end. Declared before
    // the jobs, the latch also outlives their references to it.
    std::latch finished(JOBS);
    std::vector<std::unique_ptr<TerrainJob>> jobs;
    for (int32_t i = 0; i < JOBS; ++i) {
        jobs.push_back(std::make_unique<TerrainJob>(finished));
        // The queue gets a raw pointer while the vector keeps ownership. Growth of the vector
        // moves only the unique_ptrs, so the job's address stays valid.
        quorJobQueue->pushJob(jobs.back().get());
    }
    // Runs before the wait, so that it can overlap with the workers.
    const TerrainResult onCallingThread = computeTerrain();
    // The jobs sample the world, so all must be done before cleanup takes it down.
    finished.wait();
    cleanupNativePlugin();

    // Guards against results that are equal only because both are empty.
    ASSERT_EQ(onCallingThread.area.size(), 64u * 64u);
    for (const std::unique_ptr<TerrainJob>& job : jobs) {
        EXPECT_TRUE(job->result == onCallingThread);
    }
}

}  // namespace
