#pragma once
#include <cstdint>
#include <map>

#include "entities/BuildingParts.h"
#include "entities/InertBuildableEntity.h"
#include "entities/ModularEntityData.h"

class ModularEntityModule;

// The base of every modular building class: a building to which module buildings attach
// at the connection nodes of its template, with its link data and a logistics record of
// its own (the logistics subsystem makes and frees it). A new base starts disabled.
class ModularEntityBase : public InertLockstepEntity {
public:
    ModularEntityBase(uint64_t id, const Int3& position, uint8_t orientationY, const Quaternion& orientationUnlocked,
                      const Int3& size, BuildableObjectTemplate* buildableObjectTemplate, int32_t itemMode,
                      int32_t managedCreationData);
    explicit ModularEntityBase(const BuildableEntityData& record);

    ModularEntityData* getMED() override { return &modularEntityData; }
    bool hasLEM() override { return true; }
    LogisticsRecord* getLEM() override { return logisticsEntityManager.get(); }

    // Whether no further module of the template may attach: a template without a limit
    // entry counts as at its limit.
    bool isModuleLimitReached(const BuildableObjectTemplate& module) const;

    // Every module attached anywhere below the base, by id.
    std::map<uint64_t, ModularEntityModule*> map_connectedModuleEntities;
    // Attached modules per module template id.
    std::map<uint64_t, int32_t> map_connectedModules;
    // The attached module that carries the building's power consumer, or null.
    ModularEntityModule* pcmModule = nullptr;
    uint8_t baseEntityFlags = 0;
    // 1 while a construction is active.
    uint8_t mbState = 0;
    uint8_t constructionIsDismantle = 0;
    int32_t nextDroneTargetIdx = 0;
    ModularEntityData modularEntityData;
    PartPtr<LogisticsRecord> logisticsEntityManager;
};
