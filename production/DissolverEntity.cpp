/*
 * Destroys items or fluid, whichever the template's dissolvesFluid selects. Each tick resets the
 * state, stops if there is no power, and hands over to tickItems or tickFluid; energy is drawn
 * only if that step left the state at WORKING. Items come in through loader_tryAddItem, which
 * offers fuel to the fuel manager first, and wait in the slot until the tick moves one into
 * lastDestroyedItemTemplate. The loader states are derived from the buffer counts, so code that
 * changes those counts has to refresh them.
 */
#include "production/DissolverEntity.h"

#include <algorithm>

#include "belts/LoaderEntity.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "entities/parts/ProductionSupport.h"
#include "fluids/FluidBox.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/ItemSet.h"
#include "power/FuelManagerSolid.h"
#include "power/PowerConsumers.h"
#include "entities/parts/ItemBufferMap.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// Progress per tick at full power; the item destruction time is counted in it.
constexpr fpm DISSOLVER_PROGRESS_PER_TICK = 166;
// Loaders keep this many items waiting, and this many fuel items.
constexpr uint16_t DISSOLVER_LOADED_LIMIT = 3;

}  // namespace

bool DissolverEntity::dissolvesFluid() const {
    return buildableObjectTemplate->typeSpecificData.dissolverData.dissolvesFluid;
}

IOFluidBox* DissolverEntity::fluidBox() {
    FluidBoxManager* boxes = fbm.get();
    return boxes != nullptr && !boxes->vec_ioFluidBoxes.empty() ? &boxes->vec_ioFluidBoxes.front() : nullptr;
}

// Reports and repairs nothing. With several boxes the first is still the one used, and with none
// fluidBox() returns null and the fluid tick does nothing.
void DissolverEntity::checkFluidConfiguration() {
    FluidBoxManager* boxes = fbm.get();
    const size_t count = boxes != nullptr ? boxes->vec_ioFluidBoxes.size() : 0;
    if (count != 1) {
        logError("DissolverEntity {} has wrongly configured iofb, should only have a single iofb!", identifier());
    }
    if (count > 0 && (boxes->vec_ioFluidBoxes.front().type != IOFluidBoxFuelRole::NONE ||
                      !boxes->vec_ioFluidBoxes.front().isInput)) {
        logError("DissolverEntity {} has wrongly configured iofb!", identifier());
    }
}

// --- life cycle ---

void DissolverEntity::initializeNew(uint64_t) {
    if (dissolvesFluid()) {
        // The item slot stays cleared: it takes nothing, and no loader is asked.
        checkFluidConfiguration();
        return;
    }
    itemBuffer.setLockState(-1, nullptr, 0, 0, 0);
    // The slot starts empty and there is no fuel residue yet, so items are wanted and nothing is
    // offered.
    loaderInterface.setInputLoaderState(true);
    loaderInterface.setOutputLoaderState(false);
}

void DissolverEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* own = dynamic_cast<const DissolverEntityData*>(&record);
    if (own == nullptr) {
        return;
    }
    if (dissolvesFluid()) {
        checkFluidConfiguration();
    }
    // The record keeps a list, but this building has a single slot, so the first entry is the one
    // read; fillSavegameRecord writes exactly one.
    if (!own->itemBuffer.vec_slots.empty()) {
        itemBuffer.initFromSavegame(own->itemBuffer.vec_slots.front());
    }
    restoreLoaderStates(record, "DissolverEntity", *this, loaderInterface.inputLoaderState,
                        loaderInterface.outputLoaderState);
    // tickProgress comes back here and the item it belongs to just below; together they let a
    // half-destroyed item go on where it stopped.
    DissolverSaved::Fields::copy(*this, *own);
    lastDestroyedItemTemplate =
        own->lastDestroyedItemId != 0 ? templateManager_getItemTemplate(own->lastDestroyedItemId) : nullptr;
    lastDestroyedElementTemplate =
        own->lastDestroyedElementId != 0 ? templateManager_getElementTemplate(own->lastDestroyedElementId) : nullptr;
}

void DissolverEntity::fillSavegameRecord(DissolverEntityData& record) {
    populateBuildableEntityData(record);
    itemBuffer.toSavegame(record.itemBuffer.vec_slots.emplace_back());
    // Input first, then output: the loader states are told apart by position.
    record.vec_lfb = {{loaderInterface.inputLoaderState == 1, loaderInterface.outputLoaderState == 1}};
    DissolverSaved::Fields::copy(record, *this);
    record.lastDestroyedItemId = lastDestroyedItemTemplate != nullptr ? lastDestroyedItemTemplate->id : 0;
    record.lastDestroyedElementId = lastDestroyedElementTemplate != nullptr ? lastDestroyedElementTemplate->id : 0;
}

bool DissolverEntity::populateDemolitionItems(ItemSet& items) {
    // The waiting items first; the one being destroyed is gone.
    const bool listed = itemBufferMap().addOwnContents(items);
    // The base call stands left of the && so that it runs even when listing the own contents
    // returned false; the other way round it would be skipped.
    return BuildableEntity::populateDemolitionItems(items) && listed;
}

// --- item buffers ---

ItemBufferMap DissolverEntity::itemBufferMap() {
    // Every kind-0 position is its one slot; the records of fuel positions without a fuel
    // manager log the lookup's line before their own.
    return {.kinds = buildableObjectTemplate->vec_itemBufferMap,
            .runs = {std::span(&itemBuffer, 1)},
            .fuelSlots = fuelSlotsOf(solidFuelOf(powerConsumerManager)),
            .fillText = "DissolverEntity::populateItemBufferData: MISSING IMPLEMENTATION",
            .lookupText = "DissolverEntity::getItemBufferSlotById: MISSING IMPLEMENTATION",
            .surplusInFill = ItemBufferMap::Missing::LAST_SLOT,
            .surplusInLookup = ItemBufferMap::Missing::LAST_SLOT,
            .noFuelInFill = ItemBufferMap::Missing::LOGGED_TWICE};
}

// A change by hand bypasses the loader methods, so both states are worked out again from the new
// counts.
void DissolverEntity::itemBufferManualModificationCallback() {
    setInputLoaderStateBasedOnInventoryCounts();
    setOutputLoaderStateBasedOnInventoryCounts();
}

// Two hashes compare only if both fold the same values in the same order.
uint64_t DissolverEntity::calculateHash_entitySpecific() {
    uint64_t hash = itemBuffer.calculateHash();
    hash = hashFold(hash, static_cast<uint64_t>(tickProgress));
    hash = hashFold(hash, state);
    return hashFold(hash, ticksWithoutElementalContent);
}

void DissolverEntity::populatePollingData(DissolverPollingData* record) {
    populateBuildingPollingHeader(*this, powerConsumerManager.powerConsumer.get(), record->header);
    populateFuelPollingBlock(powerConsumerManager, record->fuelBlock);
    record->item = itemBuffer.toPollingData();
    if (dissolvesFluid()) {
        if (IOFluidBox* box = fluidBox()) {
            record->boxContent_l = box->content_l;
            record->boxFilterRunningIdx =
                box->filter.element != nullptr ? static_cast<uint16_t>(box->filter.element->runningIdx) : uint16_t{0xFFFF};
        }
        // Draining has no end to measure against, so the progress is simply on or off.
        record->progress = lastDestroyedElementTemplate != nullptr ? 1.0f : 0.0f;
        record->destroyedRunningIdx = lastDestroyedElementTemplate != nullptr
                                          ? static_cast<uint16_t>(lastDestroyedElementTemplate->runningIdx)
                                          : uint16_t{0xFFFF};
    } else {
        const auto destructionTime =
            static_cast<int64_t>(buildableObjectTemplate->typeSpecificData.dissolverData.itemDissolveTime_fpm);
        // A destruction time of 0 would divide by zero and shows as 0. Otherwise a progress of
        // 4150 out of 16600 shows as 0.25.
        record->progress =
            destructionTime > 0
                ? std::clamp(static_cast<float>(tickProgress) / static_cast<float>(destructionTime), 0.0f, 1.0f)
                : 0.0f;
        record->destroyedRunningIdx = lastDestroyedItemTemplate != nullptr
                                          ? static_cast<uint16_t>(lastDestroyedItemTemplate->runningIdx)
                                          : uint16_t{0xFFFF};
    }
    record->state = state;
}

// --- the tick ---

void DissolverEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    state = DissolverState::IDLE;
    const fpm satisfaction = powerSatisfactionOf(powerConsumerManager);
    // Without power neither mode's step runs, so the item's progress and both fluid timers stand
    // still instead of running on.
    if (satisfaction == 0) {
        state = DissolverState::NO_POWER;
        return;
    }
    if (dissolvesFluid()) {
        tickFluid(satisfaction);
    } else {
        tickItems(satisfaction);
    }
    // The state set by the step above decides: waiting for fluid or picking up a first item leaves
    // it at IDLE and costs nothing. The amount passed is the full demand, not scaled by the
    // satisfaction.
    if (state == DissolverState::WORKING) {
        if (PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get()) {
            consumer->consumeEnergy(buildableObjectTemplate->energyDemand_kjPerTick_fpm);
        }
    }
}

// Works in two stages: first the filter is released or chosen, then content is drained. Two timers
// run beside it, one for the filter and one for the displayed element. When a powered box runs dry
// and gets nothing more, both run out on the same tick, the 300th after the last drain.
void DissolverEntity::tickFluid(fpm satisfaction) {
    IOFluidBox* box = fluidBox();
    if (box == nullptr) {
        // Misconfigured content (logged at placement): nothing to drain.
        return;
    }
    if (box->filter.element != nullptr && box->content_l <= 0.0f) {
        // Counts dry ticks in a row; any content in between starts it again at 0. Once the filter
        // is released, a new element can be chosen on the next tick at the earliest, as the choice
        // sits in the other branch.
        if (++ticksWithoutElementalContent >= ELEMENT_RELEASE_TICKS) {
            box->filter.setFilter(nullptr, false);
            box->content_l = 0.0f;
            ticksWithoutElementalContent = 0;
        }
    } else {
        ticksWithoutElementalContent = 0;
        if (box->filter.element == nullptr && !box->vec_connections.empty()) {
            // Only the first connection is asked. It leads either to a fluid box or to another IO
            // box, and an empty neighbour gives no element, so the filter stays open.
            const FluidBoxConnection& first = box->vec_connections.front();
            ElementTemplate* delivered = nullptr;
            if (first.fluidBox != nullptr) {
                delivered = first.fluidBox->content_l > 0.0f ? first.fluidBox->contentElement : nullptr;
            } else if (first.ioFluidBox != nullptr) {
                delivered = first.ioFluidBox->content_l > 0.0f ? first.ioFluidBox->filter.element : nullptr;
            }
            if (delivered != nullptr) {
                box->filter.setFilter(delivered, false);
                // The box starts empty with its new element, so the drain below finds nothing in
                // this tick and has to wait for content to flow in.
                box->content_l = 0.0f;
            }
        }
    }
    if (box->filter.element != nullptr && box->content_l > 0.0f) {
        // Low power slows the drain in proportion. At a satisfaction of 5000 and a rate of 120 per
        // second, a tick takes 0.5 * 120 / 60 = 1. The min below keeps the last draw from
        // exceeding what is left.
        const float share = std::clamp(static_cast<float>(satisfaction) / 10000.0f, 0.0f, 1.0f);
        const float perTick = share * buildableObjectTemplate->typeSpecificData.dissolverData.fluidDissolveRatePerSecond / 60.0f;
        box->removeContent(box->filter.element, std::min(box->content_l, perTick));
        lastDestroyedElementTemplate = box->filter.element;
        elementDestroyedTimer = 0;
        state = DissolverState::WORKING;
    } else if (lastDestroyedElementTemplate != nullptr) {
        // The element stays on display through short gaps in the supply, while the state already
        // reads IDLE.
        if (++elementDestroyedTimer >= ELEMENT_RELEASE_TICKS) {
            lastDestroyedElementTemplate = nullptr;
            elementDestroyedTimer = 0;
        }
    }
}

void DissolverEntity::tickItems(fpm satisfaction) {
    if (lastDestroyedItemTemplate != nullptr) {
        // At full power an item with a destruction time of 16600 takes 100 ticks; at half power
        // each tick adds 83 and it takes 200.
        tickProgress += fpm_mulRounded(DISSOLVER_PROGRESS_PER_TICK, satisfaction);
        const auto destructionTime =
            static_cast<int64_t>(buildableObjectTemplate->typeSpecificData.dissolverData.itemDissolveTime_fpm);
        if (tickProgress >= destructionTime) {
            // Progress beyond the destruction time is not carried over. An item with a time of 200
            // takes two full-power ticks (166, 332), and the next one still starts at 0.
            tickProgress = 0;
            lastDestroyedItemTemplate = nullptr;
        }
        // Also set on the tick that finishes the item, so that tick draws energy too.
        state = DissolverState::WORKING;
    }
    // The next item is taken in the tick the last one is gone; it starts on the next tick.
    if (lastDestroyedItemTemplate == nullptr && itemBuffer.itemTemplate != nullptr && itemBuffer.itemCount > 0) {
        lastDestroyedItemTemplate = itemBuffer.itemTemplate;
        itemBuffer.removeItems(1);
        // Taking an item may open a place: going from 3 waiting to 2 turns the input loaders back
        // on. The residue is untouched, so the output state needs no refresh.
        setInputLoaderStateBasedOnInventoryCounts();
    }
}

// --- loaders ---

void DissolverEntity::setInputLoaderStateBasedOnInventoryCounts() {
    FuelManagerSolid* fuel = solidFuelOf(powerConsumerManager);
    // One slot with room is enough. With 3 fuel items and 2 waiting items the loaders stay on, and
    // loader_tryAddItem turns away what does not fit.
    const bool wants = (fuel != nullptr && fuel->itemBuffer_fuel.itemCount < DISSOLVER_LOADED_LIMIT) ||
                       itemBuffer.itemCount < DISSOLVER_LOADED_LIMIT;
    loaderInterface.setInputLoaderState(wants);
}

void DissolverEntity::setOutputLoaderStateBasedOnInventoryCounts() {
    FuelManagerSolid* fuel = solidFuelOf(powerConsumerManager);
    // Fuel residue is all that loaders may take out; items waiting to be destroyed are not
    // offered.
    loaderInterface.setOutputLoaderState(fuel != nullptr && fuel->itemBuffer_residual.itemTemplate != nullptr &&
                                         fuel->itemBuffer_residual.itemCount > 0);
}

bool DissolverEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    FuelManagerSolid* fuel = solidFuelOf(powerConsumerManager);
    return fuel != nullptr && itemTemplate != nullptr && fuel->itemBuffer_residual.itemTemplate == itemTemplate &&
           fuel->itemBuffer_residual.itemCount > 0;
}

ItemTemplate* DissolverEntity::loader_getRemovableItem() {
    FuelManagerSolid* fuel = solidFuelOf(powerConsumerManager);
    return fuel != nullptr && fuel->itemBuffer_residual.itemCount > 0 ? fuel->itemBuffer_residual.itemTemplate : nullptr;
}

void DissolverEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    // Checked again at the moment of removal, so a request for an item that is no longer there
    // does nothing. The check also ensures that the fuel manager used below is not null.
    if (loader_canRemoveItem(itemTemplate)) {
        solidFuelOf(powerConsumerManager)->removeResidualItems(itemTemplate);
    }
}

bool DissolverEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    if (itemTemplate == nullptr) {
        return false;
    }
    FuelManagerSolid* fuel = solidFuelOf(powerConsumerManager);
    const bool isFuel = fuel != nullptr && itemTemplate->hasFlag(ItemFlag::SOLID_FUEL);
    if (isFuel) {
        ItemBufferSlot& slot = fuel->itemBuffer_fuel;
        // An empty fuel slot takes any solid fuel; a filled one takes more of the same item, up to
        // the limit. Whatever fails here falls through to the refusal below.
        if ((slot.itemTemplate == nullptr || (slot.itemTemplate == itemTemplate && slot.itemCount < DISSOLVER_LOADED_LIMIT)) &&
            slot.addItems(itemTemplate, 1, false) == 1) {
            return true;
        }
    }
    if (itemBuffer.itemCount < DISSOLVER_LOADED_LIMIT) {
        // Fuel the fuel slot has no room for is not destroyed.
        if (isFuel) {
            return false;
        }
        // The loader limit and the slot's own capacity must both leave room, and the item counts
        // as taken only if addItems reports exactly 1.
        if (itemBuffer.itemCount < itemBuffer.capacityFor(itemTemplate) && itemBuffer.addItems(itemTemplate, 1, false) == 1) {
            setInputLoaderStateBasedOnInventoryCounts();
            setOutputLoaderStateBasedOnInventoryCounts();
            return true;
        }
    }
    // The refreshed states keep loaders from offering in vain: with 3 items waiting and no fuel
    // manager, the input state goes off until the tick takes an item out.
    setInputLoaderStateBasedOnInventoryCounts();
    setOutputLoaderStateBasedOnInventoryCounts();
    return false;
}
