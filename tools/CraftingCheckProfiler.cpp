#include "tools/CraftingCheckProfiler.h"

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/PoolManager.h"
#include "foundation/Profiler.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/MaxCraftableCheck.h"
#include "templates/TemplateManager.h"

uint32_t profileCraftingCheck(uint32_t executions) {
    HighResolutionTimer timer;
    uint32_t solveResultSum = 0;
    // Counted only by editor builds of the game; this library has none.
    const uint64_t reinitialisations = 0;
    Character* character = characterManager == nullptr ? nullptr : characterManager->clientCharacter;
    if (character == nullptr || templateManager == nullptr || poolManager == nullptr) {
        logError("_dbg_profileCraftingCheck: no local player's character to profile");
        return 0;
    }
    ItemSetRI counts;
    ItemSets::addInventory(counts, character->inventory);
    HandCraftingLimits limits;
    limits.compute(*templateManager, &characterManager->handCraftingReports);

    timer.start();
    InventoryMaxCraftableCheck* check = poolManager->inventoryMaxCraftableChecks.acquire();
    check->limits = &limits;
    const int32_t last = std::min(templateManager->maxCraftingRecipeRunningIdx, CRAFTING_RECIPE_ARRAY_SIZE - 1);
    for (uint32_t n = 0; n < executions; ++n) {
        for (int32_t r = 0; r <= last; ++r) {
            CraftingRecipe* recipe = templateManager->craftingRecipesByRunningIdx[r];
            if (recipe == nullptr || !recipe->isHandCraftable || !recipe->isUnlocked.load() ||
                !limits.isPlannable(*recipe)) {
                continue;
            }
            check->availableItemCounts = counts;
            check->addItemsFromCraftingQueue(*character->craftingQueue);
            solveResultSum += static_cast<uint32_t>(check->solve(*recipe, 2147483647, nullptr, 0));
            check->reset();
        }
    }
    check->limits = nullptr;
    poolManager->inventoryMaxCraftableChecks.release(check);
    timer.stop();
    // The values follow the labels of the text: time, executions, re-initialisations.
    logWarning("time: {}ms for {} executions, reinits: {} (0 if UNITY_EDITOR is not defined)", timer.getElapsedMs(),
               executions, reinitialisations);
    return solveResultSum;
}
