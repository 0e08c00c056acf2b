// What leaves a crafting queue: its hash, its polling record, its visual copy, its
// savegame record and its debug dumps.
#include <algorithm>
#include <fmt/format.h>
#include <iterator>
#include <map>
#include <set>

#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/CraftingQueue.h"
#include "items/CraftingQueueData.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// The identifier of an item by running index, or "null".
std::string itemIdentifier(int32_t runningIdx) {
    // A negative index is a real case: readAction stores -1 when the item template is not found.
    // The range and null tests therefore come before the array is read, and dumps of such actions
    // still print.
    if (templateManager == nullptr || runningIdx < 0 || runningIdx >= ITEM_TEMPLATE_ARRAY_SIZE ||
        templateManager->itemTemplatesByRunningIdx[runningIdx] == nullptr) {
        return "null";
    }
    return templateManager->itemTemplatesByRunningIdx[runningIdx]->identifier;
}

// Flattens a live action into its record. Pointers to other actions become their ids, with 0 for a
// null link, so the record stays meaningful after the actions are released. The running indexes
// are left out, since readAction looks them up again from the template ids.
void writeAction(const CraftingAction& action, CraftingActionData& record) {
    record.id = action.id;
    record.recipeId = action.recipe == nullptr ? 0 : action.recipe->id;
    record.flags = action.flags;
    record.inputCount = action.inputCount;
    // Resizing makes the helper count equal inputCount, which validateAction demands. The per-unit
    // vectors inside are cleared before they are filled, so a record that is used twice does not
    // collect units from the earlier write.
    record.vec_inputHelpers.resize(action.inputCount);
    for (uint32_t i = 0; i < action.inputCount; ++i) {
        const CraftingAction::InputHelper& input = action.inputs[i];
        CraftingInputHelperData& inputRecord = record.vec_inputHelpers[i];
        inputRecord.itemTemplateId = input.itemTemplateId;
        inputRecord.amountMissing = input.amountMissing;
        inputRecord.firstUnfulfilledIdx = input.firstUnfulfilledIdx;
        inputRecord.vec_sourceOfInputItems.clear();
        for (const CraftingAction::ItemSource& source : input.sourceOfInputItems) {
            // The braces fill CraftingItemSourceData by position, so the order of its two members
            // matters here: the inventory flag first, then the provider's id.
            inputRecord.vec_sourceOfInputItems.push_back(
                {source.takenFromCharacterInventory, source.subAction == nullptr ? 0 : source.subAction->id});
        }
    }
    record.outputCount = action.outputCount;
    record.vec_outputHelpers.resize(action.outputCount);
    for (uint32_t o = 0; o < action.outputCount; ++o) {
        const CraftingAction::OutputHelper& output = action.outputs[o];
        CraftingOutputHelperData& outputRecord = record.vec_outputHelpers[o];
        outputRecord.itemTemplateId = output.itemTemplateId;
        outputRecord.amountAvailable = output.amountAvailable;
        outputRecord.firstUnusedIdx = output.firstUnusedIdx;
        outputRecord.currentlyRegisteredInSearchList = output.currentlyRegisteredInSearchList;
        outputRecord.vec_dependenciesByOutputItem.clear();
        for (const CraftingAction* consumer : output.dependenciesByOutputItem) {
            outputRecord.vec_dependenciesByOutputItem.push_back(consumer == nullptr ? 0 : consumer->id);
        }
    }
    record.ticksTotal = action.ticksTotal;
    record.ticksLeft = action.ticksLeft;
}

// Restores everything of an action except its links to other actions, because the actions they
// name may not exist yet. finalizeAfterSavegameLoad fills those in. It indexes the helper vectors
// and the action's input and output slots by the recorded counts without checking them, so the
// record must have passed validateAction.
void readAction(CraftingAction& action, const CraftingActionData& record) {
    action.id = record.id;
    action.recipe = templateManager_getCraftingRecipe(record.recipeId);
    action.flags = record.flags;
    action.ticksTotal = record.ticksTotal;
    action.ticksLeft = record.ticksLeft;
    action.outputCount = record.outputCount;
    for (uint32_t o = 0; o < record.outputCount; ++o) {
        const CraftingOutputHelperData& outputRecord = record.vec_outputHelpers[o];
        CraftingAction::OutputHelper& output = action.outputs[o];
        const ItemTemplate* item = templateManager_getItemTemplate(outputRecord.itemTemplateId);
        output.itemTemplateId = outputRecord.itemTemplateId;
        // The running index is derived from the registered template at load time rather than read
        // from the record. An unknown item gets -1, which itemIdentifier prints as "null".
        output.runningIdx = item == nullptr ? -1 : item->runningIdx;
        output.amountAvailable = outputRecord.amountAvailable;
        output.firstUnusedIdx = outputRecord.firstUnusedIdx;
        output.currentlyRegisteredInSearchList = outputRecord.currentlyRegisteredInSearchList;
        // The action may still carry consumers from an earlier use. The list stays empty until
        // finalizeAfterSavegameLoad gives it one slot per recorded unit.
        output.dependenciesByOutputItem.clear();
    }
    action.inputCount = record.inputCount;
    for (uint32_t i = 0; i < record.inputCount; ++i) {
        const CraftingInputHelperData& inputRecord = record.vec_inputHelpers[i];
        CraftingAction::InputHelper& input = action.inputs[i];
        input.itemTemplate = templateManager_getItemTemplate(inputRecord.itemTemplateId);
        input.itemTemplateId = inputRecord.itemTemplateId;
        input.runningIdx = input.itemTemplate == nullptr ? -1 : input.itemTemplate->runningIdx;
        input.amountMissing = inputRecord.amountMissing;
        input.firstUnfulfilledIdx = inputRecord.firstUnfulfilledIdx;
        // Creates one default source per recorded unit with no sub-action set.
        // finalizeAfterSavegameLoad later writes the provider into the same index, so the size has
        // to match the record here; only the inventory flag can be copied already.
        input.sourceOfInputItems.assign(inputRecord.vec_sourceOfInputItems.size(), CraftingAction::ItemSource{});
        for (size_t k = 0; k < inputRecord.vec_sourceOfInputItems.size(); ++k) {
            input.sourceOfInputItems[k].takenFromCharacterInventory =
                inputRecord.vec_sourceOfInputItems[k].takenFromCharacterInventory;
        }
    }
}

// A linear search that answers null when no action has the id; callers must handle that. Linking a
// queue runs one such search per recorded link, so the cost grows with links times actions.
CraftingAction* findById(const std::vector<CraftingAction*>& list, uint64_t id) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const CraftingAction* a) { return a->id == id; });
    return it == list.end() ? nullptr : *it;
}

// Whether every tally came out even; the first that did not is logged with its key.
template <typename Second>
bool allBalanced(const std::map<std::pair<uint64_t, Second>, int64_t>& tallies, const char* where,
                 fmt::format_string<uint64_t, Second> disagreement) {
    // Each side of a relation adds to or subtracts from the same key, so zero means both sides
    // agree. A positive rest comes from the side that counts up, a negative one from the side that
    // counts down. The map is sorted, so the entry logged is the one with the lowest key.
    for (const auto& [key, balance] : tallies) {
        if (balance != 0) {
            logErrorText(std::string(where) + ": " +
                         fmt::format(disagreement, static_cast<uint64_t>(key.first), static_cast<Second>(key.second)));
            return false;
        }
    }
    return true;
}

// The checks of one action record against its recipe.
bool validateAction(const CraftingActionData& record, bool isPlayerAction, const char* where) {
    // The recipe is the yardstick for every check below, so an unknown one ends the validation at
    // once. These checks look at one action alone; whether the ids it names exist and agree is
    // settled in validateSavegame.
    const CraftingRecipe* recipe = templateManager_getCraftingRecipe(record.recipeId);
    if (recipe == nullptr) {
        logError("{}: action {} names the unknown recipe {}", where, record.id, record.recipeId);
        return false;
    }
    // Id 0 is refused because it stands for "no action" in every link. The upper limits keep
    // readAction within the action's input and output slots, and the vector sizes must equal the
    // counts because later loops index the vectors by those counts.
    if (record.id == 0 || record.inputCount > CRAFTING_ACTION_MAX_ITEMS ||
        record.outputCount > CRAFTING_ACTION_MAX_ITEMS || record.inputCount != recipe->vec_itemInputs.size() ||
        record.outputCount != recipe->vec_itemOutputs.size() ||
        record.vec_inputHelpers.size() != record.inputCount || record.vec_outputHelpers.size() != record.outputCount) {
        logError("{}: action {} does not match recipe {} (id, input and output counts)", where, record.id,
                 recipe->identifier);
        return false;
    }
    for (uint32_t i = 0; i < record.inputCount; ++i) {
        const CraftingInputHelperData& input = record.vec_inputHelpers[i];
        const ItemAmount& amount = recipe->vec_itemInputs[i];
        const size_t units = input.vec_sourceOfInputItems.size();
        // The units before firstUnfulfilledIdx are provided for and the rest are missing, so both
        // numbers add up to the unit count: with 5 units and 2 missing the index must be 3. The
        // sum is taken in 64 bits, since in 32 bits 4294967295 + 6 would wrap to 5 and pass. The
        // negative test precedes the cast of amount.count to size_t, which would turn it into a
        // huge number.
        if (amount.itemTemplate == nullptr || amount.itemTemplate->id != input.itemTemplateId || amount.count < 0 ||
            units != static_cast<size_t>(amount.count) ||
            static_cast<uint64_t>(input.amountMissing) + input.firstUnfulfilledIdx != units) {
            logError("{}: action {} input {} does not match recipe {}", where, record.id, i, recipe->identifier);
            return false;
        }
    }
    // The flag and the list must tell the same story: populatePollingData asks the action itself
    // through isPlayerTriggered, while the links are resolved by the list an action stands in.
    if (((record.flags & CraftingAction::FLAG_PLAYER_TRIGGERED) != 0) != isPlayerAction) {
        logError("{}: action {} stands in the wrong list for its flags {}", where, record.id, record.flags);
        return false;
    }
    for (uint32_t o = 0; o < record.outputCount; ++o) {
        const CraftingOutputHelperData& output = record.vec_outputHelpers[o];
        const ItemAmount& amount = recipe->vec_itemOutputs[o];
        // Outputs of player actions are not reserved for other actions. Refusing consumers here
        // also lets validateSavegame tally the promised units from the sub-actions alone.
        if (isPlayerAction && std::any_of(output.vec_dependenciesByOutputItem.begin(),
                                          output.vec_dependenciesByOutputItem.end(),
                                          [](uint64_t consumer) { return consumer != 0; })) {
            logError("{}: player action {} has consumers", where, record.id);
            return false;
        }
        const size_t units = output.vec_dependenciesByOutputItem.size();
        // The same rule as for inputs, seen from the producing side: the units before
        // firstUnusedIdx are spoken for and amountAvailable counts the others. An output of 4
        // units with 1 still available must have index 3.
        if (amount.itemTemplate == nullptr || amount.itemTemplate->id != output.itemTemplateId || amount.count < 0 ||
            units != static_cast<size_t>(amount.count) ||
            static_cast<uint64_t>(output.amountAvailable) + output.firstUnusedIdx != units) {
            logError("{}: action {} output {} does not match recipe {}", where, record.id, o, recipe->identifier);
            return false;
        }
    }
    return true;
}

}  // namespace

// Folds the action's own numbers only. The per-unit sources and consumers are not folded one by
// one; they enter through the tallies amountMissing, firstUnfulfilledIdx, amountAvailable and
// firstUnusedIdx. Adding, dropping or reordering a field changes the hash of an unchanged state.
uint64_t CraftingAction::calculateHash() const {
    uint64_t h = 0;
    h = hashFold(h, id);
    h = hashFold(h, recipe == nullptr ? 0 : recipe->id);
    h = hashFold(h, flags);
    h = hashFold(h, inputCount);
    for (uint32_t i = 0; i < inputCount; ++i) {
        const InputHelper& input = inputs[i];
        h = hashFold(h, input.itemTemplateId);
        // The cast turns an index of -1 into 4294967295, so an unresolved item folds in as a fixed
        // unsigned value instead of depending on sign extension.
        h = hashFold(h, static_cast<uint32_t>(input.runningIdx));
        h = hashFold(h, input.amountMissing);
        h = hashFold(h, input.firstUnfulfilledIdx);
    }
    h = hashFold(h, outputCount);
    for (uint32_t o = 0; o < outputCount; ++o) {
        const OutputHelper& output = outputs[o];
        h = hashFold(h, output.itemTemplateId);
        h = hashFold(h, static_cast<uint32_t>(output.runningIdx));
        h = hashFold(h, output.amountAvailable);
        h = hashFold(h, output.firstUnusedIdx);
    }
    h = hashFold(h, ticksTotal);
    h = hashFold(h, ticksLeft);
    return h;
}

std::string CraftingAction::toString() const {
    std::string text = fmt::format("action ({}), recipe: ", id);
    text += recipe == nullptr ? "null" : recipe->identifier;
    // The queue pointer may belong to a plan that only computes how many items can be crafted,
    // which has no character. The downcast is therefore made only after isMaxCraftableCheck has
    // ruled that out; otherwise the parentId is printed as 0.
    const Character* owner = queue != nullptr && !queue->isMaxCraftableCheck()
                                 ? static_cast<const CraftingQueue*>(queue)->character
                                 : nullptr;
    appendFormatted(text,
                    ", parentId: {}, flags: {}, outputCount: {}, inputCount: {}, tickstotal: {}, ticksleft: {}",
                    owner == nullptr ? 0 : owner->characterNameHash, flags, outputCount, inputCount, ticksTotal,
                    ticksLeft);
    text += "\noutputs:\n";
    for (uint32_t o = 0; o < outputCount; ++o) {
        const OutputHelper& output = outputs[o];
        appendFormatted(text, "template({}/{}): ", output.itemTemplateId, output.runningIdx);
        text += itemIdentifier(output.runningIdx);
        appendFormatted(text, ", av:{}, idx:{}, searchList:{}, dependencies:\n",
                        output.amountAvailable, output.firstUnusedIdx, output.currentlyRegisteredInSearchList ? 1 : 0);
    }
    text += "\ninputs:\n";
    for (uint32_t i = 0; i < inputCount; ++i) {
        const InputHelper& input = inputs[i];
        appendFormatted(text, "template({}/{}): ", input.itemTemplateId, input.runningIdx);
        text += itemIdentifier(input.runningIdx);
        appendFormatted(text, ", mis:{}, idx:{}\n", input.amountMissing, input.firstUnfulfilledIdx);
    }
    return text;
}

// Combines three parts: the actions, the search lists and the owed items, with idGen folded in
// last. isBlockedByFullInventory and the visual queue are left out.
uint64_t CraftingQueue::calculateHash() const {
    uint64_t h = 0;
    for (const CraftingAction* action : list_playerActions) {
        // The action hashes are added, not folded, so the order of actions within the two lists
        // does not affect the result. The search lists below are folded id by id, so there the
        // order counts.
        h += action->calculateHash();
    }
    for (const CraftingAction* action : list_subActions) {
        h += action->calculateHash();
    }
    for (const std::vector<CraftingAction*>& list : list_subActionsWithOverhead) {
        for (const CraftingAction* action : list) {
            h = hashFold(h, action->id);
        }
    }
    // The owed items start a fold of their own, which is added to the rest afterwards. Entries are
    // folded in the order the set stores them, so two sets with equal contents in another order
    // can hash differently.
    uint64_t s = hashFold(0, static_cast<uint64_t>(static_cast<int64_t>(itemsToReturnToCharacter.count)));
    for (int32_t i = 0; i < itemsToReturnToCharacter.count; ++i) {
        const ItemTemplate* item = itemsToReturnToCharacter.templates[i];
        s = hashFold(s, item == nullptr ? 0 : item->id);
        s = hashFold(s, static_cast<uint32_t>(itemsToReturnToCharacter.counts[i]));
    }
    const uint64_t t = h + s;
    return hashFold(t, idGen) + t;
}

// Works in two passes: first it gathers the player actions into at most six runs for display, then
// it follows the owed links down from the front action to the one being crafted and reports its
// progress. The queue itself is not changed.
bool CraftingQueue::populatePollingData(CraftingQueuePollingData& record) const {
    std::fill(std::begin(record.recipeIds), std::end(record.recipeIds), 0);
    std::fill(std::begin(record.counts), std::end(record.counts), 0);
    record.currentSubActionRecipeId = 0;
    record.pendingSubActionCount = 0;
    record.groupCount = 0;
    record.progress = 0.0f;
    record.hasMoreGroups = 0;
    // Written before the test for an empty queue, because items given back by cancelling can still
    // be waiting for room when no player action is left.
    record.isBlocked = isBlockedByFullInventory ? 1 : 0;
    if (list_playerActions.empty()) {
        return false;
    }
    int32_t g = 0;
    for (const CraftingAction* action : list_playerActions) {
        const uint64_t recipeId = action->recipe == nullptr ? 0 : action->recipe->id;
        // Only neighbours are merged: recipes A, A, B, A give the groups A with 2, B with 1 and A
        // with 1. The slots were cleared to 0 above, so a first action with a nonzero recipe id
        // finds no match and opens group 0.
        if (recipeId == record.recipeIds[g]) {
            ++record.counts[g];
            continue;
        }
        // The index moves on only once a group is open; without this test the first group would
        // land in slot 1 and leave slot 0 empty.
        if (record.groupCount > 0) {
            ++g;
        }
        if (g == 6) {
            // The groups shown end here; the progress of the front action is still told.
            record.hasMoreGroups = 1;
            // Leaving here keeps index 6 from ever being used on the six-entry arrays. A seventh
            // run sets hasMoreGroups, while further actions of the sixth run were already counted
            // above and do not.
            break;
        }
        record.actionIds[g] = action->id;
        record.recipeIds[g] = recipeId;
        record.counts[g] = 1;
        ++record.groupCount;
    }

    const CraftingAction* current = list_playerActions.front();
    const CraftingAction* parent = nullptr;
    uint32_t parentInput = 0;
    // Each round steps to the first sub-action found, going through inputs and their units in
    // order, and the walk stops at an action that waits for none. If input 0 came wholly from the
    // inventory and the third unit of input 1 is owed by sub-action 9, the walk goes on from 9. It
    // ends only because the owed links hold no cycle, which validateSavegame enforces for loaded
    // queues.
    for (bool descended = true; descended;) {
        descended = false;
        for (uint32_t i = 0; i < current->inputCount && !descended; ++i) {
            for (const CraftingAction::ItemSource& source : current->inputs[i].sourceOfInputItems) {
                if (source.subAction != nullptr) {
                    parent = current;
                    parentInput = i;
                    current = source.subAction;
                    descended = true;
                    break;
                }
            }
        }
    }
    // Without a step down, the front player action is the current one and both sub-action fields
    // keep their cleared 0.
    if (!current->isPlayerTriggered() && parent != nullptr) {
        record.currentSubActionRecipeId = current->recipe == nullptr ? 0 : current->recipe->id;
        // A set is needed because one sub-action can owe several units to the same input: sources
        // 9, 9 and 12 count as 2 pending sub-actions, not 3.
        std::set<uint64_t> owing;
        for (const CraftingAction::ItemSource& source : parent->inputs[parentInput].sourceOfInputItems) {
            if (source.subAction != nullptr) {
                owing.insert(source.subAction->id);
            }
        }
        record.pendingSubActionCount = static_cast<int32_t>(owing.size());
    }
    // The zero test avoids a division by zero for an action without a duration. With 120 ticks in
    // total and 30 left the result is 0.75.
    const float progress = current->ticksTotal == 0
                               ? 0.0f
                               : 1.0f - static_cast<float>(current->ticksLeft) / static_cast<float>(current->ticksTotal);
    record.progress = std::clamp(progress, 0.0f, 1.0f);
    return true;
}

// Copies by way of a savegame record instead of cloning pointers: the record names actions by id,
// so the links are rebuilt among this queue's own actions and never point into the real queue.
// Everything held before is dropped first, because initFromSavegame appends to the action lists.
void VisualCraftingQueue::copyFromRealQueue() {
    releaseAllActions();
    itemsToReturnToCharacter = ItemSet{};
    idGen = 0;
    // The blocked flag is not part of the record, so the copy starts unblocked whatever the real
    // queue's state.
    isBlockedByFullInventory = false;
    availableItemCounts = ItemSetRI{};
    if (realQueue == nullptr) {
        return;
    }
    CraftingQueueData record;
    realQueue->toSavegame(record);
    // Validation has to come first, as the two restoring calls rely on its guarantees. Its second
    // argument only changes the wording of the log messages.
    bool error = !validateSavegame(record, true);
    if (!error) {
        initFromSavegame(record);
        finalizeAfterSavegameLoad(record, error);
    }
    if (error) {
        logError("Error detected copying copying crafting queue to visual crafting queue.");
        // A failure in the linking step can leave actions with some links set and others null.
        // Dropping them all leaves a queue without actions or owed items instead of one that is
        // half connected.
        releaseAllActions();
        itemsToReturnToCharacter = ItemSet{};
    }
}

// Writes the lists in their current order. That order matters on the way back:
// finalizeAfterSavegameLoad pairs live actions with their records by position, and the order of
// the search lists enters the hash. Every part is resized, cleared or overwritten, so the record
// may have been used before.
void CraftingQueue::toSavegame(CraftingQueueData& record) const {
    record.vec_playerActions.resize(list_playerActions.size());
    for (size_t i = 0; i < list_playerActions.size(); ++i) {
        writeAction(*list_playerActions[i], record.vec_playerActions[i]);
    }
    record.vec_subActions.resize(list_subActions.size());
    for (size_t i = 0; i < list_subActions.size(); ++i) {
        writeAction(*list_subActions[i], record.vec_subActions[i]);
    }
    for (size_t r = 0; r < CRAFTING_SEARCH_LIST_COUNT; ++r) {
        std::vector<uint64_t>& ids = record.vec_subActionsWithOverhead[r];
        ids.clear();
        for (const CraftingAction* action : list_subActionsWithOverhead[r]) {
            ids.push_back(action->id);
        }
    }
    ItemSets::toSavegame(itemsToReturnToCharacter, record.itemSet_itemsToReturnToCharacter);
    record.idGen = idGen;
}

bool CraftingQueue::validateSavegame(const CraftingQueueData& record, bool visual) {
    const char* where = visual ? "VisualCraftingQueue::copyFromRealQueue" : "CraftingQueue::initFromSavegame";
    // Actions by id; sub-actions separately, since only they can owe units.
    std::map<uint64_t, const CraftingActionData*> actions;
    // Each entry points into the record's own vectors, so the record must stay unchanged while the
    // maps are in use.
    std::map<uint64_t, const CraftingActionData*> subActions;
    for (const auto* list : {&record.vec_playerActions, &record.vec_subActions}) {
        for (const CraftingActionData& action : *list) {
            // Every action passes its own check before any links are compared. The later steps
            // build on that: they look up item templates by recorded id and take ids to be
            // nonzero.
            if (!validateAction(action, list == &record.vec_playerActions, where)) {
                return false;
            }
            if (!actions.emplace(action.id, &action).second) {
                logError("{}: action id {} given twice", where, action.id);
                return false;
            }
            if (list == &record.vec_subActions) {
                subActions.emplace(action.id, &action);
            }
        }
    }
    // Every owed unit must be promised by its provider, unit for unit, and the owed
    // links must end: the tick follows them down to the action it runs.
    std::map<std::pair<uint64_t, uint64_t>, int64_t> owedByProviderAndConsumer;
    for (const auto& [id, action] : actions) {
        for (const CraftingInputHelperData& input : action->vec_inputHelpers) {
            for (const CraftingItemSourceData& source : input.vec_sourceOfInputItems) {
                if (source.subActionId == 0) {
                    continue;
                }
                if (subActions.count(source.subActionId) == 0) {
                    logError("CraftingAction::ItemSource::finalizeAfterSavegameLoad: missing action, vq: {}",
                             visual ? 1 : 0);
                    return false;
                }
                // The consuming side counts up and the providing side below counts down under the
                // same key. If action 7 waits for 2 units of sub-action 9, the key {9, 7} reaches
                // 2, and 9 must name 7 in two output units to bring it back to 0. Named once, a
                // rest of 1 remains and the record is refused.
                ++owedByProviderAndConsumer[{source.subActionId, id}];
            }
        }
    }
    for (const auto& [id, action] : subActions) {
        for (const CraftingOutputHelperData& output : action->vec_outputHelpers) {
            for (uint64_t consumer : output.vec_dependenciesByOutputItem) {
                if (consumer == 0) {
                    continue;
                }
                if (actions.count(consumer) == 0) {
                    logError("CraftingAction::finalizeAfterSavegameLoad couldn't find action (output)");
                    return false;
                }
                --owedByProviderAndConsumer[{id, consumer}];
            }
        }
    }
    if (!allBalanced(owedByProviderAndConsumer, where, "sub-action {} and action {} disagree on the units owed")) {
        return false;
    }
    // An explicit stack replaces recursion, so a long chain of sub-actions in a record cannot
    // exhaust the call stack. Each stack entry holds an action id and the position of the next
    // link to follow.
    std::map<uint64_t, int> state;
    std::vector<std::pair<uint64_t, size_t>> stack;
    for (const auto& [start, unused] : actions) {
        if (state[start] != 0) {
            continue;
        }
        // Depth-first over the owed links: 1 on the path, 2 done.
        state[start] = 1;
        stack.push_back({start, 0});
        std::vector<uint64_t> edges;
        while (!stack.empty()) {
            auto& [id, next] = stack.back();
            // The links are collected anew each time an action is back on top. The record does not
            // change, so they come out in the same order and the saved position still fits.
            edges.clear();
            for (const CraftingInputHelperData& input : actions[id]->vec_inputHelpers) {
                for (const CraftingItemSourceData& source : input.vec_sourceOfInputItems) {
                    if (source.subActionId != 0) {
                        edges.push_back(source.subActionId);
                    }
                }
            }
            if (next >= edges.size()) {
                state[id] = 2;
                stack.pop_back();
                continue;
            }
            // Advancing the position writes into the stack's top entry through a reference. This
            // must happen before the push below, which may move the stack's storage and leave that
            // reference dangling.
            const uint64_t target = edges[next++];
            // Meeting an action that is still on the path closes a cycle. If 5 waits for 8 and 8
            // waits for 5, the walk starts at 5, pushes 8 and finds 5 marked 1. An action in state
            // 2 is merely shared by several consumers and needs no second visit.
            if (state[target] == 1) {
                logError("{}: action {} owes, through its sub-actions, to itself", where, target);
                return false;
            }
            if (state[target] == 0) {
                state[target] = 1;
                stack.push_back({target, 0});
            }
        }
    }
    // The search lists hold exactly the registered outputs of sub-actions.
    std::map<std::pair<uint64_t, int32_t>, int64_t> registered;
    for (const auto& [id, action] : actions) {
        for (const CraftingOutputHelperData& output : action->vec_outputHelpers) {
            if (output.currentlyRegisteredInSearchList) {
                if (subActions.count(id) == 0) {
                    logError("{}: player action {} stands in a search list", where, id);
                    return false;
                }
                // The key pairs the sub-action with the running index of the output's item, which
                // is also the number of the search list it belongs in. The lookup result is used
                // directly because validateAction has already matched the id to the item of a
                // known recipe.
                ++registered[{id, templateManager_getItemTemplate(output.itemTemplateId)->runningIdx}];
            }
        }
    }
    for (int32_t r = 0; r < static_cast<int32_t>(CRAFTING_SEARCH_LIST_COUNT); ++r) {
        for (uint64_t id : record.vec_subActionsWithOverhead[r]) {
            if (subActions.count(id) == 0) {
                logError("CraftingQueue::finalizeAfterSavegameLoad: missing subaction");
                return false;
            }
            // An id listed without a registered output drives the balance to -1, as does one
            // listed twice for a single output. A registered output missing from its list leaves
            // 1. All three are refused.
            --registered[{id, r}];
        }
    }
    if (!allBalanced(registered, where, "sub-action {} and search list {} disagree")) {
        return false;
    }
    return ItemSets::validateSavegame(record.itemSet_itemsToReturnToCharacter, where);
}

// Creates the actions without their links; finalizeAfterSavegameLoad must follow with the same
// record. It appends to the lists, so the queue has to be without actions beforehand.
void CraftingQueue::initFromSavegame(const CraftingQueueData& record) {
    for (const CraftingActionData& actionRecord : record.vec_playerActions) {
        CraftingAction* action = acquireAction();
        action->queue = this;
        readAction(*action, actionRecord);
        list_playerActions.push_back(action);
    }
    for (const CraftingActionData& actionRecord : record.vec_subActions) {
        CraftingAction* action = acquireAction();
        action->queue = this;
        readAction(*action, actionRecord);
        list_subActions.push_back(action);
    }
    ItemSets::initFromSavegame(itemsToReturnToCharacter, record.itemSet_itemsToReturnToCharacter);
    // idGen enters calculateHash, so it must come back with the actions for a restored queue to
    // hash like the saved one.
    idGen = record.idGen;
}

// Turns recorded ids into pointers once all actions exist, which is why it cannot be merged into
// initFromSavegame: an action may name one that stands later in the lists. The error flag is read
// as well as written, and if it is already true on entry nothing is linked.
void CraftingQueue::finalizeAfterSavegameLoad(const CraftingQueueData& record, bool& error) {
    auto finalize = [&](CraftingAction& action, const CraftingActionData& actionRecord) {
        for (uint32_t o = 0; o < action.outputCount; ++o) {
            const std::vector<uint64_t>& ids = actionRecord.vec_outputHelpers[o].vec_dependenciesByOutputItem;
            std::vector<CraftingAction*>& dependencies = action.outputs[o].dependenciesByOutputItem;
            dependencies.assign(ids.size(), nullptr);
            for (size_t k = 0; k < ids.size(); ++k) {
                if (ids[k] == 0) {
                    continue;
                }
                // A consumer can be a player action or a sub-action, so both lists are searched.
                // Providers, further down, are looked up among the sub-actions alone, since only
                // those owe units.
                CraftingAction* consumer = findById(list_playerActions, ids[k]);
                if (consumer == nullptr) {
                    consumer = findById(list_subActions, ids[k]);
                }
                if (consumer == nullptr) {
                    logError("CraftingAction::finalizeAfterSavegameLoad couldn't find action (output)");
                }
                dependencies[k] = consumer;
            }
        }
        for (uint32_t i = 0; i < action.inputCount && !error; ++i) {
            const auto& sources = actionRecord.vec_inputHelpers[i].vec_sourceOfInputItems;
            for (size_t k = 0; k < sources.size() && !error; ++k) {
                if (sources[k].subActionId == 0) {
                    continue;
                }
                CraftingAction* provider = findById(list_subActions, sources[k].subActionId);
                if (provider == nullptr) {
                    error = true;
                    logError("CraftingAction::ItemSource::finalizeAfterSavegameLoad: missing action, vq: {}",
                             isVisual() ? 1 : 0);
                }
                action.inputs[i].sourceOfInputItems[k].subAction = provider;
            }
        }
    };
    for (size_t i = 0; i < list_playerActions.size() && !error; ++i) {
        // Live action and record are matched by index. This holds as long as nothing has been
        // added, removed or reordered since initFromSavegame filled the lists.
        finalize(*list_playerActions[i], record.vec_playerActions[i]);
    }
    for (size_t i = 0; i < list_subActions.size() && !error; ++i) {
        finalize(*list_subActions[i], record.vec_subActions[i]);
    }
    if (error) {
        return;
    }
    // The search lists are filled only after linking succeeded, and in recorded order, since that
    // order is part of the hash.
    for (size_t r = 0; r < CRAFTING_SEARCH_LIST_COUNT; ++r) {
        for (uint64_t id : record.vec_subActionsWithOverhead[r]) {
            CraftingAction* action = findById(list_subActions, id);
            if (action == nullptr) {
                logError("CraftingQueue::finalizeAfterSavegameLoad: missing subaction");
                continue;
            }
            list_subActionsWithOverhead[r].push_back(action);
        }
    }
}

// Works on a record that failed validation, so it relies on none of the rules checked there: it
// walks the vectors by their real sizes and ignores the recorded counts. Items are added to what
// the set already holds.
void CraftingQueue::collectHeldItems(const CraftingQueueData& record, ItemSet& items) {
    auto hold = [&](uint64_t itemTemplateId, int64_t count) {
        ItemTemplate* item = itemTemplateId == 0 ? nullptr : templateManager_getItemTemplate(itemTemplateId);
        if (count <= 0) {
            return;
        }
        // The count is capped before it is narrowed to 32 bits, so a huge number cannot turn
        // negative. An unknown item or a refusal by addItem is logged and the remaining items are
        // still collected.
        if (item == nullptr || !ItemSets::addItem(items, item, static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)))) {
            logError("CraftingQueue: {} of item {} from a refused crafting queue cannot be given back", count,
                     itemTemplateId);
        }
    };
    for (const auto* list : {&record.vec_playerActions, &record.vec_subActions}) {
        for (const CraftingActionData& action : *list) {
            for (const CraftingInputHelperData& input : action.vec_inputHelpers) {
                // Only units flagged as taken from the inventory count. With 5 units, 3 of them
                // taken and 2 owed by a sub-action, 3 are held here; what the sub-action itself
                // took is counted when its own record is visited.
                hold(input.itemTemplateId,
                     std::count_if(input.vec_sourceOfInputItems.begin(), input.vec_sourceOfInputItems.end(),
                                   [](const CraftingItemSourceData& s) { return s.takenFromCharacterInventory; }));
            }
        }
    }
    const ItemSetData& owed = record.itemSet_itemsToReturnToCharacter;
    // The recorded size is unchecked at this point, so it is capped at the number of entries an
    // item set can have before it is used as an index bound.
    for (uint32_t i = 0; i < std::min<uint32_t>(owed.size, ITEM_SET_MAX_ENTRIES); ++i) {
        hold(owed.templateIdArray[i], owed.countArray[i]);
    }
}

// Gathers the whole state into one text and logs it in a single call. Actions in a search list are
// printed a second time under that list's number, and empty lists are skipped to keep the dump
// readable.
void CraftingQueue::logDebugState() const {
    std::string text = fmt::format("vq: {}, idgen: {}, player actions:\n", isVisual() ? 1 : 0, idGen);
    for (const CraftingAction* action : list_playerActions) {
        text += action->toString();
    }
    text += "\n\n subActions:\n";
    for (const CraftingAction* action : list_subActions) {
        text += action->toString();
    }
    for (size_t r = 0; r < CRAFTING_SEARCH_LIST_COUNT; ++r) {
        if (list_subActionsWithOverhead[r].empty()) {
            continue;
        }
        appendFormatted(text, "\n[array/{}]", r);
        for (const CraftingAction* action : list_subActionsWithOverhead[r]) {
            text += action->toString();
        }
    }
    text += "\n\nitemset: ";
    appendFormatted(text, "is: [s:{}|", itemsToReturnToCharacter.count);
    for (int32_t i = 0; i < itemsToReturnToCharacter.count; ++i) {
        const ItemTemplate* item = itemsToReturnToCharacter.templates[i];
        appendFormatted(text, "({0},{1})", item == nullptr ? 0 : item->id,
                        itemsToReturnToCharacter.counts[i]);
    }
    text += "]";
    logInfoText(text);
}
