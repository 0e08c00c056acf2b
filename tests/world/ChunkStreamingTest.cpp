// Chunk streaming through the exports: requests, the generation loop's registrations
// with rendering and the simulation, the late-chunk wait, the streaming window and the
// chunk manager's share of the savegame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "exports/FoundationExports.h"
#include "exports/LockstepExports.h"
#include "exports/WorldExports.h"
#include "foundation/Callbacks.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "tests/world/ChunkGenerationTestSupport.h"
#include "tests/world/TerrainTestSupport.h"
#include "world/ChunkData.h"

namespace {

// Drives the chunk manager as a host would: it requests chunks by id, runs the generation loop and
// records the registrations that come back. ChunkStreaming starts a sample world for each test,
// and its runLoop numbers the runs, so a test can state in which run a chunk reached rendering and
// in which the simulation. The recorders are plain functions writing to file-wide state, which
// SetUp therefore has to reset. StreamingWindow builds on that fixture with five chunks already
// streamed, and checks which of them are shown and how they sort by distance from a centre.
constexpr uint64_t STREAMING_SEED = 20240611;

struct Registration {
    std::string kind;
    uint64_t chunkId;
    uint8_t fromSavegame;
    int32_t run;

    // Lets EXPECT_EQ compare whole vectors, which checks the order, the savegame flag and the run
    // of the registrations in one go.
    bool operator==(const Registration&) const = default;
};

// What the host heard, with the loop run it heard it in.
std::vector<Registration> registrations;
// Stays 0 until the first loop run, so a registration made while a savegame loads shows up as run
// 0.
int32_t loopRun = 0;

void recordRendering(uint64_t chunkId, uint8_t fromSavegame) {
    registrations.push_back({"rendering", chunkId, fromSavegame, loopRun});
}

void recordSimulation(uint64_t chunkId, uint8_t fromSavegame) {
    registrations.push_back({"simulation", chunkId, fromSavegame, loopRun});
}

class ChunkStreaming : public testing::Test {
protected:
    void SetUp() override {
        startSampleWorld(STREAMING_SEED, 1);
        registrations.clear();
        loopRun = 0;
        registerNativeCB_chunkRegisteredWithRendering(&recordRendering);
        registerNativeCB_chunkRegisteredWithSimulation(&recordSimulation);
        // Cleared last, so that lines logged while the world starts don't upset tests that expect
        // an empty or exact log.
        log.lines.clear();
    }
    void TearDown() override {
        // The recorders are taken out before the plugin shuts down, so nothing that happens during
        // cleanup can reach them.
        registerNativeCB_chunkRegisteredWithRendering(nullptr);
        registerNativeCB_chunkRegisteredWithSimulation(nullptr);
        cleanupNativePlugin();
    }

    // One loop run, as one tick or one start-up poll runs it.
    bool runLoop(int32_t managedChunkCount = 1) {
        // Counted up before the call, so that registrations made inside the first run carry 1 and
        // not 0.
        ++loopRun;
        return waitUntilAllChunksForInitialStartup(managedChunkCount);
    }
    // Looks only at the front of the queue, which must already have its job. A failing ASSERT
    // returns from this helper alone; the calling test goes on.
    static void waitForFirstJob() {
        ASSERT_FALSE(chunkManager->list_chunksAsyncGen.empty());
        ASSERT_NE(chunkManager->list_chunksAsyncGen.front()->job, nullptr);
        waitForJob(*chunkManager->list_chunksAsyncGen.front()->job);
    }

    LogCapture log;
};

const uint64_t CHUNK = chunkIdOf(2, -1);

// Being generated and joining the simulation are separate steps. A request starts with 120 runs to
// wait, each run takes one off, and the chunk joins in the run that finds none left: run 120 still
// leaves it out and run 121 takes it in, however early its job finished.
TEST_F(ChunkStreaming, AChunkIsDrawnOnceGeneratedAndJoinsTheSimulationInThe121stRun) {
    createChunkAsyncEvent_processEvent(CHUNK);
    EXPECT_FALSE(runLoop());
    // Fixes the run in which the chunk is drawn: with the job finished before run 2, rendering is
    // registered in exactly that run and not whenever the worker gets there.
    waitForFirstJob();
    for (int32_t run = 2; run <= 120; ++run) {
        ASSERT_FALSE(runLoop()) << run;
    }
    EXPECT_NE(chunkManager->findRenderChunk(CHUNK), nullptr);
    EXPECT_EQ(chunkManager->findChunk(CHUNK), nullptr);
    EXPECT_TRUE(runLoop());
    EXPECT_EQ(registrations,
              (std::vector<Registration>{{"rendering", CHUNK, 0, 2}, {"simulation", CHUNK, 0, 121}}));
    EXPECT_TRUE(chunkManager->list_chunksAsyncGen.empty());
    EXPECT_TRUE(chunkManager->set_chunksAsyncGen.empty());
    EXPECT_TRUE(log.lines.empty());

    // The start-up wait compares the simulation's count with the host's.
    EXPECT_FALSE(runLoop(2));
    EXPECT_TRUE(runLoop(0));
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"waitUntilAllChunksForInitialStartup: more native chunks than managed chunks. "
                                       "(level 1)"});
}

TEST_F(ChunkStreaming, EveryTicksEventLevelActionsRunTheLoopOnce) {
    createChunkAsyncEvent_processEvent(CHUNK);
    // Starts at 7 so that the check for 0 proves the export has written to it.
    uint64_t out = 7;
    for (uint64_t tick = 1; tick <= 120; ++tick) {
        lockstepTickUpdate_eventLevelActions(tick, &out);
    }
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(chunkManager->findChunk(CHUNK), nullptr);
    lockstepTickUpdate_eventLevelActions(121, &out);
    EXPECT_NE(chunkManager->findChunk(CHUNK), nullptr);
}

TEST_F(ChunkStreaming, ARepeatedRequestLogsOnceAndAnExistingChunkIsNotRequestedAgain) {
    createChunkAsyncEvent_processEvent(CHUNK);
    createChunkAsyncEvent_processEvent(CHUNK);
    EXPECT_EQ(chunkManager->list_chunksAsyncGen.size(), 1u);
    // Runs without waiting for the job, so the loop may have to wait itself and log that. The
    // checks below therefore count single messages instead of comparing the whole log.
    while (chunkManager->findChunk(CHUNK) == nullptr) {
        runLoop();
    }
    createChunkAsyncEvent_processEvent(CHUNK);
    EXPECT_TRUE(chunkManager->list_chunksAsyncGen.empty());
    const std::string id = std::to_string(CHUNK);
    EXPECT_EQ(log.count("chunks_queryChunkForAsyncGeneration: chunk " + id + " is already in generation", 0), 1u);
    EXPECT_EQ(log.count("createChunkAsyncEvent_processEvent: chunk " + id + " is already existing", 1), 1u);
    // One registration with rendering and one with the simulation: neither of the extra requests
    // led to a second pass.
    EXPECT_EQ(registrations.size(), 2u);
}

// A chunk due at once (a saved request with no ticks left) is generated and registered
// in the same run, the thread waiting in 10 ms polls; a long wait is reported once and
// the wait goes on, so that every peer registers the chunk in the same tick.
std::atomic<bool> blockerRunning{false};

TEST_F(ChunkStreaming, ALateChunkIsWaitedForAndALongWaitReportedOnce) {
    // The one worker is busy for a while before it reaches the chunk.
    JobSystem_RegisterExecuteCallback([](int32_t) {
        // Raised before the sleep, so the test goes on while the worker still has most of its 150
        // ms ahead of it.
        blockerRunning = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    });
    blockerRunning = false;
    JobSystem_QueueJob(0, 0);
    waitUntil([] { return blockerRunning.load(); });
    // Three polls of 10 ms give the 30 ms in the second message. The blocker holds the worker far
    // longer than that, so the report has to come, and its single line shows that further polls
    // don't repeat it.
    chunkManager->lateChunkErrorPolls = 3;
    ChunkSystemData saved;
    saved.vec_chunksAsyncGen.push_back(ChunkAsyncGenData{CHUNK, 0, {}, {}});
    ASSERT_TRUE(chunkManager->loadFromSavegame(saved, SavegameVersion{0, 5, 2}));

    EXPECT_TRUE(runLoop());
    // The run returned only after the chunk was generated, so the one worker is through with the
    // blocker and no longer needs the callback.
    JobSystem_RegisterExecuteCallback(nullptr);
    EXPECT_EQ(registrations, (std::vector<Registration>{{"rendering", CHUNK, 0, 1}, {"simulation", CHUNK, 0, 1}}));
    const std::string id = std::to_string(CHUNK);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "ChunkManager::chunkGenerationMainLoop: waiting on chunk " + id + " to be generated. (level 0)",
                  "ChunkManager::chunkGenerationMainLoop: chunk " + id +
                      " is still not generated after 30 ms; still waiting."}));
}

TEST_F(ChunkStreaming, SavingWritesTheSimulatedChunksAndTheRequestsStillWaiting) {
    const uint64_t waiting = chunkIdOf(-3, 4);
    streamChunks({CHUNK});
    createChunkAsyncEvent_processEvent(waiting);
    runLoop();
    runLoop();
    ChunkSystemData saved;
    chunkManager->populateSavegame(saved);
    ASSERT_EQ(saved.vec_chunks.size(), 1u);
    EXPECT_EQ(saved.vec_chunks[0].id, CHUNK);
    ASSERT_EQ(saved.vec_chunksAsyncGen.size(), 1u);
    EXPECT_EQ(saved.vec_chunksAsyncGen[0].chunkIdx, waiting);
    // The request began at 120 and two runs have passed, which leaves 118.
    EXPECT_EQ(saved.vec_chunksAsyncGen[0].ticksLeftUntilLoad, 118);
    EXPECT_TRUE(saved.vec_chunksAsyncGen[0].idArray_orePatches.empty());
    // Let the job end before the game does.
    waitForFirstJob();
    cleanupNativePlugin();

    startSampleWorld(STREAMING_SEED, 1);
    registrations.clear();
    loopRun = 0;
    ASSERT_TRUE(chunkManager->loadFromSavegame(saved, SavegameVersion{0, 5, 2}));
    // Run 0 and the savegame flag 1 show that loading registers the saved chunk by itself, without
    // a loop run.
    EXPECT_EQ(registrations, (std::vector<Registration>{{"rendering", CHUNK, 1, 0}, {"simulation", CHUNK, 1, 0}}));
    EXPECT_EQ(chunkManager->list_chunksAsyncGen.front()->ticksLeftUntilLoad, 118);
    chunkManager->finalizeSavegameLoad(saved, nullptr);
    // The saved request goes on counting from where it was.
    for (int32_t run = 1; run <= 118; ++run) {
        runLoop();
    }
    EXPECT_EQ(chunkManager->findChunk(waiting), nullptr);
    runLoop();
    EXPECT_NE(chunkManager->findChunk(waiting), nullptr);

    // A chunk the record names twice, and a request for a chunk that exists, are refused.
    ChunkSystemData twice;
    // Both ids are already in this game: CHUNK came with the load and the waiting chunk joined in
    // run 119. The refused load must not leave a request behind either.
    twice.vec_chunks = {saved.vec_chunks[0]};
    twice.vec_chunksAsyncGen = {ChunkAsyncGenData{waiting, 5, {}, {}}};
    EXPECT_FALSE(chunkManager->loadFromSavegame(twice, SavegameVersion{0, 5, 2}));
    EXPECT_TRUE(chunkManager->list_chunksAsyncGen.empty());
    ChunkSystemData missing;
    missing.vec_chunks.resize(1);
    // No chunk with this id was loaded or streamed, so finalizing finds a record without its chunk
    // and logs that instead of failing.
    missing.vec_chunks[0].id = chunkIdOf(40, 40);
    log.lines.clear();
    chunkManager->finalizeSavegameLoad(missing, nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ChunkManager::finalizeSavegameLoad: chunk missing!"});
}

// --- the streaming window ---

class StreamingWindow : public ChunkStreaming {
protected:
    void SetUp() override {
        ChunkStreaming::SetUp();
        // A row of chunks from the centre (0, 0) out to distance 3, and one at 10.
        chunks = streamChunks({chunkIdOf(0, 0), chunkIdOf(1, 0), chunkIdOf(-2, 1), chunkIdOf(3, -3),
                               chunkIdOf(10, 0)})
                     .chunks;
        log.lines.clear();
    }
    static std::vector<size_t> ringSizes() {
        std::vector<size_t> sizes;
        for (const std::vector<chunk_t*>& ring : chunkManager->vec_chunksByDistance) {
            sizes.push_back(ring.size());
        }
        return sizes;
    }

    std::vector<chunk_t*> chunks;
};

TEST_F(StreamingWindow, ShownChunksFallIntoTheirRingsAroundTheCentre) {
    for (chunk_t* chunk : chunks) {
        chunkManager_addVisibleChunk(chunk->id);
    }
    chunkManager_slidingWindowUpdateCallback(chunkIdOf(0, 0));
    // Distance is the larger of the x and z offsets, so (-2, 1) is at 2 and (3, -3) at 3. The ten
    // rings cover 0 to 9, and the chunk at 10 falls into none.
    EXPECT_EQ(ringSizes(), (std::vector<size_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(chunkManager->vec_chunksByDistance[3].front(), chunks[3]);
    // The far chunk is visible all the same.
    EXPECT_EQ(chunkManager->umap_visibleChunks.size(), 5u);
    for (chunk_t* chunk : chunks) {
        EXPECT_EQ(chunk->isVisible, 1);
    }

    // A new centre measures again.
    chunkManager_removeVisibleChunk(chunks[2]->id);
    chunkManager_slidingWindowUpdateCallback(chunkIdOf(3, -3));
    EXPECT_EQ(chunks[2]->isVisible, 0);
    // Seen from (3, -3), both (0, 0) and (1, 0) are 3 away in z, and (10, 0) is 7 away in x and
    // now has a ring. The hidden chunk would be in ring 5, which stays empty.
    EXPECT_EQ(ringSizes(), (std::vector<size_t>{1, 0, 0, 2, 0, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(StreamingWindow, RequestsWaitForANewCentreAndTheLastOfShowAndHideHolds) {
    const uint64_t a = chunks[0]->id;
    const uint64_t b = chunks[1]->id;
    chunkManager_addVisibleChunk(a);
    chunkManager_removeVisibleChunk(a);
    chunkManager_removeVisibleChunk(b);
    chunkManager_addVisibleChunk(b);
    chunkManager_addVisibleChunk(b);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ChunkManager::addVisibleChunk: cidx " + std::to_string(b) +
                                                       " already inside"});
    // A request to show takes the chunk out of the set to hide and the other way round, so a chunk
    // is left in the set of its last request.
    EXPECT_EQ(chunkManager->uset_chunksToShow, (std::unordered_set<uint64_t>{b}));
    EXPECT_EQ(chunkManager->uset_chunksToHide, (std::unordered_set<uint64_t>{a}));

    chunkManager_slidingWindowUpdateCallback(a);
    EXPECT_EQ(chunks[1]->isVisible, 1);
    EXPECT_TRUE(chunkManager->uset_chunksToShow.empty());
    EXPECT_TRUE(chunkManager->uset_chunksToHide.empty());

    // The same centre again applies nothing; the next new centre applies everything.
    chunkManager_addVisibleChunk(chunks[2]->id);
    chunkManager_slidingWindowUpdateCallback(a);
    EXPECT_EQ(chunks[2]->isVisible, 0);
    chunkManager_slidingWindowUpdateCallback(b);
    EXPECT_EQ(chunks[2]->isVisible, 1);
}

TEST_F(StreamingWindow, AChunkNotYetThereStaysQueuedAndAnUnknownCentreIsLogged) {
    const uint64_t later = chunkIdOf(0, 1);
    chunkManager_addVisibleChunk(later);
    chunkManager_addVisibleChunk(chunks[0]->id);
    chunkManager_slidingWindowUpdateCallback(chunks[0]->id);
    // The centre chunk exists and has been dealt with; only the id without a chunk is kept for a
    // later update.
    EXPECT_EQ(chunkManager->uset_chunksToShow, (std::unordered_set<uint64_t>{later}));

    // The player outran the streaming: logged, requests applied, no rings to measure.
    chunkManager_slidingWindowUpdateCallback(later);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"This probably means somehow the player has outrun the streaming system"});
    EXPECT_EQ(ringSizes(), std::vector<size_t>(10, 0));
    EXPECT_EQ(chunkManager->slidingWindowCenterChunk, nullptr);

    streamChunks({later});
    // The unknown centre was not kept, so going back to chunks[0] counts as a new centre and
    // applies the queued request. The chunk at (1, 0) is just as near but was never shown, hence
    // one entry in ring 1.
    chunkManager_slidingWindowUpdateCallback(chunks[0]->id);
    EXPECT_EQ(chunkManager->findChunk(later)->isVisible, 1);
    EXPECT_EQ(ringSizes()[1], 1u);
}

TEST_F(StreamingWindow, TheFrustumFlagIsSetOnlyForSimulatedChunksAndOnlyByAOne) {
    chunkManager_setIfChunkIsWithinCameraFrustum(chunks[0]->id, 1);
    EXPECT_EQ(chunks[0]->isWithinCameraFrustum, 1);
    // The flag is 1 beforehand, so this shows that a 2 clears it and doesn't merely leave it
    // alone.
    chunkManager_setIfChunkIsWithinCameraFrustum(chunks[0]->id, 2);
    EXPECT_EQ(chunks[0]->isWithinCameraFrustum, 0);
    chunkManager_setIfChunkIsWithinCameraFrustum(chunkIdOf(50, 50), 1);
    EXPECT_EQ(chunkManager->findRenderChunk(chunkIdOf(50, 50)), nullptr);
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
