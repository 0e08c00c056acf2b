#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "items/HandCraftingLimits.h"
#include "items/ItemSet.h"

struct CraftingRecipe;
struct ItemTemplate;
class CraftingPlan;

constexpr uint32_t CRAFTING_SEARCH_LIST_COUNT = ITEM_SET_RI_SIZE;

// One planned craft: a recipe run the player queued, or a sub-craft making an input of
// another action. Every unit of every input has one source (taken from the counts, or
// owed by a sub-action) and every unit of every output one consumer (or none: surplus).
// Pooled: init overwrites everything a new action uses.
class CraftingAction {
public:
    struct ItemSource {
        // In hand: taken from the inventory when planned, or delivered by its sub-action.
        bool takenFromCharacterInventory = false;
        // The sub-action that still owes this unit.
        CraftingAction* subAction = nullptr;
    };
    struct InputHelper {
        ItemTemplate* itemTemplate = nullptr;
        uint64_t itemTemplateId = 0;
        int32_t runningIdx = 0;
        uint32_t amountMissing = 0;
        uint32_t firstUnfulfilledIdx = 0;
        std::vector<ItemSource> sourceOfInputItems;
    };
    struct OutputHelper {
        uint64_t itemTemplateId = 0;
        int32_t runningIdx = 0;
        // Units not yet promised to a consumer.
        uint32_t amountAvailable = 0;
        uint32_t firstUnusedIdx = 0;
        bool currentlyRegisteredInSearchList = false;
        // One entry per unit: the consumer it is promised to, null while unpromised.
        std::vector<CraftingAction*> dependenciesByOutputItem;
    };

    static constexpr uint8_t FLAG_PLAYER_TRIGGERED = 1;

    // Built once by its pool.
    CraftingAction();

    void init(uint64_t newId, CraftingRecipe* newRecipe, CraftingPlan* plan, bool isPlayerTriggered);
    // Settles where every input unit comes from: the plan's surplus first, then the
    // counts, then new sub-actions. With partial a failing input does not stop the
    // others (the max-craftable status of each input).
    bool consumeItemsOrGenerateSubActions(bool partial);
    // Promises this provider's unpromised units of the input's item to the consumer;
    // answers whether units are left, and which output it was.
    bool findItemsInOverhead(CraftingAction* consumer, InputHelper& input, uint32_t& outputIdx);
    // Dissolves the action and the sub-actions nobody needs any more, giving every
    // held unit back (to the counts, or owed to the character). False while a consumer
    // still waits for its output.
    bool tryCancelAction(std::vector<CraftingAction*>& cancelled, bool returnToAvailableCounts);

    bool isPlayerTriggered() const { return (flags & FLAG_PLAYER_TRIGGERED) != 0; }
    // Some output unit without a consumer.
    bool hasOverheadAvailable() const;
    // Some output unit promised to a consumer.
    bool hasConsumers() const;
    uint64_t calculateHash() const;
    std::string toString() const;

    uint64_t id = 0;
    CraftingPlan* queue = nullptr;
    CraftingRecipe* recipe = nullptr;
    uint8_t flags = 0;
    uint32_t ticksTotal = 0;
    uint32_t ticksLeft = 0;
    uint32_t outputCount = 0;
    std::array<OutputHelper, CRAFTING_ACTION_MAX_ITEMS> outputs;
    uint32_t inputCount = 0;
    std::array<InputHelper, CRAFTING_ACTION_MAX_ITEMS> inputs;
};

// The planning state that the crafting queue and the max-craftable check share: the
// actions planned, the sub-actions made for them and the 512 search lists of sub-actions
// with unpromised output, planned against scratch counts by running index. All lists are
// in creation order, so planning is deterministic. Used by one thread at a time.
class CraftingPlan {
public:
    CraftingPlan() = default;
    virtual ~CraftingPlan() = default;
    CraftingPlan(const CraftingPlan&) = delete;
    CraftingPlan& operator=(const CraftingPlan&) = delete;

    // Where its actions come from and go back to.
    virtual CraftingAction* acquireAction() = 0;
    virtual void releaseAction(CraftingAction* action) = 0;
    // Ticks of a new action of the recipe.
    virtual uint32_t craftingTicks(const CraftingRecipe& recipe) const = 0;
    // A unit a cancel gives back to the character.
    virtual void oweToCharacter(ItemTemplate* itemTemplate) = 0;
    virtual bool isVisual() const { return false; }
    virtual bool isMaxCraftableCheck() const { return false; }
    // Logged with the debug dumps of planning errors.
    virtual void logDebugState() const = 0;

    // Planning steps (the action side is CraftingAction).
    bool findItemsInSubActionsWithOverhead(CraftingAction& consumer, CraftingAction::InputHelper& input);
    bool findItemsForActionByNewSubcraftingAction(CraftingAction* consumer, CraftingAction::InputHelper& input);

    // A new action, given the next id and appended to its list.
    CraftingAction* createAction(CraftingRecipe* recipe, bool isPlayerTriggered);
    void appendToSearchList(CraftingAction& action, uint32_t outputIdx);
    void removeFromSearchList(CraftingAction& action, uint32_t outputIdx);
    void releaseCancelled(std::vector<CraftingAction*>& cancelled);
    // Every action back to its pool, every list emptied.
    void releaseAllActions();
    // Counts every unpromised unit of the sub-actions' registered outputs into the
    // counts, each output once.
    void addOverheadTo(ItemSetRI& counts) const;

    std::vector<CraftingAction*> list_playerActions;
    std::vector<CraftingAction*> list_subActions;
    // List r: the sub-actions whose output of running index r has unpromised units.
    std::array<std::vector<CraftingAction*>, CRAFTING_SEARCH_LIST_COUNT> list_subActionsWithOverhead;
    // The last action id handed out.
    uint64_t idGen = 0;
    ItemSetRI availableItemCounts;
    // The recipes planning may use; set by the caller for each planning run.
    const HandCraftingLimits* limits = nullptr;
};
