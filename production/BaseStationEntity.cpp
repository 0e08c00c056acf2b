/*
 * Runs a building made of FURNACE_COUNT independent furnaces, each turning one recipe's item input
 * into its item output through a slot of its own on either side. The recipes come from the
 * building's template for a new station and from the savegame for a loaded one. Every tick
 * advances each furnace by one step, using the countdown ticksLeftForCurrentAction as its whole
 * state: negative is idle, positive is smelting, and 0 is a finished smelt whose output still has
 * to be stored. Players fill the input slots and empty the output slots by hand, and polling,
 * saving and demolition read the same slots.
 */
#include "production/BaseStationEntity.h"

#include <algorithm>
#include <bit>

#include "entities/parts/ProductionSupport.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "progression/StatManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// The station's hash: this constant rotated once per furnace; furnace state stays out.
constexpr uint64_t BASE_STATION_HASH_SEED = 22561;

// Exactly one item on each side and no elements, because a furnace has one slot per side and reads
// just the front entries of the recipe.
bool isFurnaceRecipe(const CraftingRecipe& recipe) {
    return recipe.vec_itemInputs.size() == 1 && recipe.vec_itemOutputs.size() == 1 &&
           recipe.vec_elementInputs.empty() && recipe.vec_elementOutputs.empty();
}

}  // namespace

// Resets the furnace before looking at the recipe, so every early return leaves it empty and idle.
void BaseStationEntity::BaseStationFurnace::initNew(CraftingRecipe* furnaceRecipe) {
    recipe = furnaceRecipe;
    itemBuffer_input.clear();
    itemBuffer_output.clear();
    ticksLeftForCurrentAction = -1;
    isActive = false;
    if (recipe == nullptr) {
        return;
    }
    // This only logs. A recipe with extra inputs or outputs is still used, with the first item of
    // each side, and its other entries play no part in smelting.
    if (!isFurnaceRecipe(*recipe)) {
        logError("BaseStationEntity::BaseStationFurnace::initNew: invalid crafting recipe");
    }
    ItemTemplate* input = recipe->vec_itemInputs.empty() ? nullptr : recipe->vec_itemInputs.front().itemTemplate;
    ItemTemplate* output = recipe->vec_itemOutputs.empty() ? nullptr : recipe->vec_itemOutputs.front().itemTemplate;
    // Without an item input and output the slots stay cleared and the furnace never smelts.
    if (input == nullptr || output == nullptr) {
        return;
    }
    itemBuffer_input.setLockState(-1, input, 0, 0, 0);
    // The flag keeps the output slot from being a place where players put items.
    itemBuffer_output.setLockState(-1, output, 0, ItemBufferSlotFlag::NO_PLAYER_INSERT, 0);
}

// One step of the countdown. With 3 ticks to smelt, the tick that takes the input already counts 3
// to 2, the next 2 to 1, and the third reaches 0 and stores the output. The next input is taken
// one tick later at the earliest.
void BaseStationEntity::BaseStationFurnace::tickUpdate() {
    isActive = false;
    // The lock check catches a recipe that initNew kept although it found no usable input or
    // output template, since the slots are then left unlocked.
    if (recipe == nullptr || recipe->vec_itemInputs.empty() || recipe->vec_itemOutputs.empty() ||
        itemBuffer_input.lockedTemplate == nullptr) {
        return;
    }
    if (ticksLeftForCurrentAction < 0) {
        const ItemAmount& input = recipe->vec_itemInputs.front();
        if (itemBuffer_input.itemTemplate == nullptr || static_cast<int64_t>(itemBuffer_input.itemCount) < input.count) {
            return;
        }
        // The input is consumed at the start, so from here on the countdown is the sole trace of
        // it. That is why the countdown has to be saved along with the slots.
        itemBuffer_input.removeItems(static_cast<uint32_t>(input.count));
        ticksLeftForCurrentAction = static_cast<int32_t>(
            craftProgressTotalFor(static_cast<int64_t>(recipe->craftingTime), QZ_FPM_BASE) / QZ_FPM_BASE);
    }
    // A value of 0 skips this block: the smelt is done but its output did not fit earlier. The
    // furnace then counts as inactive while it retries the output below on each tick, and takes no
    // new input.
    if (ticksLeftForCurrentAction > 0) {
        isActive = true;
        if (--ticksLeftForCurrentAction > 0) {
            return;
        }
    }
    const ItemAmount& output = recipe->vec_itemOutputs.front();
    // The smelt ends only when the slot reports the full count as added; otherwise the countdown
    // stays at 0 and the next tick tries again.
    if (output.count <= 0 || itemBuffer_output.addItems(output.itemTemplate, static_cast<uint32_t>(output.count), false) !=
                                 static_cast<uint32_t>(output.count)) {
        return;
    }
    ticksLeftForCurrentAction = -1;
    // Counts finished smelts, not items: a recipe that yields several plates at once still adds 1.
    if (statManager != nullptr && templateManager != nullptr) {
        if (output.itemTemplate == templateManager->item_xenoferritePlates) {
            statManager->increaseStatCounter("base_station_xf", 1);
        } else if (output.itemTemplate == templateManager->item_technumRods) {
            statManager->increaseStatCounter("base_station_te", 1);
        }
    }
}

// The position in the template's recipe list decides which furnace gets which recipe, and entries
// past FURNACE_COUNT are ignored. A list that is too short leaves all furnaces untouched, while
// one unknown recipe idles just its own furnace.
void BaseStationEntity::initializeNew(uint64_t) {
    const std::vector<uint64_t>& recipes = buildableObjectTemplate->typeSpecificData.baseStationData.vec_craftingRecipeIds;
    if (recipes.size() < FURNACE_COUNT) {
        logError("BaseStationEntity::initializeNew: invalid recipe count!");
        return;
    }
    for (size_t i = 0; i < FURNACE_COUNT; ++i) {
        CraftingRecipe* recipe = templateManager_getCraftingRecipe(recipes[i]);
        if (recipe == nullptr) {
            logError("BaseStationEntity::initializeNew: unknown recipe {} of furnace {}", recipes[i], i);
        }
        furnaces[i].initNew(recipe);
    }
}

// Adds the slot contents to what the base class lists. The input of a smelt in progress has
// already left its slot and is not included.
bool BaseStationEntity::populateDemolitionItems(ItemSet& items) {
    const bool buildingListed = BuildableEntity::populateDemolitionItems(items);
    ItemSet buffered;
    for (const BaseStationFurnace& furnace : furnaces) {
        addSlotContentToItemSet(buffered, furnace.itemBuffer_input);
        addSlotContentToItemSet(buffered, furnace.itemBuffer_output);
    }
    // addItemSet stands first so that the buffered items are added even when the base class
    // answered false; swapping the operands would skip them.
    return ItemSets::addItemSet(items, buffered) && buildingListed;
}

// Depends on nothing but FURNACE_COUNT, so every base station gives the same value.
uint64_t BaseStationEntity::calculateHash_entitySpecific() {
    uint64_t hash = BASE_STATION_HASH_SEED;
    for (size_t i = 0; i < FURNACE_COUNT; ++i) {
        hash = std::rotr(hash, 7);
    }
    return hash;
}

void BaseStationEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    for (BaseStationFurnace& furnace : furnaces) {
        furnace.tickUpdate();
    }
}

void BaseStationEntity::populatePollingData(BaseStationPollingData* record) const {
    record->isEnabled = isEnabled != 0 ? 1 : 0;
    record->isMissingFoundation = isMissingFoundation != 0 ? 1 : 0;
    record->cleared[0] = 0;
    record->cleared[1] = 0;
    uint8_t mask = 0;
    for (size_t i = 0; i < FURNACE_COUNT; ++i) {
        // Bit i stands for furnace i, so furnaces 0 and 1 active alone give 3. The mask is one
        // byte and has room for eight furnaces.
        mask = static_cast<uint8_t>(mask | (furnaces[i].isActive ? 1u << i : 0u));
    }
    record->activeFurnaces = mask;
}

// A short array is logged and left unwritten; in a longer one the entries past FURNACE_COUNT stay
// as they were.
void BaseStationEntity::populateFurnacePollingData(BaseStationFurnacePollingData* entries, uint32_t count) const {
    if (count < FURNACE_COUNT) {
        logError("BaseStationEntity::populateFurnacePollingData: invalid furnace data length {}", count);
        return;
    }
    for (size_t i = 0; i < FURNACE_COUNT; ++i) {
        entries[i].input = furnaces[i].itemBuffer_input.toPollingData();
        entries[i].output = furnaces[i].itemBuffer_output.toPollingData();
        entries[i].ticksLeftForCurrentAction = furnaces[i].ticksLeftForCurrentAction;
    }
}

// Moves as many items as fit between the character and one furnace. When taking, itemTemplateId is
// ignored, as the output slot determines the item. The callbacks at the end run only if something
// moved.
void BaseStationEntity::processFurnaceInteraction(Character& character, uint32_t furnaceIdx, bool insert,
                                                  uint64_t itemTemplateId) {
    if (furnaceIdx >= FURNACE_COUNT) {
        logError("BaseStationEntity::baseStationEntity_processFurnaceInteraction: invalid furnace idx {}", furnaceIdx);
        return;
    }
    BaseStationFurnace& furnace = furnaces[furnaceIdx];
    QuorInventory& inventory = character.inventory;
    if (insert) {
        ItemTemplate* item = templateManager_getItemTemplate(itemTemplateId);
        if (item == nullptr || inventory.totalItemCount <= 0) {
            return;
        }
        const uint64_t held = inventory.countItemsOfTemplate(item);
        if (held == 0) {
            return;
        }
        // Clamped while still 64 bits wide, so the cast cannot cut off a large count.
        const auto offered = static_cast<uint32_t>(std::min<uint64_t>(held, ITEM_BUFFER_SLOT_MAX_CAPACITY));
        const uint32_t taken = furnace.itemBuffer_input.addItems(item, offered, true);
        if (taken == 0) {
            return;
        }
        if (!inventory.tryRemoveItem(item, taken)) {
            // Counted above, so this holds; should it not, the slot gives them back.
            furnace.itemBuffer_input.removeItems(taken);
            return;
        }
    } else {
        ItemBufferSlot& output = furnace.itemBuffer_output;
        if (output.itemTemplate == nullptr || output.itemCount == 0) {
            return;
        }
        // With 50 items in the slot and room for 20, 20 are moved and 30 stay.
        const uint32_t moved = std::min<uint32_t>(output.itemCount, inventory.getFreeCapacityForItem(output.itemTemplate));
        if (moved == 0) {
            character.sendPlayerMessage(PlayerMessage::PICK_UP_INVENTORY_FULL);
            return;
        }
        // The inventory receives the items before the slot gives them up, so a failed add leaves
        // the slot unchanged.
        if (!inventory._addItemAtAnyPosition(output.itemTemplate, moved)) {
            return;
        }
        inventory.markModified();
        output.removeItems(moved);
    }
    if (inventory.changeCallback != nullptr) {
        inventory.changeCallback(inventory.entityId, inventory.changeCallbackUserValue);
    }
    itemBufferManualModificationCallback();
}

// Rejects records that hold more than the station can take, which initFromSavegame would otherwise
// drop without notice. Fewer furnaces, or a buffer without slots, are accepted.
bool BaseStationEntity::acceptsSavegameRecord(const BaseStationEntityData& record) {
    if (record.vec_furnaceData.size() > FURNACE_COUNT) {
        logError("BaseStationEntity::initFromSavegame: {} furnaces saved for base station {}",
                 record.vec_furnaceData.size(), record.id);
        return false;
    }
    for (const BaseStationFurnaceData& furnace : record.vec_furnaceData) {
        if (furnace.itemBuffer_input.vec_slots.size() > 1 || furnace.itemBuffer_output.vec_slots.size() > 1) {
            logError("BaseStationEntity::initFromSavegame: more slots saved than a furnace buffer of base station {} "
                     "holds",
                     record.id);
            return false;
        }
    }
    return true;
}

// A bare common record changes nothing, and furnaces without a saved entry keep their present
// state. Unlike initNew, this does not lock the slots to the recipe; they are restored from their
// own records.
void BaseStationEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* stationRecord = dynamic_cast<const BaseStationEntityData*>(&record);
    if (stationRecord == nullptr) {
        return;
    }
    for (size_t i = 0; i < stationRecord->vec_furnaceData.size() && i < furnaces.size(); ++i) {
        const BaseStationFurnaceData& saved = stationRecord->vec_furnaceData[i];
        BaseStationFurnace& furnace = furnaces[i];
        furnace.recipe = nullptr;
        // An id of 0 means no recipe and is not logged. An unknown id is logged and leaves the
        // furnace without a recipe, so it does not smelt, but its slots are still restored below.
        if (saved.lockedCraftingRecipeId != 0) {
            furnace.recipe = templateManager_getCraftingRecipe(saved.lockedCraftingRecipeId);
            if (furnace.recipe == nullptr) {
                logError("BaseStationEntity::initFromSavegame: unknown recipe {} of base station {}",
                         saved.lockedCraftingRecipeId, id);
            }
        }
        if (!saved.itemBuffer_input.vec_slots.empty()) {
            furnace.itemBuffer_input.initFromSavegame(saved.itemBuffer_input.vec_slots.front());
        }
        if (!saved.itemBuffer_output.vec_slots.empty()) {
            furnace.itemBuffer_output.initFromSavegame(saved.itemBuffer_output.vec_slots.front());
        }
        furnace.ticksLeftForCurrentAction = saved.ticksLeftForCurrentAction;
        // The polling mask reads 0 until the first tick after a load.
        furnace.isActive = false;
    }
}

// Writes one entry per furnace in index order, with exactly one slot per buffer, which keeps the
// record within the limits of acceptsSavegameRecord.
void BaseStationEntity::fillSavegameRecord(BaseStationEntityData& record) {
    populateBuildableEntityData(record);
    record.vec_furnaceData.reserve(furnaces.size());
    for (const BaseStationFurnace& furnace : furnaces) {
        BaseStationFurnaceData& saved = record.vec_furnaceData.emplace_back();
        saved.lockedCraftingRecipeId = furnace.recipe != nullptr ? furnace.recipe->id : 0;
        furnace.itemBuffer_input.toSavegame(saved.itemBuffer_input.vec_slots.emplace_back());
        furnace.itemBuffer_output.toSavegame(saved.itemBuffer_output.vec_slots.emplace_back());
        saved.ticksLeftForCurrentAction = furnace.ticksLeftForCurrentAction;
    }
}
