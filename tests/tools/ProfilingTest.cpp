// The bare tick's do-nothing buildings, the native dictionary benchmark and the reserved
// areas' debug boxes, through their exports.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/BuildingRegistry.h"
#include "exports/BuildingManagerExports.h"
#include "exports/ToolExports.h"
#include "foundation/PluginManager.h"
#include "foundation/StringHash.h"
#include "support/LogCapture.h"
#include "support/SampleContentGame.h"
#include "support/TestChunks.h"
#include "templates/TemplateManager.h"
#include "tools/BuildableObjectProfilingSystem.h"
#include "tools/DictionaryBenchmark.h"
#include "world/Chunk.h"

namespace {

// Starts the sample content game with three of its own arguments and puts a chunk at the origin
// before each test. The tests then make the profiling system through its exported init, step it
// through the exported update, and look into its entity map and the building registry. One system
// at a time exists, reachable through current(), and it ends with the game, so each test has to
// make its own after the game is up.
class ProfilingEntities : public SampleContentGame {
protected:
    void SetUp() override {
        startSampleGame(3, [] {});
        insertTestChunk(0, 0);
    }
};

// Three entities take ids 0, 1 and 2. They appear in the system's map and in the registry, but
// neither the building manager nor the chunk at their position knows them.
TEST_F(ProfilingEntities, AreBuildingsOfTheBaseStationInTheRegistryOnly) {
    // Taken before the init, because the check below is on the growth by three and not on an
    // absolute size.
    const size_t registered = buildingRegistry.size();
    auto* system = static_cast<BuildableObjectProfilingSystem*>(BuildableObjectProfilingSystem_init(3));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system, BuildableObjectProfilingSystem::current());
    EXPECT_EQ(buildingRegistry.size(), registered + 3);
    ASSERT_EQ(system->map_entities.size(), 3u);
    const BuildableObjectTemplate* station =
        templateManager_getBuildableObjectTemplate(caseInsensitiveStringHash("bot__base_baseStation01"));
    uint64_t expectedId = 0;
    for (const auto& [id, entity] : system->map_entities) {
        // Ids have to run from 0 without a gap, in the map's own order, so the counter moves on
        // with each entry.
        EXPECT_EQ(id, expectedId++);
        // The registry holds the plain pointer to the very object the system's map holds, not a
        // second entity.
        EXPECT_EQ(buildingRegistry.at(id), entity.get());
        EXPECT_EQ(entity->buildableObjectTemplate, station);
        EXPECT_EQ((std::vector<int32_t>{entity->aabb.x, entity->aabb.y, entity->aabb.z, entity->aabb.wx,
                                        entity->aabb.wy, entity->aabb.wz}),
                  (std::vector<int32_t>{0, 0, 0, 1, 1, 1}));
        EXPECT_EQ(entity->orientationY, 2);
        // All four components are 0, which is not the identity rotation (that would have w at 1).
        EXPECT_EQ((std::vector<float>{entity->orientationUnlocked.x, entity->orientationUnlocked.y,
                                      entity->orientationUnlocked.z, entity->orientationUnlocked.w}),
                  (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(entity->itemMode, 0);
        EXPECT_EQ(entity->isInSimulationIterationList, 0);
        EXPECT_EQ(buildingManager->getEntityById(id), nullptr);
    }
    // The entities' box lies at the origin, inside the chunk the fixture inserted, so an empty map
    // here means they were not placed in it.
    EXPECT_TRUE(chunks_getChunkByWorldCoords(0, 0)->umap_buildableEntities.empty());

    BuildableObjectProfilingSystem_update();
    BuildableObjectProfilingSystem_update();
    for (const auto& [id, entity] : system->map_entities) {
        EXPECT_EQ(entity->tickCount, 2) << id;
    }
    // The lockstep ticks leave them alone.
    tick();
    EXPECT_EQ(system->map_entities.at(0)->tickCount, 2);
}

// With 16 entities the ids are 0 to 15, enough for a mask of 15 to single out exactly one of them.
TEST_F(ProfilingEntities, HashOnlyWhereTheTickHashSelectionPicksTheirIds) {
    BuildableObjectProfilingSystem_init(16);
    BuildableObjectProfilingSystem* system = BuildableObjectProfilingSystem::current();
    ASSERT_NE(system, nullptr);
    // Mask 15 with value 1 leaves only id 1 of the ids 0 to 15, so the update's result must be
    // that one entity's hash.
    tickHashMask = 15;
    tickHashValue = 1;
    EXPECT_EQ(system->update(), system->map_entities.at(1)->calculateHash(nullptr));
    // Mask 0 with value 0 lets every id through, so the result becomes the sum of all 16 hashes,
    // wrapping as unsigned 64-bit addition does.
    tickHashMask = 0;
    tickHashValue = 0;
    uint64_t all = 0;
    for (const auto& [id, entity] : system->map_entities) {
        all += entity->calculateHash(nullptr);
    }
    // The sum was taken before this update, so the match also shows that the hash an update adds
    // is the one the entities had before it.
    EXPECT_EQ(system->update(), all);
}

// The second init returns the first system's pointer and ignores its own count: 5 is asked for,
// yet the registry does not grow.
TEST_F(ProfilingEntities, ASecondInitKeepsTheFirstSystemAndCleanupEndsIt) {
    void* first = BuildableObjectProfilingSystem_init(3);
    const size_t registered = buildingRegistry.size();
    // Opened after the first init, so the list compared below holds only what the second one logs.
    LogCapture log;
    EXPECT_EQ(BuildableObjectProfilingSystem_init(5), first);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "BuildableObjectProfilingSystem_init: a system exists already; its entities keep "
                                  "their ids"}));
    EXPECT_EQ(buildingRegistry.size(), registered);
    // A new game takes a new system; the old one's ids were given back with the registry.
    endGame();
    EXPECT_EQ(BuildableObjectProfilingSystem::current(), nullptr);
    // Called by hand because gtest runs it just once per test, and the init below needs a running
    // game with its templates again.
    SetUp();
    auto* second = static_cast<BuildableObjectProfilingSystem*>(BuildableObjectProfilingSystem_init(2));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->map_entities.size(), 2u);
}

// The update without a system must come first, since any init, even with a negative count, makes
// one.
TEST_F(ProfilingEntities, NoCountMakesAnEmptySystemAndNoSystemIsLogged) {
    LogCapture log;
    BuildableObjectProfilingSystem_update();
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"BuildableObjectProfilingSystem_update: no system; "
                                                        "BuildableObjectProfilingSystem_init makes it"}));
    // A count below zero counts as none: the system exists, so the pointer is not null, but its
    // map is empty.
    auto* system = static_cast<BuildableObjectProfilingSystem*>(BuildableObjectProfilingSystem_init(-4));
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(system->map_entities.empty());
    // Now there is a system, and an update over no entities has to get through without one to work
    // on.
    BuildableObjectProfilingSystem_update();
}

// Uses no fixture, since the fixture would load the sample content with the base station. The
// library and the template manager are therefore started here, and the cleanup at the end is this
// test's own duty.
TEST(ProfilingEntitiesWithoutContent, AreNotMadeWithoutTheBaseStation) {
    initializeLinkedLibrary({.workerThreads = 1});
    templateManager_initialize_gameStart();
    LogCapture log;
    EXPECT_EQ(BuildableObjectProfilingSystem_init(3), nullptr);
    EXPECT_EQ(log.count("BuildableObjectProfilingSystem_init: no template to build the entities of", 2), 1u);
    cleanupNativePlugin();
}

// The dictionary state is the library's, from loading on: a test starts by handing over its
// keys after none, so that their count is new.
void resetDictionaryTo(const std::vector<uint64_t>& keys) {
    DictionaryBenchmark_resetBenchmark(0, keys.data());
    // If an earlier test left three keys, handing over three others directly would keep the old
    // ones, because the benchmark compares counts and not contents.
    DictionaryBenchmark_resetBenchmark(keys.size(), keys.data());
}

TEST(DictionaryBenchmarkExports, InsertIterateLookUpAndRemoveAddToTheSum) {
    const std::vector<uint64_t> keys = {5, 1, 9};
    resetDictionaryTo(keys);
    // Each key is stored as its own value, so both iterating and looking up add 5 + 1 + 9 = 15 to
    // the sum.
    DictionaryBenchmark_insertNative();
    DictionaryBenchmark_iterateNative();
    EXPECT_EQ(DictionaryBenchmark_getSum(), 15);
    DictionaryBenchmark_lookupNative();
    EXPECT_EQ(DictionaryBenchmark_getSum(), 30);
    // Removing empties the map but leaves the sum, so the iteration that follows adds nothing to
    // the 30.
    DictionaryBenchmark_removeNative();
    EXPECT_TRUE(dictionaryBenchmark.map().empty());
    DictionaryBenchmark_iterateNative();
    EXPECT_EQ(DictionaryBenchmark_getSum(), 30);

    // A lookup on an empty map adds nothing and leaves the keys with 0.
    DictionaryBenchmark_resetBenchmark(keys.size(), keys.data());
    EXPECT_EQ(DictionaryBenchmark_getSum(), 0);
    DictionaryBenchmark_lookupNative();
    EXPECT_EQ(DictionaryBenchmark_getSum(), 0);
    EXPECT_EQ(dictionaryBenchmark.map(), (std::map<uint64_t, uint64_t>{{1, 0}, {5, 0}, {9, 0}}));

    // The same count keeps the first keys and reads nothing.
    const std::vector<uint64_t> others = {2, 3, 4};
    DictionaryBenchmark_resetBenchmark(others.size(), others.data());
    EXPECT_EQ(dictionaryBenchmark.keys(), keys);
    // A null pointer passes here because the count is still 3 and the keys are not read; the reset
    // still clears the map.
    DictionaryBenchmark_resetBenchmark(3, nullptr);
    EXPECT_EQ(dictionaryBenchmark.keys(), keys);
    EXPECT_TRUE(dictionaryBenchmark.map().empty());

    // A key twice is one entry.
    const std::vector<uint64_t> twice = {7, 7};
    // Two keys after three is a new count, so these are taken over without going through zero
    // first.
    DictionaryBenchmark_resetBenchmark(twice.size(), twice.data());
    DictionaryBenchmark_insertNative();
    EXPECT_EQ(dictionaryBenchmark.map(), (std::map<uint64_t, uint64_t>{{7, 7}}));

    // The sum wraps around.
    const std::vector<uint64_t> huge = {UINT64_MAX - 1, 3, 0};
    DictionaryBenchmark_resetBenchmark(huge.size(), huge.data());
    DictionaryBenchmark_insertNative();
    DictionaryBenchmark_iterateNative();
    // The keys add up to 2^64 - 2 + 3 + 0 = 2^64 + 1, which leaves 1 in 64 bits.
    EXPECT_EQ(DictionaryBenchmark_getSum(), 1);
}

TEST(DictionaryBenchmarkExports, ACountBeyondTheIndexOrANewCountWithoutKeysChangesNothing) {
    const std::vector<uint64_t> keys = {5, 1, 9};
    resetDictionaryTo(keys);
    DictionaryBenchmark_insertNative();
    DictionaryBenchmark_iterateNative();
    LogCapture log;
    // One more than the greatest 32-bit signed index. The array holds just three keys, so the
    // count has to be refused before any key is read.
    DictionaryBenchmark_resetBenchmark(uint64_t{1} << 31, keys.data());
    // Unlike a repeated count, 4 differs from the stored 3 and would need the keys, so the null
    // pointer is refused.
    DictionaryBenchmark_resetBenchmark(4, nullptr);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"DictionaryBenchmark_resetBenchmark: 2147483648 keys, at most 2147483647",
                                        "DictionaryBenchmark_resetBenchmark: null keys pointer for 4 keys"}));
    EXPECT_EQ(dictionaryBenchmark.keys(), keys);
    // A refused reset must not do half its work: keys, filled map and sum all stay as they were
    // before the two calls.
    EXPECT_EQ(dictionaryBenchmark.map().size(), 3u);
    EXPECT_EQ(DictionaryBenchmark_getSum(), 15);
}

TEST_F(ProfilingEntities, ReservedAreasAreDrawnOncePerAreaOverTheirFirstBox) {
    AABB first;
    first.set(10, 20, 30, 4, 2, 6);
    AABB second;
    second.set(-7, 0, 3, 1, 1, 1);
    ASSERT_NE(buildingManager->reserveArea(first), nullptr);
    ASSERT_NE(buildingManager->reserveArea(second), nullptr);
    _dbg_reservedAreas();
    // Room for 1023 instances of 16 floats each, one 4x4 matrix per instance.
    std::vector<float> block(1023 * 16);
    ASSERT_EQ(buildingManager_debugRenderer_queueDrawMeshInstanced(6, block.data()), 2);
    // The first call took both boxes out of the queue, so a second finds none. The block must keep
    // the first call's matrices, which are read below.
    EXPECT_EQ(buildingManager_debugRenderer_queueDrawMeshInstanced(6, block.data()), 0);
    // Column-major transforms: scale on the diagonal, the centre in the last column.
    const auto transformOf = [&](size_t instance) {
        const float* m = block.data() + instance * 16;
        return std::vector<float>{m[0], m[5], m[10], m[12], m[13], m[14], m[15]};
    };
    // The centre is the corner plus half the size: 10 + 4/2 = 12, 20 + 2/2 = 21, 30 + 6/2 = 33.
    EXPECT_EQ(transformOf(0), (std::vector<float>{4.0f, 2.0f, 6.0f, 12.0f, 21.0f, 33.0f, 1.0f}));
    // The same sum with a negative corner and odd sizes: -7 + 0.5 = -6.5, so halves must not be
    // rounded away.
    EXPECT_EQ(transformOf(1), (std::vector<float>{1.0f, 1.0f, 1.0f, -6.5f, 0.5f, 3.5f, 1.0f}));
}

}  // namespace
