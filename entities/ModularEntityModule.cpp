#include "entities/ModularEntityModule.h"

#include "entities/ModularEntityBase.h"

namespace {

PartPtr<PowerConsumerHolder> makeConsumerManager(BuildableEntity& owner) {
    return BuildingParts::makeOwned<PowerConsumerHolder>(PartKind::POWER_CONSUMER_MANAGER, owner);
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

EnergyGridConsumer* ModularEntityModule::getEGM() {
    return powerConsumerManager ? powerConsumerManager->getEGM() : nullptr;
}

PoleGridConsumer* ModularEntityModule::getPGM() {
    return powerConsumerManager ? powerConsumerManager->getPGM() : nullptr;
}

SolidFuelConsumer* ModularEntityModule::getFMS() {
    return powerConsumerManager ? powerConsumerManager->getFMS() : nullptr;
}

float ModularEntityModule::iofb_getTransmissionSpeedModifierFPM(int32_t ioFluidBoxIdx) {
    if (baseEntity == nullptr) {
        return InertBuildableEntity::iofb_getTransmissionSpeedModifierFPM(ioFluidBoxIdx);
    }
    return static_cast<BuildableEntity*>(baseEntity)->iofb_getTransmissionSpeedModifierFPM(ioFluidBoxIdx);
}
