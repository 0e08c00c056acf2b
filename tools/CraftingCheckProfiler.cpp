#include "tools/CraftingCheckProfiler.h"

#include <array>

#include "foundation/Log.h"
#include "foundation/Profiler.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/ItemPools.h"
#include "items/MaxCraftableCheck.h"
#include "templates/TemplateManager.h"

uint32_t profileCraftingCheck(uint32_t executions) {
    HighResolutionTimer timer;
    uint32_t solveResultSum = 0;
    // Counted only by editor builds of the game; this library has none.
    const uint64_t reinitialisations = 0;
    Character* character = characterManager == nullptr ? nullptr : characterManager->clientCharacter;
    timer.start();
    // Without a local player's character there is nothing to solve: only the time is told.
    if (character != nullptr && templateManager != nullptr && itemPools != nullptr) {
        ItemSetRI counts;
        ItemSets::addInventory(counts, character->inventory);
        HandCraftingLimits limits;
        limits.compute(*templateManager, &characterManager->handCraftingReports);
        InventoryMaxCraftableCheck* check = itemPools->inventoryMaxCraftableChecks.acquire();
        check->limits = &limits;
        std::array<int32_t, 512> results{};
        for (uint32_t n = 0; n < executions; ++n) {
            solveResultSum += static_cast<uint32_t>(check->solveAll(counts, character->craftingQueue.get(), results));
        }
        check->limits = nullptr;
        itemPools->inventoryMaxCraftableChecks.release(check);
    }
    timer.stop();
    // The values follow the labels of the text: time, executions, re-initialisations.
    logWarning("time: {}ms for {} executions, reinits: {} (0 if UNITY_EDITOR is not defined)", timer.getElapsedMs(),
               executions, reinitialisations);
    return solveResultSum;
}
