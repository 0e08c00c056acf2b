#pragma once
#include <cstdint>

#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "foundation/FixedPoint.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"

class PowerConsumerInterface;

// What the two fuel generators share: a solid and an elemental fuel manager (the template
// enables at most one), the loaders' fuel input and residual output, and the two halves of
// a tick. The energy-producer step burns until the store holds one tick's output and
// offers min(output, store) to the grid; the post-process step takes what the grid used
// out of the store, so the unused part carries over to the next tick. The subclass names
// the grid: offerToGrid and leftOfOffer.
class FuelGeneratorEntity : public InertLockstepEntity {
public:
    using InertLockstepEntity::InertLockstepEntity;

    FuelManagerSolid* getFMS() override { return &fuelManagerSolid; }
    FuelManagerElemental* getFME() override { return &fuelManagerElemental; }
    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    // One tick's output of a power output in kJ per second: output / 60, truncated.
    static fpm energyPerTick(uint64_t outputPerSecond_kj_fpm);

    // --- the building operations ---
    bool eventHandler_quickInsert(Character* character) override;
    bool eventHandler_quickTake(Character* character, bool* inventoryFull) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    void populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) override;
    ItemBufferSlot* getItemBufferSlotById(uint32_t slotId) override;
    void itemBufferManualModificationCallback() override;

    // --- loaders: the fuel slot in, the residual slot out ---
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    ItemTemplate* loader_getRemovableItem();
    void loader_removeItem(ItemTemplate* itemTemplate);
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() { return true; }
    // Input while fewer than 3 fuel items; output while residue waits.
    void refreshInputLoaderState();
    void refreshOutputLoaderState();

    // The template's active fuel manager, or null.
    FuelManagerSolid* solidFuel();
    FuelManagerElemental* elementalFuel();

    // What was offered and what of it the grid used, of this tick.
    fpm energyUsedThisTick = 0;
    fpm energyOfferedThisTick = 0;
    FuelManagerSolid fuelManagerSolid;
    FuelManagerElemental fuelManagerElemental;
    LoaderInterface_Building<FuelGeneratorEntity> loaderInterface{this};

protected:
    // A new generator: the fuel slot locked to the fixed fuel item when there is one, the
    // loaders told that it takes fuel and offers nothing.
    void startNew(ItemTemplate* fixedFuelItem);
    // The loader states of the saved record's first entry.
    void restoreLoaderStates(const BuildableEntityData& record);
    // The producer step after the generator's own bookkeeping: burns, offers and notes the
    // offer.
    void burnAndOffer(bool active, uint64_t outputPerSecond_kj_fpm, fpm fuelMultiplier_fpm);
    // Takes the used part of this tick's offer out of the store; false while inactive.
    bool takeUsedFromStore(bool active);
    // The polling header bytes with the grid consumer's.
    void populatePollingHeader(PowerConsumerInterface* consumer, uint8_t* header) const;

    // The grid's side of an offer, by the subclass.
    virtual void offerToGrid(fpm kj) = 0;
    virtual fpm leftOfOffer() const = 0;
    virtual const char* className() const = 0;
};
