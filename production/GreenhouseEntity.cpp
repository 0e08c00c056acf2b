/*
 * Grows one seed at a time into one or two items of the seed's own template, using up fixed item
 * and fluid inputs. Each tick, advance adds the power satisfaction to the progress, delivers the
 * finished growth and tries to start the next. A greenhouse that cannot start, or whose output has
 * no room, clears its work flag, so whatever changes slots or fluids has to set it again. Input
 * slot 0 holds the seeds and the template's input i lies in slot i + 1. Loader states are derived
 * from the slot counts and must be refreshed after these change.
 */
#include "production/GreenhouseEntity.h"

#include <algorithm>
#include <bit>

#include "belts/LoaderEntity.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "entities/parts/ProductionSupport.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "entities/parts/PowerConsumerManager.h"
#include "entities/parts/ItemBufferMap.h"
#include "production/RecipeFluidBoxes.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// The hash's stand-in for the id of a greenhouse without seed.
constexpr uint64_t GREENHOUSE_NO_SEED_HASH = 1269628;
// Limit of the seed slot and of the output slot alike.
constexpr uint16_t SEED_SLOT_LIMIT = 200;
// Loaders stop at this many seeds, whatever the slot's limit.
constexpr uint16_t LOADED_SEED_LIMIT = 3;
constexpr uint8_t GREENHOUSE_UNUSED_SLOT_FLAGS = 0x81;
constexpr uint8_t GREENHOUSE_OUTPUT_FLAGS = 0x01;

}  // namespace

// Slot 0 belongs to the seeds, so at most INPUT_SLOT_COUNT - 1 template inputs have a slot. Loops
// over the inputs use this count, which keeps both the template's list and the slot array in
// range.
size_t GreenhouseEntity::usedInputCount() const {
    return std::min(buildableObjectTemplate->typeSpecificData.greenhouseData.vec_itemInputs.size(),
                    INPUT_SLOT_COUNT - 1);
}

// --- life cycle ---

void GreenhouseEntity::initializeNew(uint64_t) {
    const auto& greenhouse = buildableObjectTemplate->typeSpecificData.greenhouseData;
    if (greenhouse.vec_itemInputs.size() + 1 > INPUT_SLOT_COUNT) {
        // The inputs beyond the slots are left out.
        logError("GreenhouseEntity::initializeNew: invalid item buffer array size, needs to be {}!",
                 greenhouse.vec_itemInputs.size() + 1);
    }
    itemBuffer_input[0].setSlotStateWithFixedMaxItemCount(SEED_SLOT_LIMIT, nullptr, CategoryLockKind::GREENHOUSE, 0);
    const size_t inputs = usedInputCount();
    for (size_t i = 1; i < INPUT_SLOT_COUNT; ++i) {
        const ItemAmount* input = i <= inputs ? &greenhouse.vec_itemInputs[i - 1] : nullptr;
        if (input != nullptr && input->itemTemplate != nullptr) {
            // The limit is at least three growths' worth, because loaders fill up to that amount
            // even where a stack is smaller. With 50 per growth and a stack of 100 it is 150; with
            // 10 per growth it is the stack, 100. The clamp keeps the value within the 16 bits of
            // the parameter.
            const int64_t maximum = std::max<int64_t>(3 * static_cast<int64_t>(input->count), input->itemTemplate->stackSize);
            itemBuffer_input[i].setSlotStateWithFixedMaxItemCount(
                static_cast<uint16_t>(std::clamp<int64_t>(maximum, 1, 0xFFFF)), input->itemTemplate, 0, 0);
        } else {
            // Slots past the used inputs, and those whose input has no item template, are locked
            // without an item.
            itemBuffer_input[i].setLockState(-1, nullptr, 0, GREENHOUSE_UNUSED_SLOT_FLAGS, 0);
        }
    }
    itemBuffer_output.setSlotStateWithFixedMaxItemCount(SEED_SLOT_LIMIT, nullptr, CategoryLockKind::GREENHOUSE,
                                                        GREENHOUSE_OUTPUT_FLAGS);
    if (fbm.get() == nullptr && !greenhouse.vec_elementInputs.empty()) {
        // It would wait for fluid it has no box for.
        logError("GreenhouseEntity::initializeNew: {} has element inputs but no fluid boxes", identifier());
    }
    if (FluidBoxManager* boxes = fbm.get()) {
        // Makes this greenhouse the owner the boxes notify, so that a change of fluid reaches
        // iofbModificationCallback and wakes it.
        setIOBoxesNotifyingOwner(*this);
        size_t nextBox = 0;
        for (const auto& element : greenhouse.vec_elementInputs) {
            // Pairs element inputs with boxes in order, passing over output boxes and boxes with a
            // fuel role. With boxes output, input, input and two elements, the elements get boxes
            // 1 and 2. nextBox is never reset, so no box is given to two elements.
            while (nextBox < boxes->vec_ioFluidBoxes.size() &&
                   (!boxes->vec_ioFluidBoxes[nextBox].isInput ||
                    boxes->vec_ioFluidBoxes[nextBox].type != IOFluidBoxFuelRole::NONE)) {
                ++nextBox;
            }
            if (nextBox == boxes->vec_ioFluidBoxes.size()) {
                logError("GreenhouseEntity::initializeNew: {} has no input fluid box for each element input", identifier());
                break;
            }
            IOFluidBox& box = boxes->vec_ioFluidBoxes[nextBox++];
            box.filter.setFilter(element.elementTemplate, false);
            box.content_l = 0.0f;
        }
    }
    // Matches the empty slots of a new greenhouse: seeds are wanted and there is nothing to take
    // out.
    loaderInterface.setInputLoaderState(true);
    loaderInterface.setOutputLoaderState(false);
}

// A record that is not a GreenhouseEntityData leaves the greenhouse as constructed. Slots are
// restored up to the shorter of the saved list and the array, so a save with another slot count
// still loads.
void GreenhouseEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* own = dynamic_cast<const GreenhouseEntityData*>(&record);
    if (own == nullptr) {
        return;
    }
    const size_t inputs = std::min(own->itemBuffer_input.vec_slots.size(), INPUT_SLOT_COUNT);
    for (size_t i = 0; i < inputs; ++i) {
        itemBuffer_input[i].initFromSavegame(own->itemBuffer_input.vec_slots[i]);
    }
    if (!own->itemBuffer_output.vec_slots.empty()) {
        itemBuffer_output.initFromSavegame(own->itemBuffer_output.vec_slots.front());
    }
    seedItemTemplate = own->seedItemTemplateId != 0 ? templateManager_getItemTemplate(own->seedItemTemplateId) : nullptr;
    // fillSavegameRecord uses the same field list with the arguments swapped, so saving and
    // loading cover the same members.
    GreenhouseSaved::Fields::copy(*this, *own);
    // A growth cannot finish without its seed.
    isInternallyProducing = isInternallyProducing && seedItemTemplate != nullptr;
    restoreLoaderStates(record, "GreenhouseEntity", *this, loaderInterface.inputLoaderState,
                        loaderInterface.outputLoaderState);
    setIOBoxesNotifyingOwner(*this);
}

// Expects a fresh record: the output slot is appended, while loading reads the first entry of that
// list.
void GreenhouseEntity::fillSavegameRecord(GreenhouseEntityData& record) {
    populateBuildableEntityData(record);
    record.itemBuffer_input.vec_slots.resize(INPUT_SLOT_COUNT);
    for (size_t i = 0; i < INPUT_SLOT_COUNT; ++i) {
        itemBuffer_input[i].toSavegame(record.itemBuffer_input.vec_slots[i]);
    }
    itemBuffer_output.toSavegame(record.itemBuffer_output.vec_slots.emplace_back());
    // Id 0 stands for no seed, and initFromSavegame turns it back into a null template.
    record.seedItemTemplateId = seedItemTemplate != nullptr ? seedItemTemplate->id : 0;
    GreenhouseSaved::Fields::copy(record, *this);
    record.vec_lfb = {{loaderInterface.inputLoaderState == 1, loaderInterface.outputLoaderState == 1}};
}

// --- item buffers ---

ItemBufferMap GreenhouseEntity::itemBufferMap() {
    const char* const missing = "GreenhouseEntity::populateItemBufferData: MISSING IMPLEMENTATION";
    // Its map has no fuel positions; the lookup gives the output slot for every kind-0
    // position past the inputs, the host's records log them.
    return {.kinds = buildableObjectTemplate->vec_itemBufferMap,
            .runs = {itemBuffer_input, std::span(&itemBuffer_output, 1)},
            .fillText = missing,
            .lookupText = missing,
            .surplusInLookup = ItemBufferMap::Missing::LAST_SLOT};
}

// Either side may have changed, so both loader states are derived again. The wake-up comes with it
// because a sleeping greenhouse may now have its inputs or room for its output.
void GreenhouseEntity::itemBufferManualModificationCallback() {
    setHasWorkWhereSleeping(*this, true);
    setInputLoaderStateBasedOnInventoryCounts();
    setOutputLoaderStateBasedOnInventoryCounts();
}

// A start that lacked fluid put the greenhouse to sleep, so a fluid change has to wake it. Loader
// states stay as they are, since they depend on item counts alone.
void GreenhouseEntity::iofbModificationCallback(int32_t, ElementTemplate*, float) {
    setHasWorkWhereSleeping(*this, true);
}

// The box index is ignored: one power-dependent share applies to whichever box asks.
float GreenhouseEntity::iofb_getTransmissionSpeedModifierFPM(int32_t) {
    return transmissionShareOf(*this, powerConsumerManager);
}

bool GreenhouseEntity::eventHandler_quickInsert(Character* character) {
    if (character == nullptr) {
        return false;
    }
    bool moved = false;
    // Seeds are moved only once a seed is known, either growing or chosen by tryStartProduction;
    // without one, only the other inputs are filled.
    if (seedItemTemplate != nullptr) {
        moved = moveItemFromInventory(itemBuffer_input[0], character->inventory, seedItemTemplate,
                                      "GreenhouseEntity::eventHandler_quickInsert: error case 01");
    }
    const size_t inputs = usedInputCount();
    for (size_t i = 1; i <= inputs; ++i) {
        // The call stands left of the || so that it runs for each slot; the other way round, the
        // first success would skip the remaining slots.
        moved = itemBuffer_input[i].takeItemsFromInventory(*character) || moved;
    }
    if (moved) {
        setHasWorkWhereSleeping(*this, true);
        setInputLoaderStateBasedOnInventoryCounts();
    }
    return moved;
}

bool GreenhouseEntity::eventHandler_quickTake(Character* character, bool* inventoryFull) {
    if (character == nullptr) {
        return false;
    }
    uint8_t full = 0;
    const bool moved = itemBuffer_output.moveItemsToInventory(*character, &full);
    // The flag is only ever set to true, so the caller has to clear it beforehand.
    if (inventoryFull != nullptr && full != 0) {
        *inventoryFull = true;
    }
    // Taking items may free the room a finished growth is waiting for, so the greenhouse is woken
    // to deliver it.
    if (moved) {
        setHasWorkWhereSleeping(*this, true);
        setOutputLoaderStateBasedOnInventoryCounts();
    }
    return moved;
}

// Slot hashes and the seed are summed, then the growth state is folded in one value after another.
// The order of the folds is part of the result, so a reordering changes the hash of an unchanged
// greenhouse.
uint64_t GreenhouseEntity::calculateHash_entitySpecific() {
    uint64_t hash = 0;
    for (const ItemBufferSlot& slot : itemBuffer_input) {
        hash += slot.calculateHash();
    }
    hash += itemBuffer_output.calculateHash();
    hash += seedItemTemplate != nullptr ? seedItemTemplate->id : GREENHOUSE_NO_SEED_HASH;
    hash = std::rotr(hash, 7);
    hash = hashFold(hash, static_cast<uint64_t>(tickProgressTotal));
    hash = hashFold(hash, static_cast<uint64_t>(tickProgress));
    hash = hashFold(hash, isInternallyProducing ? 1 : 0);
    hash = hashFold(hash, errorState);
    return hashFold(hash, static_cast<uint64_t>(doubleOutputRandomNumber));
}

bool GreenhouseEntity::populatePollingData(GreenhousePollingData* record, ItemBufferPollingData* entries,
                                           int32_t entryCount, ProducerFluidBoxPollingData* ioEntries,
                                           int32_t ioEntryCount) {
    populateBuildingPollingHeader(*this, powerConsumerManager.powerConsumer.get(), record->header);
    record->seedItemId = seedItemTemplate != nullptr ? seedItemTemplate->id : 0;
    // Progress is shown only during a growth; the check of the total also prevents a division by
    // zero.
    record->progress = seedItemTemplate != nullptr && isInternallyProducing && tickProgressTotal != 0
                           ? static_cast<float>(tickProgress) / static_cast<float>(tickProgressTotal)
                           : 0.0f;
    if (entries != nullptr && entryCount > 0) {
        // A wrong size is only logged. The loop below is bounded by entryCount, so a short array
        // receives just the first entries.
        if (entryCount != POLLING_ENTRY_COUNT) {
            logError("GreenhouseEntity::populatePollingData: invalid item buffer array size ( {} ), needs to be {}!",
                     entryCount, POLLING_ENTRY_COUNT);
        }
        // The seed slot, the used inputs, then the output right after them.
        const auto used = static_cast<int32_t>(usedInputCount()) + 1;
        // With two used inputs, used is 3: entries 0 to 2 are the seed slot and the inputs, entry
        // 3 is the output. Later entries are not written.
        for (int32_t i = 0; i <= used && i < entryCount; ++i) {
            entries[i] = (i < used ? itemBuffer_input[static_cast<size_t>(i)] : itemBuffer_output).toPollingData();
        }
    }
    populateRecipeFluidBoxPolling(*this, ioEntries, ioEntryCount,
                                  "GreenhouseEntity::populatePollingData: iofbDataArray too small.");
    record->errorState = errorState;
    record->isInternallyProducing = isInternallyProducing ? 1 : 0;
    return isInternallyProducing;
}

// --- the growth ---

int64_t GreenhouseEntity::doubleOutputRoll(uint64_t tick) {
    // Depends on the tick alone, so the same tick gives the same roll from 0 to 99. At tick 0 the
    // product is 0 and the constant 185112761 is left, which gives 61. Unsigned arithmetic makes
    // an overflow of the product wrap in a defined way.
    return static_cast<int64_t>(((tick * 77529811ull) ^ 0xb0898b9ull) % 100);
}

void GreenhouseEntity::tickUpdate(uint64_t tick, uint64_t*, LockstepHashData*) {
    // Written only when it changes, so that a building kept waiting leaves its line clean.
    const uint8_t error = advance(tick);
    if (errorState != error) {
        errorState = error;
    }
}

// Runs one tick and returns the error to show. A running growth gains progress, then is delivered
// once complete; an idle greenhouse tries to start. Lack of power keeps it awake, while blocked
// output or a failed start lets it sleep.
uint8_t GreenhouseEntity::advance(uint64_t tick) {
    if (isInternallyProducing) {
        if (tickProgress < tickProgressTotal) {
            const fpm satisfaction = linkedSatisfaction(satisfactionLink, powerConsumerManager);
            if (satisfaction != 0) {
                // Progress counts satisfaction, not ticks, so growth slows with the power supply.
                tickProgress += satisfaction;
            }
            if (tickProgress >= tickProgressTotal) {
                // The demand ends as soon as the growth is complete, even if its output must still
                // wait for room.
                setPermanentDemandOf(powerConsumerManager, 0);
            }
            if (satisfaction < 1) {
                return GreenhouseError::NO_POWER;
            }
        }
        // Also reached on later wake-ups with the progress already complete, so a blocked delivery
        // is retried without growing again.
        if (tickProgress >= tickProgressTotal && !tryFinishProduction(tick)) {
            setHasWorkWhereSleeping(*this, false);
            return GreenhouseError::OUTPUT_BLOCKED;
        }
        // Still producing here means the growth is unfinished. After a delivery the flag is false
        // and control goes on to tryStartProduction, so the next growth can begin in the same
        // tick.
        if (isInternallyProducing) {
            return GreenhouseError::NONE;
        }
    }
    const uint8_t error = tryStartProduction();
    if (!isInternallyProducing) {
        setHasWorkWhereSleeping(*this, false);
    }
    return error;
}

// Checks the seed, the items and the fluids before it removes anything, so a failed start uses up
// nothing. Missing items or fluids return NONE, and advance recognises the failure by
// isInternallyProducing still being false.
uint8_t GreenhouseEntity::tryStartProduction() {
    ItemBufferSlot& seedSlot = itemBuffer_input[0];
    if (seedSlot.itemTemplate == nullptr || seedSlot.itemCount == 0) {
        return GreenhouseError::NO_SEED;
    }
    if (!seedSlot.itemTemplate->hasFlag(ItemFlag::GREENHOUSE)) {
        logWarning("GreenhouseEntity::tryStartProduction: item {} is not allowed!", seedSlot.itemTemplate->identifier);
        return GreenhouseError::NO_SEED;
    }
    // Set before the inputs are checked, so a greenhouse waiting for them already knows its seed
    // and quick insert can add more of it.
    seedItemTemplate = seedSlot.itemTemplate;
    const auto& greenhouse = buildableObjectTemplate->typeSpecificData.greenhouseData;
    const size_t inputs = usedInputCount();
    for (size_t i = 0; i < inputs; ++i) {
        if (static_cast<int64_t>(itemBuffer_input[i + 1].itemCount) < greenhouse.vec_itemInputs[i].count) {
            return GreenhouseError::NONE;
        }
    }
    ElementalItemSet elements;
    for (const auto& element : greenhouse.vec_elementInputs) {
        elements.push_back({element.elementTemplate, static_cast<uint64_t>(element.amount)});
    }
    FluidBoxManager* boxes = fbm.get();
    // Only validates; the fluids are removed further down, after the items.
    if (!elements.empty() && (boxes == nullptr || !boxes->validateRemoveElementalItemSet(elements))) {
        return GreenhouseError::NONE;
    }
    seedSlot.removeItems(1);
    for (size_t i = 0; i < inputs; ++i) {
        const ItemAmount& input = greenhouse.vec_itemInputs[i];
        ItemBufferSlot& slot = itemBuffer_input[i + 1];
        if (input.itemTemplate != nullptr && slot.itemTemplate == input.itemTemplate) {
            slot.removeItems(static_cast<uint32_t>(input.count));
        }
    }
    setInputLoaderStateBasedOnInventoryCounts();
    if (!elements.empty()) {
        boxes->removeElementalItemSet(elements);
    }
    isInternallyProducing = true;
    tickProgressTotal = craftProgressTotalFor(greenhouse.growthTime, QZ_FPM_BASE);
    // Unlike a producer's craft, a growth starts from 0: no excess carries over.
    tickProgress = 0;
    setPermanentDemandOf(powerConsumerManager, buildableObjectTemplate->energyDemand_kjPerTick_fpm);
    return GreenhouseError::NONE;
}

bool GreenhouseEntity::tryFinishProduction(uint64_t tick) {
    if (seedItemTemplate == nullptr) {
        return false;
    }
    // -1 means not rolled yet. The roll is kept while the output is blocked, otherwise each retry
    // at another tick could change the yield.
    if (doubleOutputRandomNumber == -1) {
        doubleOutputRandomNumber = doubleOutputRoll(tick);
    }
    const auto& greenhouse = buildableObjectTemplate->typeSpecificData.greenhouseData;
    // With a chance of 25, rolls 0 to 24 give two items and 25 to 99 give one.
    const uint32_t count = doubleOutputRandomNumber < greenhouse.doubleYieldChancePercent ? 2 : 1;
    // The whole yield has to fit: with room for one item, a double yield waits and is not split.
    if (itemBuffer_output.roomFor(seedItemTemplate) < count) {
        return false;
    }
    itemBuffer_output.addItems(seedItemTemplate, count, false);
    if (loaderInterface.outputLoaderState == 0) {
        loaderInterface.setOutputLoaderState(true);
    }
    playFinishSound(*this, greenhouse.finishSoundClip);
    // Clearing the flag, the seed and the roll together readies the next growth, which reads its
    // seed from the slot and rolls anew.
    isInternallyProducing = false;
    seedItemTemplate = nullptr;
    doubleOutputRandomNumber = -1;
    return true;
}

// --- loaders ---

void GreenhouseEntity::setInputLoaderStateBasedOnInventoryCounts() {
    const auto& greenhouse = buildableObjectTemplate->typeSpecificData.greenhouseData;
    const size_t inputs = usedInputCount();
    // At most 2 seeds means fewer than LOADED_SEED_LIMIT, the count at which loader_tryAddItem
    // refuses more. The two limits have to change together.
    bool wants = itemBuffer_input[0].itemCount <= 2;
    // Looks for the first slot that still wants items: one without an item, or an input below
    // three growths' worth. With 5 per growth, an input wants more up to a count of 14 and is
    // satisfied at 15.
    for (size_t i = 0; i <= inputs && !wants; ++i) {
        wants = itemBuffer_input[i].itemTemplate == nullptr ||
                (i > 0 && static_cast<int64_t>(itemBuffer_input[i].itemCount) <
                              3 * static_cast<int64_t>(greenhouse.vec_itemInputs[i - 1].count));
    }
    loaderInterface.setInputLoaderState(wants);
}

void GreenhouseEntity::setOutputLoaderStateBasedOnInventoryCounts() {
    loaderInterface.setOutputLoaderState(itemBuffer_output.itemTemplate != nullptr && itemBuffer_output.itemCount > 0);
}

bool GreenhouseEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    return itemTemplate != nullptr && itemBuffer_output.itemTemplate == itemTemplate && itemBuffer_output.itemCount > 0;
}

ItemTemplate* GreenhouseEntity::loader_getRemovableItem() {
    return itemBuffer_output.itemCount > 0 ? itemBuffer_output.itemTemplate : nullptr;
}

// Takes one item per call. Loader states and the work flag are refreshed even when nothing could
// be taken.
void GreenhouseEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    const bool taken = loader_canRemoveItem(itemTemplate);
    if (taken) {
        itemBuffer_output.removeItems(1);
    }
    setOutputLoaderStateBasedOnInventoryCounts();
    setHasWorkWhereSleeping(*this, true);
    if (!taken) {
        logError("GreenhouseEntity::loader_removeItem: tryRemoveItem failed.");
    }
}

bool GreenhouseEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    if (itemTemplate == nullptr) {
        return false;
    }
    const auto& greenhouse = buildableObjectTemplate->typeSpecificData.greenhouseData;
    const size_t inputs = usedInputCount();
    // The first matching slot decides and later ones are not tried. Slot 0 matches by the
    // greenhouse flag, so an item with that flag goes to the seeds even if an input is locked to
    // it.
    for (size_t i = 0; i <= inputs; ++i) {
        ItemBufferSlot& slot = itemBuffer_input[i];
        const bool matches = i == 0 ? itemTemplate->hasFlag(ItemFlag::GREENHOUSE)
                                    : slot.lockedTemplate != nullptr && slot.lockedTemplate->id == itemTemplate->id;
        if (!matches) {
            continue;
        }
        // Loaders stop at three seeds or three growths' worth of an input, even when the slot
        // could hold more.
        if ((i == 0 && slot.itemCount >= LOADED_SEED_LIMIT) ||
            (i > 0 && static_cast<int64_t>(slot.itemCount) >= 3 * static_cast<int64_t>(greenhouse.vec_itemInputs[i - 1].count))) {
            return false;
        }
        const bool added = slot.itemCount < slot.capacityFor(itemTemplate) && slot.addItems(itemTemplate, 1, false) == 1;
        setInputLoaderStateBasedOnInventoryCounts();
        setHasWorkWhereSleeping(*this, true);
        return added;
    }
    return false;
}
