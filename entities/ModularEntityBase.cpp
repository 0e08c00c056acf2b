#include "entities/ModularEntityBase.h"

#include "templates/BuildableObjectTemplate.h"

namespace {

PartPtr<LogisticsRecord> makeLogisticsRecord(BuildableEntity& owner) {
    return BuildingParts::makeOwned<LogisticsRecord>(PartKind::LOGISTICS_RECORD, owner);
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

bool ModularEntityBase::isModuleLimitReached(const BuildableObjectTemplate& module) const {
    const auto found = map_connectedModules.find(module.id);
    const int32_t attached = found != map_connectedModules.end() ? found->second : 0;
    for (const ModuleLimit& limit : buildableObjectTemplate->typeSpecificData.modularBuildingData.vec_moduleLimits) {
        if (limit.moduleTemplateId == module.id) {
            return attached >= limit.maxCount;
        }
    }
    return true;
}
