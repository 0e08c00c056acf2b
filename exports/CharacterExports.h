#pragma once
// The characters' C interface. Characters are named by the host's 64-bit hash of their
// name; a hash, recipe, item or inventory that does not exist is logged and answered
// with false, 0 or nothing, leaving the outputs untouched. useVisual,
// applyToVisualQueue and validatePrediction select the local player's visual inventory
// and crafting queue (only while visual inventories are enabled).
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"

struct ItemSet;
struct CraftingQueuePollingData;

// The answer of a crafting-queue interaction; the prediction's answer comes back in it
// with validatePrediction.
struct CraftingQueueInteractionResult {
    uint64_t count;
    uint64_t lastCancelledId;
};
static_assert(sizeof(CraftingQueueInteractionResult) == 16);

// Crafting; interactionType 0 pushes count of the recipe id, 1 cancels count of the run
// starting at the action id.
NATIVE_EXPORT void character_craftingQueueInteraction(uint64_t characterNameHash, int32_t interactionType,
                                                      uint64_t id, int32_t count, uint64_t validatePrediction,
                                                      uint64_t applyToVisualQueue,
                                                      CraftingQueueInteractionResult* result);
NATIVE_EXPORT void character_getLastHashData(uint64_t characterNameHash, uint64_t* inventoryHash,
                                             uint64_t* craftingQueueHash);
NATIVE_EXPORT int32_t character_getMaxCraftableAmount(uint64_t characterNameHash, uint64_t recipeId,
                                                      HostBool useVisual, int32_t max);
// One byte per recipe input (at most byteCount): 2 in stock, 1 craftable, 0 missing.
NATIVE_EXPORT void character_getDataForCraftableTooltip(uint64_t characterNameHash, uint64_t recipeId,
                                                        HostBool useVisual, uint8_t* bytes, uint32_t byteCount);
// 2 held, 1 craftable by hand, 0 neither.
NATIVE_EXPORT int32_t character_checkIsAvailable(uint64_t characterNameHash, uint64_t itemTemplateId,
                                                 uint32_t count, HostBool useVisual);
// The local player's background results, by recipe running index; capacity must be 512.
NATIVE_EXPORT void character_populateMaxCraftableArray(uint64_t characterNameHash, int32_t* counts,
                                                       int32_t capacity);
NATIVE_EXPORT void character_triggerManualMaxCraftableRefresh(uint64_t characterNameHash);
NATIVE_EXPORT bool nativeCraftingQueue_populatePollingData(uint64_t characterNameHash,
                                                           CraftingQueuePollingData* record);

// Jetpack fuel from any inventory, named by its entity id.
NATIVE_EXPORT bool character_checkHasAvailableFuelForJetpack(uint64_t characterNameHash, uint64_t inventoryEntityId);
NATIVE_EXPORT bool character_consumeFuelForJetpack(uint64_t characterNameHash, uint64_t inventoryEntityId,
                                                   uint64_t* fuelValue);
NATIVE_EXPORT uint64_t character_getTotalFuelValueFromInventory(uint64_t inventoryEntityId, HostBool useVisual);

NATIVE_EXPORT void character_ensureInventorySize(uint64_t characterNameHash, uint32_t extraSlots);

// The character manager.
NATIVE_EXPORT void characterManager_createNew(uint64_t characterNameHash, const char* name,
                                              uint64_t* inventoryEntityId);
NATIVE_EXPORT void characterManager_setClientCharacter(uint64_t characterNameHash);
NATIVE_EXPORT void characterManager_setLastCharacterPosition(uint64_t characterNameHash, float x, float y, float z);
NATIVE_EXPORT void characterManager_setCharacterCraftingSpeedDecrementPercentage(int64_t percentage_fpm);
NATIVE_EXPORT bool characterManager_validateItemRequirementTask(uint64_t itemTemplateId, int32_t required,
                                                                int32_t* found);
// 0 nothing there, 1 a building, 2 world decor.
NATIVE_EXPORT int32_t characterManager_getMovementSoundPackForBlock(int32_t x, int32_t y, int32_t z);
// Item sets in the library's layout; their item pointers must be registered templates.
NATIVE_EXPORT void _characterManager_createDifferenceItemSet(ItemSet* out, const ItemSet* minuend,
                                                             const ItemSet* subtrahend);
// The inventory is an address handed out by inventoryManager_getInventoryPtr.
NATIVE_EXPORT bool _characterManager_tryGiveBackCraftingRecipeCosts(uint64_t inventoryPtr, uint64_t recipeId);
