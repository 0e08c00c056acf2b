// The mesh job through the exports, on one worker: who may push, the finish callback's
// arguments, light-only jobs, the in-flight count, placeholders, nearby buildings, and
// a job whose chunks are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "buildings/BuildingManager.h"
#include "exports/ChunkMeshingExports.h"
#include "exports/FoundationExports.h"
#include "exports/WorldExports.h"
#include "foundation/EntityRegistry.h"
#include "host/ChunkMeshing.h"
#include "support/LogCapture.h"
#include "support/NativeHost.h"
#include "support/TestBuildings.h"
#include "support/WaitUntil.h"
#include "tests/world/ChunkTestSupport.h"
#include "world/meshing/LightPropagation.h"
#include "world/meshing/MeshPreprocessing.h"

namespace {

constexpr uint8_t JOB_GRASS = 4;

// Solid from layer 0 through 9 for any x and z, so the surface plane is y = 10. The bounds, sky
// light cells and lamp positions in the tests below all depend on that 9.
uint8_t grassGround(uint32_t, uint32_t y, uint32_t) {
    return y <= 9 ? JOB_GRASS : 0;
}

// What one finishChunkMeshing call carried.
struct FinishCall {
    uint64_t chunkId = 0;
    int32_t priority = 0;
    // Arguments 3, 4, 12, 13, 17, 18, 22, 23, 27, 28, 32 and 33.
    std::array<int32_t, 12> counts{};
    // Arguments 5, 6, 10 and 11.
    std::array<float, 12> bounds{};
    int32_t lightOnly = 0;
    std::vector<uint8_t> chunkLight;
    bool debugVolumeGiven = false;
    // The u16 lists are the u32 lists' low bits.
    bool indicesAgree = true;
    // Read inside the callback, so it still includes the job that is calling: a lone job records 1
    // here, not 0.
    int32_t inFlight = 0;
};

// Guards calls and environmentCalls, which the worker appends to while the test thread may be
// running.
std::mutex callsLock;
std::vector<FinishCall> calls;
// While closed, the callback waits: the job stays in flight.
std::atomic<bool> gateOpen{true};

// Checks each narrow index against the wide one cut to the narrow type, so a list may run past
// 65535 and still agree: wide 65539 matches narrow 3. A count of 0 returns true without reading
// either pointer.
template <typename Wide, typename Narrow>
bool agree(const Narrow* narrow, const Wide* wide, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (narrow[i] != static_cast<Narrow>(wide[i])) {
            return false;
        }
    }
    return true;
}

// Runs on the worker and turns one finish call into a FinishCall. Whatever a test looks at later
// is copied or reduced to a flag here, so no pointer argument is kept after the return. The level
// 1 vertices and the last mesh's vertices are unnamed and go unchecked.
void onFinish(uint64_t chunkId, int32_t priority, int32_t cv, int32_t ci, const float* cMin, const float* cMax,
              const float* cPositions, const uint16_t* c16, const uint32_t* c32, const float* l0Min,
              const float* l0Max, int32_t l0v, int32_t l0i, const float* l0Vertices, const uint16_t* l016,
              const uint32_t* l032, int32_t l0wv, int32_t l0wi, const float* l0Welded, const uint16_t* l0w16,
              const uint32_t* l0w32, int32_t l1v, int32_t l1i, const float*, const uint16_t* l116,
              const uint32_t* l132, int32_t l1wv, int32_t l1wi, const float*, const uint16_t* l1w16,
              const uint32_t* l1w32, int32_t tv, int32_t ti, const float*, const uint16_t* t16, const uint32_t* t32,
              int32_t lightOnly, const uint8_t* chunkLight, const uint8_t* debugVolume) {
    // The wait comes before callsLock is taken, so a closed gate holds up the job but not a test
    // thread calling takeCalls.
    waitUntil([] { return gateOpen.load(); });
    FinishCall call;
    call.chunkId = chunkId;
    call.priority = priority;
    // Vertex count then index count for each mesh, in argument order. Tests address these by
    // position: 0 and 1 are collision, 2 and 3 level 0, 4 and 5 welded level 0, 6 to 9 the same
    // pairs for level 1, 10 and 11 the last mesh.
    call.counts = {cv, ci, l0v, l0i, l0wv, l0wi, l1v, l1i, l1wv, l1wi, tv, ti};
    // Four corners of three floats each: collision minimum at 0, collision maximum at 3, level 0
    // minimum at 6, level 0 maximum at 9.
    for (int32_t a = 0; a < 3; ++a) {
        call.bounds[static_cast<size_t>(a)] = cMin[a];
        call.bounds[static_cast<size_t>(3 + a)] = cMax[a];
        call.bounds[static_cast<size_t>(6 + a)] = l0Min[a];
        call.bounds[static_cast<size_t>(9 + a)] = l0Max[a];
    }
    call.lightOnly = lightOnly;
    call.chunkLight.assign(chunkLight, chunkLight + CHUNK_LIGHT_CELLS);
    call.debugVolumeGiven = debugVolume != nullptr;
    call.indicesAgree = cPositions != nullptr && l0Vertices != nullptr && l0Welded != nullptr &&
                        agree(c16, c32, ci) && agree(l016, l032, l0i) && agree(l0w16, l0w32, l0wi) &&
                        agree(l116, l132, l1i) && agree(l1w16, l1w32, l1wi) && agree(t16, t32, ti);
    // Asked before the callback returns, which is what lets the tests see that a job is still
    // counted while its callback runs.
    call.inFlight = chunks_getMeshGenerationJobsInFlight();
    const std::lock_guard<std::mutex> guard(callsLock);
    calls.push_back(std::move(call));
}

// Swaps the list out under the lock, so the caller owns the results and the next job starts from
// an empty list.
std::vector<FinishCall> takeCalls() {
    const std::lock_guard<std::mutex> guard(callsLock);
    std::vector<FinishCall> taken;
    taken.swap(calls);
    return taken;
}

struct EnvironmentCall {
    uint64_t chunkId;
    std::vector<uint8_t> terrain;
    std::vector<MeshBuildingBox> boxes;
};
// Not drained by meshOne, unlike calls: entries pile up over a test, so index n belongs to the nth
// job counted from 0. Tests read it without the lock, which holds only because waitForMeshJobs has
// returned by then.
std::vector<EnvironmentCall> environmentCalls;

void onEnvironment(uint64_t chunkId, const uint8_t* terrain, const int32_t* boxes, uint64_t boxCount) {
    EnvironmentCall call{chunkId, std::vector<uint8_t>(terrain, terrain + CHUNK_BLOCK_COUNT), {}};
    for (uint64_t i = 0; i < boxCount; ++i) {
        // Boxes arrive as a flat run of six integers each, so box 2 starts at element 12. With a
        // count of 0 the pointer is never read.
        const int32_t* b = boxes + i * 6;
        call.boxes.push_back({b[0], b[1], b[2], b[3], b[4], b[5]});
    }
    const std::lock_guard<std::mutex> guard(callsLock);
    environmentCalls.push_back(std::move(call));
}

// The light array has a border of one cell on each side, hence the + 1 on every axis: block (5,
// 10, 5) is read at 6 + 11 * CHUNK_LIGHT_XZ + 6 * CHUNK_LIGHT_XZ * LIGHT_LEVELS. Sky light is the
// low four bits; block light is the high four.
uint8_t skyAt(const std::vector<uint8_t>& light, int32_t x, int32_t y, int32_t z) {
    return light[static_cast<size_t>((x + 1) + (y + 1) * CHUNK_LIGHT_XZ + (z + 1) * CHUNK_LIGHT_XZ * LIGHT_LEVELS)] &
           0x0F;
}

class MeshGenerationJob : public testing::Test {
protected:
    void SetUp() override {
        // One worker runs the jobs one at a time, so results arrive in a fixed sequence and the
        // in-flight numbers can be predicted.
        initializeLinkedLibrary({.workerThreads = 1});
        host::registerSampleVoxelMeshers(NativeHost::linkedLibrary());
        registerNativeCB_finishChunkMeshing(&onFinish);
        chunks_registerSpawnEnvironmentEffectsAsyncCB(&onEnvironment);
        // Both lists are globals that outlive a fixture, so results left by an earlier test are
        // dropped before any job is pushed.
        takeCalls();
        environmentCalls.clear();
        // Nine chunks around (0, 0), the smallest set with which that chunk has all eight
        // neighbours. The outer eight each lack some.
        for (int32_t z = -1; z <= 1; ++z) {
            for (int32_t x = -1; x <= 1; ++x) {
                insertTestChunk(x, z, &grassGround);
            }
        }
    }
    void TearDown() override {
        // Opened before the cleanup, as a worker could otherwise still be waiting in onFinish. The
        // gate is global too, so a closed one would carry over into the next test.
        gateOpen = true;
        cleanupNativePlugin();
        registerNativeCB_finishChunkMeshing(nullptr);
        chunks_registerSpawnEnvironmentEffectsAsyncCB(nullptr);
    }

    // Pushes one job, waits for it and takes its result, so successive calls never see each
    // other's. The count is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value. With no result, a default FinishCall comes back instead of front() being
    // called on an empty vector.
    static FinishCall meshOne(uint64_t chunkId, int32_t priority = 0, uint32_t lightOnly = 0) {
        chunks_pushMeshGenerationJob(chunkId, priority, lightOnly);
        host::waitForMeshJobs(NativeHost::linkedLibrary());
        std::vector<FinishCall> taken = takeCalls();
        EXPECT_EQ(taken.size(), 1u);
        return taken.empty() ? FinishCall{} : taken.front();
    }
};

TEST_F(MeshGenerationJob, OnlyAChunkWithAllEightNeighboursCanBeMeshed) {
    EXPECT_EQ(chunks_canPushMeshGenerationJob(chunkIdOf(0, 0)), 1);
    // Chunk (1, 0) exists but has no neighbours at x = 2; chunk (5, 5) does not exist itself.
    EXPECT_EQ(chunks_canPushMeshGenerationJob(chunkIdOf(1, 0)), 0);
    EXPECT_EQ(chunks_canPushMeshGenerationJob(chunkIdOf(5, 5)), 0);
}

TEST_F(MeshGenerationJob, AFullJobHandsOverTheMeshesAndTheLight) {
    const FinishCall call = meshOne(chunkIdOf(0, 0), 7);
    EXPECT_EQ(call.chunkId, chunkIdOf(0, 0));
    EXPECT_EQ(call.priority, 7);
    EXPECT_EQ(call.lightOnly, 0);
    // Flat grass: one collision rectangle on top; the top layer's rows merged along x at
    // both levels, welded where the rows meet.
    EXPECT_EQ(call.counts, (std::array<int32_t, 12>{4, 6, 128, 192, 66, 192, 128, 192, 66, 192, 0, 0}));
    // The surface is flat, so minimum and maximum y are both 10, over x and z from 0 to 32.
    EXPECT_EQ(call.bounds, (std::array<float, 12>{0, 10, 0, 32, 10, 32, 0, 10, 0, 32, 10, 32}));
    EXPECT_TRUE(call.indicesAgree);
    EXPECT_TRUE(call.debugVolumeGiven);
    EXPECT_EQ(call.inFlight, 1);
    EXPECT_EQ(skyAt(call.chunkLight, 5, 10, 5), 15);
    EXPECT_EQ(skyAt(call.chunkLight, 5, 9, 5), 0);
    EXPECT_EQ(chunks_getMeshGenerationJobsInFlight(), 0);
    ASSERT_EQ(environmentCalls.size(), 1u);
    EXPECT_EQ(environmentCalls[0].chunkId, chunkIdOf(0, 0));
    // The render step cleared nothing here: no run along z.
    EXPECT_EQ(environmentCalls[0].terrain[chunks_getBlockIdx(3, 9, 3)], JOB_GRASS);
    EXPECT_TRUE(environmentCalls[0].boxes.empty());
}

TEST_F(MeshGenerationJob, ALightOnlyJobHandsOverFreshLightAndNoMeshes) {
    meshOne(chunkIdOf(0, 0));
    // A lamp in the ground, then light only.
    chunkManager->findRenderChunk(chunkIdOf(0, 0))->addLightEmitter(chunks_getBlockIdx(5, 9, 5), 12);
    const FinishCall call = meshOne(chunkIdOf(0, 0), 3, 1);
    EXPECT_EQ(call.lightOnly, 1);
    EXPECT_EQ(call.priority, 3);
    EXPECT_EQ(call.counts, (std::array<int32_t, 12>{}));
    EXPECT_EQ(call.chunkLight[static_cast<size_t>(6 + 11 * CHUNK_LIGHT_XZ + 6 * CHUNK_LIGHT_XZ * LIGHT_LEVELS)] >> 4,
              11);
    // A light-only job calls the environment callback as well, so the two jobs so far make two
    // entries.
    ASSERT_EQ(environmentCalls.size(), 2u);
    EXPECT_TRUE(environmentCalls[1].boxes.empty());
    // A host byte other than 1 is not true.
    EXPECT_EQ(meshOne(chunkIdOf(0, 0), 0, 0x100).lightOnly, 0);
}

TEST_F(MeshGenerationJob, AJobCountsAsInFlightUntilItsCallbacksHaveReturned) {
    gateOpen = false;
    for (int32_t priority = 0; priority < 3; ++priority) {
        chunks_pushMeshGenerationJob(chunkIdOf(0, 0), priority, 0);
    }
    // All three count from the push on, including those the single worker has not started.
    EXPECT_EQ(chunks_getMeshGenerationJobsInFlight(), 3);
    gateOpen = true;
    host::waitForMeshJobs(NativeHost::linkedLibrary());
    const std::vector<FinishCall> taken = takeCalls();
    ASSERT_EQ(taken.size(), 3u);
    // The first was running when the gate closed; the others ran by priority.
    EXPECT_EQ(taken[0].inFlight, 3);
    EXPECT_EQ(taken[1].inFlight, 2);
    EXPECT_EQ(taken[2].inFlight, 1);
    EXPECT_EQ(chunks_getMeshGenerationJobsInFlight(), 0);
}

TEST_F(MeshGenerationJob, APlaceholderOfTheChunkEmptiesItsBlockInLightAndMeshes) {
    const FinishCall plain = meshOne(chunkIdOf(0, 0));
    // Another chunk's placeholder changes nothing of this chunk's terrain.
    chunkManager->vec_terrainRemovalPlaceholders.push_back({1, chunkIdOf(1, 1), 5, 9, 5, 0});
    const FinishCall elsewhere = meshOne(chunkIdOf(0, 0));
    EXPECT_EQ(elsewhere.counts, plain.counts);
    // This time the placeholder names the meshed chunk, and it goes into the building part list,
    // so both lists are exercised.
    chunkManager->vec_buildingPartRemovalPlaceholders.push_back({2, chunkIdOf(0, 0), 5, 9, 5, 0});
    const FinishCall removed = meshOne(chunkIdOf(0, 0));
    EXPECT_EQ(skyAt(plain.chunkLight, 5, 9, 5), 0);
    // With the top block gone the cell is open to the sky straight above, so it gets the full 15
    // and not a level reduced by steps.
    EXPECT_EQ(skyAt(removed.chunkLight, 5, 9, 5), 15);
    // The hole's four walls and floor, and the top around it in more rectangles.
    EXPECT_GT(removed.counts[0], plain.counts[0]);
    EXPECT_GT(removed.counts[2], plain.counts[2]);
    ASSERT_EQ(environmentCalls.size(), 3u);
    EXPECT_EQ(environmentCalls[1].terrain[chunks_getBlockIdx(5, 9, 5)], JOB_GRASS);
    // The environment callback receives the terrain with the placeholder applied: the block is 0
    // here, but still grass in the job before.
    EXPECT_EQ(environmentCalls[2].terrain[chunks_getBlockIdx(5, 9, 5)], 0);
}

TEST_F(MeshGenerationJob, NearbyBuildingsReachTheHostAndCoveringOnesChangeTheTiles) {
    const FinishCall plain = meshOne(chunkIdOf(0, 0));
    BuildableObjectTemplate covering = testBuildingTemplate();
    covering.meshingFlag = true;
    // Stands on the surface inside the chunk, and its template has meshingFlag set, which is what
    // should change the tiles beneath it.
    InertBuildableEntity onGround = makeTestBuilding(makeEntityId(0x06), [] {
        AABB box;
        box.set(4, 10, 4, 3, 2, 3);
        return box;
    }(), covering);
    // Starts at x = 32, the first block past the chunk's edge, and is still expected in the list;
    // the one at x = 40 is not.
    InertBuildableEntity nearEdge = makeTestBuilding(makeEntityId(0x06), [] {
        AABB box;
        box.set(32, 10, 20, 2, 2, 2);
        return box;
    }());
    InertBuildableEntity farAway = makeTestBuilding(makeEntityId(0x06), [] {
        AABB box;
        box.set(40, 10, 20, 2, 2, 2);
        return box;
    }());
    QuadTree<BuildableEntity>& tree = buildingManager->quadTree_buildings;
    for (BuildableEntity* building : {static_cast<BuildableEntity*>(&onGround), static_cast<BuildableEntity*>(&nearEdge),
                                      static_cast<BuildableEntity*>(&farAway)}) {
        tree.insert(building, &building->aabb);
    }
    const FinishCall covered = meshOne(chunkIdOf(0, 0));
    meshOne(chunkIdOf(0, 0), 0, 1);
    // The tree holds pointers to buildings on this stack frame. They are removed before the first
    // ASSERT, since a failing ASSERT returns at once and would leave the tree pointing at
    // destroyed objects.
    for (BuildableEntity* building : {static_cast<BuildableEntity*>(&onGround), static_cast<BuildableEntity*>(&nearEdge),
                                      static_cast<BuildableEntity*>(&farAway)}) {
        tree.remove(building, &building->aabb);
    }
    ASSERT_EQ(environmentCalls.size(), 3u);
    EXPECT_EQ(environmentCalls[1].boxes.size(), 2u);
    EXPECT_EQ(environmentCalls[1].boxes[0].x, 4);
    EXPECT_EQ(environmentCalls[1].boxes[1].x, 32);
    // The third job was light only: it gets no boxes although the same buildings were in the tree.
    EXPECT_TRUE(environmentCalls[2].boxes.empty());
    // Grass beneath the building is tiled apart from the grass around it.
    EXPECT_GT(covered.counts[2], plain.counts[2]);
    // Tiles affect the rendered mesh, not the collision mesh, so the collision vertex count must
    // not move.
    EXPECT_EQ(covered.counts[0], plain.counts[0]);
}

TEST_F(MeshGenerationJob, APushWithoutAllNineChunksIsLoggedAndCallsNothing) {
    LogCapture log;
    chunks_pushMeshGenerationJob(chunkIdOf(1, 1), 0, 0);
    EXPECT_EQ(chunks_getMeshGenerationJobsInFlight(), 0);
    host::waitForMeshJobs(NativeHost::linkedLibrary());
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_TRUE(environmentCalls.empty());
    EXPECT_EQ(log.count("Chunk does not exist " + std::to_string(chunkIdOf(2, 0)), 2), 1u);
    // Chunk (1, 1) misses the five neighbours with x = 2 or z = 2: (2, 0), (2, 1), (2, 2), (0, 2)
    // and (1, 2). Each gets its own line, so the search does not stop at the first gap.
    EXPECT_EQ(log.lines.size(), 5u);
    // The buffers went back: a full job still runs.
    EXPECT_EQ(meshOne(chunkIdOf(0, 0)).counts[0], 4);
}

TEST_F(MeshGenerationJob, TheLightDebugSwitchFillsTheDebugVolume) {
    std::vector<uint8_t> debugVolume;
    // Replaces onFinish for this test; SetUp registers onFinish again for the next. A lambda
    // converts to a plain function pointer only without captures, so the result travels through
    // the global list.
    registerNativeCB_finishChunkMeshing([](uint64_t, int32_t, int32_t, int32_t, const float*, const float*,
                                           const float*, const uint16_t*, const uint32_t*, const float*,
                                           const float*, int32_t, int32_t, const float*, const uint16_t*,
                                           const uint32_t*, int32_t, int32_t, const float*, const uint16_t*,
                                           const uint32_t*, int32_t, int32_t, const float*, const uint16_t*,
                                           const uint32_t*, int32_t, int32_t, const float*, const uint16_t*,
                                           const uint32_t*, int32_t, int32_t, const float*, const uint16_t*,
                                           const uint32_t*, int32_t, const uint8_t*, const uint8_t* volume) {
        const std::lock_guard<std::mutex> guard(callsLock);
        FinishCall call;
        // Holds the whole light window here, not the chunk's bordered part, so skyAt's strides do
        // not fit it. The checks below use 64 cells per row and 258 levels instead.
        call.chunkLight.assign(volume, volume + LIGHT_WINDOW_CELLS);
        calls.push_back(std::move(call));
    });
    chunkManager_setLightmapDebuggingEnabled(1);
    chunks_pushMeshGenerationJob(chunkIdOf(0, 0), 0, 1);
    host::waitForMeshJobs(NativeHost::linkedLibrary());
    const std::vector<FinishCall> taken = takeCalls();
    ASSERT_EQ(taken.size(), 1u);
    // Window cell (16 + 5, level 11, 16 + 5): above the ground, full sky.
    EXPECT_EQ(taken[0].chunkLight[21 + 11 * 64 + 21 * 64 * 258], 15);
    // Level is y + 1, so level 10 is y = 9, the top grass layer, which is dark.
    EXPECT_EQ(taken[0].chunkLight[21 + 10 * 64 + 21 * 64 * 258], 0);
}


// The worst case for every buffer of the job: a 3-D checkerboard in all nine chunks, so
// that every block shows all its faces to its neighbours across the chunk edges too, and
// every block of the chunk an emitter.
TEST_F(MeshGenerationJob, ACheckerboardOfEmittersMeshesWithinEveryBuffer) {
    for (int32_t z = -1; z <= 1; ++z) {
        for (int32_t x = -1; x <= 1; ++x) {
            uint8_t* terrain = chunks_getTerrainArray(chunkManager->findRenderChunk(chunkIdOf(x, z)));
            for (uint32_t idx = 0; idx < CHUNK_BLOCK_COUNT; ++idx) {
                // The parity uses local coordinates, yet the pattern runs on unbroken across chunk
                // edges because the side of 32 is even.
                terrain[idx] = (blockIdxX(idx) + blockIdxY(idx) + blockIdxZ(idx)) % 2 == 0 ? JOB_GRASS : 0;
            }
        }
    }
    chunk_t* own = chunkManager->findRenderChunk(chunkIdOf(0, 0));
    for (uint32_t idx = 0; idx < CHUNK_BLOCK_COUNT; ++idx) {
        // Levels run from 1 to 15, so no block gets an emitter of level 0.
        own->addLightEmitter(idx, static_cast<uint8_t>(1 + idx % 15));
    }
    const FinishCall call = meshOne(chunkIdOf(0, 0));
    // Every face shows but the bottom layer's floor and the top layer's sky.
    EXPECT_EQ(call.counts[1] / 6, 131072 * 6 - 512 - 512);
    // Past 65535 vertices the u16 indices wrap, so the agreement check below covers truncated
    // values, which the flat ground never produces.
    EXPECT_GT(call.counts[0], 65535);
    EXPECT_GT(call.counts[2], 65535);
    EXPECT_GT(call.counts[4], 65535);
    EXPECT_TRUE(call.indicesAgree);
    // An open cell between solid emitters takes the brightest of them, less one.
    const auto level = [](uint32_t x, uint32_t y, uint32_t z) { return 1 + chunks_getBlockIdx(x, y, z) % 15; };
    // The coordinates add up to 31, so the cell is open and its six neighbours are solid. Its own
    // emitter counts in full and theirs less one; as a level is at least 1, the subtraction cannot
    // go below 0.
    const uint32_t expected =
        std::max({level(10, 10, 11), level(9, 10, 11) - 1, level(11, 10, 11) - 1, level(10, 9, 11) - 1,
                  level(10, 11, 11) - 1, level(10, 10, 10) - 1, level(10, 10, 12) - 1});
    EXPECT_EQ(call.chunkLight[static_cast<size_t>(11 + 11 * CHUNK_LIGHT_XZ + 12 * CHUNK_LIGHT_XZ * LIGHT_LEVELS)] >> 4,
              expected);
}

}  // namespace
