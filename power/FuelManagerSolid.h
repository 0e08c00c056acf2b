#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "foundation/FixedPoint.h"
#include "items/ItemBufferSlot.h"
#include "power/FuelConsumer.h"

class BuildableEntity;
struct ItemSet;

// The consumer of a building that burns solid fuel items: a slot of fuel and a slot of
// what burning leaves.
class FuelManagerSolid final : public FuelConsumer<SolidFuelConsumer> {
public:
    uint8_t getPowerConsumerType() override { return PowerConsumerType::FUEL_SOLID; }

    // A building's solid-fuel consumer as this class, the only one there is.
    static FuelManagerSolid* of(SolidFuelConsumer* consumer) { return static_cast<FuelManagerSolid*>(consumer); }

    // The factory's wiring: a new building's manager gets its parent and its two slots
    // locked (fuel: one stack of fuel items; residual: one stack, no input from
    // inventories); a restored one its parent and its saved slots and values. No record:
    // as for a new building.
    void initializeNew(BuildableEntity* parent) override;
    void initFromSavegame(BuildableEntity* parent, const FuelManagerSolidData* record) override;

    // Adds the items of the fuel and residual slots.
    void populateDemolitionItems(ItemSet& items) override;
    // This manager's part of its building's state hash: the fold from 0 of its energy
    // values and this tick's demand, plus the fold of each slot.
    uint64_t calculateHash() override;
    // Burns fuel items to meet this tick's demand.
    void lockstep_tickUpdate() {}
    FuelManagerSolidData toSavegame() const override;

    BuildableEntity* parentEntity = nullptr;
    ItemBufferSlot itemBuffer_fuel;
    ItemBufferSlot itemBuffer_residual;
    fpm lastBurnItemKJ_fpm = 0;
};
