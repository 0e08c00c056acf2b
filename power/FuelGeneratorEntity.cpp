/*
 * Runs the two halves of a fuel generator's tick and answers for its fuel and residual slots. In
 * the producer half, burnAndOffer turns fuel into stored energy and offers up to one tick's
 * output; in the later half, takeUsedFromStore subtracts what the grid took. The two share
 * energyOfferedThisTick and the fuel manager's store, so they must run in that order within a
 * tick. Changes to the solid slots, by burning, hand or loader, are followed by a refresh of the
 * loader states they affect.
 */
#include "power/FuelGeneratorEntity.h"

#include <algorithm>

#include "entities/parts/BuildingPollingHeader.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"

namespace {

// This is 60 ticks times the fixed-point base of 10000, so base * output / 600000 comes to output
// / 60.
constexpr uint64_t TICKS_PER_SECOND_FPM = 600000;

}  // namespace

// Multiplies before dividing so that truncation happens once, at the end. For 600 kJ per second
// the input is 6000000; times 10000 and divided by 600000 that gives 100000, or 10 kJ per tick.
fpm FuelGeneratorEntity::energyPerTick(uint64_t outputPerSecond_kj_fpm) {
    // A product within 64 bits divides exactly the same without the wide division.
    const auto base = static_cast<uint64_t>(QZ_FPM_BASE);
    uint64_t narrowProduct = 0;
    // The sign test keeps the base's conversion to unsigned exact, and the overflow test sends
    // products beyond 64 bits to the 128-bit path below.
    if (QZ_FPM_BASE > 0 && !__builtin_mul_overflow(base, outputPerSecond_kj_fpm, &narrowProduct)) {
        return static_cast<fpm>(narrowProduct / TICKS_PER_SECOND_FPM);
    }
    const unsigned __int128 product = static_cast<unsigned __int128>(QZ_FPM_BASE) * outputPerSecond_kj_fpm;
    return static_cast<fpm>(product / TICKS_PER_SECOND_FPM);
}

// Null tells the callers that the template has no solid fuel, although the member object itself
// exists in either case.
FuelManagerSolid* FuelGeneratorEntity::solidFuel() {
    return buildableObjectTemplate->hasFuelManagerSolid ? &fuelManagerSolid : nullptr;
}

FuelManagerElemental* FuelGeneratorEntity::elementalFuel() {
    return buildableObjectTemplate->hasFuelManagerElemental ? &fuelManagerElemental : nullptr;
}

// --- life cycle ---

void FuelGeneratorEntity::startNew(ItemTemplate* fixedFuelItem) {
    if (solidFuel() == nullptr) {
        return;
    }
    // Without a fixed item the slot keeps whatever lock it already has.
    if (fixedFuelItem != nullptr) {
        fuelManagerSolid.itemBuffer_fuel.setLockState(-1, fixedFuelItem, 0, 0, 0);
    }
    // These are the states the refresh methods would compute for two empty slots.
    loaderInterface.setInputLoaderState(true);
    loaderInterface.setOutputLoaderState(false);
}

// The record must have at least one loader entry, because front() on an empty vector is undefined.
// The fields are written directly, not through the setters that the refresh methods use.
void FuelGeneratorEntity::restoreLoaderStates(const BuildableEntityData& record) {
    loaderInterface.inputLoaderState = record.vec_lfb.front().state_input ? 1 : 0;
    loaderInterface.outputLoaderState = record.vec_lfb.front().state_output ? 1 : 0;
}

void FuelGeneratorEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    loaderInterface.disconnectAllLoaders();
    BuildableEntity::demolish(character, inventory, followUp);
}

// --- the tick ---

void FuelGeneratorEntity::burnAndOffer(bool active, uint64_t outputPerSecond_kj_fpm, fpm fuelMultiplier_fpm) {
    // Cleared before the activity test, so an inactive generator reports zero and not the figures
    // of its last active tick.
    energyUsedThisTick = 0;
    energyOfferedThisTick = 0;
    if (!active) {
        return;
    }
    const fpm perTick = energyPerTick(outputPerSecond_kj_fpm);
    fpm store = 0;
    if (FuelManagerSolid* fuel = solidFuel()) {
        bool burned = false;
        store = fuel->burnFuelToStore(perTick, fuelMultiplier_fpm, &burned);
        // The slots change here only when an item was burnt, so the loader states are left alone
        // on ticks served from the store.
        if (burned) {
            refreshInputLoaderState();
            refreshOutputLoaderState();
        }
    } else if (FuelManagerElemental* fuel = elementalFuel()) {
        store = fuel->burnFuelToStore(perTick, fuelMultiplier_fpm);
    }
    // With a tick output of 1000 and a store of 1300 the offer is 1000, and with a store of 400 it
    // is 400. The store is not reduced yet, since the grid may take less.
    const fpm offer = std::min(perTick, store);
    energyOfferedThisTick = offer;
    if (offer > 0) {
        offerToGrid(offer);
    }
}

// Must follow burnAndOffer in the same tick, as it settles the offer noted there. An offer of 1000
// with 300 left means 700 used, and 700 leaves the store.
bool FuelGeneratorEntity::takeUsedFromStore(bool active) {
    if (!active) {
        return false;
    }
    fpm* store = nullptr;
    if (FuelManagerSolid* fuel = solidFuel()) {
        store = &fuel->preGeneratedKJ_fpm;
    } else if (FuelManagerElemental* fuel = elementalFuel()) {
        store = &fuel->preGeneratedKJ_fpm;
    }
    if (store != nullptr && *store > 0) {
        // The grid is asked for a remainder only if something was offered; otherwise used stays 0
        // and the store is unchanged.
        const fpm left = energyOfferedThisTick > 0 ? leftOfOffer() : 0;
        energyUsedThisTick = energyOfferedThisTick - left;
        *store -= energyUsedThisTick;
    }
    return true;
}

void FuelGeneratorEntity::populatePollingHeader(PowerConsumerInterface* consumer, uint8_t* header) const {
    populateBuildingPollingHeader(*this, consumer, header);
}

// --- item buffers ---

bool FuelGeneratorEntity::eventHandler_quickInsert(Character* character) {
    // Without a solid fuel manager both quick actions return false, and quickTake leaves
    // inventoryFull untouched.
    FuelManagerSolid* fuel = solidFuel();
    return character != nullptr && fuel != nullptr && fuel->itemBuffer_fuel.takeItemsFromInventory(*character);
}

bool FuelGeneratorEntity::eventHandler_quickTake(Character* character, bool* inventoryFull) {
    FuelManagerSolid* fuel = solidFuel();
    return character != nullptr && fuel != nullptr && fuel->moveResidueToInventory(*character, inventoryFull);
}

void FuelGeneratorEntity::populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) {
    // The template's kind map decides which slot goes into which record. The null text means that
    // entries of other kinds are skipped without logging.
    fuelManagerSolid.populateSlotEntries(buildableObjectTemplate->vec_itemBufferMap, records, capacity, nullptr);
}

ItemBufferSlot* FuelGeneratorEntity::getItemBufferSlotById(uint32_t slotId) {
    const std::vector<uint8_t>& kinds = buildableObjectTemplate->vec_itemBufferMap;
    // The slot id is an index into the template's kind map. An id past its end gives null, as does
    // an entry that is neither the fuel nor the residual kind.
    return slotId < kinds.size() ? fuelManagerSolid.slotOfKind(kinds[slotId]) : nullptr;
}

void FuelGeneratorEntity::itemBufferManualModificationCallback() {
    if (solidFuel() == nullptr) {
        logError("{}::itemBufferManualModificationCallback: invalid call", className());
        return;
    }
    // The caller does not say which slot changed, so both states are recomputed from the counts.
    refreshInputLoaderState();
    refreshOutputLoaderState();
}

// --- loaders ---

void FuelGeneratorEntity::refreshInputLoaderState() {
    loaderInterface.setInputLoaderState(fuelManagerSolid.itemBuffer_fuel.itemCount < 3);
}

void FuelGeneratorEntity::refreshOutputLoaderState() {
    loaderInterface.setOutputLoaderState(fuelManagerSolid.itemBuffer_residual.itemCount != 0);
}

bool FuelGeneratorEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    // The null test matters: with no residue the removable item is null too, and a null request
    // would otherwise match it.
    return itemTemplate != nullptr && loader_getRemovableItem() == itemTemplate;
}

ItemTemplate* FuelGeneratorEntity::loader_getRemovableItem() {
    const FuelManagerSolid* fuel = solidFuel();
    return fuel != nullptr ? fuel->removableResidue() : nullptr;
}

void FuelGeneratorEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    FuelManagerSolid* fuel = solidFuel();
    if (fuel == nullptr) {
        return;
    }
    // Checking the item first keeps a mismatched request from reaching removeResidualItems, which
    // would log an error.
    if (itemTemplate != nullptr && fuel->itemBuffer_residual.itemTemplate == itemTemplate) {
        fuel->removeResidualItems(itemTemplate);
    }
    refreshOutputLoaderState();
}

bool FuelGeneratorEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    FuelManagerSolid* fuel = solidFuel();
    // The slot's own checks: the item held, the locked item or category, the capacity.
    if (fuel == nullptr || itemTemplate == nullptr || fuel->itemBuffer_fuel.addItems(itemTemplate, 1, false) != 1) {
        return false;
    }
    // One more fuel item can bring the count from 2 to 3 and so turn the input off; the residual
    // slot is unaffected.
    refreshInputLoaderState();
    return true;
}
