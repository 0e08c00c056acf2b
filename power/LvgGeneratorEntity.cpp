/*
 * Runs a generator that burns fuel and sells the energy to the energy system its building part is
 * connected to. In a tick, tickUpdate_energyProducer burns and offers, the energy system settles
 * who is drawn from, and tickUpdate_postProcess then books the part that was used. The two hooks
 * offerToGrid and leftOfOffer are the link to that system, which is looked up afresh on each call.
 * The fuel manager holds the energy store that the polling record reports.
 */
#include "power/LvgGeneratorEntity.h"

#include <cstring>

#include "foundation/Log.h"
#include "power/EnergySystem.h"
#include "power/EnergySystemManager.h"
#include "progression/StatManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"

void LvgGeneratorEntity::initializeNew(uint64_t) {
    startNew(buildableObjectTemplate->typeSpecificData.lvgGeneratorData.fuelItem);
}

void LvgGeneratorEntity::initFromSavegame(const BuildableEntityData& record) {
    // A record of another type fails the cast and leaves previousItemsInBuffer at its initial 0.
    if (const auto* own = dynamic_cast<const LvgGeneratorEntityData*>(&record)) {
        LvgGeneratorSaved::Fields::copy(*this, *own);
    }
    if (!record.vec_lfb.empty()) {
        restoreLoaderStates(record);
    }
}

void LvgGeneratorEntity::fillSavegameRecord(LvgGeneratorEntityData& record) {
    populateBuildableEntityData(record);
    LvgGeneratorSaved::Fields::copy(record, *this);
    record.vec_lfb = {{loaderInterface.inputLoaderState == 1, loaderInterface.outputLoaderState == 1}};
}

void LvgGeneratorEntity::tickUpdate_energyProducer(uint64_t, bool active) {
    if (FuelManagerSolid* fuel = solidFuel()) {
        // Counted before burnAndOffer, so this tick's burning shows up in the next tick's
        // comparison.
        const uint32_t count = fuel->itemBuffer_fuel.itemCount;
        if (count != previousItemsInBuffer) {
            const ItemTemplate* biomass = templateManager != nullptr ? templateManager->item_biomass : nullptr;
            // The count > previous test also keeps the unsigned difference from wrapping: 5 then 8
            // items adds 3, while 8 then 5 adds nothing.
            if (count > previousItemsInBuffer && biomass != nullptr && fuel->itemBuffer_fuel.itemTemplate == biomass &&
                statManager != nullptr) {
                statManager->increaseStatCounter(statManager->statKey_biomassBurnerInsert, count - previousItemsInBuffer);
            }
            // Follows falls as well as rises, so a later refill is measured from the lower count.
            previousItemsInBuffer = count;
        }
    }
    const auto& data = buildableObjectTemplate->typeSpecificData.lvgGeneratorData;
    burnAndOffer(active, data.outputPerSecond_kj_fpm, data.fuelEnergyMultiplier_fpm);
}

void LvgGeneratorEntity::offerToGrid(fpm kj) {
    if (EnergySystem* system = EnergySystemManager::energySystemOfPart(energyGridManager.connectedBuildingPart)) {
        system->addProducerEnergy(id, kj, static_cast<uint32_t>(buildableObjectTemplate->producerPriorityIdx));
    }
}

fpm LvgGeneratorEntity::leftOfOffer() const {
    const EnergySystem* system = EnergySystemManager::energySystemOfPart(energyGridManager.connectedBuildingPart);
    const auto group = static_cast<uint32_t>(buildableObjectTemplate->producerPriorityIdx);
    // A negative template index turns into a huge unsigned group and is caught here before it can
    // index the map array. The whole offer then counts as left over.
    if (system == nullptr || group >= POWER_PRODUCER_PRIORITY_GROUP_COUNT) {
        return energyOfferedThisTick;
    }
    const auto found = system->map_energyByProducerId[group].find(id);
    return found != system->map_energyByProducerId[group].end() ? found->second : 0;
}

void LvgGeneratorEntity::tickUpdate_postProcess(uint64_t, bool active) {
    // Checked before takeUsedFromStore, so a template without a producer index leaves the store as
    // it is.
    const int32_t typeIdx = buildableObjectTemplate->_runningTypeIdx_energyProducer;
    if (typeIdx == -1) {
        logError("buildableObjectTemplate._runningTypeIdx_energyProducer is -1!");
        return;
    }
    if (!takeUsedFromStore(active)) {
        return;
    }
    // Without a system the generator made no offer and has nothing to book.
    EnergySystem* system = EnergySystemManager::energySystemOfPart(energyGridManager.connectedBuildingPart);
    if (system == nullptr) {
        return;
    }
    // Template content: a producer index past the per-type array books nothing.
    if (typeIdx < 0 || typeIdx >= ENERGY_PRODUCER_ARRAY_SIZE) {
        logFailedAssertion("runningTypeIdx_energyProducer < ENERGY_PRODUCER_ARRAY_SIZE");
        return;
    }
    system->energyProducedPerProducerType[static_cast<size_t>(typeIdx)] += energyUsedThisTick;
    system->energyProducedPerTick += energyUsedThisTick;
}

void LvgGeneratorEntity::populatePollingData(LvgGeneratorPollingData* record) {
    populatePollingHeader(&energyGridManager, record->header);
    record->energyUsedThisTick = energyUsedThisTick;
    fpm store = 0;
    fpm lastBurnt = 0;
    if (FuelManagerSolid* fuel = solidFuel()) {
        FuelManagerSolidPollingData block;
        fuel->populatePollingData(&block);
        // fuelBlock is a plain byte array in a packed record, so the block is copied in as bytes.
        std::memcpy(record->fuelBlock, &block, sizeof(block));
        store = fuel->preGeneratedKJ_fpm;
        lastBurnt = fuel->lastBurnItemKJ_fpm;
    } else if (FuelManagerElemental* fuel = elementalFuel()) {
        FuelManagerElementalPollingData block;
        fuel->populatePollingData(&block);
        std::memcpy(record->fuelBlock, &block, sizeof(block));
        store = fuel->preGeneratedKJ_fpm;
        lastBurnt = fuel->lastBurntItemKJ_fpm;
    } else {
        record->storeFill = 0.0f;
        return;
    }
    // A store of 30 after an item worth 120 gives 0.25, and a store above the last item's worth is
    // capped at 1. Testing for 0 first avoids the division when nothing has burnt yet.
    record->storeFill = lastBurnt == 0 ? 1.0f : std::min(static_cast<float>(store) / static_cast<float>(lastBurnt), 1.0f);
}
