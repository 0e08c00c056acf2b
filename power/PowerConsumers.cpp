/*
 * Registers how the grid and fuel consumers are created, and lets a building read its satisfaction
 * through a kept SatisfactionLink. relinkedSatisfaction fills the link from the manager's current
 * consumer; linkedSatisfaction then reads the level directly until the wiring stamp moves on. The
 * remaining functions pick out a fuel consumer by its kind code and carry its slots, polling data
 * and upgrade data, doing nothing for other kinds.
 */
#include "power/PowerConsumers.h"

#include <cstring>

#include "power/FuelUpgradeData.h"

namespace {

// The level of a grid consumer without a grid.
constexpr fpm NO_GRID_LEVEL = 0;

// Where a grid consumer's satisfaction level lies; null for any other consumer.
const fpm* gridLevelOf(PowerConsumerInterface* consumer) {
    if (consumer == nullptr) {
        return nullptr;
    }
    const fpm* level = nullptr;
    switch (consumer->getPowerConsumerType()) {
        case PowerConsumerType::POLE_GRID:
            level = static_cast<PoleGridManager*>(consumer)->satisfactionLevel();
            break;
        case PowerConsumerType::ENERGY_GRID:
            level = static_cast<EnergyGridManager*>(consumer)->satisfactionLevel();
            break;
        default:
            return nullptr;
    }
    // Null is reserved for consumers that hang on no grid, so a grid consumer without a grid gets
    // the address of a constant zero instead. With null, linkedSatisfaction would take it for a
    // gridless kind and stop watching the stamp, missing a grid joined later.
    return level != nullptr ? level : &NO_GRID_LEVEL;
}

// A consumer row: the consumer is wired to its building later, by the building.
template <typename T>
PartClass powerConsumerClassOf() {
    PartClass made;
    // The building argument is ignored, so T must be constructible without arguments.
    made.create = [](BuildableEntity&) -> BuildingPart* { return new T(); };
    return made;
}

}  // namespace

void registerPowerConsumerClasses() {
    BuildingParts::registerPartClass(PartKind::ENERGY_GRID_CONSUMER, powerConsumerClassOf<EnergyGridManager>());
    BuildingParts::registerPartClass(PartKind::POLE_GRID_CONSUMER, powerConsumerClassOf<PoleGridManager>());
    BuildingParts::registerPartClass(PartKind::SOLID_FUEL_CONSUMER, powerConsumerClassOf<FuelManagerSolid>());
    BuildingParts::registerPartClass(PartKind::ELEMENTAL_FUEL_CONSUMER, powerConsumerClassOf<FuelManagerElemental>());
}

FuelManagerSolid* solidFuelOf(PowerConsumerManager& manager) {
    PowerConsumerInterface* consumer = manager.powerConsumer.get();
    return consumer != nullptr && consumer->getPowerConsumerType() == PowerConsumerType::FUEL_SOLID
               ? static_cast<FuelManagerSolid*>(consumer)
               : nullptr;
}

// Overwrites the whole link, so level, consumer and stamp belong to the same moment. A stamp of 0
// leaves the link counting as not yet taken, and the next read comes here again.
fpm relinkedSatisfaction(SatisfactionLink& link, PowerConsumerManager& manager, uint64_t stamp) {
    link.consumer = manager.powerConsumer.get();
    link.level = gridLevelOf(link.consumer);
    link.stamp = stamp;
    // A null level means a fuel consumer, one that draws nothing, or none at all;
    // powerSatisfactionOf covers all three.
    return link.level != nullptr ? *link.level : powerSatisfactionOf(manager);
}

std::array<ItemBufferSlot*, 2> fuelSlotsOf(FuelManagerSolid* fuel) {
    // The empty braces give two null pointers, so callers must test the entries, not the array's
    // size.
    if (fuel == nullptr) {
        return {};
    }
    return {&fuel->itemBuffer_fuel, &fuel->itemBuffer_residual};
}

FuelManagerElemental* elementalFuelOf(PowerConsumerManager& manager) {
    PowerConsumerInterface* consumer = manager.powerConsumer.get();
    return consumer != nullptr && consumer->getPowerConsumerType() == PowerConsumerType::FUEL_ELEMENTAL
               ? static_cast<FuelManagerElemental*>(consumer)
               : nullptr;
}

void populateFuelPollingBlock(PowerConsumerManager& manager, uint8_t* block) {
    if (FuelManagerSolid* fuel = solidFuelOf(manager)) {
        FuelManagerSolidPollingData data;
        fuel->populatePollingData(&data);
        std::memcpy(block, &data, sizeof(data));
    }
    if (FuelManagerElemental* fuel = elementalFuelOf(manager)) {
        FuelManagerElementalPollingData data;
        // Starting from the block's present bytes preserves what populatePollingData leaves unset.
        std::memcpy(&data, block, sizeof(data));
        fuel->populatePollingData(&data);
        std::memcpy(block, &data, sizeof(data));
    }
}

void captureFuelUpgradeData(PowerConsumerManager& manager, FuelUpgradeData& data) {
    if (FuelManagerSolid* fuel = solidFuelOf(manager)) {
        fuel->addToUpgradeData(data);
    }
    if (FuelManagerElemental* fuel = elementalFuelOf(manager)) {
        fuel->getUpgradeData(data);
    }
}

void applyFuelUpgradeData(PowerConsumerManager& manager, FuelUpgradeData& data) {
    if (FuelManagerSolid* fuel = solidFuelOf(manager)) {
        // Just the first entry of each list is restored: with counts of 5 and 3 in the fuel list,
        // 5 items are added and the 3 are not.
        if (data.fuelItems.count > 0 && data.fuelItems.counts[0] > 0) {
            fuel->itemBuffer_fuel.addItems(data.fuelItems.templates[0], static_cast<uint32_t>(data.fuelItems.counts[0]),
                                           true);
        }
        if (data.residualItems.count > 0 && data.residualItems.counts[0] > 0) {
            fuel->itemBuffer_residual.addItems(data.residualItems.templates[0],
                                               static_cast<uint32_t>(data.residualItems.counts[0]), true);
        }
        // Both energy values replace what the new manager held, whether or not items were restored
        // above.
        fuel->preGeneratedKJ_fpm = data.preGeneratedKJ_fpm;
        fuel->lastBurnItemKJ_fpm = data.lastBurnItemKJ_fpm;
    }
    if (FuelManagerElemental* fuel = elementalFuelOf(manager)) {
        fuel->applyUpgradeData(data);
    }
}
