/*
 * Chooses and owns the one power consumer of a building, and gives the rest of the code typed or
 * summarised views of it. createPowerConsumer has to run before the typed getters return anything
 * but null. The free functions read the consumer's satisfaction, for a building with its own
 * manager or for a modular building through its power module, and turn it into a share from 0 to
 * 1.
 */
#include "entities/parts/PowerConsumerManager.h"

#include <algorithm>

#include "entities/BuildableEntity.h"
#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityModule.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

// Each kind code has one final class, so the code alone tells the class: the fuel steps ask
// this of every fuel building each tick.
template <typename T, uint8_t kind>
T* consumerAs(PowerConsumerInterface* consumer, const char* failure) {
    // The kind code is the only guard of the static_cast below, so a class that reports another
    // class's code would be cast wrongly.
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
    // Made once, with the building: what keeps a link to the consumer (its kind and its
    // address) relies on it.
    if (powerConsumer != nullptr) {
        fatalError("PowerConsumerManager::createPowerConsumer: the consumer exists already");
    }
    const BuildableObjectTemplate& tmpl = *parentEntity->buildableObjectTemplate;
    PartKind kind;
    // The order decides when a template sets several flags: with both the energy grid and the
    // solid fuel flag set, the building gets the energy grid consumer.
    if (tmpl.hasEnergyGridManager) {
        kind = PartKind::ENERGY_GRID_CONSUMER;
    } else if (tmpl.hasPoleGridManager) {
        kind = PartKind::POLE_GRID_CONSUMER;
    } else if (tmpl.hasFuelManagerSolid) {
        kind = PartKind::SOLID_FUEL_CONSUMER;
    } else if (tmpl.hasFuelManagerElemental) {
        kind = PartKind::ELEMENTAL_FUEL_CONSUMER;
    } else {
        // A building without a power flag still gets an object, so callers can ask it for
        // satisfaction and power like the others.
        powerConsumer = std::make_unique<NoPowerDrainComponent>();
        return powerConsumer.get();
    }
    // The consumer rows make nothing but consumers.
    powerConsumer.reset(static_cast<PowerConsumerInterface*>(BuildingParts::make(kind, *parentEntity)));
    return powerConsumer.get();
}

EnergyGridConsumer* PowerConsumerManager::getEGM() {
    return consumerAs<EnergyGridConsumer, PowerConsumerType::ENERGY_GRID>(powerConsumer.get(), "PowerConsumerManager::getEGM(): cast failed!");
}

PoleGridConsumer* PowerConsumerManager::getPGM() {
    return consumerAs<PoleGridConsumer, PowerConsumerType::POLE_GRID>(powerConsumer.get(), "PowerConsumerManager::getPGM(): cast failed!");
}

SolidFuelConsumer* PowerConsumerManager::getFMS() {
    return consumerAs<SolidFuelConsumer, PowerConsumerType::FUEL_SOLID>(powerConsumer.get(), "PowerConsumerManager::getFMS(): cast failed!");
}

ElementalFuelConsumer* PowerConsumerManager::getFME() {
    return consumerAs<ElementalFuelConsumer, PowerConsumerType::FUEL_ELEMENTAL>(powerConsumer.get(), "PowerConsumerManager::getFME(): cast failed!");
}

bool PowerConsumerManager::hasPower() {
    // Without a consumer this says no power, while powerSatisfactionOf reports full satisfaction
    // in the same case.
    return powerConsumer != nullptr && powerConsumer->hasPower();
}

fpm powerSatisfactionOf(PowerConsumerManager& manager) {
    PowerConsumerInterface* consumer = manager.powerConsumer.get();
    return consumer != nullptr ? consumer->getPowerSatisfactionFPM() : QZ_FPM_BASE;
}

void setPermanentDemandOf(PowerConsumerManager& manager, fpm kjPerTick) {
    // Without a consumer the demand is dropped, not kept for one created later.
    if (PowerConsumerInterface* consumer = manager.powerConsumer.get()) {
        consumer->setPermanentPowerDemand(kjPerTick);
    }
}

float transmissionShareOf(const BuildableEntity& building, PowerConsumerManager& manager) {
    if (building.isEnabled == 0) {
        return 0.0f;
    }
    // Satisfaction counts in ten-thousandths: 2500 gives 0.25, and a value above 10000 is held at
    // 1.
    return std::clamp(static_cast<float>(powerSatisfactionOf(manager)) / 10000.0f, 0.0f, 1.0f);
}

PowerConsumerInterface* powerModuleConsumerOf(const ModularEntityBase& building) {
    const ModularEntityModule* module = building.pcmModule;
    // A modular building draws power through a module, so both the module and its manager may be
    // absent.
    if (module == nullptr || !module->powerConsumerManager) {
        return nullptr;
    }
    // The module holds its manager by a base type; the cast relies on that manager being a
    // PowerConsumerManager. The result is still null while no consumer has been created.
    return static_cast<PowerConsumerManager*>(module->powerConsumerManager.get())->powerConsumer.get();
}

float powerModuleTransmissionShare(const ModularEntityBase& building) {
    PowerConsumerInterface* consumer = powerModuleConsumerOf(building);
    // A missing consumer gives 0 here, unlike transmissionShareOf, where it counts as fully
    // satisfied: a modular building without its power module transfers nothing.
    if (building.isEnabled == 0 || consumer == nullptr) {
        return 0.0f;
    }
    return std::clamp(static_cast<float>(consumer->getPowerSatisfactionFPM()) / 10000.0f, 0.0f, 1.0f);
}
