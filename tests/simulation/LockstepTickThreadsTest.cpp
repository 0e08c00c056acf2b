// The item-rendering worker inside the tick: started and awaited once per tick while a
// client character is set, never otherwise (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include "buildings/BuildingManager.h"
#include "exports/LockstepExports.h"
#include "items/CharacterManager.h"
#include "support/LibrarySettings.h"

namespace {

TEST(LockstepTickThreads, TheWorkerRunsOncePerTickOnlyWithAClientCharacter) {
    initializeLinkedLibrary({.workerThreads = 2});
    uint64_t hash = 0;
    for (uint64_t tick = 0; tick < 20; ++tick) {
        lockstep_tickUpdate(tick, &hash);
    }
    EXPECT_EQ(buildingManager->itemRenderingPasses.load(), 0u);
    EXPECT_EQ(buildingManager->itemRenderingDone.count(), 0);

    characterManager->createCharacter(7, "player");
    ASSERT_TRUE(characterManager->setClientCharacter(7));
    // Every pass on the worker, however little it draws.
    buildingManager->itemRenderingWorkerMinimum = 0;
    for (uint64_t tick = 20; tick < 220; ++tick) {
        lockstep_tickUpdate(tick, &hash);
        // The tick returns only after the worker's pass for it.
        EXPECT_EQ(buildingManager->itemRenderingPasses.load(), tick - 19);
        EXPECT_EQ(buildingManager->itemRenderingTick, tick);
    }
    EXPECT_EQ(buildingManager->itemRenderingStart.count(), 0);
    cleanupNativePlugin();
}

}  // namespace
