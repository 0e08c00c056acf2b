/*
 * Plans crafts unit by unit: an input unit is tied to a held item or to a sub-action that owes it,
 * and the owing output slot points back at its consumer. createAction sets an action up,
 * consumeItemsOrGenerateSubActions covers its inputs, and a shortage recurses through
 * findItemsForActionByNewSubcraftingAction into further actions. The search lists offer the
 * surplus of earlier sub-actions before anything new is crafted. A failed plan keeps what it took
 * until the caller runs tryCancelAction and then releaseCancelled.
 */
#include "items/CraftingPlan.h"

#include <algorithm>
#include <fmt/format.h>

#include "foundation/Log.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// The crafting queue and the max-craftable check report the same faults in their own
// words.
struct PlanTexts {
    const char* cancelValidation01;
    const char* cancelValidation02;
    const char* cancelUnnecessary;
};

constexpr PlanTexts QUEUE_TEXTS{"new cancel validation 01", "new cancel validation 02",
                                "CraftingQueue::CraftingAction::tryCancelAction: couldn't cancel unnecessary "
                                "sub-action."};
constexpr PlanTexts CHECK_TEXTS{"max craftable check: new cancel validation 01",
                                "max craftable check: new cancel validation 02",
                                "InventoryMaxCraftableCheck::CraftingActionCheck::tryCancelAction: couldn't cancel "
                                "unnecessary sub-action."};

const PlanTexts& textsOf(const CraftingPlan& plan) {
    return plan.isMaxCraftableCheck() ? CHECK_TEXTS : QUEUE_TEXTS;
}

// A negative count becomes 0. A plain cast would turn -1 into 4294967295, and init sizes its
// per-unit vectors with this number.
uint32_t amountOf(const ItemAmount& amount) {
    return amount.count < 0 ? 0 : static_cast<uint32_t>(amount.count);
}

// Keeps the order of the remaining entries, which matters because planning tries providers in list
// order. Returns false if the value is not listed.
template <typename T>
bool eraseFirst(std::vector<T*>& list, const T* value) {
    const auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) {
        return false;
    }
    list.erase(it);
    return true;
}

}  // namespace

CraftingAction::CraftingAction() = default;

// Leaves every source slot empty, so consumeItemsOrGenerateSubActions has to follow before the
// action can be worked on.
void CraftingAction::init(uint64_t newId, CraftingRecipe* newRecipe, CraftingPlan* plan, bool isPlayerTriggered) {
    id = newId;
    queue = plan;
    recipe = newRecipe;
    flags = isPlayerTriggered ? FLAG_PLAYER_TRIGGERED : 0;

    inputCount = static_cast<uint32_t>(std::min<size_t>(recipe->vec_itemInputs.size(), CRAFTING_ACTION_MAX_ITEMS));
    for (uint32_t i = 0; i < inputCount; ++i) {
        const ItemAmount& amount = recipe->vec_itemInputs[i];
        InputHelper& input = inputs[i];
        // Overwrites the slots a pooled action still has from its last use. An input of 3 units
        // gets 3 empty sources and amountMissing 3; each unit found lowers amountMissing and
        // raises firstUnfulfilledIdx.
        input.sourceOfInputItems.assign(amountOf(amount), ItemSource{});
        input.itemTemplate = amount.itemTemplate;
        input.itemTemplateId = amount.itemTemplate == nullptr ? 0 : amount.itemTemplate->id;
        input.runningIdx = amount.itemTemplate == nullptr ? -1 : amount.itemTemplate->runningIdx;
        input.amountMissing = amountOf(amount);
        input.firstUnfulfilledIdx = 0;
    }
    outputCount = static_cast<uint32_t>(std::min<size_t>(recipe->vec_itemOutputs.size(), CRAFTING_ACTION_MAX_ITEMS));
    for (uint32_t i = 0; i < outputCount; ++i) {
        const ItemAmount& amount = recipe->vec_itemOutputs[i];
        OutputHelper& output = outputs[i];
        // All units start unpromised, so amountAvailable plus firstUnusedIdx equals the number of
        // slots. Later steps depend on that sum.
        output.dependenciesByOutputItem.assign(amountOf(amount), nullptr);
        output.itemTemplateId = amount.itemTemplate == nullptr ? 0 : amount.itemTemplate->id;
        output.runningIdx = amount.itemTemplate == nullptr ? -1 : amount.itemTemplate->runningIdx;
        output.amountAvailable = amountOf(amount);
        output.firstUnusedIdx = 0;
        output.currentlyRegisteredInSearchList = false;
        // Outputs of a player action stay out of the search lists, so no other action can claim
        // them.
        if (isPlayerTriggered) {
            continue;
        }
        if (output.runningIdx < 0) {
            logErrorText(plan->isMaxCraftableCheck() ? "inv max craftable check running idx error 02"
                                                     : "crafting queue running idx error 04");
            continue;
        }
        // Listed before its own inputs are settled, so a sub-action can meet itself while it
        // searches for surplus.
        plan->appendToSearchList(*this, i);
    }
    ticksTotal = plan->craftingTicks(*recipe);
    ticksLeft = ticksTotal;
}

// Each source sees just what the earlier ones left missing. On false the units found so far stay
// attached, so a caller that drops the action must cancel it to give them back.
bool CraftingAction::consumeItemsOrGenerateSubActions(bool partial) {
    bool failed = false;
    for (uint32_t i = 0; i < inputCount; ++i) {
        InputHelper& input = inputs[i];
        if (queue->findItemsInSubActionsWithOverhead(*this, input)) {
            continue;
        }
        const int32_t available = queue->availableItemCounts.getItemCount(input.runningIdx);
        // A negative count is treated as none. With 5 missing and 3 in the counts, sources 0 to 2
        // are marked as held, amountMissing drops to 2 and sub-actions have to make the rest.
        const uint32_t n = std::min(input.amountMissing, available > 0 ? static_cast<uint32_t>(available) : 0u);
        if (n > 0) {
            for (uint32_t k = 0; k < n; ++k) {
                input.sourceOfInputItems[input.firstUnfulfilledIdx++].takenFromCharacterInventory = true;
            }
            input.amountMissing -= n;
            // Taken from the scratch counts at once, so that the next input or a nested sub-action
            // cannot use the same units again.
            queue->availableItemCounts.removeItem(input.runningIdx, n);
            if (input.amountMissing == 0) {
                continue;
            }
        }
        if (!queue->findItemsForActionByNewSubcraftingAction(this, input)) {
            if (!partial) {
                return false;
            }
            failed = true;
        }
    }
    return !failed;
}

// Fills one output slot and one input source per unit until either side runs out. An output of 4
// against 3 missing fills slots 0 to 2, leaves amountAvailable 1 and returns true. On false the
// callers take the output at outputIdx off its search list.
bool CraftingAction::findItemsInOverhead(CraftingAction* consumer, InputHelper& input, uint32_t& outputIdx) {
    // With the same item named twice among the outputs, the one with units left serves.
    uint32_t found = outputCount;
    for (uint32_t o = 0; o < outputCount; ++o) {
        if (outputs[o].itemTemplateId == input.itemTemplateId) {
            if (found == outputCount) {
                found = o;
            }
            if (outputs[o].amountAvailable > 0) {
                found = o;
                break;
            }
        }
    }
    if (found == outputCount) {
        // A provider stands in the search list of an item it does not make: the plan is
        // broken, and going on would hand out items that do not exist.
        if (queue->isMaxCraftableCheck()) {
            logErrorText(toString());
            logErrorText(outputCount < CRAFTING_ACTION_MAX_ITEMS
                             ? "InventoryMaxCraftableCheck::CraftingActionCheck::findItemsInOverhead: error 02"
                             : "InventoryMaxCraftableCheck::CraftingActionCheck::findItemsInOverhead: error 01");
            outputIdx = 0;
            return false;
        }
        fatalError(fmt::format("CraftingAction::findItemsInOverhead: error {}, vq: {}",
                               outputCount < CRAFTING_ACTION_MAX_ITEMS ? "01" : "02", queue->isVisual() ? 1 : 0));
    }
    outputIdx = found;
    OutputHelper& output = outputs[found];
    const uint32_t n = std::min(input.amountMissing, output.amountAvailable);
    for (uint32_t k = 0; k < n; ++k) {
        // Both indexes point at the first free slot, so filled slots must stay contiguous at the
        // front. tryCancelAction repacks them after freeing one.
        output.dependenciesByOutputItem[output.firstUnusedIdx++] = consumer;
        input.sourceOfInputItems[input.firstUnfulfilledIdx++].subAction = this;
    }
    output.amountAvailable -= n;
    input.amountMissing -= n;
    return output.amountAvailable > 0;
}

bool CraftingAction::hasOverheadAvailable() const {
    for (uint32_t o = 0; o < outputCount; ++o) {
        for (const CraftingAction* consumer : outputs[o].dependenciesByOutputItem) {
            if (consumer == nullptr) {
                return true;
            }
        }
    }
    return false;
}

bool CraftingAction::hasConsumers() const {
    for (uint32_t o = 0; o < outputCount; ++o) {
        for (const CraftingAction* consumer : outputs[o].dependenciesByOutputItem) {
            if (consumer != nullptr) {
                return true;
            }
        }
    }
    return false;
}

// The order is fixed: free the links to the providers, repack their outputs, cancel those left
// without consumers, then leave the plan's lists. A remaining consumer makes it return false
// before anything changes. The checks near the end log and carry on, so the action is removed even
// when one of them reports.
bool CraftingAction::tryCancelAction(std::vector<CraftingAction*>& cancelled, bool returnToAvailableCounts) {
    // A provider can be reached repeatedly, since affected gets one entry per unit it owed. A
    // repeat visit must not give its items back twice.
    if (std::find(cancelled.begin(), cancelled.end(), this) != cancelled.end()) {
        return true;
    }
    if (hasConsumers()) {
        return false;
    }
    const PlanTexts& texts = textsOf(*queue);

    std::vector<CraftingAction*> affected;
    for (uint32_t i = 0; i < inputCount; ++i) {
        InputHelper& input = inputs[i];
        for (ItemSource& source : input.sourceOfInputItems) {
            if (source.takenFromCharacterInventory) {
                // While queueCraftingAction is planning, the inventory has not been charged yet,
                // so the scratch counts get the unit back. For an action already queued it becomes
                // a debt to the character.
                if (returnToAvailableCounts) {
                    queue->availableItemCounts.addItem(input.runningIdx, 1);
                } else {
                    queue->oweToCharacter(input.itemTemplate);
                }
                source.takenFromCharacterInventory = false;
            }
            CraftingAction* provider = source.subAction;
            if (provider == nullptr) {
                continue;
            }
            bool released = false;
            for (uint32_t o = 0; o < provider->outputCount && !released; ++o) {
                OutputHelper& output = provider->outputs[o];
                if (output.itemTemplateId != input.itemTemplateId) {
                    continue;
                }
                // Frees one slot per source. A consumer that took 3 units holds 3 slots and comes
                // through here 3 times.
                for (CraftingAction*& consumer : output.dependenciesByOutputItem) {
                    if (consumer == this) {
                        consumer = nullptr;
                        ++output.amountAvailable;
                        released = true;
                        break;
                    }
                }
            }
            affected.push_back(provider);
            source.subAction = nullptr;
        }
    }

    for (CraftingAction* provider : affected) {
        if (provider->isPlayerTriggered()) {
            continue;
        }
        for (uint32_t o = 0; o < provider->outputCount; ++o) {
            OutputHelper& output = provider->outputs[o];
            // Freed units make an exhausted provider available again. The flag check avoids a
            // second entry, as appendToSearchList does not look for one.
            if (output.amountAvailable > 0 && !output.currentlyRegisteredInSearchList) {
                queue->appendToSearchList(*provider, o);
            } else if (output.amountAvailable == 0 && output.currentlyRegisteredInSearchList) {
                queue->removeFromSearchList(*provider, o);
            }
            std::vector<CraftingAction*>& dependencies = output.dependenciesByOutputItem;
            // Promised units move to the front in their order.
            size_t kept = 0;
            // Slots [A, null, B, null] become [A, B, null, null]. amountAvailable is 2, so
            // firstUnusedIdx becomes 4 - 2 = 2, the first null slot.
            for (size_t k = 0; k < dependencies.size(); ++k) {
                if (dependencies[k] != nullptr) {
                    std::swap(dependencies[kept++], dependencies[k]);
                }
            }
            output.firstUnusedIdx = static_cast<uint32_t>(dependencies.size()) - output.amountAvailable;
            for (uint32_t k = 0; k < dependencies.size(); ++k) {
                if (k < output.firstUnusedIdx && dependencies[k] == nullptr) {
                    logErrorText(texts.cancelValidation01);
                } else if (k >= output.firstUnusedIdx && dependencies[k] != nullptr) {
                    logErrorText(texts.cancelValidation02);
                }
            }
        }
    }
    // Has to follow the repacking, because a provider being cancelled checks that its own
    // firstUnusedIdx is 0. One that still serves another action is kept.
    for (CraftingAction* provider : affected) {
        if (!provider->hasConsumers() && !provider->tryCancelAction(cancelled, returnToAvailableCounts)) {
            logErrorText(texts.cancelUnnecessary);
        }
    }

    for (uint32_t i = 0; i < inputCount; ++i) {
        for (const ItemSource& source : inputs[i].sourceOfInputItems) {
            if (source.takenFromCharacterInventory || source.subAction != nullptr) {
                logError("CraftingAction::tryCancelAction: still has existing inputs!");
            }
        }
    }
    for (uint32_t o = 0; o < outputCount; ++o) {
        const OutputHelper& output = outputs[o];
        if (output.amountAvailable == 0 && !output.dependenciesByOutputItem.empty()) {
            logErrorText(toString());
            queue->logDebugState();
            logError("CraftingAction::tryCancelAction: err01");
        }
        if (output.firstUnusedIdx != 0) {
            logError("CraftingAction::tryCancelAction: err02");
        }
        for (const CraftingAction* consumer : output.dependenciesByOutputItem) {
            if (consumer != nullptr) {
                logError("CraftingAction::tryCancelAction: err03");
            }
        }
    }

    if (isPlayerTriggered()) {
        eraseFirst(queue->list_playerActions, this);
    } else {
        eraseFirst(queue->list_subActions, this);
        if (!hasOverheadAvailable() && outputCount > 0) {
            logError("CraftingAction::tryCancelAction: assumption error 01");
        }
        for (uint32_t o = 0; o < outputCount; ++o) {
            // Cancelled actions are released for reuse, so an entry left behind would offer a
            // recycled object to later planning.
            if (outputs[o].currentlyRegisteredInSearchList) {
                queue->removeFromSearchList(*this, o);
            }
            const int32_t r = outputs[o].runningIdx;
            if (r < 0 || r >= static_cast<int32_t>(CRAFTING_SEARCH_LIST_COUNT)) {
                logError("crafting queue running idx error 06");
                continue;
            }
            const auto& list = queue->list_subActionsWithOverhead[r];
            if (std::find(list.begin(), list.end(), this) != list.end()) {
                logError("CraftingAction::tryCancelAction: err04");
            }
        }
    }
    // Recorded but not released here: callers further up the recursion may still hold this pointer
    // in affected and call hasConsumers on it.
    cancelled.push_back(this);
    return true;
}

// False can still mean progress: units promised on the way stay with the consumer, and the
// caller's next source covers the remainder.
bool CraftingPlan::findItemsInSubActionsWithOverhead(CraftingAction& consumer, CraftingAction::InputHelper& input) {
    if (input.runningIdx < 0 || input.runningIdx >= static_cast<int32_t>(CRAFTING_SEARCH_LIST_COUNT)) {
        return false;
    }
    std::vector<CraftingAction*>& list = list_subActionsWithOverhead[input.runningIdx];
    // The walk takes only the provider it stands on out of the list, so the entries
    // after it are visited as in a copy.
    size_t i = 0;
    while (i < list.size()) {
        CraftingAction* provider = list[i];
        // Taking its own output would make the action wait for itself.
        if (provider == &consumer) {
            ++i;
            continue;
        }
        uint32_t outputIdx = 0;
        if (!provider->findItemsInOverhead(&consumer, input, outputIdx)) {
            // Erasing moves the next provider to position i, so i stays. Clearing the flag lets
            // tryCancelAction list the output again later.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            provider->outputs[outputIdx].currentlyRegisteredInSearchList = false;
        } else {
            ++i;
        }
        if (input.amountMissing == 0) {
            return true;
        }
    }
    return false;
}

// Adds sub-actions one recipe run at a time. If it fails after some runs succeeded, those stay
// linked to the consumer, and cancelling the consumer undoes them.
bool CraftingPlan::findItemsForActionByNewSubcraftingAction(CraftingAction* consumer,
                                                             CraftingAction::InputHelper& input) {
    if (input.itemTemplate == nullptr) {
        logDebugState();
        logError(
            "findItemsForActionByNewSubcraftingAction: action({}) item template is null, isVQ: {}, am:{}, fufi:{}, "
            "tid:{}, tri:{}",
            consumer == nullptr ? 0 : consumer->id, isVisual() ? 1 : 0, input.amountMissing, input.firstUnfulfilledIdx,
            input.itemTemplateId, input.runningIdx);
        return false;
    }
    if (consumer == nullptr) {
        logError("findItemsForActionByNewSubcraftingAction: actionToSearchItemsFor is null, isVQ: {}",
                 isVisual() ? 1 : 0);
        return false;
    }
    const ItemTemplate& item = *input.itemTemplate;
    const uint32_t candidates = HandCraftingLimits::candidateCount(item);
    if (candidates == 0) {
        return false;
    }
    if (input.amountMissing == 0) {
        return true;
    }
    // A recipe that failed once is skipped for this input, as the loop restarts from the first
    // candidate after each success. The candidate count must stay within the size of this array.
    std::array<bool, CRAFTING_MAX_PRODUCING_RECIPES> tried{};
    bool progressed = true;
    while (progressed) {
        progressed = false;
        for (uint32_t j = 0; j < candidates; ++j) {
            if (tried[j]) {
                continue;
            }
            CraftingRecipe* recipe = item.vec_handCraftRecipesProducingItem[j];
            // Without limits no recipe counts as plannable, so the caller has to set them before
            // planning.
            if (recipe == nullptr || !recipe->isUnlocked.load() || limits == nullptr ||
                !limits->isPlannable(*recipe)) {
                tried[j] = true;
                continue;
            }
            CraftingAction* subAction = createAction(recipe, false);
            if (subAction->consumeItemsOrGenerateSubActions(false)) {
                uint32_t outputIdx = 0;
                // With 5 missing and a recipe that makes 2, three runs are needed. The first two
                // are used up and leave the search list; the third gives 1 unit, keeps 1 as
                // surplus and stays listed.
                if (!subAction->findItemsInOverhead(consumer, input, outputIdx)) {
                    removeFromSearchList(*subAction, outputIdx);
                }
                if (input.amountMissing == 0) {
                    return true;
                }
                // The same recipe first again for the rest.
                progressed = true;
                break;
            }
            tried[j] = true;
            for (uint32_t o = 0; o < subAction->outputCount; ++o) {
                if (subAction->outputs[o].firstUnusedIdx != 0) {
                    logDebugState();
                    logError("assumption error 00");
                }
            }
            std::vector<CraftingAction*> cancelled;
            // The items go back to the scratch counts, so the next candidate recipe can use them.
            if (!subAction->tryCancelAction(cancelled, true)) {
                logDebugState();
                logError("CraftingAction::consumeItemsOrGenerateSubActions couldn't cancel sub-action");
            }
            releaseCancelled(cancelled);
        }
    }
    return false;
}

// The id is raised before use, so with idGen at 0 the first action gets 1. The inputs stay open
// until the caller settles them.
CraftingAction* CraftingPlan::createAction(CraftingRecipe* recipe, bool isPlayerTriggered) {
    CraftingAction* action = acquireAction();
    action->init(++idGen, recipe, this, isPlayerTriggered);
    (isPlayerTriggered ? list_playerActions : list_subActions).push_back(action);
    return action;
}

// Callers must know that the output is not registered yet. An index outside the lists is logged
// and leaves the flag unset.
void CraftingPlan::appendToSearchList(CraftingAction& action, uint32_t outputIdx) {
    CraftingAction::OutputHelper& output = action.outputs[outputIdx];
    if (output.runningIdx < 0 || output.runningIdx >= static_cast<int32_t>(CRAFTING_SEARCH_LIST_COUNT)) {
        logError("crafting queue running idx error 04");
        return;
    }
    list_subActionsWithOverhead[output.runningIdx].push_back(&action);
    output.currentlyRegisteredInSearchList = true;
}

// The flag is cleared even when the index is rejected. An action that makes one item in two
// outputs can have two equal entries in a list, and one goes per call.
void CraftingPlan::removeFromSearchList(CraftingAction& action, uint32_t outputIdx) {
    CraftingAction::OutputHelper& output = action.outputs[outputIdx];
    output.currentlyRegisteredInSearchList = false;
    if (output.runningIdx < 0 || output.runningIdx >= static_cast<int32_t>(CRAFTING_SEARCH_LIST_COUNT)) {
        logError("crafting queue running idx error 05");
        return;
    }
    eraseFirst(list_subActionsWithOverhead[output.runningIdx], &action);
}

// Expects actions that tryCancelAction has already taken out of the plan's lists.
void CraftingPlan::releaseCancelled(std::vector<CraftingAction*>& cancelled) {
    for (CraftingAction* action : cancelled) {
        releaseAction(action);
    }
    cancelled.clear();
}

// Gives no held unit back; that is the work of tryCancelAction. The search lists repeat pointers
// to the same sub-actions, so they are cleared without a second release.
void CraftingPlan::releaseAllActions() {
    for (CraftingAction* action : list_playerActions) {
        releaseAction(action);
    }
    for (CraftingAction* action : list_subActions) {
        releaseAction(action);
    }
    list_playerActions.clear();
    list_subActions.clear();
    for (std::vector<CraftingAction*>& list : list_subActionsWithOverhead) {
        list.clear();
    }
}

// Skipping unlisted outputs limits the result to surplus that later planning could find. Slots [A,
// null, null] add 2.
void CraftingPlan::addOverheadTo(ItemSetRI& counts) const {
    for (const CraftingAction* action : list_subActions) {
        for (uint32_t o = 0; o < action->outputCount; ++o) {
            const CraftingAction::OutputHelper& output = action->outputs[o];
            if (!output.currentlyRegisteredInSearchList) {
                continue;
            }
            const auto unpromised = std::count(output.dependenciesByOutputItem.begin(),
                                               output.dependenciesByOutputItem.end(), nullptr);
            counts.addItem(output.runningIdx, static_cast<int32_t>(unpromised));
        }
    }
}
