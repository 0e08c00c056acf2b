/*
 * Runs a machine that picks its recipe by the item lying in its one input slot. Each tick,
 * advance() adds the power satisfaction to the running craft's progress, moves the rolled outputs
 * into their slots once the total is reached, and tries to start the next craft in the same tick.
 * A machine that cannot go on usually puts itself to sleep, so code that changes a buffer has to
 * wake it and bring the loader states up to date. The buffers are reached by the player, by
 * loaders and by an upgrade, and fuel slots take part where the machine has a solid fuel manager.
 */
#include "production/AutoProducerEntity.h"

#include <algorithm>
#include <bit>

#include "belts/LoaderEntity.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "entities/parts/ProductionSupport.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/QuorInventory.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "power/PowerConsumers.h"
#include "entities/parts/ItemBufferMap.h"
#include "production/RecipeFluidBoxes.h"
#include "progression/StatManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// The hash's stand-in for the id of an auto producer without recipe.
constexpr uint64_t AUTO_PRODUCER_NO_RECIPE_HASH = 1269628;
// Output slot 0 takes no items from the player; the others are also not in use.
constexpr uint8_t OUTPUT_FLAGS = 0x01;
// OUTPUT_FLAGS (0x01) together with SLOT_NOT_IN_USE (0x80).
constexpr uint8_t UNUSED_OUTPUT_FLAGS = 0x81;
constexpr uint8_t SLOT_NOT_IN_USE = 0x80;
// The running index is stored in a uint8_t, so 255 is the highest that fits.
constexpr size_t CRAFTING_TAG_LIMIT = 256;

// The craft code reads the first input and the output templates without checking them, and it
// moves items only, so other recipes are turned away here. An empty output list passes, as all_of
// is true for no elements.
bool isUsableAutoRecipe(const CraftingRecipe& recipe) {
    return recipe.vec_itemInputs.size() == 1 && recipe.vec_itemInputs.front().itemTemplate != nullptr &&
           recipe.vec_elementInputs.empty() && recipe.vec_elementOutputs.empty() &&
           std::all_of(recipe.vec_itemOutputs.begin(), recipe.vec_itemOutputs.end(),
                       [](const ItemAmount& output) { return output.itemTemplate != nullptr; });
}

}  // namespace

FuelManagerSolid* AutoProducerEntity::solidFuel() {
    return solidFuelOf(powerConsumerManager);
}

FuelManagerElemental* AutoProducerEntity::elementalFuel() {
    return elementalFuelOf(powerConsumerManager);
}

// --- life cycle ---

void AutoProducerEntity::initializeNew(uint64_t) {
    const uint64_t tagId = buildableObjectTemplate->typeSpecificData.autoProducerData.craftingTagId;
    const CraftingTag* tag = templateManager_getCraftingTag(tagId);
    uint8_t tagIdx = 0;
    if (tag == nullptr) {
        // A missing tag locks as a too-high index does: to index 0.
        logError("AutoProducerEntity::initializeNew: {} has crafting tag which is invalid!", identifier());
    } else if (tag->runningIdx < 0 || static_cast<size_t>(tag->runningIdx) >= CRAFTING_TAG_LIMIT) {
        logError("AutoProducerEntity::initializeNew: {} has crafting tag which has a too high running idx, game lacks "
                 "support for more than 256 crafting tags!",
                 identifier());
    } else {
        tagIdx = static_cast<uint8_t>(tag->runningIdx);
    }
    // No recipe is set yet: the input is locked by the tag's index alone, and the outputs are
    // locked without a template until setRecipe gives them one.
    itemBuffer_input.setLockState(-1, nullptr, CategoryLockKind::AUTO_PRODUCER_TAG, 0, tagIdx);
    for (size_t i = 0; i < OUTPUT_COUNT; ++i) {
        itemBuffer_output[i].setLockState(-1, nullptr, 0, i == 0 ? OUTPUT_FLAGS : UNUSED_OUTPUT_FLAGS, 0);
    }
    setIOBoxesNotifyingOwner(*this);
    // The buffers start empty, so loaders may bring items but find none to take.
    loaderInterface.setInputLoaderState(true);
    loaderInterface.setOutputLoaderState(false);
}

void AutoProducerEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* own = dynamic_cast<const AutoProducerEntityData*>(&record);
    if (own == nullptr) {
        return;
    }
    if (!own->itemBuffer_input.vec_slots.empty()) {
        itemBuffer_input.initFromSavegame(own->itemBuffer_input.vec_slots.front());
    }
    // Surplus saved slots are ignored, and slots the record lacks keep their state.
    const size_t outputs = std::min(own->itemBuffer_output.vec_slots.size(), OUTPUT_COUNT);
    for (size_t i = 0; i < outputs; ++i) {
        itemBuffer_output[i].initFromSavegame(own->itemBuffer_output.vec_slots[i]);
    }
    // Id 0 stands for no recipe. An id the templates no longer know also ends as null, but is
    // logged.
    craftingRecipe = own->craftingRecipeId != 0 ? templateManager_getCraftingRecipe(own->craftingRecipeId) : nullptr;
    if (own->craftingRecipeId != 0 && craftingRecipe == nullptr) {
        logError("AutoProducerEntity::initFromSavegame: unknown recipe {} of {}", own->craftingRecipeId, identifier());
    }
    // Has to come before the check below, which may take back the isInternallyProducing copied
    // here.
    AutoProducerSaved::Fields::copy(*this, *own);
    // A craft cannot run without the recipe it crafts.
    isInternallyProducing = isInternallyProducing && craftingRecipe != nullptr;
    restoreLoaderStates(record, "AutoProducerEntity", *this, loaderInterface.inputLoaderState,
                        loaderInterface.outputLoaderState);
    setIOBoxesNotifyingOwner(*this);
}

void AutoProducerEntity::fillSavegameRecord(AutoProducerEntityData& record) {
    populateBuildableEntityData(record);
    itemBuffer_input.toSavegame(record.itemBuffer_input.vec_slots.emplace_back());
    record.itemBuffer_output.vec_slots.resize(OUTPUT_COUNT);
    for (size_t i = 0; i < OUTPUT_COUNT; ++i) {
        itemBuffer_output[i].toSavegame(record.itemBuffer_output.vec_slots[i]);
    }
    record.craftingRecipeId = craftingRecipe != nullptr ? craftingRecipe->id : 0;
    AutoProducerSaved::Fields::copy(record, *this);
    // One pair for the loaders, input first; a state other than 1 is saved as false.
    record.vec_lfb = {{loaderInterface.inputLoaderState == 1, loaderInterface.outputLoaderState == 1}};
}

// --- item buffers ---

ItemBufferMap AutoProducerEntity::itemBufferMap() {
    const char* const missing = "AutoProducerEntity::populateItemBufferData: MISSING IMPLEMENTATION";
    // The input goes in as a run of one slot, followed by the run of outputs; the fuel slots are
    // handed over separately.
    return {.kinds = buildableObjectTemplate->vec_itemBufferMap,
            .runs = {std::span(&itemBuffer_input, 1), itemBuffer_output},
            .fuelSlots = fuelSlotsOf(solidFuel()),
            .fillText = missing,
            .lookupText = missing};
}

// The change may have filled or emptied any slot, so both loader states are worked out again.
void AutoProducerEntity::itemBufferManualModificationCallback() {
    setHasWorkWhereSleeping(*this, true);
    setInputLoaderStateBasedOnInventoryCounts();
    setOutputLoaderStateBasedOnInventoryCounts();
}

void AutoProducerEntity::iofbModificationCallback(int32_t, ElementTemplate*, float) {
    setHasWorkWhereSleeping(*this, true);
}

float AutoProducerEntity::iofb_getTransmissionSpeedModifierFPM(int32_t) {
    return transmissionShareOf(*this, powerConsumerManager);
}

// Moves fuel first, then the current recipe's input item. Without a recipe the machine cannot tell
// which item to take, so the player gets a message, unless fuel was moved.
bool AutoProducerEntity::eventHandler_quickInsert(Character* character) {
    if (character == nullptr) {
        return false;
    }
    bool fuelMoved = false;
    if (FuelManagerSolid* fuel = solidFuel()) {
        fuelMoved = fuel->itemBuffer_fuel.takeItemsFromInventory(*character);
    }
    bool moved = fuelMoved;
    if (craftingRecipe != nullptr) {
        // The call stands before "|| moved" so that it also runs when fuel has already been moved.
        moved = moveItemFromInventory(itemBuffer_input, character->inventory,
                                      craftingRecipe->vec_itemInputs.front().itemTemplate,
                                      "AutoProducerEntity::eventHandler_quickInsert: error case 01") ||
                moved;
    } else if (!fuelMoved) {
        character->sendPlayerMessage(PlayerMessage::AUTO_PRODUCER_WITHOUT_RECIPE);
    }
    if (moved) {
        setHasWorkWhereSleeping(*this, true);
        setInputLoaderStateBasedOnInventoryCounts();
    }
    return moved;
}

// Empties the fuel residue and then the outputs into the character's inventory. *inventoryFull is
// only ever set to true here, so the caller has to start it at false.
bool AutoProducerEntity::eventHandler_quickTake(Character* character, bool* inventoryFull) {
    if (character == nullptr) {
        return false;
    }
    uint8_t full = 0;
    bool moved = false;
    if (FuelManagerSolid* fuel = solidFuel()) {
        moved = fuel->itemBuffer_residual.moveItemsToInventory(*character, &full);
    }
    for (ItemBufferSlot& slot : itemBuffer_output) {
        // The move comes first in the expression; the other way round, the first success would
        // keep the later slots from being emptied.
        moved = slot.moveItemsToInventory(*character, &full) || moved;
    }
    if (inventoryFull != nullptr && full != 0) {
        *inventoryFull = true;
    }
    if (moved) {
        setHasWorkWhereSleeping(*this, true);
        setOutputLoaderStateBasedOnInventoryCounts();
    }
    return moved;
}

// The slot hashes are summed, so their order does not matter, but each fold takes the previous
// result as its input: moving or adding one changes the hash for the same state.
uint64_t AutoProducerEntity::calculateHash_entitySpecific() {
    uint64_t hash = itemBuffer_input.calculateHash();
    for (const ItemBufferSlot& slot : itemBuffer_output) {
        hash += slot.calculateHash();
    }
    hash += craftingRecipe != nullptr ? craftingRecipe->id : AUTO_PRODUCER_NO_RECIPE_HASH;
    hash = std::rotr(hash, 7);
    hash = hashFold(hash, static_cast<uint64_t>(tickProgressTotal));
    hash = hashFold(hash, static_cast<uint64_t>(tickProgress));
    hash = hashFold(hash, tickIdActionStarted);
    hash = hashFold(hash, isInternallyProducing ? 1 : 0);
    return hashFold(hash, errorState);
}

bool AutoProducerEntity::populatePollingData(AutoProducerPollingData* record, ItemBufferPollingData* entries,
                                             int32_t entryCount, ProducerFluidBoxPollingData* ioEntries,
                                             int32_t ioEntryCount) {
    populateBuildingPollingHeader(*this, powerConsumerManager.powerConsumer.get(), record->header);
    record->recipeId = craftingRecipe != nullptr ? craftingRecipe->id : 0;
    record->errorState = errorState;
    record->isInternallyProducing = isInternallyProducing ? 1 : 0;
    // The check for a total of 0 keeps the division defined. With 450 of 1800 done the record
    // shows 0.25; an idle machine shows 0.
    record->progress = craftingRecipe != nullptr && isInternallyProducing && tickProgressTotal != 0
                           ? static_cast<float>(tickProgress) / static_cast<float>(tickProgressTotal)
                           : 0.0f;
    populateFuelPollingBlock(powerConsumerManager, record->fuelBlock);
    if (entries != nullptr && entryCount > 0) {
        if (entryCount != POLLING_ENTRY_COUNT) {
            logError("AutoProducerEntity::populatePollingData: invalid item buffer array size, needs to be {}!",
                     POLLING_ENTRY_COUNT);
        }
        // A wrong array size is logged but still served, up to the smaller of the two counts.
        const int32_t written = std::min(entryCount, POLLING_ENTRY_COUNT);
        for (int32_t i = 0; i < written; ++i) {
            // Entry 0 is the input and entry i is output i - 1, so POLLING_ENTRY_COUNT must not
            // exceed OUTPUT_COUNT + 1.
            entries[i] = (i == 0 ? itemBuffer_input : itemBuffer_output[static_cast<size_t>(i - 1)]).toPollingData();
        }
    }
    populateRecipeFluidBoxPolling(*this, ioEntries, ioEntryCount,
                                  "AutoProducerEntity::populatePollingData: iofbDataArray too small.");
    return isInternallyProducing;
}

// --- the craft ---

CraftingRecipe* AutoProducerEntity::recipeForItem(const ItemTemplate& item) const {
    const uint64_t tagId = buildableObjectTemplate->typeSpecificData.autoProducerData.craftingTagId;
    // The first entry with this machine's tag decides: if its recipe is missing or unusable the
    // result is null, even if a later entry has the same tag.
    for (const AutoProducerRecipe& entry : item.vec_autoProducerRecipes) {
        if (entry.craftingTagId == tagId) {
            return entry.recipe != nullptr && entry.craftingTag != nullptr && isUsableAutoRecipe(*entry.recipe)
                       ? entry.recipe
                       : nullptr;
        }
    }
    return nullptr;
}

// Gives each output slot the item and limit of the recipe's output at the same index and marks the
// remaining slots as not in use. Null clears the recipe and all outputs' templates.
void AutoProducerEntity::setRecipe(CraftingRecipe* recipe) {
    for (size_t i = 0; i < OUTPUT_COUNT; ++i) {
        if (recipe != nullptr && i < recipe->vec_itemOutputs.size() && recipe->vec_itemOutputs[i].itemTemplate != nullptr) {
            const ItemAmount& output = recipe->vec_itemOutputs[i];
            // Room for three crafts, or one stack if that is more: 2 per craft with a stack of 100
            // gives 100, 50 per craft gives 150. The clamp below keeps the limit within 1 and the
            // 65535 a uint16_t can hold.
            const int64_t maximum = std::max<int64_t>(3 * static_cast<int64_t>(output.count), output.itemTemplate->stackSize);
            itemBuffer_output[i].setSlotStateWithFixedMaxItemCount(
                static_cast<uint16_t>(std::clamp<int64_t>(maximum, 1, 0xFFFF)), output.itemTemplate, 0, OUTPUT_FLAGS);
        } else {
            itemBuffer_output[i].setLockState(-1, nullptr, 0, UNUSED_OUTPUT_FLAGS, 0);
        }
    }
    craftingRecipe = recipe;
    // Also drops the remainder of the last craft, so none of it counts towards a different recipe.
    tickProgress = 0;
    tickProgressTotal = 0;
}

void AutoProducerEntity::tickUpdate(uint64_t tick, uint64_t*, LockstepHashData*) {
    // Written only when it changes, so that a building kept waiting leaves its line clean.
    const uint8_t error = advance(tick);
    if (errorState != error) {
        errorState = error;
    }
}

// One tick of the craft; returns the error to show. The order is progress, finish, start, so a
// machine with input and power loses no tick between two crafts.
uint8_t AutoProducerEntity::advance(uint64_t tick) {
    if (isInternallyProducing) {
        // Skipped for a craft that is done but blocked by its outputs, so retrying the finish
        // needs no power.
        if (tickProgress < tickProgressTotal) {
            const fpm satisfaction = linkedSatisfaction(satisfactionLink, powerConsumerManager);
            if (satisfaction != 0) {
                // Progress grows by the share of power received. With a total of 1000 and 300 per
                // tick it goes 300, 600, 900, 1200: the craft is done in the fourth tick and 200
                // are left over.
                tickProgress += satisfaction;
            }
            if (tickProgress >= tickProgressTotal) {
                // The work is done, so the demand ends here, even if the outputs keep the craft
                // from finishing. Starting the next craft sets it again.
                setPermanentDemandOf(powerConsumerManager, 0);
            }
            if (satisfaction < 1) {
                bool notFull = false;
                // Sleeps only when a solid fuel manager reports no power, since adding fuel wakes
                // the machine. With another power source it stays awake and asks again next tick.
                if (FuelManagerSolid* fuel = solidFuel(); fuel != nullptr && !fuel->isPowered(&notFull)) {
                    setHasWorkWhereSleeping(*this, false);
                }
                return AutoProducerError::NO_POWER;
            }
        }
        // With its outputs blocked the machine sleeps until a slot is changed or emptied, which
        // wakes it.
        if (tickProgress >= tickProgressTotal && !tryFinishProduction()) {
            setHasWorkWhereSleeping(*this, false);
            return AutoProducerError::OUTPUT_BLOCKED;
        }
        // Still true when the craft needs more ticks; tryFinishProduction clears it, and then the
        // next start is tried below.
        if (isInternallyProducing) {
            return AutoProducerError::NONE;
        }
    }
    // If nothing starts, the machine sleeps until a buffer changes, whatever the returned error
    // is.
    const uint8_t error = tryStartProduction(tick);
    if (!isInternallyProducing) {
        setHasWorkWhereSleeping(*this, false);
    }
    return error;
}

// Takes the input and starts a craft, or leaves the input untouched and returns the reason. NONE
// is also returned when the input is merely too small, so the caller has to look at
// isInternallyProducing to know whether a craft runs.
uint8_t AutoProducerEntity::tryStartProduction(uint64_t tick) {
    ItemTemplate* item = itemBuffer_input.itemTemplate;
    if (item == nullptr || itemBuffer_input.itemCount == 0) {
        return AutoProducerError::NO_USABLE_INPUT;
    }
    CraftingRecipe* recipe = recipeForItem(*item);
    if (recipe == nullptr) {
        logWarning("AutoProducerEntity::tryStartProduction: item {} is not allowed!", item->identifier);
        return AutoProducerError::NO_USABLE_INPUT;
    }
    if (recipe != craftingRecipe) {
        // A new recipe gives the slots other templates, so it has to wait until no output holds an
        // item of the old one.
        if (craftingRecipe != nullptr &&
            std::any_of(itemBuffer_output.begin(), itemBuffer_output.end(),
                        [](const ItemBufferSlot& slot) { return slot.itemTemplate != nullptr || slot.itemCount != 0; })) {
            return AutoProducerError::OUTPUTS_NOT_EMPTY;
        }
        setRecipe(recipe);
    }
    const ItemAmount& input = recipe->vec_itemInputs.front();
    const fpm speed = static_cast<fpm>(buildableObjectTemplate->typeSpecificData.autoProducerData.craftingSpeed_fpm);
    // Content with speed 0 cannot craft: refused before anything is taken.
    if (speed == 0) {
        logError("AutoProducerEntity::tryStartProduction: {} has crafting speed 0", identifier());
        return AutoProducerError::NONE;
    }
    if (itemBuffer_input.itemTemplate != input.itemTemplate || static_cast<int64_t>(itemBuffer_input.itemCount) < input.count) {
        return AutoProducerError::NONE;
    }
    // From here on the craft is committed: all checks lie above, so input is not lost to a refused
    // start.
    itemBuffer_input.removeItems(static_cast<uint32_t>(input.count));
    setInputLoaderStateBasedOnInventoryCounts();
    isInternallyProducing = true;
    // tickProgress is not reset, so the remainder of the last craft counts towards this one: with
    // 200 left over and a total of 1000, only 800 are missing.
    tickProgressTotal = craftProgressTotalFor(static_cast<int64_t>(recipe->craftingTime), speed);
    // Goes into the output roll in tryFinishProduction, so it must stay unchanged until the craft
    // has finished.
    tickIdActionStarted = tick;
    setPermanentDemandOf(powerConsumerManager, buildableObjectTemplate->energyDemand_kjPerTick_fpm);
    return AutoProducerError::NONE;
}

// Works in two passes: the first rolls every output and checks its room, the second adds the
// items. A false return has changed nothing, so the call can be repeated. Outputs beyond
// OUTPUT_COUNT are ignored.
bool AutoProducerEntity::tryFinishProduction() {
    const CraftingRecipe* recipe = craftingRecipe;
    const size_t outputs = std::min(recipe->vec_itemOutputs.size(), OUTPUT_COUNT);
    std::array<int32_t, OUTPUT_COUNT> produced{};
    for (size_t i = 0; i < outputs; ++i) {
        const ItemAmount& output = recipe->vec_itemOutputs[i];
        // An output without an entry in vec_outputValues rolls with 10000.
        const uint32_t chance = i < recipe->vec_outputValues.size() ? recipe->vec_outputValues[i] : 10000;
        // The arguments are the same at each retry of a blocked craft, as the start tick is fixed
        // while it runs.
        produced[i] = ProducerEntity::rollOutputCount(id, tickIdActionStarted, i, output.count, chance);
        // An output that rolled nothing needs no room, so its full slot does not block the others.
        if (produced[i] > 0 && static_cast<int64_t>(itemBuffer_output[i].roomFor(output.itemTemplate)) < produced[i]) {
            return false;
        }
    }
    if (outputs > 0) {
        for (size_t i = 0; i < outputs; ++i) {
            if (produced[i] <= 0) {
                continue;
            }
            ItemTemplate* item = recipe->vec_itemOutputs[i].itemTemplate;
            itemBuffer_output[i].addItems(item, static_cast<uint32_t>(produced[i]), true);
            if (statManager != nullptr) {
                statManager->producerCreatedItemCB(item, static_cast<uint32_t>(produced[i]));
            }
        }
        loaderInterface.setOutputLoaderState(true);
    }
    playFinishSound(*this, buildableObjectTemplate->typeSpecificData.autoProducerData.finishSoundClip);
    isInternallyProducing = false;
    // Keeps the progress beyond the total for the next craft: 1200 - 1000 leaves 200.
    tickProgress -= tickProgressTotal;
    if (tickProgress < 0) {
        logError("AutoProducerEntity::tryFinishProduction: negative tick progress");
    }
    return true;
}

// --- loaders ---

void AutoProducerEntity::setInputLoaderStateBasedOnInventoryCounts() {
    // Loaders are asked for items until three crafts' worth is in: with 5 per craft, 14 items
    // still ask for more and 15 do not. Without a recipe the mark is 3 items.
    const int64_t wanted =
        craftingRecipe != nullptr ? 3 * static_cast<int64_t>(craftingRecipe->vec_itemInputs.front().count) : 3;
    bool wants = itemBuffer_input.itemTemplate == nullptr || static_cast<int64_t>(itemBuffer_input.itemCount) < wanted;
    // With enough input, a fuel slot holding fewer than three items still keeps the input loaders
    // running.
    if (FuelManagerSolid* fuel = solidFuel(); !wants && fuel != nullptr) {
        wants = fuel->itemBuffer_fuel.itemCount < 3;
    }
    loaderInterface.setInputLoaderState(wants);
}

// Loaders may take as long as the fuel residue or any output holds an item.
void AutoProducerEntity::setOutputLoaderStateBasedOnInventoryCounts() {
    bool offers = false;
    if (FuelManagerSolid* fuel = solidFuel()) {
        offers = fuel->itemBuffer_residual.itemCount > 0;
    }
    for (const ItemBufferSlot& slot : itemBuffer_output) {
        offers = offers || slot.itemCount > 0;
    }
    loaderInterface.setOutputLoaderState(offers);
}

// Finds the first used output that holds the given item, or any item when null is passed. The
// search stops at the first slot not in use, which relies on setRecipe filling the slots from the
// front.
ItemBufferSlot* AutoProducerEntity::firstOfferingOutput(const ItemTemplate* itemTemplate) {
    for (ItemBufferSlot& slot : itemBuffer_output) {
        if ((slot.flags & SLOT_NOT_IN_USE) != 0) {
            break;
        }
        if (slot.itemCount > 0 && (itemTemplate == nullptr || slot.itemTemplate == itemTemplate)) {
            return &slot;
        }
    }
    return nullptr;
}

bool AutoProducerEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    if (itemTemplate == nullptr) {
        return false;
    }
    // The residue is checked before the outputs here, in loader_getRemovableItem and in
    // loader_removeItem; the three have to agree, so that the item offered is the one removed.
    if (FuelManagerSolid* fuel = solidFuel();
        fuel != nullptr && fuel->itemBuffer_residual.itemTemplate == itemTemplate && fuel->itemBuffer_residual.itemCount > 0) {
        return true;
    }
    return firstOfferingOutput(itemTemplate) != nullptr;
}

// Null when there is neither residue nor output to take.
ItemTemplate* AutoProducerEntity::loader_getRemovableItem() {
    if (FuelManagerSolid* fuel = solidFuel(); fuel != nullptr && fuel->itemBuffer_residual.itemCount > 0) {
        return fuel->itemBuffer_residual.itemTemplate;
    }
    ItemBufferSlot* slot = firstOfferingOutput(nullptr);
    return slot != nullptr ? slot->itemTemplate : nullptr;
}

// Takes one item, from the residue if it matches, else from the first matching output. It returns
// nothing, so a caller should ask loader_canRemoveItem first; a miss is only logged.
void AutoProducerEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    if (FuelManagerSolid* fuel = solidFuel(); fuel != nullptr && itemTemplate != nullptr &&
                                              fuel->itemBuffer_residual.itemTemplate == itemTemplate &&
                                              fuel->itemBuffer_residual.itemCount > 0) {
        fuel->removeResidualItems(itemTemplate);
        setOutputLoaderStateBasedOnInventoryCounts();
        setHasWorkWhereSleeping(*this, true);
        return;
    }
    ItemBufferSlot* slot = itemTemplate != nullptr ? firstOfferingOutput(itemTemplate) : nullptr;
    if (slot != nullptr) {
        slot->removeItems(1);
    }
    // Runs even if no slot matched, which sets a stale loader state right.
    setOutputLoaderStateBasedOnInventoryCounts();
    setHasWorkWhereSleeping(*this, true);
    if (slot == nullptr) {
        logError("AutoProducerEntity::loader_removeItem: tryRemoveItem failed.");
    }
}

bool AutoProducerEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    if (itemTemplate == nullptr) {
        return false;
    }
    // Fuel goes to the fuel slot first. If that slot does not take the item, it falls through to
    // the input, since an item can be both fuel and ingredient.
    if (FuelManagerSolid* fuel = solidFuel(); fuel != nullptr && itemTemplate->hasFlag(ItemFlag::SOLID_FUEL) &&
                                              fuel->itemBuffer_fuel.addItems(itemTemplate, 1, false) == 1) {
        setHasWorkWhereSleeping(*this, true);
        setInputLoaderStateBasedOnInventoryCounts();
        return true;
    }
    // The count is checked against the capacity for this item before the add; a refusal changes no
    // buffer or loader state.
    if (itemBuffer_input.itemCount >= itemBuffer_input.capacityFor(itemTemplate) ||
        itemBuffer_input.addItems(itemTemplate, 1, false) != 1) {
        return false;
    }
    setInputLoaderStateBasedOnInventoryCounts();
    setHasWorkWhereSleeping(*this, true);
    return true;
}

// --- upgrades ---

AutoProducerEntity::UpgradeData::UpgradeData(AutoProducerEntity& old)
    : isEnabled(old.isEnabled == 1), recipe(old.craftingRecipe) {
    // Copies what the old building holds, so that applyUpgradeData can hand it to its successor;
    // an empty input leaves inputItem as it was initialised.
    if (old.itemBuffer_input.itemTemplate != nullptr && old.itemBuffer_input.itemCount > 0) {
        inputItem = old.itemBuffer_input.itemTemplate;
        inputCount = old.itemBuffer_input.itemCount;
    }
    addSlotContentsToItemSet(outputItems, old.itemBuffer_output);
    captureFuelUpgradeData(old.powerConsumerManager, fuel);
}

void AutoProducerEntity::applyUpgradeData(UpgradeData& data) {
    setEnabled(data.isEnabled);
    // The recipe has to be set before the outputs are refilled, since they are matched by the
    // lockedTemplate the slots get with it.
    if (data.recipe != nullptr) {
        setRecipe(data.recipe);
    }
    if (data.inputItem != nullptr) {
        itemBuffer_input.addItems(data.inputItem, data.inputCount, true);
    }
    for (ItemBufferSlot& slot : itemBuffer_output) {
        // A slot without a locked template ends the used slots, so the search can stop.
        if (slot.lockedTemplate == nullptr) {
            break;
        }
        // Items are matched by template id, not by slot index; a negative entry means the old
        // building held none of them.
        const int32_t entry = data.outputItems.findEntry(slot.lockedTemplate->id);
        if (entry >= 0 && data.outputItems.counts[static_cast<size_t>(entry)] > 0) {
            slot.addItems(slot.lockedTemplate, static_cast<uint32_t>(data.outputItems.counts[static_cast<size_t>(entry)]),
                          true);
        }
    }
    applyFuelUpgradeData(powerConsumerManager, data.fuel);
    // The slots were filled directly, so the machine is woken and both loader states are derived
    // from the new contents.
    setHasWorkWhereSleeping(*this, true);
    setInputLoaderStateBasedOnInventoryCounts();
    setOutputLoaderStateBasedOnInventoryCounts();
}
