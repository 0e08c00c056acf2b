#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "foundation/FixedPoint.h"
#include "power/PowerConsumerInterface.h"

class BuildableEntity;
struct ItemSet;

// The consumer of a building that burns solid fuel items. Its fuel and residual slots and
// the burning come with the fuel code (they need the item-buffer slots); until then it
// holds no items and has no stored energy.
class FuelManagerSolid final : public PowerConsumerInterface {
public:
    uint8_t getPowerConsumerType() override { return PowerConsumerType::FUEL_SOLID; }
    bool isPowered(bool* notFull) override;
    fpm getPowerSatisfactionFPM() override { return energySatisfactionLevel; }
    void consumeEnergy(fpm kj, BuildableObjectTemplate* buildableObjectTemplate) override;
    void consumeEnergy(fpm kj) override;
    void setPermanentPowerDemand(fpm kjPerTick) override { permanentDemand = kjPerTick; }
    bool hasPower() override;

    // Adds the items of the fuel and residual slots.
    void populateDemolitionItems(ItemSet& items);
    uint64_t calculateHash();
    FuelManagerSolidData toSavegame() const;

    BuildableEntity* parentEntity = nullptr;
    fpm preGeneratedKJ_fpm = 0;
    fpm lastBurnItemKJ_fpm = 0;
    fpm permanentDemand = 0;
    fpm energySatisfactionLevel = 0;
    // This tick's draw; 0 between ticks.
    fpm tickDemand = 0;
};
