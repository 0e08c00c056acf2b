/*
 * Counts how often recipes can be crafted by planning craft after craft on a copy of the item
 * counts until one fails. A job's execute borrows a pooled check, lends it its limits and runs
 * solveAll, which refills the counts for each recipe, calls solve and then resets. Within solve
 * the root actions stay alive together, so later crafts are planned on what earlier ones left, and
 * they are released at the end. The limits must be set before solving; without them the answer is
 * zero.
 */
#include "items/MaxCraftableCheck.h"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>

#include "foundation/Log.h"
#include "foundation/platform/SpinLock.h"
#include "items/Character.h"
#include "items/CraftingQueue.h"
#include "items/ItemPools.h"
#include "templates/CraftingRecipe.h"
#include "templates/TemplateManager.h"

void InventoryMaxCraftableCheck::reportLeftovers(const char* operation) const {
    // The search lists are kept as a list of lists, so having entries is normal; only a non-empty
    // inner list counts as a leftover.
    const bool searchListsUsed =
        std::any_of(list_subActionsWithOverhead.begin(), list_subActionsWithOverhead.end(),
                    [](const std::vector<CraftingAction*>& list) { return !list.empty(); });
    const bool used[] = {!list_playerActions.empty(), !list_subActions.empty(), searchListsUsed};
    // The logged digit names the list: 00 for list_playerActions, 01 for list_subActions, 02 for
    // the search lists.
    for (int i = 0; i < 3; ++i) {
        if (used[i]) {
            logError("InventoryMaxCraftableCheck::{}: static vector root actions not empty 0{}", operation, i);
        }
    }
}

int32_t InventoryMaxCraftableCheck::solve(CraftingRecipe& recipe, int32_t max, uint8_t* status,
                                          uint32_t statusLength) {
    if (!recipe.isUnlocked.load()) {
        logError("InventoryMaxCraftableCheck::solve called for locked recipe {}", recipe.identifier);
    }
    reportLeftovers("solve");
    // A recipe hand crafting leaves out is answered with nothing craftable; it was
    // reported when the limits were computed.
    if (limits == nullptr || !limits->canPlanRoot(recipe)) {
        // This return comes before the status bytes are written, so the caller's buffer keeps what
        // it held.
        return 0;
    }
    const bool partial = status != nullptr && statusLength > 0;
    int32_t result = 0;
    while (true) {
        CraftingAction* root = createAction(&recipe, true);
        // Without inputs nothing would bound the count. Leaving by break rather than return still
        // releases the root below.
        if (root->inputCount == 0) {
            result = -1;
            break;
        }
        if (!root->consumeItemsOrGenerateSubActions(partial)) {
            break;
        }
        ++result;
        // The limit is tested after counting. With counts for 3 crafts, max 2 stops at 2, while a
        // large max runs into a failing fourth attempt and answers 3.
        if (result >= max) {
            break;
        }
    }
    if (partial) {
        // The status describes the first craft, not the last one that failed. It must be read
        // before releaseAllActions gives the actions back.
        const CraftingAction& first = *list_playerActions.front();
        for (uint32_t i = 0; i < std::min(statusLength, first.inputCount); ++i) {
            const CraftingAction::InputHelper& input = first.inputs[i];
            bool fromSubCraft = false;
            for (const CraftingAction::ItemSource& source : input.sourceOfInputItems) {
                fromSubCraft = fromSubCraft || source.subAction != nullptr;
            }
            // Missing units outweigh a sub-craft: an input with a sub-action that still lacks 2
            // units reads 0, not 1.
            status[i] = input.amountMissing > 0 ? 0 : (fromSubCraft ? 1 : 2);
        }
    }
    releaseAllActions();
    return result;
}

int64_t InventoryMaxCraftableCheck::solveAll(const ItemSetRI& counts, const CraftingQueue* surplus,
                                             std::array<int32_t, 512>& results) {
    int64_t sum = 0;
    if (templateManager == nullptr || limits == nullptr) {
        return sum;
    }
    // The running index limit is inclusive, so it is capped at the array size minus one.
    const int32_t last = std::min(templateManager->maxCraftingRecipeRunningIdx, CRAFTING_RECIPE_ARRAY_SIZE - 1);
    for (int32_t r = 0; r <= last; ++r) {
        CraftingRecipe* recipe = templateManager->craftingRecipesByRunningIdx[r];
        if (recipe == nullptr || !recipe->isHandCraftable || !recipe->isUnlocked.load() ||
            !limits->isPlannable(*recipe)) {
            // A skipped recipe leaves its entry in results untouched, which is why execute zeroes
            // the array first.
            continue;
        }
        // Planning uses up the counts and reset clears them, so each recipe starts from a fresh
        // copy and recipes do not compete for items.
        availableItemCounts = counts;
        if (surplus != nullptr) {
            addItemsFromCraftingQueue(*surplus);
        }
        results[r] = solve(*recipe, 2147483647, nullptr, 0);
        // The -1 of a recipe without inputs enters the sum too: results 3, 0 and -1 add up to 2.
        sum += results[r];
        reset();
    }
    return sum;
}

void InventoryMaxCraftableCheck::reset() {
    reportLeftovers("reset");
    idGen = 0;
    availableItemCounts = ItemSetRI{};
    actionsCreated = 0;
}

void InventoryMaxCraftableCheck::addItemsFromCraftingQueue(const CraftingQueue& queue) {
    queue.addOverheadTo(availableItemCounts);
}

CraftingAction* InventoryMaxCraftableCheck::acquireAction() {
    // Counts acquisitions since the last reset; releasing an action does not lower it.
    ++actionsCreated;
    return itemPools->craftingActionChecks.acquire();
}

void InventoryMaxCraftableCheck::releaseAction(CraftingAction* action) {
    // The downcast holds because acquireAction takes the actions from this same pool.
    itemPools->craftingActionChecks.release(static_cast<CraftingActionCheck*>(action));
}

uint32_t InventoryMaxCraftableCheck::craftingTicks(const CraftingRecipe&) const {
    return 1;
}

void InventoryMaxCraftableCheck::oweToCharacter(ItemTemplate*) {
    // The check gives everything back to its counts; nothing is ever owed.
    logError("InventoryMaxCraftableCheck: nothing is owed to a character by a check");
}

void InventoryMaxCraftableCheck::logDebugState() const {
    std::string text = fmt::format("idgen: {}, root actions:\n", idGen);
    for (const CraftingAction* action : list_playerActions) {
        text += action->toString();
    }
    text += "\n\n subActions:\n";
    for (const CraftingAction* action : list_subActions) {
        text += action->toString();
    }
    text += "\n\nitemset: ";
    for (int32_t r = 0; r < ITEM_SET_RI_SIZE; ++r) {
        appendFormatted(text, "{}:{}, ", r, availableItemCounts.counts[r]);
    }
    logInfoText(text);
}

void QuorJob_MaxCraftableCheck::execute() {
    InventoryMaxCraftableCheck* check = itemPools->inventoryMaxCraftableChecks.acquire();
    check->limits = &limits;
    // Recipes not solved (locked, not for characters) read as not craftable rather than
    // as what an earlier job of this pooled object found.
    results.fill(0);
    check->solveAll(counts, nullptr, results);
    // The limits live inside this job, so the pointer is cleared before the check returns to its
    // pool and outlasts them.
    check->limits = nullptr;
    itemPools->inventoryMaxCraftableChecks.release(check);

    Character* target = character;
    character = nullptr;
    counts = ItemSetRI{};
    spinLockWordAcquire(&target->maxCraftableLock);
    target->maxCraftableCounts = results;
    spinLockWordRelease(&target->maxCraftableLock);
    // From here on the character may be gone: nothing of it is touched again, the wake
    // only names the word's address.
    const void* stateWord = &target->maxCraftableJobState;
    // The results are in place before the state turns ready, so whoever sees READY finds the
    // finished counts.
    target->maxCraftableJobState.exchange(MaxCraftableJobState::READY);
    platform::wakeSleepersOf(stateWord);
    // Must stay last: once released, the job can be handed out again and its members belong to the
    // next user.
    itemPools->maxCraftableCheckJobs.release(this);
}

// Returns the job to its pool without running it; the character's counts and job state are left as
// they were.
void QuorJob_MaxCraftableCheck::dropUnrun() {
    character = nullptr;
    itemPools->maxCraftableCheckJobs.release(this);
}
