/*
 * Runs a generator in two steps a tick. The producer step burns fuel and offers energy to the pole
 * grid, and the post-process step takes the used part from the store and books it in the grid's
 * figures. offerToGrid and leftOfOffer are the hooks through which the fuel generator base class
 * reaches the grid; both find it through poleGridManager, whose grid pointer may be null. Saving
 * and loading cover the two loader states.
 */
#include "power/BurnerGeneratorEntity.h"

#include <cstring>

#include "foundation/Log.h"
#include "power/PoleGrid.h"
#include "templates/BuildableObjectTemplate.h"

void BurnerGeneratorEntity::initializeNew(uint64_t) {
    startNew(nullptr);
}

void BurnerGeneratorEntity::initFromSavegame(const BuildableEntityData& record) {
    // Damaged: the generator keeps running with the states it was built with.
    if (record.vec_lfb.empty()) {
        logError("BurnerGeneratorEntity::initFromSavegame: {} has no loader states", identifier());
        return;
    }
    restoreLoaderStates(record);
}

void BurnerGeneratorEntity::fillSavegameRecord(PlainBuildingData& record) {
    populateBuildableEntityData(record);
    // One entry with two flags, input first; a state other than 1 is saved as false.
    record.vec_lfb = {{loaderInterface.inputLoaderState == 1, loaderInterface.outputLoaderState == 1}};
}

void BurnerGeneratorEntity::tickUpdate_energyProducer(uint64_t, bool active) {
    const auto& data = buildableObjectTemplate->typeSpecificData.burnerGeneratorData;
    burnAndOffer(active, data.outputPerSecond_kj_fpm, data.fuelEnergyMultiplier_fpm);
}

void BurnerGeneratorEntity::offerToGrid(fpm kj) {
    if (PoleGrid* grid = poleGridManager.poleGrid.ptr) {
        grid->addProducerEnergy(id, kj, static_cast<uint32_t>(buildableObjectTemplate->producerPriorityIdx));
    }
}

fpm BurnerGeneratorEntity::leftOfOffer() const {
    const PoleGrid* grid = poleGridManager.poleGrid.ptr;
    // As an unsigned number a priority of -1 becomes 4294967295, so the one test against the group
    // count below refuses negative values too.
    const auto group = static_cast<uint32_t>(buildableObjectTemplate->producerPriorityIdx);
    // An offer the grid refused (no grid, a priority past the groups) was not used.
    return grid != nullptr && group < POWER_PRODUCER_PRIORITY_GROUP_COUNT ? grid->getProducerEnergy(id, group)
                                                                          : energyOfferedThisTick;
}

void BurnerGeneratorEntity::tickUpdate_postProcess(uint64_t, bool active) {
    if (!takeUsedFromStore(active)) {
        return;
    }
    PoleGrid* grid = poleGridManager.poleGrid.ptr;
    if (grid == nullptr) {
        return;
    }
    const int32_t typeIdx = buildableObjectTemplate->runningIdx_all;
    // A type index outside the array loses only its per-type figure; the grid's total below still
    // counts the energy.
    if (typeIdx >= 0 && static_cast<size_t>(typeIdx) < BUILDING_TYPE_ARRAY_SIZE) {
        grid->addProduced(static_cast<size_t>(typeIdx), energyUsedThisTick);
    }
    grid->energyProducedPerTick += energyUsedThisTick;
}

void BurnerGeneratorEntity::populatePollingData(BurnerGeneratorPollingData* record) {
    populatePollingHeader(&poleGridManager, record->header);
    record->energyUsedThisTick = energyUsedThisTick;
    if (FuelManagerSolid* fuel = solidFuel()) {
        // The record keeps this block as raw bytes, so it is filled in its own type and copied
        // over. The type must stay within the 32 bytes reserved for it, or the copy would run into
        // the next block.
        FuelManagerSolidPollingData block;
        fuel->populatePollingData(&block);
        std::memcpy(record->solidFuelBlock, &block, sizeof(block));
    }
    if (FuelManagerElemental* fuel = elementalFuel()) {
        FuelManagerElementalPollingData block;
        fuel->populatePollingData(&block);
        std::memcpy(record->elementalFuelBlock, &block, sizeof(block));
    }
}
