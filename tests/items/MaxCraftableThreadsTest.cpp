// The max-craftable job against the simulation thread: results handed over under the
// character's spin lock and the atomic job state while the inventory keeps changing,
// and a cleanup while jobs may still be queued or running.
#include <array>

#include "items/CraftingTestSupport.h"

namespace craftingtest {
namespace {

constexpr uint64_t INPUT_A = itemId(0);
constexpr uint64_t INPUT_B = itemId(1);
constexpr uint64_t OUTPUT = itemId(2);

class MaxCraftableThreads : public CraftingTest {};

TEST_F(MaxCraftableThreads, ResultsReachTheCharacterWhileTheSimulationGoesOn) {
    startGame(3,
              {{recipeId(0), 0, {{INPUT_A, 2}}, {{OUTPUT, 1}}}, {recipeId(1), 1, {{INPUT_B, 1}}, {{INPUT_A, 1}}}},
              {.workerThreads = 4});
    createCharacter(PLAYER);
    characterManager_setClientCharacter(PLAYER);
    std::array<int32_t, 512> counts{};
    for (int32_t i = 0; i < 400; ++i) {
        give(PLAYER, i % 2 == 0 ? INPUT_A : INPUT_B, 1);
        tick();
        character_populateMaxCraftableArray(PLAYER, counts.data(), 512);
        // Whatever job finished last saw some earlier state: never more than is held now.
        EXPECT_LE(counts[0], (i + 1) / 2 + 1);
    }
    // 200 A and 200 B: 200 crafts of two A.
    // Until the job of the last change (or of the request) has reported.
    character_triggerManualMaxCraftableRefresh(PLAYER);
    do {
        ASSERT_TRUE(tickUntilMaxCraftableReady(PLAYER));
    } while (character(PLAYER).maxCraftableJobState.load() != MaxCraftableJobState::IDLE);
    character_populateMaxCraftableArray(PLAYER, counts.data(), 512);
    EXPECT_EQ(counts[0], 200);
    EXPECT_EQ(counts[1], 200);
}

TEST_F(MaxCraftableThreads, CleanupWithJobsUnderWayIsSafe) {
    for (int32_t round = 0; round < 20; ++round) {
        startGame(3,
                  {{recipeId(0), 0, {{INPUT_A, 2}}, {{OUTPUT, 1}}}, {recipeId(1), 1, {{INPUT_B, 1}}, {{INPUT_A, 1}}}},
                  {.workerThreads = 2});
        createCharacter(PLAYER);
        characterManager_setClientCharacter(PLAYER);
        give(PLAYER, INPUT_B, 50);
        tick();
        cleanupNativePlugin();
        started_ = false;
    }
}

}  // namespace
}  // namespace craftingtest
