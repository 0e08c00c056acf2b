#include "entities/ModularEntityBase.h"

namespace {

UpperPart<LogisticsEntityManager> makeLogisticsRecord(BuildableEntity& owner) {
    return makeUpperPart(buildableEntityHooks.createLogisticsEntityManager,
                         buildableEntityHooks.destroyLogisticsEntityManager, owner);
}

}  // namespace

ModularEntityBase::ModularEntityBase(uint64_t entityId, const Int3& position, uint8_t orientation,
                                     const Quaternion& rotation, const Int3& size, BuildableObjectTemplate* tmpl,
                                     int32_t mode, int32_t creationData)
    : InertLockstepEntity(entityId, position, orientation, rotation, size, tmpl, mode, creationData),
      modularEntityData(this, true),
      logisticsEntityManager(makeLogisticsRecord(*this)) {}

ModularEntityBase::ModularEntityBase(const BuildableEntityData& record)
    : InertLockstepEntity(record), modularEntityData(this, true), logisticsEntityManager(makeLogisticsRecord(*this)) {}
