#include "power/PowerConsumerManager.h"

#include "entities/BuildableEntity.h"
#include "foundation/Log.h"
#include "power/EnergyGridManager.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "power/PoleGridManager.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

template <typename T>
T* consumerAs(PowerConsumerInterface* consumer, const char* failure) {
    auto* typed = dynamic_cast<T*>(consumer);
    if (typed == nullptr) {
        logWarning("{}", failure);
    }
    return typed;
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
    return consumerAs<EnergyGridManager>(powerConsumer.get(), "PowerConsumerManager::getEGM(): cast failed!");
}

PoleGridManager* PowerConsumerManager::getPGM() {
    return consumerAs<PoleGridManager>(powerConsumer.get(), "PowerConsumerManager::getPGM(): cast failed!");
}

FuelManagerSolid* PowerConsumerManager::getFMS() {
    return consumerAs<FuelManagerSolid>(powerConsumer.get(), "PowerConsumerManager::getFMS(): cast failed!");
}

FuelManagerElemental* PowerConsumerManager::getFME() {
    return consumerAs<FuelManagerElemental>(powerConsumer.get(), "PowerConsumerManager::getFME(): cast failed!");
}

bool PowerConsumerManager::hasPower() {
    return powerConsumer != nullptr && powerConsumer->hasPower();
}
