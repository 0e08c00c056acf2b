#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "foundation/FixedPoint.h"
#include "power/FuelConsumer.h"

class BuildableEntity;
class IOFluidBox;
struct ElementTemplate;

// The consumer of a building that burns a fuel fluid from its fuel IO fluid box.
class FuelManagerElemental final : public FuelConsumer<ElementalFuelConsumer> {
public:
    uint8_t getPowerConsumerType() override { return PowerConsumerType::FUEL_ELEMENTAL; }

    // A building's elemental-fuel consumer as this class, the only one there is.
    static FuelManagerElemental* of(ElementalFuelConsumer* consumer) {
        return static_cast<FuelManagerElemental*>(consumer);
    }

    // The factory's wiring of a new building: the parent, the fuel and residual boxes,
    // and the template's fuel element as the locked element, the fuel box's filter (the
    // host hears of it) with the content emptied, and its residual in the residual box.
    // Without a fuel box (logged by the box search) there is no filter to set.
    void initializeNew(BuildableEntity* parent) override;
    // A restored building's: the parent, the boxes and the saved values; the filters are
    // the fluid boxes' own. No record: the new building's lock, the filters left alone.
    void initFromSavegame(BuildableEntity* parent, const FuelManagerElementalData* record) override;
    // Takes the IO box of fuel role 1 as the fuel box and the one of role 2 as the
    // residual box (the last of each wins); anything but exactly one fuel box and at most
    // one residual box is logged as a template error.
    void _assignFluidBoxPtrs();

    // This manager's part of its building's state hash: the fold from 0 of its energy
    // values, this tick's demand and the filter-refresh counter.
    uint64_t calculateHash() const override;
    // Burns fuel fluids to meet this tick's demand.
    void lockstep_tickUpdate() {}
    FuelManagerElementalData toSavegame() const override;
    // Forgets the fluid boxes (the building is being demolished).
    void releaseFluidBoxes() override;

    BuildableEntity* parentEntity = nullptr;
    IOFluidBox* fuelBox = nullptr;
    IOFluidBox* residualBox = nullptr;
    fpm lastBurntItemKJ_fpm = 0;
    uint32_t ticksSinceLastFilterLockRefresh = 0;
    uint8_t discardResidual = 0;
    ElementTemplate* lockedElement = nullptr;
};
