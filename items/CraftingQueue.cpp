/*
 * Runs a character's crafting queue. queueCraftingAction plans on scratch counts and afterwards
 * removes the used items from the inventory. tickUpdate first pays out itemsToReturnToCharacter,
 * and no craft advances while part of it does not fit. Otherwise it works on one action per tick,
 * found by following the front player action down to a sub-action with its inputs in hand, and
 * complete passes the outputs to consumers or into the owed set. Cancelled crafts return their
 * items through that same set.
 */
#include "items/CraftingQueue.h"

#include <algorithm>

#include "foundation/FixedPoint.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/ItemPools.h"
#include "items/QuorInventory.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

HandCraftedItemCounter* handCraftedItemCounter = nullptr;

namespace {

// Bounds that keep the duration arithmetic inside 64 bits for any content and setting;
// durations this long are clamped to the largest tick count anyway.
constexpr uint64_t MAX_CRAFTING_TIME = 1000000000000ULL;
constexpr int64_t MIN_SPEED_DECREMENT_PERCENTAGE = -10000000000LL;

// Moves the last entry into the gap, so the order changes. Needs a count of at least 1; with
// exactly 1 the entry is copied onto itself and then cleared.
void dropFirstEntry(ItemSet& set) {
    const int32_t last = set.count - 1;
    set.templates[0] = set.templates[last];
    set.counts[0] = set.counts[last];
    set.templates[last] = nullptr;
    set.counts[last] = 0;
    set.count = last;
}

}  // namespace

// The clamped time keeps time * 10000 at or below 10^16. The result is at least 1 tick, even for a
// crafting time of 0.
uint32_t craftingTicksFor(uint64_t craftingTime, int64_t speedDecrementPercentage_fpm) {
    const fpm time = static_cast<fpm>(std::min(craftingTime, MAX_CRAFTING_TIME));
    const fpm percentage = std::max(speedDecrementPercentage_fpm, MIN_SPEED_DECREMENT_PERCENTAGE);
    const fpm seconds = fpm_div(time * 10000, 30000);
    const fpm whole = seconds / 1000;
    const fpm ticks_fpm = fpm_mulRounded(whole, 600000);
    // A percentage value of 500000 gives 10000 - 5000 = 5000, half the factor of an unmodified
    // craft. A negative value lengthens the craft, and 1000000 gives 0, which the floor below
    // raises to 1.
    fpm factor = 10000 - percentage / 100;
    if (factor < 1) {
        factor = 1;
    }
    const fpm ticks = fpm_mulRounded(ticks_fpm, factor) / 10000;
    return static_cast<uint32_t>(std::clamp<fpm>(ticks, 1, UINT32_MAX));
}

CraftingQueue::CraftingQueue(Character* owner) : character(owner) {}

CraftingQueue::~CraftingQueue() {
    // Done here because in the base destructor the virtual releaseAction would no longer reach
    // this class.
    releaseAllActions();
}

QuorInventoryInternal* CraftingQueue::getInventory() {
    return character == nullptr ? nullptr : &character->inventory;
}

CraftingAction* CraftingQueue::acquireAction() {
    return itemPools->craftingActions.acquire();
}

void CraftingQueue::releaseAction(CraftingAction* action) {
    itemPools->craftingActions.release(action);
}

uint32_t CraftingQueue::craftingTicks(const CraftingRecipe& recipe) const {
    return craftingTicksFor(recipe.craftingTime,
                            characterManager == nullptr ? 0 : characterManager->craftingSpeedDecrementPercentage);
}

void CraftingQueue::oweToCharacter(ItemTemplate* itemTemplate) {
    // Cancels are checked against the set's room beforehand (owedSetTakes).
    if (itemTemplate != nullptr) {
        ItemSets::addItem(itemsToReturnToCharacter, itemTemplate, 1);
    }
}

// An upper bound, since a sub-action that survives because others need it is counted too. With 254
// entries owed and 3 new kinds the sum is 257, which exceeds a limit of 256.
bool CraftingQueue::owedSetTakes(const CraftingAction& action) const {
    // The distinct items a cancel can give back: the inputs of the action and of the
    // sub-actions owing to it, transitively.
    std::vector<uint64_t> newItems;
    std::vector<const CraftingAction*> pending{&action};
    std::vector<const CraftingAction*> seen;
    while (!pending.empty()) {
        const CraftingAction* current = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), current) != seen.end()) {
            continue;
        }
        seen.push_back(current);
        for (uint32_t i = 0; i < current->inputCount; ++i) {
            const uint64_t itemTemplateId = current->inputs[i].itemTemplateId;
            if (itemsToReturnToCharacter.findEntry(itemTemplateId) < 0 &&
                std::find(newItems.begin(), newItems.end(), itemTemplateId) == newItems.end()) {
                newItems.push_back(itemTemplateId);
            }
            for (const CraftingAction::ItemSource& source : current->inputs[i].sourceOfInputItems) {
                if (source.subAction != nullptr) {
                    pending.push_back(source.subAction);
                }
            }
        }
    }
    return itemsToReturnToCharacter.count + static_cast<int32_t>(newItems.size()) <= ITEM_SET_MAX_ENTRIES;
}

// Returns how many single runs were queued; the first failure ends the loop. All runs share one
// set of scratch counts and the search lists, so a later run can use surplus from an earlier one.
uint32_t CraftingQueue::queueCraftingAction(CraftingRecipe* recipe, uint32_t count) {
    QuorInventoryInternal* inventory = getInventory();
    if (recipe == nullptr || inventory == nullptr || templateManager == nullptr) {
        return 0;
    }
    HandCraftingLimits planLimits;
    planLimits.compute(*templateManager, characterManager == nullptr ? nullptr : &characterManager->handCraftingReports);
    // Points at a local object, so it must be reset before this function returns.
    limits = &planLimits;
    const bool plannable = planLimits.isPlannable(*recipe);
    if (recipe->vec_itemInputs.empty()) {
        // A recipe without inputs cannot run short of items, so the count needs a bound of its
        // own.
        count = std::min(count, CRAFTING_MAX_PUSH_WITHOUT_INPUTS);
    }

    ItemSets::addInventory(availableItemCounts, *inventory);
    const ItemSetRI snapshot = availableItemCounts;

    uint32_t queued = 0;
    // The recipe was reported when the limits were computed.
    bool refused = count > 0 && !plannable;
    for (uint32_t i = 0; i < count && !refused; ++i) {
        CraftingAction* action = createAction(recipe, true);
        if (action->consumeItemsOrGenerateSubActions(false)) {
            queued = i + 1;
            continue;
        }
        std::vector<CraftingAction*> cancelled;
        // The failed run returns its items to the scratch counts, so the difference taken below
        // covers the successful runs alone.
        if (!action->tryCancelAction(cancelled, true)) {
            logError("CraftingQueue::queueCraftingAction revert error");
        }
        releaseCancelled(cancelled);
        refused = true;
    }
    // A queue with a visual queue attached sends no message. A request for everything ends when a
    // run fails, so it is told about a failure just when nothing was queued.
    if (refused && visualQueue == nullptr && character != nullptr) {
        if (queued == 0) {
            character->sendPlayerMessage(PlayerMessage::NOTHING_QUEUED);
        } else if (count != CRAFTING_COUNT_ALL) {
            character->sendPlayerMessage(PlayerMessage::FEWER_QUEUED);
        }
    }

    for (int32_t r = 0; r <= templateManager->maxItemRunningIdx; ++r) {
        // 10 before and 4 after means 6 units leave the inventory. A negative difference would
        // mean that planning gave back more than it took.
        const int64_t difference =
            static_cast<int64_t>(snapshot.getItemCount(r)) - availableItemCounts.getItemCount(r);
        if (difference < 0) {
            logError("CraftingQueue::queueCraftingAction: diff error");
        } else if (difference > 0) {
            const ItemTemplate* item = r < ITEM_TEMPLATE_ARRAY_SIZE ? templateManager->itemTemplatesByRunningIdx[r] : nullptr;
            if (item == nullptr || !inventory->tryRemoveItem(item, static_cast<uint32_t>(difference))) {
                logError("CraftingQueue::queueCraftingAction: tryRemoveItem error");
            }
        }
    }
    availableItemCounts = ItemSetRI{};
    limits = nullptr;
    return queued;
}

// Cancels from the end of the block of neighbouring actions with the same recipe that starts at
// actionId. For ids 4 to 7 and count 2 it cancels 7, then 6, and lastCancelledId ends as 6.
uint32_t CraftingQueue::cancelCraftingAction(uint64_t actionId, int32_t count, uint64_t& lastCancelledId) {
    const auto first = std::find_if(list_playerActions.begin(), list_playerActions.end(),
                                    [&](const CraftingAction* action) { return action->id == actionId; });
    if (first == list_playerActions.end()) {
        return 0;
    }
    // Collected up front because tryCancelAction erases from list_playerActions, which invalidates
    // iterators into it.
    std::vector<CraftingAction*> run;
    for (auto it = first; it != list_playerActions.end() && (*it)->recipe == (*first)->recipe; ++it) {
        run.push_back(*it);
    }
    const uint32_t n = count <= 0 ? 0 : std::min(static_cast<uint32_t>(run.size()), static_cast<uint32_t>(count));
    std::vector<CraftingAction*> cancelled;
    uint32_t done = 0;
    for (uint32_t i = 0; i < n; ++i) {
        CraftingAction* action = run[run.size() - 1 - i];
        // The owed set holds 256 items: a cancel that could overflow it waits, keeping
        // its items where they are.
        if (!owedSetTakes(*action)) {
            logError("CraftingQueue::cancelCraftingAction: the items owed to the character are too many kinds, "
                     "action {} stays",
                     action->id);
            break;
        }
        lastCancelledId = action->id;
        if (!action->tryCancelAction(cancelled, false)) {
            logError("CraftingQueue::cancelCraftingAction: couldn't cancel action!");
        }
        ++done;
    }
    releaseCancelled(cancelled);
    return done;
}

void CraftingQueue::tickUpdate() {
    isBlockedByFullInventory = false;
    while (itemsToReturnToCharacter.count > 0) {
        QuorInventoryInternal* inventory = getInventory();
        if (inventory == nullptr) {
            isBlockedByFullInventory = true;
            return;
        }
        ItemTemplate* item = itemsToReturnToCharacter.templates[0];
        const int32_t owed = itemsToReturnToCharacter.counts[0];
        if (item == nullptr || owed <= 0) {
            // An entry restored without item or count holds nothing.
            dropFirstEntry(itemsToReturnToCharacter);
            continue;
        }
        // With 10 owed and room for 6, 6 are handed over, 4 stay owed and the queue is blocked for
        // this tick.
        const uint32_t m = std::min(static_cast<uint32_t>(owed), inventory->getFreeCapacityForItem(item));
        if (m > 0) {
            inventory->_addItemAtAnyPosition(item, m);
            inventory->markModified();
            ItemSets::removeItem(itemsToReturnToCharacter, item, m);
        }
        if (static_cast<uint32_t>(owed) > m) {
            isBlockedByFullInventory = true;
            return;
        }
    }
    if (list_playerActions.empty()) {
        return;
    }
    CraftingAction* current = list_playerActions.front();
    // Moves to the first sub-action that still owes a unit and searches again from there. It ends
    // at an action with no open sub-action, which can be worked on.
    for (bool descended = true; descended;) {
        descended = false;
        for (uint32_t i = 0; i < current->inputCount && !descended; ++i) {
            for (const CraftingAction::ItemSource& source : current->inputs[i].sourceOfInputItems) {
                if (source.subAction != nullptr) {
                    current = source.subAction;
                    descended = true;
                    break;
                }
            }
        }
    }
    // With ticksLeft 3, two ticks return here and the third completes the action. An action
    // already at 0 completes at once.
    if (current->ticksLeft > 0) {
        --current->ticksLeft;
        if (current->ticksLeft > 0) {
            return;
        }
    }
    // Reached only with nothing owed: the outputs of one action always fit the owed set.
    complete(*current);
}

// Goes through the output slot by slot, then takes the action out of its lists and releases it. A
// sub-action still owing to it is logged, and completion continues.
void CraftingQueue::complete(CraftingAction& action) {
    for (uint32_t i = 0; i < action.inputCount; ++i) {
        for (const CraftingAction::ItemSource& source : action.inputs[i].sourceOfInputItems) {
            if (source.subAction != nullptr) {
                logError("CraftingQueue::tickUpdate: error 01");
            }
        }
    }
    for (uint32_t o = 0; o < action.outputCount; ++o) {
        const CraftingAction::OutputHelper& output = action.outputs[o];
        for (CraftingAction* consumer : output.dependenciesByOutputItem) {
            if (consumer == nullptr) {
                ItemTemplate* item = templateManager_getItemTemplate(output.itemTemplateId);
                if (item != nullptr) {
                    ItemSets::addItem(itemsToReturnToCharacter, item, 1);
                }
                continue;
            }
            bool delivered = false;
            for (uint32_t i = 0; i < consumer->inputCount && !delivered; ++i) {
                CraftingAction::InputHelper& input = consumer->inputs[i];
                if (input.itemTemplateId != output.itemTemplateId) {
                    continue;
                }
                for (CraftingAction::ItemSource& source : input.sourceOfInputItems) {
                    // Each output slot switches one source from owed to in hand. If the first
                    // matching input has no source open to this action, the search goes on to the
                    // next input.
                    if (source.subAction == &action) {
                        source.subAction = nullptr;
                        source.takenFromCharacterInventory = true;
                        delivered = true;
                        break;
                    }
                }
            }
        }
    }
    if (action.isPlayerTriggered()) {
        list_playerActions.erase(std::find(list_playerActions.begin(), list_playerActions.end(), &action));
        // Counted once, by the simulated queue: the prediction would count the same
        // items again on the local client only.
        if (!isVisual() && handCraftedItemCounter != nullptr) {
            for (uint32_t o = 0; o < action.outputCount; ++o) {
                ItemTemplate* item = templateManager_getItemTemplate(action.outputs[o].itemTemplateId);
                if (item != nullptr) {
                    // init keeps player actions out of the search lists, so none of their units
                    // are promised and amountAvailable is the full output.
                    handCraftedItemCounter->playerCreatedItem(item, action.outputs[o].amountAvailable);
                }
            }
        }
    } else {
        list_subActions.erase(std::find(list_subActions.begin(), list_subActions.end(), &action));
        // Taken out of the search lists whatever it gave: a released action must not stay
        // listed.
        for (uint32_t o = 0; o < action.outputCount; ++o) {
            if (action.outputs[o].currentlyRegisteredInSearchList) {
                if (action.outputs[o].runningIdx < 0) {
                    logError("crafting queue running idx error 01");
                }
                removeFromSearchList(action, o);
            }
        }
    }
    // Must come last, because the pool may reuse the object behind the reference from here on.
    releaseAction(&action);
}

VisualCraftingQueue::VisualCraftingQueue(Character* owner, CraftingQueue* real)
    : CraftingQueue(owner), realQueue(real) {
    if (realQueue != nullptr) {
        realQueue->visualQueue = this;
    }
}

VisualCraftingQueue::~VisualCraftingQueue() {
    // A newer visual queue may have taken this place, and its pointer must stay.
    if (realQueue != nullptr && realQueue->visualQueue == this) {
        realQueue->visualQueue = nullptr;
    }
}

QuorInventoryInternal* VisualCraftingQueue::getInventory() {
    QuorInventoryInternal* mirror =
        character == nullptr ? nullptr : character->inventory.visualInventory.get();
    if (mirror == nullptr) {
        // The null is still returned, so callers have to check for it, as queueCraftingAction and
        // tickUpdate do.
        logError("inventory null ptr issue07");
    }
    return mirror;
}
