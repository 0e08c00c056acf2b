#include "exports/ModularExports.h"

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityModule.h"
#include "entities/StrutManager.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

BuildableEntity* entityForExport(const char* name, uint64_t entityId) {
    BuildingManager* manager = buildingManagerForExport(name);
    return manager != nullptr ? manager->getEntityById(entityId) : nullptr;
}

// The building of the id when it is a modular base; any other building answers as a
// missing one.
ModularEntityBase* modularBaseForExport(const char* name, uint64_t entityId) {
    BuildableEntity* entity = entityForExport(name, entityId);
    return entity != nullptr && isModularBuildingOfKind(*entity->buildableObjectTemplate, ModularBuildingKind::BASE)
               ? dynamic_cast<ModularEntityBase*>(entity)
               : nullptr;
}

ModularEntityModule* moduleForExport(const char* name, uint64_t entityId) {
    return dynamic_cast<ModularEntityModule*>(entityForExport(name, entityId));
}

StrutManager* strutsForExport(const char* name, uint64_t entityId) {
    BuildableEntity* entity = entityForExport(name, entityId);
    if (entity == nullptr || !entity->buildableObjectTemplate->hasStrutManager) {
        return nullptr;
    }
    return static_cast<StrutManager*>(entity->sm.component());
}

}  // namespace

NATIVE_EXPORT uint8_t modularEntityBase_setState(uint64_t entityId, HostBool enable, uint64_t characterNameHash,
                                                 uint16_t* code, int32_t* value1, int32_t* value2, int32_t* value3,
                                                 int32_t* value4) {
    const char* name = "modularEntityBase_setState";
    ModularEntityBase* base = modularBaseForExport(name, entityId);
    if (base == nullptr || !pointerGiven(name, code, "code") ||
        !pointersGiven(name, {value1, value2, value3, value4}, "out value") ||
        characterForExport(name, characterNameHash) == nullptr) {
        return 0;
    }
    const ModularEnableOuts outs{{value1, value2, value3, value4}};
    if (hostBool(enable)) {
        if (!base->validateEnable(code, outs, false)) {
            return 0;
        }
        base->enableModularEntity();
        return 1;
    }
    if (!base->validateDisable(code, outs)) {
        return 0;
    }
    base->disableModularEntity();
    return 1;
}

NATIVE_EXPORT uint8_t modularEntityBase_populateModuleCountArray(uint64_t entityId, int32_t* counts, int32_t length,
                                                                 uint64_t lastHash, uint64_t* hashOut) {
    const char* name = "modularEntityBase_populateModuleCountArray";
    ModularEntityBase* base = modularBaseForExport(name, entityId);
    if (base == nullptr || !pointerGiven(name, hashOut, "hash out")) {
        return 0;
    }
    const uint64_t hash = base->calculateHash_entitySpecific();
    *hashOut = hash;
    if (hash == lastHash) {
        return 0;
    }
    const auto& limits = base->buildableObjectTemplate->typeSpecificData.modularBuildingData.vec_moduleLimits;
    if (length < 0 || static_cast<size_t>(length) != limits.size()) {
        logError("modularEntityBase_populateModuleCountArray error01");
        return 0;
    }
    if (length > 0 && !pointerGiven(name, counts, "counts")) {
        return 0;
    }
    for (size_t i = 0; i < limits.size(); ++i) {
        const auto found = base->map_connectedModules.find(limits[i].moduleTemplateId);
        counts[i] = found != base->map_connectedModules.end() ? found->second : 0;
    }
    return 1;
}

NATIVE_EXPORT uint64_t modularEntityModule_getBaseBotId(uint64_t moduleId) {
    const ModularEntityModule* module = moduleForExport("modularEntityModule_getBaseBotId", moduleId);
    return module != nullptr && module->baseEntity != nullptr ? module->baseEntity->buildableObjectTemplate->id : 0;
}

NATIVE_EXPORT uint64_t modularEntityModule_getBaseEntityId(uint64_t moduleId) {
    const ModularEntityModule* module = moduleForExport("modularEntityModule_getBaseEntityId", moduleId);
    return module != nullptr && module->baseEntity != nullptr ? module->baseEntity->id : 0;
}

NATIVE_EXPORT void strutManager_setExternalState(uint64_t entityId, uint8_t command) {
    if (StrutManager* struts = strutsForExport("strutManager_setExternalState", entityId)) {
        struts->setExternalState(command);
    }
}

NATIVE_EXPORT uint8_t strutManager_getState(uint64_t entityId) {
    const StrutManager* struts = strutsForExport("strutManager_getState", entityId);
    return struts != nullptr ? struts->lastState : 0;
}
