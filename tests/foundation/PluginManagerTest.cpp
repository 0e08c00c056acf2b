// The root block and the singletons, checked from inside (the library's objects are
// linked into this test and driven through the same C functions).
#include <gtest/gtest.h>

#include "buildings/BuildingManager.h"
#include "exports/FoundationExports.h"
#include "foundation/FixedPoint.h"
#include "foundation/JobQueue.h"
#include "foundation/PluginManager.h"
#include "progression/ScanningSystem.h"
#include "support/LibrarySettings.h"
#include "tools/BenchmarkFactorySpawningSystem.h"
#include "world/ChunkManager.h"
#include "world/LongChunkSystem.h"

namespace {

// Sends one raw value to each flag field set here, so a single call exercises all their
// conversions. Seed 99 and version {4, 5, 6, 7} are what StoresSeedVersionAndWorkerThreads reads
// back.
void initWith(uint32_t boolValue, int32_t threads) {
    initializeLinkedLibrary({.seed = 99,
                             .desyncHash = boolValue,
                             .reservedFlag = boolValue,
                             .desyncDetection = boolValue,
                             .hashAll = boolValue,
                             .desyncDebugText = boolValue,
                             .visualInventories = boolValue,
                             .largeInventory = boolValue,
                             .version = {4, 5, 6, 7},
                             .workerThreads = threads,
                             .extraChecks = boolValue,
                             .alternateMiningYield = boolValue});
}

// Each test of an *OwnProcess suite runs in a process of its own: these see its first
// initialisation and the values the library loads with.
TEST(PluginManagerOwnProcess, FirstInitialisationSwitchesFixedPointConstantsOnce) {
    // These reads must come before the first initWith. The constants are cut down, not rounded: pi
    // is 314159265 at base 100000000 but 31415 at base 10000, and 0.01745 becomes 174.
    EXPECT_EQ(QZ_FPM_BASE, 100000000);
    EXPECT_EQ(FPM_PI, 314159265);
    EXPECT_EQ(FPM_DEG_TO_RAD, 1745329);
    EXPECT_EQ(FPM_TAYLOR_TERMS, 5);
    initWith(0, 1);
    EXPECT_EQ(QZ_FPM_BASE, 10000);
    EXPECT_EQ(FPM_PI, 31415);
    EXPECT_EQ(FPM_DEG_TO_RAD, 174);
    EXPECT_EQ(FPM_TAYLOR_TERMS, 10);
    EXPECT_TRUE(pluginManager.firstInitDone);
    cleanupNativePlugin();
    // Later initialisations leave the constants alone.
    QZ_FPM_BASE = 12345;
    // 12345 is neither the load value nor the switched one, so a second switch of the base would
    // show here.
    initWith(0, 1);
    EXPECT_EQ(QZ_FPM_BASE, 12345);
    cleanupNativePlugin();
    QZ_FPM_BASE = 10000;
}

// Only the low byte counts and it must equal 1: 0x101 has low byte 0x01 and is true, while 2 and
// 0xFF are non-zero yet false.
TEST(PluginManager, HostBooleansAreTrueOnlyForLowByteOne) {
    struct Case {
        uint32_t value;
        bool expected;
    };
    for (Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{0x101, true}, Case{0xFF, false}}) {
        initWith(c.value, 1);
        EXPECT_EQ(pluginManager.desyncHashEnabled, c.expected) << c.value;
        EXPECT_EQ(pluginManager.largeInventoryAndUnlimitedMining, c.expected) << c.value;
        EXPECT_EQ(pluginManager.alternateMiningYieldResearch, c.expected) << c.value;
        EXPECT_EQ(extraConsistencyChecks, c.expected) << c.value;
        cleanupNativePlugin();
    }
}

TEST(PluginManager, StoresSeedVersionAndWorkerThreads) {
    // Requests below 1 are raised to one worker, so -5 and 0 both give 1, while 1 and 3 pass
    // through.
    for (int32_t requested : {-5, 0, 1, 3}) {
        initWith(0, requested);
        ASSERT_NE(quorJobQueue, nullptr);
        EXPECT_EQ(quorJobQueue->workerCount(), requested < 1 ? 1 : requested);
        EXPECT_EQ(pluginManager.worldSeed, 99u);
        EXPECT_EQ(pluginManager.gameVersionMajor, 4u);
        EXPECT_EQ(pluginManager.gameVersionExtra, 7u);
        // From the second round on, the previous cleanup has left this flag true, so the check
        // also shows that initialisation clears it.
        EXPECT_FALSE(pluginManager.gameExitCalled);
        cleanupNativePlugin();
        EXPECT_TRUE(pluginManager.gameExitCalled);
    }
}

TEST(PluginManager, SingletonsExistOnlyBetweenInitialisationAndCleanup) {
    // Holds only if earlier tests in the same process cleaned up after themselves, so a test that
    // initialises must also clean up.
    EXPECT_EQ(buildingManager, nullptr);
    initWith(0, 1);
    ASSERT_NE(buildingManager, nullptr);
    ASSERT_NE(chunkManager, nullptr);
    // The world systems in their fixed order.
    const auto& systems = buildingManager->systemManager.vec_systems;
    std::vector<std::string> names;
    for (const auto& system : systems) {
        names.push_back(system->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ScanningSystem", "LongChunkSystem", "ChunkProfilingSystem",
                                               "LiquidSystem", "OreVeinSystem", "WorldDecorGenerationSystem",
                                               "BenchmarkFactorySpawningSystem"}));
    EXPECT_NE(SystemManager::getSystem<LongChunkSystem>("LongChunkSystem"), nullptr);
    cleanupNativePlugin();
    EXPECT_EQ(buildingManager, nullptr);
    EXPECT_EQ(chunkManager, nullptr);
    // The static lookup must answer null once the manager is gone, instead of handing out a
    // destroyed system.
    EXPECT_EQ(SystemManager::getSystem<LongChunkSystem>("LongChunkSystem"), nullptr);
}

TEST(PluginManager, UnmanagedSyncObjectsAreResetInPlaceAndOutliveCleanup) {
    initWith(0, 1);
    UnmanagedSemaphore* semaphore = pluginManager.unmanagedSemaphores[3];
    int32_t* spinWord = pluginManager.unmanagedSpinlocks[3];
    ASSERT_NE(semaphore, nullptr);
    ASSERT_NE(spinWord, nullptr);
    // Both objects are put in a used state, so that the zeros read at the end prove a reset. The
    // old pointers are read again after cleanup, which requires the memory to stay allocated.
    semaphore->notify();
    *spinWord = 1;
    cleanupNativePlugin();
    EXPECT_EQ(pluginManager.unmanagedSemaphores[3], semaphore);
    initWith(0, 1);
    EXPECT_EQ(pluginManager.unmanagedSemaphores[3], semaphore);
    EXPECT_EQ(semaphore->count(), 0);
    EXPECT_EQ(*spinWord, 0);
    cleanupNativePlugin();
}

// An id is selected when its bits under the mask equal the value. Mask 0 with value 1 can match
// nothing, mask 0 with value 0 matches every id, and mask 15 takes the value from the tick: 17 &
// 15 is 1, 32 & 15 is 0.
TEST(PluginManager, TickHashSelection) {
    struct Case {
        bool hash, detect, all;
        uint32_t tick;
        uint64_t mask, value;
    };
    const Case cases[] = {
        {false, false, false, 17, 0, 1}, {true, false, false, 17, 0, 1}, {false, true, false, 17, 0, 1},
        {false, false, true, 17, 0, 1},  {true, false, true, 17, 0, 1},  {false, true, true, 17, 0, 1},
        {true, true, false, 17, 15, 1},  {true, true, false, 32, 15, 0}, {true, true, true, 17, 0, 0},
    };
    for (const Case& c : cases) {
        pluginManager.desyncHashEnabled = c.hash;
        pluginManager.desyncDetectionEnabled = c.detect;
        pluginManager.hashAllEntitiesEveryTick = c.all;
        lockstep_updateTickHashSelection(c.tick);
        EXPECT_EQ(tickHashMask, c.mask) << c.hash << c.detect << c.all;
        EXPECT_EQ(tickHashValue, c.value) << c.hash << c.detect << c.all;
    }
    // Tick 17 with one-in-sixteen selects the ids whose low four bits are 1.
    pluginManager.desyncHashEnabled = pluginManager.desyncDetectionEnabled = true;
    pluginManager.hashAllEntitiesEveryTick = false;
    lockstep_updateTickHashSelection(17);
    EXPECT_TRUE(isSelectedForTickHash(0x0600000000000011ULL));
    EXPECT_FALSE(isSelectedForTickHash(0x0600000000000012ULL));
}

// Needs its own process because TickHashSelection leaves other values in these globals. Mask 15
// with value 0 picks ids whose low four bits are 0.
TEST(PluginManagerOwnProcess, LoadValuesOfTheTickHashSelection) {
    EXPECT_EQ(tickHashMask, 15u);
    EXPECT_EQ(tickHashValue, 0u);
}

}  // namespace
