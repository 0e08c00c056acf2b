// The building manager's life with the library: every initialisation builds a fresh one
// with its defaults and its seven systems, and every cleanup stops and joins its worker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "belts/ConveyorSegmentGraph.h"
#include "buildings/BuildingManager.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"

namespace {

// Three full cycles run in one process, so a count, a system or a pointer left over from one pass
// would fail the default checks of the next. The globals may be used only between the
// initialisation and the cleanup.
TEST(BuildingManagerLifeCycle, ThreeCyclesEachStartFromTheDefaults) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        // Made inside the loop and before the initialisation, so each cycle's list starts empty
        // and still catches the start message.
        LogCapture log;
        initializeLinkedLibrary({.workerThreads = 1});
        ASSERT_NE(buildingManager, nullptr);
        BuildingManager& manager = *buildingManager;
        EXPECT_EQ(conveyorSegmentGraph->numberOfSegmentsToMergePerTick, 1);
        EXPECT_EQ(manager.maxDroneMinerPathfindingCallsPerTick, 5);
        EXPECT_EQ(manager.droneMiner_pathfindingCallsPerFrame, 0);
        EXPECT_EQ(conveyorSegmentGraph->conveyorSystemIterationArray.rebuildFlag, 1);
        EXPECT_EQ(conveyorSegmentGraph->conveyorSystemIterationArray.rebuildCounter, 0u);
        EXPECT_TRUE(manager.map_buildableEntities.empty());
        EXPECT_EQ(manager.buildingCountByBotType[0], 0);
        std::vector<std::string> systems;
        for (const auto& system : manager.systemManager.vec_systems) {
            systems.push_back(system->name());
            EXPECT_EQ(system->manager(), &manager.systemManager);
        }
        // Comparing whole vectors fixes the order of the systems as well as their names.
        EXPECT_EQ(systems, (std::vector<std::string>{"ScanningSystem", "LongChunkSystem", "ChunkProfilingSystem",
                                                     "LiquidSystem", "OreVeinSystem", "WorldDecorGenerationSystem",
                                                     "BenchmarkFactorySpawningSystem"}));
        EXPECT_EQ(manager.systemManager.map_systemsByType.size(), 7u);
        EXPECT_EQ(BuildingManager::getSystemManager(), &manager.systemManager);

        // One tick's worth of work for the worker, then the cleanup joins it.
        manager.itemRenderingStart.notify();
        // Waiting here lets the worker finish its pass, so the cleanup meets a worker that has
        // really run.
        manager.itemRenderingDone.wait();
        cleanupNativePlugin();
        // From here on only the globals are read, because `manager` refers to the object just
        // taken down.
        EXPECT_EQ(buildingManager, nullptr);
        EXPECT_EQ(BuildingManager::getSystemManager(), nullptr);
        EXPECT_EQ(log.messages(), (std::vector<std::string>{"NativeLib initialized, testing callback (45). (level 0)",
                                                            "System manager is null!"}));
    }
}

}  // namespace
