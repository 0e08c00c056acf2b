#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "foundation/FixedPoint.h"
#include "power/FuelConsumer.h"

class BuildableEntity;
class IOFluidBox;
struct ElementTemplate;

// The consumer of a building that burns a fuel fluid from its fuel IO fluid box. The
// burning comes with the fuel code.
class FuelManagerElemental final : public FuelConsumer {
public:
    uint8_t getPowerConsumerType() override { return PowerConsumerType::FUEL_ELEMENTAL; }

    // This manager's part of its building's state hash: the fold from 0 of its energy
    // values, this tick's demand and the filter-refresh counter.
    uint64_t calculateHash() const;
    FuelManagerElementalData toSavegame() const;
    // Forgets the fluid boxes (the building is being demolished).
    void releaseFluidBoxes();

    BuildableEntity* parentEntity = nullptr;
    IOFluidBox* fuelBox = nullptr;
    IOFluidBox* residualBox = nullptr;
    fpm lastBurntItemKJ_fpm = 0;
    uint32_t ticksSinceLastFilterLockRefresh = 0;
    uint8_t discardResidual = 0;
    ElementTemplate* lockedElement = nullptr;
};
