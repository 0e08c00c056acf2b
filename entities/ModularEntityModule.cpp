#include "entities/ModularEntityModule.h"

#include "entities/ModularEntityBase.h"

namespace {

UpperPart<PowerConsumerManager> makeConsumerManager(BuildableEntity& owner) {
    return makeUpperPart(buildableEntityHooks.createPowerConsumerManager,
                         buildableEntityHooks.destroyPowerConsumerManager, owner);
}

template <typename Part>
Part* consumerOfKind(Part* (*hook)(PowerConsumerManager&), PowerConsumerManager* manager) {
    return hook != nullptr && manager != nullptr ? hook(*manager) : nullptr;
}

}  // namespace

ModularEntityModule::ModularEntityModule(uint64_t entityId, const Int3& position, uint8_t orientation,
                                         const Quaternion& rotation, const Int3& size, BuildableObjectTemplate* tmpl,
                                         int32_t mode, int32_t creationData)
    : InertBuildableEntity(entityId, position, orientation, rotation, size, tmpl, mode, creationData),
      modularEntityData(this, false),
      powerConsumerManager(makeConsumerManager(*this)) {}

ModularEntityModule::ModularEntityModule(const BuildableEntityData& record)
    : InertBuildableEntity(record), modularEntityData(this, false), powerConsumerManager(makeConsumerManager(*this)) {}

EnergyGridManager* ModularEntityModule::getEGM() {
    return consumerOfKind(buildableEntityHooks.powerConsumerManager_getEGM, powerConsumerManager.get());
}

PoleGridManager* ModularEntityModule::getPGM() {
    return consumerOfKind(buildableEntityHooks.powerConsumerManager_getPGM, powerConsumerManager.get());
}

FuelManagerSolid* ModularEntityModule::getFMS() {
    return consumerOfKind(buildableEntityHooks.powerConsumerManager_getFMS, powerConsumerManager.get());
}

float ModularEntityModule::iofb_getTransmissionSpeedModifierFPM() {
    if (baseEntity == nullptr) {
        return InertBuildableEntity::iofb_getTransmissionSpeedModifierFPM();
    }
    return static_cast<BuildableEntity*>(baseEntity)->iofb_getTransmissionSpeedModifierFPM();
}
