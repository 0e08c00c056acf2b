#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "entities/KindProcs.h"
#include "entities/BuildingParts.h"
#include "entities/InertBuildableEntity.h"
#include "entities/ModularEntityData.h"
#include "entities/ModularEntityRecords.h"
#include "entities/ModulePointList.h"

class ModularEntityConfigurationNode;
class ModularEntityModule;
struct ItemSet;
struct ItemTemplate;
class ModularEntityBase;

// Codes of the modular buildings' enable, disable and demolition refusals.
namespace ModularCode {
constexpr uint16_t MODULE_MINIMUM_NOT_MET = 3001;
constexpr uint16_t ALREADY_IN_STATE = 3002;
constexpr uint16_t MODULES_ATTACHED = 3004;
constexpr uint16_t PLAYER_CANNOT_DEMOLISH_MODULE = 3005;
constexpr uint16_t CONSTRUCTION_ACTIVE = 3006;
constexpr uint16_t SECOND_POWER_MODULE = 3007;
constexpr uint16_t DEMOLITION_WHILE_ENABLED = 2020;
}  // namespace ModularCode

// What a construction has of one material or rubble item.
struct ConstructionProgressData {
    ItemTemplate* itemTemplate = nullptr;
    int32_t itemsTotal = 0;
    int32_t itemsProcessed = 0;
    int64_t constructionProgress_fpm = 0;
};

// The construction drone port's side of its link with a site it serves (the logistics
// subsystem implements it).
class ConstructionDronePortLink {
public:
    // Leaves the site's ports and forgets the site; another site's call is logged.
    virtual void breakLinkWithConstructionSite(ModularEntityBase* site) = 0;

protected:
    ~ConstructionDronePortLink() = default;
};

// One box of a construction that the host draws.
struct ManagedGOConstructionModule {
    AABB aabb;
    uint64_t botId = 0;
    uint8_t buildOrientationY = 0;
    // 1 for the first box of its node.
    uint8_t isRootAABB = 0;
    // 0 a target node that also stands, 1 a new node, 2 a standing node the target removes.
    uint8_t type = 0;
    // The managed game object's handle (the registrar's); not saved.
    uint32_t ownership = 0xffffffffu;
};

// The further outs of an enable or disable check, for the classes that add rules.
struct ModularEnableOuts {
    int32_t* values[4] = {};
};

// The base of every modular building class: a building to which module buildings attach
// at the connection nodes of its template (and the modules' own nodes), with its link data,
// its module maps, its configuration trees and a logistics record of its own (the logistics
// subsystem makes and frees it). A new base starts disabled; it enables only while its
// module rules hold, and cannot be demolished while enabled or carrying modules.
class ModularEntityBase : public InertLockstepEntity, public ModularBaseSaved {
public:
    // Once a load has made every building: finalizes each base of the kind
    // (modules, links, configuration trees).
    static void afterLoad(const KindProcs& kind, LoadedRecords records);
    ModularEntityBase(uint64_t id, const Int3& position, uint8_t orientationY, const Quaternion& orientationUnlocked,
                      const Int3& size, BuildableObjectTemplate* buildableObjectTemplate, int32_t itemMode,
                      int32_t managedCreationData);
    explicit ModularEntityBase(const BuildableEntityData& record);

    ModularEntityData* getMED() override { return &modularEntityData; }
    bool hasLEM() override { return true; }
    LogisticsRecord* getLEM() override { return logisticsEntityManager.get(); }
    // Refused while enabled (2020) or carrying modules (3004); a refund of the module
    // counts that does not fit is reported (1005) but not refused.
    bool validateCustomDemolitionConditions(Character* character, QuorInventory* inventory,
                                            bool reportToPlayer) override;
    // Releases the drone ports and the trees, demolishes the modules at its own nodes
    // (each takes its sub-modules), clears the foundation marks, then the common steps.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    // The power module's consumer has power; false without one.
    bool cli_getDesiredLightState() override;

    // The shared bodies of the classes' slots (the classes forward to them).
    // Marks the foundation and builds the two roots, each holding the base alone.
    void initializeNewModularBase();
    uint64_t calculateModularBaseHash();

    // The first failing rule's code: 3002 enabled, 3006 construction active, 3001 a module
    // minimum not met, 3007 more than one power module, 3001 the required power module
    // missing.
    virtual bool validateEnable(uint16_t* code, const ModularEnableOuts& outs, bool reportToPlayer);
    // 3002 unless enabled.
    virtual bool validateDisable(uint16_t* code, const ModularEnableOuts& outs);
    virtual void enableModularEntity();
    virtual void disableModularEntity();
    virtual void onModulesChanged(const BuildableObjectTemplate& module, bool attached);

    // Called by a module as it attaches and as it is demolished.
    void connectModule(const BuildableObjectTemplate& module, ModularEntityModule* entity);
    void disconnectModule(const BuildableObjectTemplate& module, ModularEntityModule* entity);
    // Whether no further module of the template may attach: a template without a limit
    // entry counts as at its limit.
    bool isModuleLimitReached(const BuildableObjectTemplate& module) const;
    // Bit 0 of baseEntityFlags: some IO fluid box of a pipe module has no element selected.
    void updateMissingModuleConnectionFlag();
    // Sets or clears bit 0 of the building parts under the bottom layer of the boxes.
    void modifyFoundationAABBs(bool set);
    // One pushed node of the wanted configuration (kind 2); faults are logged and change
    // nothing.
    void registerNewConstructionModule(int32_t nodeId, int32_t kind, BuildableObjectTemplate* module,
                                       int32_t parentNodeId, uint32_t attachmentPointIdx);

    // Beside its module counts and flags, saved as they stand (ModularBaseSaved): every
    // module attached anywhere below the base, by id.
    std::map<uint64_t, ModularEntityModule*> map_connectedModuleEntities;
    // The belt connections and the IO fluid boxes of the attached modules: the component by
    // module id, the points by their id and direction (the points together, with the power
    // module after them: what the machines' ticks read).
    std::map<uint64_t, BuildableEntityComponent*> map_conveyorModules;
    std::map<uint64_t, BuildableEntityComponent*> map_pipeModules;
    ModulePointList map_conveyorModuleInputs;
    ModulePointList map_conveyorModuleOutputs;
    ModulePointList map_pipeModuleInputs;
    ModulePointList map_pipeModuleOutputs;
    // The attached module that carries the building's power consumer, or null.
    ModularEntityModule* pcmModule = nullptr;
    // 1 while a construction is active.
    uint8_t mbState = 0;
    uint8_t constructionIsDismantle = 0;
    // The configuration that stands, the one under construction and the one pushed last.
    ModularEntityConfigurationNode* activeConfigurationRootNode = nullptr;
    ModularEntityConfigurationNode* targetConfigurationRootNode = nullptr;
    ModularEntityConfigurationNode* rootNodeToUse = nullptr;
    // The construction drone ports serving a construction, by id.
    std::map<uint64_t, ConstructionDronePortLink*> map_assignedConstructionDronePorts;
    std::map<uint64_t, ConstructionProgressData> map_activeConstruction_materialData;
    std::map<uint64_t, ConstructionProgressData> map_activeConstruction_rubbleData;
    int32_t nextDroneTargetIdx = 0;
    ModularEntityData modularEntityData;
    PartPtr<LogisticsRecord> logisticsEntityManager;

    // --- construction mode: rebuilding the modules to a pushed configuration ---
    // The start check of the pushed tree: 3 construction active, 5 enabled, 2 the module
    // counts, 6 a box out of height, 4 a module node blocked, else 1.
    uint32_t validateStartConstruction();
    // Reserves the target's space, costs it and registers the site; nothing while active.
    void startConstruction(bool dismantle);
    // Back to idle with the target reset to what stands; delivered counts stay.
    void stopConstruction();
    // Rebuilds the modules to the target. False (construction still active) when a module
    // refused its demolition.
    bool finishConstruction();
    // 2 construction active, 3 enabled, 1 modules to dismantle, else 4.
    uint32_t validateDismantle() const;
    // The material the new modules of the tree cost and the rubble of the standing modules
    // (counts) it drops.
    void computeConstructionCosts(const ModularEntityConfigurationNode& tree, std::map<uint64_t, int32_t> counts,
                                  ItemSet& material, ItemSet& rubble, bool dismantle) const;
    int32_t lem_pickUpItems(ItemTemplate* itemTemplate, int32_t count) override;
    int32_t lem_deliverItems(ItemTemplate* itemTemplate, int32_t count) override;
    // 1 material missing, 2 not yet built in, 3 rubble left, 0 complete.
    bool isConstructionMaterialComplete(int32_t* code) const;
    // Kind 2 rubble taken away, kind 3 material built in; 0.0 idle.
    float getConstructionProgress(int32_t kind) const;
    void refreshNativelyManagedConstructionModules();
    // Requests the material and offers the rubble while constructing, withdraws them idle.
    void refreshConstructionLogistics();
    // Where drones aim at a box and distances are measured from: min + size / 2 per axis.
    static Float3 boxCentre(const AABB& box) {
        return {static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f,
                static_cast<float>(box.y) + static_cast<float>(box.wy) / 2.0f,
                static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f};
    }
    // The ids the placement test leaves out: the attached modules and their power lines.
    std::set<uint64_t> ownIdsForPlacement() const;

    std::vector<ManagedGOConstructionModule> vec_managedGO_constructionModules;
    // Each assigned port breaks its link once and leaves the map.
    void releaseConstructionDronePorts();
    // Registers the record (the index-th) with the managed rendering at its box's centre.
    void registerConstructionObject(ManagedGOConstructionModule& record, size_t index);

    // --- savegame ---
    void populateModularEntityBaseData(ModularEntityBaseData& record);
    // The base's part of a class's slot 27; a record of another kind is logged.
    void initModularBaseFromSavegame(const BuildableEntityData& record);
    // Once every building exists: the module maps, the power module, the links, the ports.
    void finalizeSavegameLoad(const ModularEntityBaseData& record);

private:
    // The module's belt connections and IO fluid boxes into (or out of) the maps.
    void enterModuleComponents(const BuildableObjectTemplate& module, ModularEntityModule& entity, bool enter);
    // One component's points into (or out of) its maps.
    void enterConnectionPoints(uint64_t moduleId, BuildableEntityComponent* component,
                               std::map<uint64_t, BuildableEntityComponent*>& modules,
                               ModulePointList& inputs, ModulePointList& outputs, bool enter);
};
