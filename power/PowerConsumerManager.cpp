/*
 * Makes a building's power consumer from its template flags and answers questions about it through
 * the powerConsumer pointer. The code from getPowerConsumerType decides which class that pointer
 * may be cast to. The getter methods log a warning when the kind does not fit, while solidFuelOf
 * and elementalFuelOf quietly give null, so the polling and upgrade functions can try both fuel
 * kinds on any building. Satisfaction, demand and the transfer shares go through the common
 * interface and need no cast.
 */
#include "power/PowerConsumerManager.h"

#include <algorithm>
#include <cstring>

#include "entities/BuildableEntity.h"
#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityModule.h"
#include "foundation/Log.h"
#include "power/EnergyGridManager.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "power/FuelUpgradeData.h"
#include "power/PoleGridManager.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

// Each kind code has one final class, so the code alone tells the class: the fuel steps ask
// this of every fuel building each tick.
template <typename T, uint8_t kind>
T* consumerAs(PowerConsumerInterface* consumer, const char* failure) {
    // A missing consumer and one of another kind give the same warning and the same null. The null
    // test has to stay first, because the kind code is read through the pointer.
    if (consumer == nullptr || consumer->getPowerConsumerType() != kind) {
        logWarning("{}", failure);
        return nullptr;
    }
    // Nothing checks this cast beyond the kind comparison above, so the T and the kind a getter
    // passes must belong together.
    return static_cast<T*>(consumer);
}

}  // namespace

PowerConsumerManager::~PowerConsumerManager() = default;

void PowerConsumerManager::registerPartClass() {
    BuildingParts::registerPartClass(PartKind::POWER_CONSUMER_MANAGER, partClassOf<PowerConsumerManager>());
}

// The assignment destroys a consumer held before, so older pointers to it dangle. The new consumer
// is built without arguments and knows no owner yet; a pole grid one gets its owner and grid
// later, in initializeNew or initFromSavegame. The result is a borrowed pointer, still owned by
// powerConsumer.
PowerConsumerInterface* PowerConsumerManager::createPowerConsumer() {
    const BuildableObjectTemplate& tmpl = *parentEntity->buildableObjectTemplate;
    // The order settles templates with several flags: with both hasPoleGridManager and
    // hasFuelManagerSolid set, the pole grid consumer is made and the solid fuel one is not.
    if (tmpl.hasEnergyGridManager) {
        powerConsumer = std::make_unique<EnergyGridManager>();
    } else if (tmpl.hasPoleGridManager) {
        powerConsumer = std::make_unique<PoleGridManager>();
    } else if (tmpl.hasFuelManagerSolid) {
        powerConsumer = std::make_unique<FuelManagerSolid>();
    } else if (tmpl.hasFuelManagerElemental) {
        powerConsumer = std::make_unique<FuelManagerElemental>();
    } else {
        powerConsumer = std::make_unique<NoPowerDrainComponent>();
    }
    return powerConsumer.get();
}

EnergyGridManager* PowerConsumerManager::getEGM() {
    return consumerAs<EnergyGridManager, PowerConsumerType::ENERGY_GRID>(powerConsumer.get(), "PowerConsumerManager::getEGM(): cast failed!");
}

PoleGridManager* PowerConsumerManager::getPGM() {
    return consumerAs<PoleGridManager, PowerConsumerType::POLE_GRID>(powerConsumer.get(), "PowerConsumerManager::getPGM(): cast failed!");
}

FuelManagerSolid* PowerConsumerManager::getFMS() {
    return consumerAs<FuelManagerSolid, PowerConsumerType::FUEL_SOLID>(powerConsumer.get(), "PowerConsumerManager::getFMS(): cast failed!");
}

FuelManagerElemental* PowerConsumerManager::getFME() {
    return consumerAs<FuelManagerElemental, PowerConsumerType::FUEL_ELEMENTAL>(powerConsumer.get(), "PowerConsumerManager::getFME(): cast failed!");
}

bool PowerConsumerManager::hasPower() {
    return powerConsumer != nullptr && powerConsumer->hasPower();
}

// Unlike getFMS, this logs nothing on another kind, so it suits callers that merely ask whether
// there is solid fuel.
FuelManagerSolid* solidFuelOf(PowerConsumerManager& manager) {
    PowerConsumerInterface* consumer = manager.powerConsumer.get();
    return consumer != nullptr && consumer->getPowerConsumerType() == PowerConsumerType::FUEL_SOLID
               ? static_cast<FuelManagerSolid*>(consumer)
               : nullptr;
}

FuelManagerElemental* elementalFuelOf(PowerConsumerManager& manager) {
    PowerConsumerInterface* consumer = manager.powerConsumer.get();
    return consumer != nullptr && consumer->getPowerConsumerType() == PowerConsumerType::FUEL_ELEMENTAL
               ? static_cast<FuelManagerElemental*>(consumer)
               : nullptr;
}

fpm powerSatisfactionOf(PowerConsumerManager& manager) {
    PowerConsumerInterface* consumer = manager.powerConsumer.get();
    return consumer != nullptr ? consumer->getPowerSatisfactionFPM() : QZ_FPM_BASE;
}

void setPermanentDemandOf(PowerConsumerManager& manager, fpm kjPerTick) {
    if (PowerConsumerInterface* consumer = manager.powerConsumer.get()) {
        consumer->setPermanentPowerDemand(kjPerTick);
    }
}

void populateFuelPollingBlock(PowerConsumerManager& manager, uint8_t* block) {
    if (FuelManagerSolid* fuel = solidFuelOf(manager)) {
        FuelManagerSolidPollingData data;
        fuel->populatePollingData(&data);
        std::memcpy(block, &data, sizeof(data));
    }
    if (FuelManagerElemental* fuel = elementalFuelOf(manager)) {
        FuelManagerElementalPollingData data;
        // The block is copied in first, so whatever populatePollingData does not set goes back
        // with the bytes it had.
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
        // The entry count is tested before entry 0 is read. The second test also keeps a negative
        // amount away from the unsigned cast, which would turn it into a huge one.
        if (data.fuelItems.count > 0 && data.fuelItems.counts[0] > 0) {
            fuel->itemBuffer_fuel.addItems(data.fuelItems.templates[0], static_cast<uint32_t>(data.fuelItems.counts[0]),
                                           true);
        }
        if (data.residualItems.count > 0 && data.residualItems.counts[0] > 0) {
            fuel->itemBuffer_residual.addItems(data.residualItems.templates[0],
                                               static_cast<uint32_t>(data.residualItems.counts[0]), true);
        }
        // The energy values are assigned, not added, and this happens even when neither item list
        // held anything to restore.
        fuel->preGeneratedKJ_fpm = data.preGeneratedKJ_fpm;
        fuel->lastBurnItemKJ_fpm = data.lastBurnItemKJ_fpm;
    }
    if (FuelManagerElemental* fuel = elementalFuelOf(manager)) {
        fuel->applyUpgradeData(data);
    }
}

float transmissionShareOf(const BuildableEntity& building, PowerConsumerManager& manager) {
    if (building.isEnabled == 0) {
        return 0.0f;
    }
    // A level of 2500 gives a share of 0.25; one of 12000 would give 1.2 and is cut to 1.
    return std::clamp(static_cast<float>(powerSatisfactionOf(manager)) / 10000.0f, 0.0f, 1.0f);
}

PowerConsumerInterface* powerModuleConsumerOf(const ModularEntityBase& building) {
    const ModularEntityModule* module = building.pcmModule;
    if (module == nullptr || !module->powerConsumerManager) {
        return nullptr;
    }
    // The module holds its manager by a base type, so this cast relies on the holder being a
    // PowerConsumerManager. The result is still null when that manager has made no consumer.
    return static_cast<PowerConsumerManager*>(module->powerConsumerManager.get())->powerConsumer.get();
}

// A missing consumer counts as no power here, whereas transmissionShareOf goes through
// powerSatisfactionOf, which treats it as fully satisfied.
float powerModuleTransmissionShare(const ModularEntityBase& building) {
    PowerConsumerInterface* consumer = powerModuleConsumerOf(building);
    if (building.isEnabled == 0 || consumer == nullptr) {
        return 0.0f;
    }
    return std::clamp(static_cast<float>(consumer->getPowerSatisfactionFPM()) / 10000.0f, 0.0f, 1.0f);
}
