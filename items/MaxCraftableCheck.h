#pragma once
#include <array>
#include <cstdint>

#include "foundation/JobQueue.h"
#include "items/CraftingPlan.h"
#include "items/HandCraftingLimits.h"
#include "items/ItemSet.h"

class Character;
class CraftingQueue;

// The check's actions come from a pool of their own.
class CraftingActionCheck : public CraftingAction {};

// How many times a recipe could be crafted now, planned exactly as the crafting queue
// would plan it (sub-crafts, and the surplus of one craft reused by the next) on a copy
// of the available counts, without touching any inventory. Pooled; used by one thread
// from acquisition to release, so it runs on the simulation thread and on workers alike.
class InventoryMaxCraftableCheck final : public CraftingPlan {
public:
    using CraftingActionCheck = ::CraftingActionCheck;

    // The number of consecutive crafts (at least the first even for max 0 or less), or -1
    // for a recipe without item inputs. The caller has filled availableItemCounts and set
    // limits. With a status buffer, one byte per input of the first craft: 0 units
    // missing, 1 complete with a sub-craft, 2 all from the counts.
    int32_t solve(CraftingRecipe& recipe, int32_t max, uint8_t* status, uint32_t statusLength);
    // Solves every hand-craftable, unlocked recipe that the limits let plan, each from the
    // counts (plus the surplus of the queue, when given), into results by recipe running
    // index; answers the sum of the results.
    int64_t solveAll(const ItemSetRI& counts, const CraftingQueue* surplus, std::array<int32_t, 512>& results);
    // Empties the check for the next solve or its pool.
    void reset();
    // Adds the queue's surplus (units of its sub-actions nobody is promised) to the counts.
    void addItemsFromCraftingQueue(const CraftingQueue& queue);

    // CraftingPlan
    CraftingAction* acquireAction() override;
    void releaseAction(CraftingAction* action) override;
    uint32_t craftingTicks(const CraftingRecipe& recipe) const override;
    void oweToCharacter(ItemTemplate* itemTemplate) override;
    bool isMaxCraftableCheck() const override { return true; }
    void logDebugState() const override;

    uint32_t actionsCreated = 0;

private:
    // Logs the lists a finished solve should have emptied.
    void reportLeftovers(const char* operation) const;
};

// The local player's background check: every hand-craftable, unlocked recipe solved
// against the counts copied at the tick. The results reach the character under its
// spin lock, then the job state turns ready by an atomic exchange; after that the job
// no longer touches the character.
class QuorJob_MaxCraftableCheck final : public QuorJob {
public:
    void execute() override;
    void dropUnrun() override;

    Character* character = nullptr;
    ItemSetRI counts;
    std::array<int32_t, 512> results{};
    HandCraftingLimits limits;
};
