// The unlocked state is the one template member that changes during a game: the host
// sets it on its main thread while the max-craftable check reads it on a worker.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "exports/TemplateExports.h"
#include "templates/TemplateManager.h"

namespace {

TEST(CraftingRecipeThreads, UnlockedStateIsWrittenAndReadWithoutARace) {
    templateManager_initialize_gameStart();
    templateManager_registerCraftingRecipe(1, "r", 0, "", "", 60, 0, 0);
    const CraftingRecipe* recipe = templateManager_getCraftingRecipe(1);
    ASSERT_NE(recipe, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> unlockedReads{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (recipe->isUnlocked.load()) {
                unlockedReads.fetch_add(1, std::memory_order_relaxed);
            }
        }
    });
    for (int i = 0; i < 10000; ++i) {
        templateManager_setCraftingRecipeUnlockedState(1, static_cast<HostBool>(i & 1));
    }
    templateManager_setCraftingRecipeUnlockedState(1, 1);
    done.store(true);
    reader.join();
    EXPECT_TRUE(recipe->isUnlocked.load());
}

}  // namespace
