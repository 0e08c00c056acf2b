#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "items/ItemSet.h"

// The savegame records of a crafting queue. The savegame code packs them as maps keyed
// by these member names, in declaration order; the queue fills and reads them. Actions
// name each other by id, 0 for none.

struct CraftingItemSourceData {
    bool takenFromCharacterInventory = false;
    uint64_t subActionId = 0;
};

struct CraftingInputHelperData {
    uint64_t itemTemplateId = 0;
    uint32_t amountMissing = 0;
    uint32_t firstUnfulfilledIdx = 0;
    // One per unit of the recipe's input amount.
    std::vector<CraftingItemSourceData> vec_sourceOfInputItems;
};

struct CraftingOutputHelperData {
    uint64_t itemTemplateId = 0;
    uint32_t amountAvailable = 0;
    uint32_t firstUnusedIdx = 0;
    bool currentlyRegisteredInSearchList = false;
    // One consumer id per unit of the recipe's output amount.
    std::vector<uint64_t> vec_dependenciesByOutputItem;
};

struct CraftingActionData {
    uint64_t id = 0;
    uint64_t recipeId = 0;
    uint8_t flags = 0;
    uint32_t inputCount = 0;
    std::vector<CraftingInputHelperData> vec_inputHelpers;
    uint32_t outputCount = 0;
    std::vector<CraftingOutputHelperData> vec_outputHelpers;
    uint32_t ticksTotal = 0;
    uint32_t ticksLeft = 0;
};

struct CraftingQueueData {
    std::vector<CraftingActionData> vec_playerActions;
    std::vector<CraftingActionData> vec_subActions;
    // Always 512 lists, one per item running index.
    std::array<std::vector<uint64_t>, 512> vec_subActionsWithOverhead;
    ItemSetData itemSet_itemsToReturnToCharacter;
    uint64_t idGen = 0;
};
