#pragma once
// The savegame records of modular buildings: the base's record that opens the record of
// each modular class, the module's record, and the records nested in them (module links,
// configuration trees, construction progress and construction objects). The savegame
// code packs them as maps keyed by these member names, in this order.
#include <cstdint>
#include <map>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/SavedFields.h"
#include "foundation/Geometry.h"

struct ModularEntityConnectionNodeData {
    // 0 for an empty node.
    uint64_t connectedModuleId = 0;
};

// A base's or module's links: the module at each connection node and the owner of the
// data it is attached to (0 for none).
struct ModularEntityConnectionData {
    std::vector<ModularEntityConnectionNodeData> vec_connectionNodes;
    uint64_t parentModularEntityData_relatedEntityId = 0;
};

// One node of a configuration tree; an empty attachment point is a record with id -1 and
// nothing else. The id is written and read as its unsigned 32 bits (-1 as 4294967295).
struct ModularEntityConfigurationNodeData {
    int32_t id = -1;
    uint64_t botId = 0;
    std::vector<ModularEntityConfigurationNodeData> vec_attachmentPoints;
    std::vector<AABBData> vec_aabbs;
    uint8_t buildOrientationY = 0;
    std::vector<uint64_t> vec_reservedAreaIds;
};

struct ConstructionProgressRecord {
    uint64_t itemTemplateId = 0;
    int32_t itemsTotal = 0;
    int32_t itemsProcessed = 0;
    int64_t constructionProgress_fpm = 0;
};

struct ManagedGOConstructionModuleData {
    AABBData aabb;
    uint64_t botId = 0;
    uint8_t buildOrientationY = 0;
    bool isRootAABB = false;
    uint8_t type = 0;
};

// What the base's record holds in a form of its own between its members saved as they
// stand: the belt and pipe modules and the power module, by id.
struct ModularBaseRecordOwn {
    std::vector<uint64_t> vec_conveyorModules;
    std::vector<uint64_t> vec_pipeModules;
    uint64_t pcmModuleId = 0;
};

// A modular base's members saved as they stand, among the record's first keys in their
// order.
struct ModularBaseSaved {
    // Attached modules per module template id.
    std::map<uint64_t, int32_t> map_connectedModules;
    // Bit 0: some IO fluid box of a pipe module has no element selected.
    uint8_t baseEntityFlags = 0;

    using Fields = SavedFields<
        Field<"map_connectedModules", &ModularBaseSaved::map_connectedModules, std::map<uint64_t, int32_t>>,
        RecordField<"vec_conveyorModules", &ModularBaseRecordOwn::vec_conveyorModules, std::vector<uint64_t>>,
        RecordField<"vec_pipeModules", &ModularBaseRecordOwn::vec_pipeModules, std::vector<uint64_t>>,
        RecordField<"pcmModuleId", &ModularBaseRecordOwn::pcmModuleId, uint64_t>,
        Field<"baseEntityFlags", &ModularBaseSaved::baseEntityFlags, uint8_t>>;
};

// The base's record; after its members saved as they stand, what it holds in other forms:
// links, states, configuration trees, drone ports and construction.
struct ModularEntityBaseData : BuildableEntityData, ModularBaseRecordOwn, ModularBaseSaved {
    ModularEntityConnectionData modularEntityData;
    uint8_t mbState = 0;
    bool constructionIsDismantle = false;
    // One root or none each.
    std::vector<ModularEntityConfigurationNodeData> vec_activeConfigurationRootNode;
    std::vector<ModularEntityConfigurationNodeData> vec_targetConfigurationRootNode;
    std::vector<uint64_t> vec_assignedConstructionDronePorts;
    std::vector<ConstructionProgressRecord> vec_activeConstruction_materialData;
    std::vector<ConstructionProgressRecord> vec_activeConstruction_rubbleData;
    std::vector<ManagedGOConstructionModuleData> vec_managedGO_constructionModules;
};

struct ModularEntityModuleData : BuildableEntityData {
    uint64_t modularEntityBaseId = 0;
    ModularEntityConnectionData modularEntityData;
};

// "vec_genericModularBuildingData": the base's record is the whole of it.
struct GenericModularBuildingEntityData : ModularEntityBaseData {};
