#pragma once
#include <cstdint>

#include "items/CraftingPlan.h"
#include "items/CraftingQueuePollingData.h"
#include "items/ItemSet.h"

class Character;
class QuorInventoryInternal;
class VisualCraftingQueue;
struct CraftingQueueData;

// "Craft as many as possible".
constexpr uint32_t CRAFTING_COUNT_ALL = 2147483647;
// A recipe without item inputs can always be planned: one push queues at most this
// many, so "as many as possible" cannot fill memory.
constexpr uint32_t CRAFTING_MAX_PUSH_WITHOUT_INPUTS = 100;


// Statistics of hand-crafted items live above this layer: the life cycle names their
// counter; unset, nothing is counted.
class HandCraftedItemCounter {
public:
    virtual void playerCreatedItem(ItemTemplate* itemTemplate, uint32_t count) = 0;

protected:
    ~HandCraftedItemCounter() = default;
};
extern HandCraftedItemCounter* handCraftedItemCounter;

// A character's hand-crafting queue. Queueing plans every input unit at once and takes
// what the plans use from the inventory in one step; each tick advances one action (the
// deepest owed sub-action of the first player action); finished and cancelled items are
// owed to the character and reach the inventory on the following ticks, never lost: an
// owed item waits while the inventory is full, and a cancel whose items the owed set
// cannot hold (256 distinct items) waits too. Simulation state: runs on the simulation
// thread only and enters the tick hash.
class CraftingQueue : public CraftingPlan {
public:
    explicit CraftingQueue(Character* owner);
    ~CraftingQueue() override;

    // The inventory it takes from and gives to: the character's.
    virtual QuorInventoryInternal* getInventory();

    // Queues up to count player actions of the recipe; answers how many. Refusals reach
    // the local player as PlayerMessage codes (from the queue the player sees).
    uint32_t queueCraftingAction(CraftingRecipe* recipe, uint32_t count);
    // Cancels up to count actions of the run of one recipe starting at the player action
    // actionId, from its end; answers how many. lastCancelledId: the last one cancelled.
    uint32_t cancelCraftingAction(uint64_t actionId, int32_t count, uint64_t& lastCancelledId);
    void tickUpdate();

    uint64_t calculateHash() const;
    // False (nothing but the clearing written) for an empty queue.
    bool populatePollingData(CraftingQueuePollingData& record) const;

    void toSavegame(CraftingQueueData& record) const;
    // A record is outside input: every id registered, counts and lengths matching the
    // recipes, every link consistent and the owed links free of cycles. False logs why.
    static bool validateSavegame(const CraftingQueueData& record, bool visual);
    // Restores a record that validateSavegame accepted: actions first, links after.
    void initFromSavegame(const CraftingQueueData& record);
    void finalizeAfterSavegameLoad(const CraftingQueueData& record, bool& error);
    // What a refused record held for the character: every unit its actions had taken and
    // every owed item of a registered item.
    static void collectHeldItems(const CraftingQueueData& record, ItemSet& items);

    void logDebugState() const override;

    // CraftingPlan
    CraftingAction* acquireAction() override;
    void releaseAction(CraftingAction* action) override;
    uint32_t craftingTicks(const CraftingRecipe& recipe) const override;
    void oweToCharacter(ItemTemplate* itemTemplate) override;

    Character* character = nullptr;
    // Finished outputs nobody consumes and items given back by cancelling.
    ItemSet itemsToReturnToCharacter;
    // Set while owed items do not fit: the queue does not advance.
    bool isBlockedByFullInventory = false;
    VisualCraftingQueue* visualQueue = nullptr;

private:
    // Whether every unit a cancel of the action can give back fits the owed set (256
    // items); a tick completes actions only once nothing is owed, so only cancels can
    // overflow it.
    bool owedSetTakes(const CraftingAction& action) const;
    void complete(CraftingAction& action);
};

// The local player's prediction: the same algorithm against the character's visual
// inventory, reset to the real queue whenever a prediction turns out wrong. Never hashed.
class VisualCraftingQueue final : public CraftingQueue {
public:
    VisualCraftingQueue(Character* owner, CraftingQueue* real);
    ~VisualCraftingQueue() override;

    QuorInventoryInternal* getInventory() override;
    bool isVisual() const override { return true; }
    // Makes this queue an exact copy of the real one, action ids included.
    void copyFromRealQueue();

    CraftingQueue* realQueue = nullptr;
};

// Ticks of a crafting time (fixed point, 60 ticks per second) shortened by a fixed-point
// percentage: at least 1.
uint32_t craftingTicksFor(uint64_t craftingTime, int64_t speedDecrementPercentage_fpm);
