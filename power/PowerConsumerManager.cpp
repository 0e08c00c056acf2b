#include "power/PowerConsumerManager.h"

#include "entities/BuildableEntity.h"
#include "foundation/Log.h"
#include "power/EnergyGridManager.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "power/PoleGridManager.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

// Each kind code has one final class, so the code alone tells the class: the fuel steps ask
// this of every fuel building each tick.
template <typename T, uint8_t kind>
T* consumerAs(PowerConsumerInterface* consumer, const char* failure) {
    if (consumer == nullptr || consumer->getPowerConsumerType() != kind) {
        logWarning("{}", failure);
        return nullptr;
    }
    return static_cast<T*>(consumer);
}

}  // namespace

PowerConsumerManager::~PowerConsumerManager() = default;

void PowerConsumerManager::registerPartClass() {
    BuildingParts::registerPartClass(PartKind::POWER_CONSUMER_MANAGER, partClassOf<PowerConsumerManager>());
}

PowerConsumerInterface* PowerConsumerManager::createPowerConsumer() {
    const BuildableObjectTemplate& tmpl = *parentEntity->buildableObjectTemplate;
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
