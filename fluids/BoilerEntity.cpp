/*
 * Converts fluid from the building's first pipe box into its first IO box each tick, at per-second
 * template rates scaled by power satisfaction and by what the two boxes allow. Setup only logs a
 * missing box, so the methods that use inputBox and outputBox check them for null. tickUpdate
 * leaves its outcome in workedThisTick, which the hash, the savegame record and the polling record
 * read. Item and loader methods reach the slots through solidFuel, null for other consumers, and a
 * loader's change to a slot is followed by a refresh of the matching loader state.
 */
#include "fluids/BoilerEntity.h"

#include <algorithm>

#include "entities/parts/BuildingPollingHeader.h"
#include "entities/parts/ProductionSupport.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/FixedPoint.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/ItemBufferSlot.h"
#include "power/PowerConsumers.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

constexpr float BOILER_TICKS_PER_SECOND = 60.0f;
// A loader keeps this many fuel items in the slot.
constexpr uint32_t BOILER_FUEL_ITEMS_WANTED = 3;

// Narrows the index to the 16 bits the polling record has for it; 0xFFFF is therefore reserved for
// "no element".
uint16_t boilerRunningIdx(const ElementTemplate* element) {
    return element != nullptr ? static_cast<uint16_t>(element->runningIdx) : uint16_t{0xFFFF};
}

}  // namespace

// --- the boxes and the consumer ---

FluidBox* BoilerEntity::inputBox() {
    return fbm && !fbm->vec_fluidBoxes.empty() ? &fbm->vec_fluidBoxes.front() : nullptr;
}

IOFluidBox* BoilerEntity::outputBox() {
    return fbm && !fbm->vec_ioFluidBoxes.empty() ? &fbm->vec_ioFluidBoxes.front() : nullptr;
}

FuelManagerSolid* BoilerEntity::solidFuel() {
    return solidFuelOf(powerConsumerManager);
}

// Logs only and lets setup go on, so callers must still expect null boxes afterwards.
void BoilerEntity::checkConfiguration() {
    const IOFluidBox* output = outputBox();
    if (output == nullptr || output->isInput || output->type != IOFluidBoxFuelRole::NONE) {
        logError("BoilerEntity {} has wrongly configured iofb!", identifier());
    }
    if (!fbm || fbm->vec_fluidBoxes.size() != 1) {
        logError("BoilerEntity {} has wrongly configured fb, should only have a single fb!", identifier());
    }
}

// --- life cycle ---

void BoilerEntity::initializeNew(uint64_t) {
    checkConfiguration();
    const BuildingTypeSpecificData::Boiler& data = buildableObjectTemplate->typeSpecificData.boilerData;
    if (FluidBox* input = inputBox()) {
        // The box keeps a matching element; another one is emptied (warned).
        input->setFilterTemplate(templateManager_getElementTemplate(data.boilerParam1));
    }
    if (IOFluidBox* output = outputBox()) {
        output->filter.setFilter(templateManager_getElementTemplate(data.boilerParam2), true);
        output->content_l = 0.0f;
    }
    refreshInputLoaderState();
    refreshOutputLoaderState();
}

void BoilerEntity::initFromSavegame(const BuildableEntityData& record) {
    checkConfiguration();
    // A record of another type leaves workedThisTick as it is; the loader states below come from
    // the common record and are restored either way.
    if (const auto* own = dynamic_cast<const BoilerEntityData*>(&record)) {
        BoilerSaved::Fields::copy(*this, *own);
    }
    // An empty list is a damaged record: the rest of the boiler is still restored.
    restoreLoaderStates(record, "BoilerEntity", *this, loaderInterface.inputLoaderState,
                        loaderInterface.outputLoaderState);
}

void BoilerEntity::fillSavegameRecord(BoilerEntityData& record) {
    populateBuildableEntityData(record);
    // One entry, input state first and output state second, each reduced to whether it equals 1.
    record.vec_lfb = {{loaderInterface.inputLoaderState == 1, loaderInterface.outputLoaderState == 1}};
    BoilerSaved::Fields::copy(record, *this);
}

void BoilerEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    loaderInterface.disconnectAllLoaders();
    BuildableEntity::demolish(character, inventory, followUp);
}

// --- the tick ---

void BoilerEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    // Cleared before the first early return, so every tick that converts nothing reports 0.
    workedThisTick = 0;
    // A template that ticks it while disabled would have it boil on the satisfaction of its
    // last fuel step, which skips disabled buildings: free steam.
    if (isEnabled == 0) {
        return;
    }
    // Fixed point in ten-thousandths: 10000 is full satisfaction, 5000 becomes a share of 0.5
    // below.
    const fpm satisfaction = powerSatisfactionOf(powerConsumerManager);
    if (satisfaction == 0) {
        return;
    }
    IOFluidBox* output = outputBox();
    FluidBox* input = inputBox();
    // A template without its boxes was logged when the boiler was made.
    if (output == nullptr || input == nullptr) {
        return;
    }
    const float share = std::clamp(static_cast<float>(satisfaction) / 10000.0f, 0.0f, 1.0f);
    const float room = std::max(output->capacity_l - output->content_l, 0.0f);
    if (room <= 0.0f) {
        return;
    }
    const float available = input->content_l;
    ElementTemplate* inputElement = input->contentElement;
    if (available <= 0.0f) {
        return;
    }
    const BuildingTypeSpecificData::Boiler& data = buildableObjectTemplate->typeSpecificData.boilerData;
    const float inputRate_l = data.boilerRate;
    const float outputRate_l = data.boilerValue;
    // Each limit is the part of one full-power tick that fits. With an output rate of 120 l/s a
    // tick makes 2 l, so 0.5 l of room gives 0.25; with an input rate of 60 l/s a tick needs 1 l,
    // so 0.5 l available gives 0.5. The smaller, 0.25, applies to both sides and keeps their
    // ratio. A rate of zero divides to infinity, which the cap turns into 1.
    const float byRoom = std::min(room / (outputRate_l / BOILER_TICKS_PER_SECOND), 1.0f);
    const float byInput = std::min(available / (inputRate_l / BOILER_TICKS_PER_SECOND), 1.0f);
    const float conversion = std::min(byRoom, byInput);
    // Negative content rates would turn the move around.
    if (!(conversion > 0.0f)) {
        return;
    }
    // Power share enters only here, not in the limits: at share 0.5 the example above adds 0.25 l
    // and removes 0.125 l, staying within both boxes.
    output->addContent(output->filter.element, share * outputRate_l / BOILER_TICKS_PER_SECOND * conversion);
    input->removeContent(inputElement, share * inputRate_l / BOILER_TICKS_PER_SECOND * conversion);
    // Energy is charged for the conversion alone: 0.25 becomes 2500, a quarter of the template's
    // demand per tick.
    if (PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get()) {
        consumer->consumeEnergy(fpm_mulRounded(buildableObjectTemplate->energyDemand_kjPerTick_fpm,
                                               static_cast<fpm>(conversion * 10000.0f)));
    }
    workedThisTick = 1;
}

uint64_t BoilerEntity::calculateHash_entitySpecific() {
    return hashFold(0, workedThisTick);
}

// The index is ignored: every IO box gets the same modifier.
float BoilerEntity::iofb_getTransmissionSpeedModifierFPM(int32_t) {
    return transmissionShareOf(*this, powerConsumerManager);
}

// --- item buffers ---

bool BoilerEntity::eventHandler_quickInsert(Character* character) {
    FuelManagerSolid* fuel = solidFuel();
    return character != nullptr && fuel != nullptr && fuel->itemBuffer_fuel.takeItemsFromInventory(*character);
}

// Without a character or solid fuel this returns false and leaves inventoryFull unwritten.
bool BoilerEntity::eventHandler_quickTake(Character* character, bool* inventoryFull) {
    FuelManagerSolid* fuel = solidFuel();
    return character != nullptr && fuel != nullptr && fuel->moveResidueToInventory(*character, inventoryFull);
}

void BoilerEntity::populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) {
    const char* otherKind = "BoilerEntity::populateItemBufferData: MISSING IMPLEMENTATION";
    if (FuelManagerSolid* fuel = solidFuel()) {
        fuel->populateSlotEntries(buildableObjectTemplate->vec_itemBufferMap, records, capacity, otherKind);
    } else if (!buildableObjectTemplate->vec_itemBufferMap.empty() && capacity > 0) {
        // Logged only if the template maps slots and the caller has room for records; the records
        // stay untouched.
        logError("{}", otherKind);
    }
}

ItemBufferSlot* BoilerEntity::getItemBufferSlotById(uint32_t slotId) {
    const std::vector<uint8_t>& kinds = buildableObjectTemplate->vec_itemBufferMap;
    FuelManagerSolid* fuel = solidFuel();
    // The slot id indexes the template's map, whose entry names the kind of slot; the bound is
    // tested before the lookup, so with two entries id 2 gives null.
    ItemBufferSlot* slot = fuel != nullptr && slotId < kinds.size() ? fuel->slotOfKind(kinds[slotId]) : nullptr;
    if (slot == nullptr) {
        logError("BoilerEntity::getItemBufferSlotById: MISSING IMPLEMENTATION");
    }
    return slot;
}

// A manual change may touch either slot, so both states are recomputed from the counts.
void BoilerEntity::itemBufferManualModificationCallback() {
    refreshInputLoaderState();
    refreshOutputLoaderState();
}

// --- loaders ---

void BoilerEntity::refreshInputLoaderState() {
    const FuelManagerSolid* fuel = solidFuel();
    // Two items still ask for fuel, three do not. This only sets the state; loader_tryAddItem does
    // not test the limit itself.
    loaderInterface.setInputLoaderState(fuel != nullptr && fuel->itemBuffer_fuel.itemCount < BOILER_FUEL_ITEMS_WANTED);
}

void BoilerEntity::refreshOutputLoaderState() {
    const FuelManagerSolid* fuel = solidFuel();
    loaderInterface.setOutputLoaderState(fuel != nullptr && fuel->itemBuffer_residual.itemCount != 0);
}

bool BoilerEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    // The null test matters: with no residue the removable item is null too, and a null request
    // would otherwise match.
    return itemTemplate != nullptr && loader_getRemovableItem() == itemTemplate;
}

ItemTemplate* BoilerEntity::loader_getRemovableItem() {
    const FuelManagerSolid* fuel = solidFuel();
    return fuel != nullptr ? fuel->removableResidue() : nullptr;
}

void BoilerEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    if (!loader_canRemoveItem(itemTemplate)) {
        return;
    }
    // Needs no null check, since loader_canRemoveItem succeeds only when solid fuel exists. The
    // refresh must follow, as it reads the remaining count.
    solidFuel()->removeResidualItems(itemTemplate);
    refreshOutputLoaderState();
    setHasWorkWhereSleeping(*this, true);
}

bool BoilerEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    FuelManagerSolid* fuel = solidFuel();
    // addItems stands last because it changes the slot: the earlier tests must reject an item
    // before it is stored.
    if (fuel == nullptr || itemTemplate == nullptr || !itemTemplate->hasFlag(ItemFlag::SOLID_FUEL) ||
        fuel->itemBuffer_fuel.addItems(itemTemplate, 1, false) != 1) {
        return false;
    }
    setHasWorkWhereSleeping(*this, true);
    refreshInputLoaderState();
    return true;
}

// --- polling ---

void BoilerEntity::populatePollingData(BoilerPollingData* record) {
    populateBuildingPollingHeader(*this, powerConsumerManager.powerConsumer.get(), record->header);
    populateFuelPollingBlock(powerConsumerManager, record->fuelBlock);
    // If a box is missing, its fields keep whatever the caller's record held.
    if (const IOFluidBox* output = outputBox()) {
        record->output_l = output->content_l;
        record->outputFilterRunningIdx = boilerRunningIdx(output->filter.element);
    }
    if (const FluidBox* input = inputBox()) {
        record->input_l = input->content_l;
        record->inputCapacity_l = input->capacity_l;
        record->inputContentRunningIdx = boilerRunningIdx(input->contentElement);
        record->inputFilterRunningIdx = boilerRunningIdx(input->filterElement);
    }
    record->workedThisTick = workedThisTick;
}
