#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "foundation/FixedPoint.h"
#include "power/FuelConsumer.h"

class BuildableEntity;
struct ItemSet;

// The consumer of a building that burns solid fuel items. Its fuel and residual slots and
// the burning come with the fuel code; until then it holds no items.
class FuelManagerSolid final : public FuelConsumer {
public:
    uint8_t getPowerConsumerType() override { return PowerConsumerType::FUEL_SOLID; }

    // Adds the items of the fuel and residual slots.
    void populateDemolitionItems(ItemSet& items);
    uint64_t calculateHash();
    FuelManagerSolidData toSavegame() const;

    BuildableEntity* parentEntity = nullptr;
    fpm lastBurnItemKJ_fpm = 0;
};
