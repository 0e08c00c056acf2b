/*
 * Lets the host act on characters: crafting, fuel, positions, inventories and item sets. Ids are
 * first resolved to objects, and a failed lookup ends the call with a zero or false result, or
 * with no action. A crafting interaction can run on the visual queue, which writes its outcome
 * into the result record, or on the real queue. A validating run on the real queue compares its
 * count with that record and, for the client character, resets the visual queue from the real one
 * if they differ.
 */
#include "exports/CharacterExports.h"

#include <algorithm>
#include <cstring>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "exports/ExportChecks.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/StringHash.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/CraftingQueue.h"
#include "items/InventoryRegistry.h"
#include "items/ItemSet.h"
#include "items/JetpackFuel.h"
#include "templates/TemplateManager.h"

namespace {

// The interaction types that the switch in character_craftingQueueInteraction accepts; other
// values are logged and change nothing.
constexpr int32_t INTERACTION_PUSH = 0;
constexpr int32_t INTERACTION_CANCEL = 1;

// Logs the failure under the calling export's name, so callers need only test for null.
CraftingRecipe* recipeFor(const char* exportName, uint64_t recipeId) {
    CraftingRecipe* recipe = templateManager_getCraftingRecipe(recipeId);
    if (recipe == nullptr) {
        logError("{}: invalid craftingRecipe id: {}", exportName, recipeId);
    }
    return recipe;
}

// An inventory named by entity id, or null after "<export>: target inventory: <id>".
QuorInventory* targetInventory(const char* exportName, uint64_t inventoryEntityId) {
    // A missing registry is treated like an unknown id, so callers have a single failure to
    // handle.
    QuorInventory* inventory = inventoryRegistry == nullptr ? nullptr : inventoryRegistry->findInventory(inventoryEntityId);
    if (inventory == nullptr) {
        logError("{}: target inventory: {}", exportName, inventoryEntityId);
    }
    return inventory;
}

// An item set from the host: at most 256 entries whose items are registered templates.
bool hostItemSetValid(const char* exportName, const ItemSet* set) {
    if (!pointerGiven(exportName, set, "item set")) {
        return false;
    }
    // The count comes from the host and bounds the loop below, so it must be checked before any
    // entry is read. An empty set passes.
    if (set->count < 0 || set->count > ITEM_SET_MAX_ENTRIES) {
        logError("{}: item set of {} entries", exportName, set->count);
        return false;
    }
    for (int32_t i = 0; i < set->count; ++i) {
        const ItemTemplate* item = set->templates[i];
        // Empty entries are allowed inside the counted range and are skipped.
        if (item == nullptr) {
            continue;
        }
        // Without a template manager the list is empty, so any entry that names an item is
        // refused.
        const auto& registered = templateManager == nullptr ? decltype(templateManager->itemTemplatesByRunningIdx){}
                                                            : templateManager->itemTemplatesByRunningIdx;
        // The host's pointer is only compared with the registered ones and never followed, so a
        // bad address is rejected without being read.
        if (std::find(registered.begin(), registered.end(), item) == registered.end()) {
            logError("{}: item set entry {} is not a registered item", exportName, i);
            return false;
        }
    }
    return true;
}

// The prediction's queue is there only for the local player with visual inventories.
bool visualQueueGiven(const Character& character) {
    // Both queue helpers ask this before they use the visual queue's pointer, which is null for
    // characters without a prediction.
    if (character.visualCraftingQueue == nullptr) {
        logError("character_craftingQueueInteraction: no visual crafting queue for {}", character.characterNameHash);
    }
    return character.visualCraftingQueue != nullptr;
}

// The record works in two directions. With applyToVisualQueue it receives the predicted count;
// with validatePrediction it must already hold that count and is only read.
void pushToQueue(Character& character, uint64_t recipeId, int32_t count, bool validatePrediction,
                 bool applyToVisualQueue, CraftingQueueInteractionResult& result) {
    const char* name = "character_craftingQueueInteraction";
    CraftingRecipe* recipe = recipeFor(name, recipeId);
    if (recipe == nullptr) {
        return;
    }
    // Characters may craft only recipes that carry the hand crafting tag. Tags are compared as
    // hashes, so the name has to go through the same hash function as the stored ones.
    const uint64_t handCraftingTag = caseInsensitiveStringHash(HAND_CRAFTING_TAG);
    if (std::find(recipe->vec_tagHashes.begin(), recipe->vec_tagHashes.end(), handCraftingTag) ==
        recipe->vec_tagHashes.end()) {
        logError("character_craftingQueueInteraction: crafting recipe not allowed for character, id: {}", recipeId);
        return;
    }
    // The count is cast to unsigned below, where -1 would turn into 4294967295, so negative values
    // must stop here.
    if (count < 0) {
        logError("character_craftingQueueInteraction: invalid count: {}", count);
        return;
    }
    VisualCraftingQueue* visual = character.visualCraftingQueue.get();
    // The prediction path returns before the real queue is touched, so a predicted push never
    // changes the real state.
    if (applyToVisualQueue) {
        if (!visualQueueGiven(character)) {
            return;
        }
        result.count = visual->queueCraftingAction(recipe, static_cast<uint32_t>(count));
        return;
    }
    const uint32_t queued = character.craftingQueue->queueCraftingAction(recipe, static_cast<uint32_t>(count));
    // Only the client character is compared. If the record says 5 and the real queue accepted 3,
    // the warning shows c:5, r:3 and the visual queue is rebuilt from the real one.
    if (validatePrediction && character.isClientCharacter && queued != result.count) {
        logWarning("CraftingQueueLagCompPredictionError (push) c:{}, r:{}", result.count, queued);
        if (visual != nullptr) {
            visual->copyFromRealQueue();
        }
    }
}

// Works like the push, but the record also carries the id cancelled last, because the real run may
// need it to find the action.
void cancelInQueue(Character& character, uint64_t actionId, int32_t count, bool validatePrediction,
                   bool applyToVisualQueue, CraftingQueueInteractionResult& result) {
    VisualCraftingQueue* visual = character.visualCraftingQueue.get();
    if (applyToVisualQueue) {
        if (!visualQueueGiven(character)) {
            return;
        }
        // Starts at 0, so the record gets 0 if the queue reports no cancelled id.
        uint64_t lastCancelledId = 0;
        result.count = visual->cancelCraftingAction(actionId, count, lastCancelledId);
        result.lastCancelledId = lastCancelledId;
        return;
    }
    uint64_t lastCancelledId = 0;
    uint32_t cancelled = character.craftingQueue->cancelCraftingAction(actionId, count, lastCancelledId);
    // Only a validating call tries again, since only then does the record hold a predicted id. The
    // second count replaces the first: if the first try cancels 0 and the retry cancels 2, then 2
    // is compared with the prediction.
    if (validatePrediction && cancelled == 0) {
        // The prediction names the id it cancelled last.
        cancelled = character.craftingQueue->cancelCraftingAction(result.lastCancelledId, count, lastCancelledId);
    }
    if (validatePrediction && character.isClientCharacter && cancelled != result.count) {
        logWarning("CraftingQueueLagCompPredictionError (cancel) c:{}, r:{}", result.count, cancelled);
        if (visual != nullptr) {
            visual->copyFromRealQueue();
        }
    }
}

}  // namespace

// Which queue is used depends on the flags, while interactionType selects push or cancel. The id
// is a recipe id for a push and an action id for a cancel.
NATIVE_EXPORT void character_craftingQueueInteraction(uint64_t characterNameHash, int32_t interactionType,
                                                      uint64_t id, int32_t count, uint64_t validatePrediction,
                                                      uint64_t applyToVisualQueue,
                                                      CraftingQueueInteractionResult* result) {
    const char* name = "character_craftingQueueInteraction";
    // The record is required even for a plain run on the real queue, as the helpers take it by
    // reference.
    if (!pointerGiven(name, result, "result")) {
        return;
    }
    Character* character = characterForExport(name, characterNameHash);
    if (character == nullptr) {
        return;
    }
    // Both flags count only when exactly 1.
    const bool validate = validatePrediction == 1;
    // If both flags are 1, the visual queue wins and nothing is validated, because the helpers
    // return early on that path.
    const bool visual = applyToVisualQueue == 1;
    switch (interactionType) {
        case INTERACTION_PUSH:
            pushToQueue(*character, id, count, validate, visual, *result);
            break;
        case INTERACTION_CANCEL:
            cancelInQueue(*character, id, count, validate, visual, *result);
            break;
        default:
            logError("character_craftingQueueInteraction: invalid interactionTye: {}", interactionType);
            break;
    }
}

// Hands out the hashes stored on the character and computes nothing new. Either both outputs are
// written or neither is.
NATIVE_EXPORT void character_getLastHashData(uint64_t characterNameHash, uint64_t* inventoryHash,
                                             uint64_t* craftingQueueHash) {
    const char* name = "character_getLastHashData";
    if (!pointerGiven(name, inventoryHash, "inventory hash") ||
        !pointerGiven(name, craftingQueueHash, "crafting queue hash")) {
        return;
    }
    if (Character* character = characterForExport(name, characterNameHash)) {
        *inventoryHash = character->lastInventoryHash;
        *craftingQueueHash = character->lastCraftingQueueHash;
    }
}

NATIVE_EXPORT int32_t character_getMaxCraftableAmount(uint64_t characterNameHash, uint64_t recipeId,
                                                      HostBool useVisual, int32_t max) {
    const char* name = "character_getMaxCraftableAmount";
    Character* character = characterForExport(name, characterNameHash);
    // The recipe is looked up only for a known character, so a null recipe stands for either
    // failure.
    CraftingRecipe* recipe = character == nullptr ? nullptr : recipeFor(name, recipeId);
    return recipe == nullptr ? 0 : character->getMaxCraftableAmount(*recipe, hostBool(useVisual), max, nullptr, 0);
}

// Runs the same calculation as character_getMaxCraftableAmount with a maximum of 1, but for the
// bytes it fills on the way; the returned amount is dropped.
NATIVE_EXPORT void character_getDataForCraftableTooltip(uint64_t characterNameHash, uint64_t recipeId,
                                                        HostBool useVisual, uint8_t* bytes, uint32_t byteCount) {
    const char* name = "character_getDataForCraftableTooltip";
    if (byteCount > 0 && !pointerGiven(name, bytes, "byte")) {
        return;
    }
    // Clearing comes before the lookups, so an unknown character or recipe leaves zeros and not
    // old tooltip data.
    if (byteCount > 0) {
        std::memset(bytes, 0, byteCount);
    }
    Character* character = characterForExport(name, characterNameHash);
    CraftingRecipe* recipe = character == nullptr ? nullptr : recipeFor(name, recipeId);
    if (recipe != nullptr) {
        character->getMaxCraftableAmount(*recipe, hostBool(useVisual), 1, bytes, byteCount);
    }
}

// Gives 0 for an unknown character or item, the same value as for an amount of zero.
NATIVE_EXPORT int32_t character_checkIsAvailable(uint64_t characterNameHash, uint64_t itemTemplateId,
                                                 uint32_t count, HostBool useVisual) {
    const char* name = "character_checkIsAvailable";
    Character* character = characterForExport(name, characterNameHash);
    if (character == nullptr) {
        return 0;
    }
    ItemTemplate* item = templateManager_getItemTemplate(itemTemplateId);
    if (item == nullptr) {
        logError("character_checkIsAvailable: invalid item template id: {}", itemTemplateId);
        return 0;
    }
    return character->checkIsAvailable(*item, count, hostBool(useVisual));
}

NATIVE_EXPORT void character_populateMaxCraftableArray(uint64_t characterNameHash, int32_t* counts,
                                                       int32_t capacity) {
    const char* name = "character_populateMaxCraftableArray";
    // The size must match exactly, because copyMaxCraftableCounts receives only the pointer and
    // cannot limit itself to a smaller array.
    if (capacity != CRAFTING_RECIPE_ARRAY_SIZE) {
        logError("character_populateMaxCraftableArray: invalid array size");
        return;
    }
    if (!pointerGiven(name, counts, "count array")) {
        return;
    }
    if (Character* character = characterForExport(name, characterNameHash)) {
        character->copyMaxCraftableCounts(counts);
    }
}

NATIVE_EXPORT void character_triggerManualMaxCraftableRefresh(uint64_t characterNameHash) {
    if (Character* character = characterForExport("character_triggerManualMaxCraftableRefresh", characterNameHash)) {
        // Only counts the request; nothing is recalculated during this call.
        ++character->manualMaxCraftableRefreshRequests;
    }
}

NATIVE_EXPORT bool nativeCraftingQueue_populatePollingData(uint64_t characterNameHash,
                                                           CraftingQueuePollingData* record) {
    const char* name = "nativeCraftingQueue_populatePollingData";
    CharacterManager* manager = characterManagerForExport(name);
    if (manager == nullptr || !pointerGiven(name, record, "record")) {
        return false;
    }
    // A character the host polls before it exists has nothing to show yet.
    Character* character = manager->findCharacter(characterNameHash);
    if (character == nullptr) {
        return false;
    }
    // The player sees the prediction when there is one.
    const CraftingQueue* queue = character->craftingQueue.get();
    // Follows the links to the last queue in the chain. The chain must end in a queue without a
    // visualQueue, or the loop would not finish.
    while (queue->visualQueue != nullptr) {
        queue = queue->visualQueue;
    }
    return queue->populatePollingData(*record);
}

// The character only has to exist. The fuel is looked for in the inventory named by the second id,
// which is not checked against the character's own.
NATIVE_EXPORT bool character_checkHasAvailableFuelForJetpack(uint64_t characterNameHash, uint64_t inventoryEntityId) {
    const char* name = "character_checkHasAvailableFuelForJetpack";
    if (characterForExport(name, characterNameHash) == nullptr) {
        return false;
    }
    const QuorInventory* inventory = targetInventory(name, inventoryEntityId);
    return inventory != nullptr && JetpackFuel::hasAvailable(*inventory);
}

// Takes fuel out of the inventory, unlike the check above. If a lookup fails, the fuel value is
// left as it was.
NATIVE_EXPORT bool character_consumeFuelForJetpack(uint64_t characterNameHash, uint64_t inventoryEntityId,
                                                   uint64_t* fuelValue) {
    const char* name = "character_consumeFuelForJetpack";
    if (!pointerGiven(name, fuelValue, "fuel value") || characterForExport(name, characterNameHash) == nullptr) {
        return false;
    }
    QuorInventory* inventory = targetInventory(name, inventoryEntityId);
    return inventory != nullptr && JetpackFuel::consume(*inventory, *fuelValue);
}

NATIVE_EXPORT uint64_t character_getTotalFuelValueFromInventory(uint64_t inventoryEntityId, HostBool useVisual) {
    const QuorInventory* inventory = targetInventory("character_getTotalFuelValueFromInventory", inventoryEntityId);
    if (inventory == nullptr) {
        return 0;
    }
    // The visual inventory is used only if the host asks for it, the feature is on and this
    // inventory has one. Otherwise the real inventory is counted, without an error.
    const bool visual = hostBool(useVisual) && pluginManager.visualInventoriesEnabled &&
                        inventory->visualInventory != nullptr;
    // The cast gives both branches the common base type, so either inventory can be passed by
    // reference.
    return JetpackFuel::totalValue(visual ? static_cast<const QuorInventoryInternal&>(*inventory->visualInventory)
                                          : *inventory);
}

NATIVE_EXPORT void character_ensureInventorySize(uint64_t characterNameHash, uint32_t extraSlots) {
    if (Character* character = characterForExport("character_ensureInventorySize", characterNameHash)) {
        character->ensureInventorySize(extraSlots);
    }
}

// Here name is the new character's name, so the name used for logging is exportName. The inventory
// id is written only if createCharacter returns a character.
NATIVE_EXPORT void characterManager_createNew(uint64_t characterNameHash, const char* name,
                                              uint64_t* inventoryEntityId) {
    const char* exportName = "characterManager_createNew";
    if (!pointerGiven(exportName, name, "name") || !pointerGiven(exportName, inventoryEntityId, "inventory id")) {
        return;
    }
    CharacterManager* manager = characterManagerForExport(exportName);
    if (manager == nullptr) {
        return;
    }
    if (Character* character = manager->createCharacter(characterNameHash, name)) {
        *inventoryEntityId = character->inventory.entityId;
    }
}

NATIVE_EXPORT void characterManager_setClientCharacter(uint64_t characterNameHash) {
    // Reads the global manager directly, so a missing manager and a refused character end in the
    // same message.
    if (characterManager == nullptr || !characterManager->setClientCharacter(characterNameHash)) {
        logError("characterManager_setClientCharacter: couldn't get client character!");
    }
}

// An unknown character is passed over without a message from this function.
NATIVE_EXPORT void characterManager_setLastCharacterPosition(uint64_t characterNameHash, float x, float y, float z) {
    CharacterManager* manager = characterManagerForExport("characterManager_setLastCharacterPosition");
    Character* character = manager == nullptr ? nullptr : manager->findCharacter(characterNameHash);
    if (character != nullptr) {
        character->lastPosition = {x, y, z};
    }
}

NATIVE_EXPORT void characterManager_setCharacterCraftingSpeedDecrementPercentage(int64_t percentage_fpm) {
    if (CharacterManager* manager =
            characterManagerForExport("characterManager_setCharacterCraftingSpeedDecrementPercentage")) {
        // Kept on the manager, so it is one value for the whole game and not one per character.
        manager->craftingSpeedDecrementPercentage = percentage_fpm;
    }
}

NATIVE_EXPORT bool characterManager_validateItemRequirementTask(uint64_t itemTemplateId, int32_t required,
                                                                int32_t* found) {
    const char* name = "characterManager_validateItemRequirementTask";
    CharacterManager* manager = characterManagerForExport(name);
    if (manager == nullptr || !pointerGiven(name, found, "found")) {
        return false;
    }
    *found = 0;
    // The found count has already been reset, so an unknown item reports 0 found along with false.
    const ItemTemplate* item = templateManager_getItemTemplate(itemTemplateId);
    return item != nullptr && manager->validateItemRequirementTask(*item, required, *found);
}

// Returns 0 where no building stands, 2 for world decor and 1 for any other building. Without a
// manager the answer is 0 too.
NATIVE_EXPORT int32_t characterManager_getMovementSoundPackForBlock(int32_t x, int32_t y, int32_t z) {
    BuildingManager* manager = buildingManagerForExport("characterManager_getMovementSoundPackForBlock");
    if (manager == nullptr) {
        return 0;
    }
    const BuildableEntity* building = manager->quadTree_buildings.findAtBlock(x, y, z);
    if (building == nullptr) {
        return 0;
    }
    return entityIdTag(building->id) == EntityIdTag::WORLD_DECOR ? 2 : 1;
}

NATIVE_EXPORT void _characterManager_createDifferenceItemSet(ItemSet* out, const ItemSet* minuend,
                                                             const ItemSet* subtrahend) {
    const char* name = "_characterManager_createDifferenceItemSet";
    // Both inputs must pass before they are copied below, since copying reads memory supplied by
    // the host.
    if (!pointerGiven(name, out, "out") || !hostItemSetValid(name, minuend) || !hostItemSetValid(name, subtrahend)) {
        return;
    }
    // The host may pass one set twice.
    ItemSet difference;
    // The inputs are copied and the difference is built in a local set, so out may even be one of
    // the inputs: it is written only once the calculation is done.
    CharacterManager::createDifferenceItemSet(difference, ItemSet(*minuend), ItemSet(*subtrahend));
    *out = difference;
}

NATIVE_EXPORT bool _characterManager_tryGiveBackCraftingRecipeCosts(uint64_t inventoryPtr, uint64_t recipeId) {
    InventoryRegistry* registry = inventoryRegistryForExport("_characterManager_tryGiveBackCraftingRecipeCosts");
    if (registry == nullptr) {
        return false;
    }
    // The host passes an address as a number. It is searched for in the registry and not cast to a
    // pointer, so an address that isn't registered gives null and the call returns false.
    QuorInventory* inventory = registry->findInventoryByAddress(inventoryPtr);
    const CraftingRecipe* recipe = templateManager_getCraftingRecipe(recipeId);
    return inventory != nullptr && recipe != nullptr &&
           CharacterManager::tryGiveBackCraftingRecipeCosts(*inventory, *recipe);
}
