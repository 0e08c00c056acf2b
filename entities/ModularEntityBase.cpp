/*
 * Keeps the books of a modular building's base: which modules are attached, how many of each
 * template, which conveyor and pipe points they offer and which one consumes power. connectModule
 * and disconnectModule are where these records change, and the checks for enabling, the module
 * limits, the light state and the state hash read them. The base also holds the standing, target
 * and pushed configuration trees, the last of which registerNewConstructionModule fills node by
 * node, starting with the base and with parents ahead of their children. mbState is shared with
 * the construction code, and while it is not 0 the building cannot be enabled.
 */
#include "entities/ModularEntityBase.h"

#include <vector>

#include "entities/BuildingPartEntity.h"
#include "entities/BuildingRegistrar.h"
#include "entities/ModularEntityConfigurationNode.h"
#include "entities/ModularEntityModule.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

namespace {

PartPtr<LogisticsRecord> makeLogisticsRecord(BuildableEntity& owner) {
    return BuildingParts::makeOwned<LogisticsRecord>(PartKind::LOGISTICS_RECORD, owner);
}

// Callers that want only the yes or no may pass no code pointer.
void refuse(uint16_t* code, uint16_t value) {
    if (code != nullptr) {
        *code = value;
    }
}

void report(Character* character, bool reportToPlayer, int32_t code) {
    if (reportToPlayer && character != nullptr) {
        character->sendPlayerMessage(code);
    }
}

// Folds an entry's item id, totals and build progress into one value, with 0 standing in for a
// missing template. A change in any of them is meant to show in the building's hash.
uint64_t progressHash(const ConstructionProgressData& progress) {
    uint64_t v = hashFold(0, progress.itemTemplate != nullptr ? progress.itemTemplate->id : 0);
    v = hashFold(v, signExtended(progress.itemsTotal));
    v = hashFold(v, signExtended(progress.itemsProcessed));
    return hashFold(v, signExtended(progress.constructionProgress_fpm));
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

// --- slots ---

void ModularEntityBase::initializeNewModularBase() {
    if (buildableObjectTemplate->needsFoundation) {
        modifyFoundationAABBs(true);
    }
    // Old trees are given back first, so a second call does not leave them behind. Both new trees
    // are then initialised the same way, which means that standing and target configuration agree
    // until a construction starts.
    ModularEntityConfigurationNode::releaseTree(activeConfigurationRootNode);
    ModularEntityConfigurationNode::releaseTree(targetConfigurationRootNode);
    activeConfigurationRootNode = ModularEntityConfigurationNode::acquire();
    targetConfigurationRootNode = ModularEntityConfigurationNode::acquire();
    for (ModularEntityConfigurationNode* root : {activeConfigurationRootNode, targetConfigurationRootNode}) {
        if (root != nullptr) {
            root->initForNewBuilding(*this, buildableObjectTemplate);
        }
    }
}

bool ModularEntityBase::validateCustomDemolitionConditions(Character* character, QuorInventory* inventory,
                                                           bool reportToPlayer) {
    // An enabled building and attached modules refuse the demolition, in this order, so an enabled
    // building with modules reports only the first. The inventory check further down can send a
    // message but does not change the answer.
    if (isEnabled != 0) {
        report(character, reportToPlayer, ModularCode::DEMOLITION_WHILE_ENABLED);
        return false;
    }
    if (!map_connectedModuleEntities.empty()) {
        report(character, reportToPlayer, ModularCode::MODULES_ATTACHED);
        return false;
    }
    // Only a hint: the demolition tests the fit of the whole refund itself.
    ItemSet refund;
    for (const auto& [templateId, count] : map_connectedModules) {
        const BuildableObjectTemplate* module = templateManager_getBuildableObjectTemplate(templateId);
        if (module == nullptr || module->itemTemplate == nullptr) {
            continue;
        }
        const int32_t items = module->typeSpecificData.modularBuildingData.moduleItemCount * count;
        if (items > 0) {
            ItemSets::addItem(refund, module->itemTemplate, items);
        }
    }
    // A given inventory goes before the character's own. With neither there is nothing to check
    // against and no message.
    const QuorInventoryInternal* target = inventory != nullptr ? static_cast<QuorInventoryInternal*>(inventory)
                                          : character != nullptr ? &character->inventory
                                                                 : nullptr;
    if (target != nullptr && !target->validateAddItemSet(refund)) {
        report(character, reportToPlayer, PlayerMessage::PICK_UP_INVENTORY_FULL);
    }
    return true;
}

void ModularEntityBase::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    releaseConstructionDronePorts();
    // A site demolished under construction must leave the registry and take its
    // construction objects with it: both would name a building that is gone.
    if (mbState != 0) {
        if (BuildingRegistrar* registrar = BuildingRegistrar::active) {
            registrar->deRegisterActiveConstructionSite(id);
        }
        // Set before the refresh, which removes the construction objects only when the state is 0.
        mbState = 0;
        refreshNativelyManagedConstructionModules();
    }
    ModularEntityConfigurationNode::releaseTree(activeConfigurationRootNode);
    ModularEntityConfigurationNode::releaseTree(targetConfigurationRootNode);
    ModularEntityConfigurationNode::releaseTree(rootNodeToUse);
    // The modules go while the base still has its maps and connection nodes, as each one that
    // leaves has to be taken out of them. Any node still filled afterwards is logged, and the
    // demolition carries on.
    modularEntityData.demolishAttachedModules(character, inventory,
                                              "ModularEntityBase::demolish could not destroy connected module.");
    for (const BuildableEntity* module : modularEntityData.vec_connectionNodes) {
        if (module != nullptr) {
            logError("ModularEntityBase::demolish: base has still connected modules");
        }
    }
    // Takes back the marks that initializeNewModularBase put on the parts below. The base class's
    // demolition comes last, after the steps that still read this building's template, boxes and
    // maps.
    if (buildableObjectTemplate->needsFoundation) {
        modifyFoundationAABBs(false);
    }
    modularEntityData.detachModule();
    InertLockstepEntity::demolish(character, inventory, followUp);
}

// The base draws its light state from the attached power module. Without one, or when that module
// has no consumer, the light stays off.
bool ModularEntityBase::cli_getDesiredLightState() {
    if (pcmModule == nullptr) {
        return false;
    }
    PowerConsumerHolder* holder = pcmModule->getPCM();
    return holder != nullptr && holder->hasPower();
}

// Only ids, counts and states enter the hash, never pointer values, since addresses differ between
// two runs holding the same state. A missing module, parent or tree counts as 0. The order of the
// folds is part of the result, so moving a step or adding a field changes the hash of every
// building.
uint64_t ModularEntityBase::calculateModularBaseHash() {
    uint64_t h = 0;
    for (const auto& [templateId, count] : map_connectedModules) {
        h = hashFold(hashFold(h, templateId), signExtended(count));
    }
    for (const auto* points : {&map_conveyorModuleInputs, &map_conveyorModuleOutputs, &map_pipeModuleInputs,
                               &map_pipeModuleOutputs}) {
        for (const auto& entry : *points) {
            h = hashFold(h, entry.first);
        }
    }
    const uint64_t a = hashFold(h, pcmModule != nullptr ? pcmModule->id : 0);
    uint64_t b = 0;
    for (const BuildableEntity* module : modularEntityData.vec_connectionNodes) {
        b = hashFold(b, module != nullptr ? module->id : 0);
    }
    const ModularEntityData* parent = modularEntityData.parentModularEntityData;
    b = hashFold(b, parent != nullptr && parent->parentEntity != nullptr ? parent->parentEntity->id : 0);
    const uint64_t c = hashFold(b, signExtended(modularEntityData.isBase));
    // Two partial values meet here: one from the module counts, the connection points and the
    // power module, the other from the connection nodes, the parent and isBase. The trees and the
    // progress entries are added rather than folded in.
    uint64_t r = hashFold(c + a, mbState);
    for (const ModularEntityConfigurationNode* root : {activeConfigurationRootNode, targetConfigurationRootNode}) {
        r += root != nullptr ? root->nodeHash() : 0;
    }
    for (const auto& port : map_assignedConstructionDronePorts) {
        r = hashFold(r, port.first);
    }
    for (const auto* progress : {&map_activeConstruction_materialData, &map_activeConstruction_rubbleData}) {
        for (const auto& entry : *progress) {
            r += progressHash(entry.second);
        }
    }
    return r;
}

// Tests the attached modules, and the first failing test sets the code. Only the minimum of each
// limit is tested here, while the maximum belongs to isModuleLimitReached and
// validateStartConstruction. The other two parameters have no influence on the answer.
bool ModularEntityBase::validateEnable(uint16_t* code, const ModularEnableOuts&, bool) {
    if (isEnabled != 0) {
        refuse(code, ModularCode::ALREADY_IN_STATE);
        return false;
    }
    if (mbState != 0) {
        refuse(code, ModularCode::CONSTRUCTION_ACTIVE);
        return false;
    }
    int32_t powerModules = 0;
    for (const ModuleLimit& limit : buildableObjectTemplate->typeSpecificData.modularBuildingData.vec_moduleLimits) {
        const auto found = map_connectedModules.find(limit.moduleTemplateId);
        const int32_t attached = found != map_connectedModules.end() ? found->second : 0;
        if (attached < limit.minCount) {
            refuse(code, ModularCode::MODULE_MINIMUM_NOT_MET);
            return false;
        }
        if (limit.moduleTemplate != nullptr && limit.moduleTemplate->powerType == POWER_TYPE_CONSUMER_MANAGER) {
            powerModules += attached;
        }
    }
    if (powerModules > 1) {
        refuse(code, ModularCode::SECOND_POWER_MODULE);
        return false;
    }
    // A missing power module gives the same code as any module below its minimum, so the code
    // alone does not tell the two apart.
    if (buildableObjectTemplate->typeSpecificData.modularBuildingData.requiresPowerModule && powerModules == 0) {
        refuse(code, ModularCode::MODULE_MINIMUM_NOT_MET);
        return false;
    }
    return true;
}

bool ModularEntityBase::validateDisable(uint16_t* code, const ModularEnableOuts&) {
    if (isEnabled != 0) {
        return true;
    }
    refuse(code, ModularCode::ALREADY_IN_STATE);
    return false;
}

void ModularEntityBase::enableModularEntity() {
    setEnabled(true);
}

void ModularEntityBase::disableModularEntity() {
    setEnabled(false);
}

void ModularEntityBase::onModulesChanged(const BuildableObjectTemplate&, bool) {
    updateMissingModuleConnectionFlag();
}

// --- modules ---

void ModularEntityBase::enterConnectionPoints(uint64_t moduleId, BuildableEntityComponent* component,
                                              std::map<uint64_t, BuildableEntityComponent*>& modules,
                                              ModulePointList& inputs, ModulePointList& outputs, bool enter) {
    // The component is entered under the module's id even when it is null, and then no points
    // follow. On leaving, the points are collected again and erased by id, so the component must
    // still report the same ids and directions as when it was entered. Otherwise a list would keep
    // a pointer to a point of a module that has left.
    if (enter) {
        modules[moduleId] = component;
    } else {
        modules.erase(moduleId);
    }
    if (component == nullptr) {
        return;
    }
    std::vector<ModuleConnectionPoint*> points;
    component->collectModuleConnectionPoints(points);
    for (ModuleConnectionPoint* point : points) {
        ModulePointList& list = point->connectionPointIsInput() ? inputs : outputs;
        if (enter) {
            list.set(point->connectionPointId(), point);
        } else {
            list.erase(point->connectionPointId());
        }
    }
}

void ModularEntityBase::enterModuleComponents(const BuildableObjectTemplate& module, ModularEntityModule& entity,
                                              bool enter) {
    // A module may have conveyors and pipes at once, so both tests run. The template's flags
    // decide, and they have to be the same for entering and leaving.
    if (module.hasConveyorConnectionManager) {
        enterConnectionPoints(entity.id, entity.ccm.component(), map_conveyorModules, map_conveyorModuleInputs,
                              map_conveyorModuleOutputs, enter);
    }
    if (module.hasFluidBoxManager) {
        enterConnectionPoints(entity.id, entity.fbm.component(), map_pipeModules, map_pipeModuleInputs,
                              map_pipeModuleOutputs, enter);
    }
}

void ModularEntityBase::connectModule(const BuildableObjectTemplate& module, ModularEntityModule* entity) {
    if (map_connectedModuleEntities.count(entity->id) != 0) {
        logError("ModularEntityBase::connectModule: module already connected");
    }
    // The entity map and the count map move together: the first is keyed by entity id, the second
    // by template id and starts from 0 for a template not seen before.
    map_connectedModuleEntities[entity->id] = entity;
    map_connectedModules[module.id] += 1;
    enterModuleComponents(module, *entity, true);
    if (module.powerType == POWER_TYPE_CONSUMER_MANAGER) {
        if (pcmModule != nullptr) {
            logError("ModularEntityBase::connectModule: pcmModule ptr already set");
        }
        pcmModule = entity;
    }
    // Comes last, because the handler reads the connection points that were just entered.
    onModulesChanged(module, true);
}

void ModularEntityBase::disconnectModule(const BuildableObjectTemplate& module, ModularEntityModule* entity) {
    if (map_connectedModuleEntities.count(entity->id) == 0) {
        logError("ModularEntityBase::disconnectModule: module not connected");
    }
    map_connectedModuleEntities.erase(entity->id);
    // A template's entry is removed with its last module instead of staying at 0: a count of 3
    // becomes 2, a count of 1 disappears. The hash folds in every entry, so a leftover 0 would
    // make two buildings with the same modules differ.
    const auto count = map_connectedModules.find(module.id);
    if (count == map_connectedModules.end()) {
        logError("ModularEntityBase::disconnectModule: missing in map, bot: {}", module.identifier);
    } else if (count->second < 2) {
        map_connectedModules.erase(count);
    } else {
        count->second -= 1;
    }
    // Has to run before onModulesChanged, which follows the stored pointers of all pipe points and
    // must not meet those of the leaving module.
    enterModuleComponents(module, *entity, false);
    if (module.powerType == POWER_TYPE_CONSUMER_MANAGER) {
        pcmModule = nullptr;
    }
    onModulesChanged(module, false);
}

// With a maximum of 4, three attached modules give false and four give true. A template the base
// has no limit for counts as reached, so no module of it is allowed.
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

void ModularEntityBase::updateMissingModuleConnectionFlag() {
    bool missing = false;
    // Only pipe points count here, conveyor points are not looked at. One point without a selected
    // element is enough to set bit 0, and the other bits of baseEntityFlags are left as they are.
    for (const auto* points : {&map_pipeModuleInputs, &map_pipeModuleOutputs}) {
        for (const auto& entry : *points) {
            missing = missing || entry.second->lacksSelectedElement();
        }
    }
    baseEntityFlags = missing ? static_cast<uint8_t>(baseEntityFlags | 1u) : static_cast<uint8_t>(baseEntityFlags & ~1u);
}

// Sets or clears bit 0 on the building parts one block below the base. Only boxes of the chain
// that start at the base's lowest level are followed, as those higher up do not rest on the
// foundation.
void ModularEntityBase::modifyFoundationAABBs(bool set) {
    const int32_t bottom = aabb.y;
    // The world has no block below its floor.
    if (bottom < 1) {
        return;
    }
    for (const AABB* box = &aabb; box != nullptr; box = box->next) {
        if (box->y != bottom) {
            continue;
        }
        // x2 and z2 are exclusive: a box from x 30 to x2 34 covers 30 to 33. Such a box crosses a
        // chunk border at 32, which is why the chunk is looked up for each column.
        for (int32_t x = box->x; x < box->x2; ++x) {
            for (int32_t z = box->z; z < box->z2; ++z) {
                chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
                if (chunk == nullptr) {
                    logError("_modifyModularEntityBaseFoundationAABBs: chunk missing");
                    continue;
                }
                // The mask turns a world coordinate into one within the chunk, for negative values
                // too: 70 gives 6 and -1 gives 31. The height cannot drop below 0, because a
                // bottom under 1 has already returned.
                const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(x & 31),
                                                             static_cast<uint32_t>(bottom - 1),
                                                             static_cast<uint32_t>(z & 31));
                const auto part = chunk->map_buildingParts.find(blockIdx);
                if (part == chunk->map_buildingParts.end() || part->second == nullptr) {
                    logError("ModularEntityBase::_modifyModularEntityBaseFoundationAABB: missing building bart below "
                             "modular building base.");
                    break;
                }
                uint8_t& flags = part->second->flags;
                flags = set ? static_cast<uint8_t>(flags | 1u) : static_cast<uint8_t>(flags & ~1u);
            }
        }
    }
}

void ModularEntityBase::registerNewConstructionModule(int32_t nodeId, int32_t kind, BuildableObjectTemplate* module,
                                                      int32_t parentNodeId, uint32_t attachmentPointIdx) {
    if (kind != 2) {
        logError("ModularEntityBase::registerNewConstructionModule: missing implementation!");
        return;
    }
    // Node 1 is the base and has to arrive first, as all others look for their parent in its tree.
    // A second base is refused while a pushed tree is still held, so two configurations cannot be
    // mixed.
    if (nodeId == 1) {
        if (rootNodeToUse != nullptr) {
            logError("ModularEntityBase::registerNewConstructionModule: rootNodeToUse not null while sending base!");
            return;
        }
        rootNodeToUse = ModularEntityConfigurationNode::acquire();
        if (rootNodeToUse != nullptr) {
            rootNodeToUse->initForNewBuilding(*this, module);
        }
        return;
    }
    if (rootNodeToUse == nullptr) {
        logError("ModularEntityBase::registerNewConstructionModule: rootNodeToUse null while sending module!");
        return;
    }
    // The parent must have been pushed earlier. If it is not found, or no module template is
    // given, the node is dropped without a log entry.
    ModularEntityConfigurationNode* parent = rootNodeToUse->findById(parentNodeId).node;
    if (parent == nullptr || module == nullptr) {
        return;
    }
    if (attachmentPointIdx >= parent->vec_attachmentPoints.size()) {
        logError("ModularEntityBase::registerNewConstructionModule: attachment point {} outside the parent's {}",
                 attachmentPointIdx, parent->vec_attachmentPoints.size());
        return;
    }
    // A reference to the parent's own slot, so the node acquired below is hung into the tree by
    // the assignment itself. The index was checked above, and an occupied slot is refused because
    // overwriting it would lose the subtree already there.
    ModularEntityConfigurationNode*& point = parent->vec_attachmentPoints[attachmentPointIdx];
    if (point != nullptr) {
        logError("ModularEntityBase::registerNewConstructionModule: parent attachmentpoint is not empty!");
        return;
    }
    bool supported = false;
    if (parent->bot != nullptr) {
        // The attachment point's index is also the index into the parent template's connection
        // nodes, whose entries list the modules allowed there. A parent without a template, or an
        // index past its nodes, allows none.
        const auto& nodes = parent->bot->typeSpecificData.modularBuildingData.vec_connectionNodes;
        if (attachmentPointIdx < nodes.size()) {
            for (const ModularConnectionEntry& option : nodes[attachmentPointIdx].vec_entries) {
                supported = supported || option.moduleTemplateId == module->id;
            }
        }
    }
    if (!supported) {
        logError("ModularEntityBase::registerNewConstructionModule: parent attachmentpoint does not support pushed "
                 "BOT!");
        return;
    }
    // A new node is taken only after every test has passed, so a refused push leaves the tree
    // unchanged. If none can be acquired, the slot stays empty.
    point = ModularEntityConfigurationNode::acquire();
    if (point != nullptr) {
        point->initForSubmodule(*parent, attachmentPointIdx, nodeId, module);
    }
}
