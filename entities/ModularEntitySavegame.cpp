// What a modular base and its modules write into their savegame records and how they come
// back: the records are outside input, so links that name nothing or the wrong kind of
// building, and lists longer than the template allows, are logged and left out.
#include <set>
#include <vector>

#include "entities/BuildingRegistrar.h"
#include "entities/BuildingRegistry.h"
#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityConfigurationNode.h"
#include "entities/ModularEntityModule.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "entities/ModularEntityData.h"
#include "entities/ModularEntityRecords.h"
#include "items/QuorInventory.h"

namespace {

// The building of a saved id, or null: saved ids are outside input, never trusted to exist.
BuildableEntity* savedBuilding(uint64_t id) {
    // Records use id 0 for no building, so it skips the lookup and ends as null like an unknown
    // id.
    const auto found = id != 0 ? buildingRegistry.find(id) : buildingRegistry.end();
    return found != buildingRegistry.end() ? found->second : nullptr;
}

AABB modularBoxFromData(const AABBData& data) {
    AABB box;
    box.set(data.x0, data.y0, data.z0, data.wx, data.wy, data.wz);
    return box;
}

// Writes the tree depth first, one nested record per attachment point. The record must be fresh,
// because the boxes are appended without a clear; the callers pass newly added elements.
void writeConfigurationNode(const ModularEntityConfigurationNode& node, ModularEntityConfigurationNodeData& record) {
    record.id = node.id;
    record.botId = node.bot != nullptr ? node.bot->id : 0;
    record.vec_attachmentPoints.resize(node.vec_attachmentPoints.size());
    for (size_t i = 0; i < node.vec_attachmentPoints.size(); ++i) {
        // An empty point keeps the default record from resize, whose id of -1 tells
        // loadConfigurationNode to leave that point null. Its place in the list is kept, so the
        // indexes still match the connection nodes.
        if (const ModularEntityConfigurationNode* child = node.vec_attachmentPoints[i]) {
            writeConfigurationNode(*child, record.vec_attachmentPoints[i]);
        }
    }
    for (const AABB& box : node.vec_aabbs) {
        record.vec_aabbs.push_back(box.toData());
    }
    record.buildOrientationY = node.buildOrientationY;
    record.vec_reservedAreaIds = node.vec_reservedAreas;
}

// The node of the record, or null when the record holds no box (a node without a box
// cannot be placed, compared or drawn).
ModularEntityConfigurationNode* loadConfigurationNode(const ModularEntityConfigurationNodeData& record) {
    // Checked before acquire, so a refused record leaves no node to release. When the record is a
    // child, its parent gets a null attachment point and the rest of the tree still loads.
    if (record.vec_aabbs.empty()) {
        logError("_crawlAndLoadConstructionNodeData: no aabbs!");
        return nullptr;
    }
    ModularEntityConfigurationNode* node = ModularEntityConfigurationNode::acquire();
    if (node == nullptr) {
        return nullptr;
    }
    node->id = record.id;
    node->bot = templateManager_getBuildableObjectTemplate(record.botId);
    // The node is kept without a bot, but its number of attachment points is then 0 further down,
    // so the children in the record are not loaded.
    if (node->bot == nullptr) {
        logError("_crawlAndLoadConstructionNodeData: invalid bot");
    }
    for (const AABBData& box : record.vec_aabbs) {
        node->vec_aabbs.push_back(modularBoxFromData(box));
    }
    // Keeps the orientation within the four quarter turns: a saved 6 becomes 2.
    node->buildOrientationY = static_cast<uint8_t>(record.buildOrientationY & 3u);
    BuildingRegistrar* registrar = BuildingRegistrar::active;
    for (const uint64_t area : record.vec_reservedAreaIds) {
        // An area the registrar does not know is dropped and the others stay. Without an active
        // registrar none can be checked, so none is kept.
        if (registrar == nullptr || !registrar->reservedAreaExists(area)) {
            logError("_crawlAndLoadConstructionNodeData: invalid reserved area");
            continue;
        }
        node->vec_reservedAreas.push_back(area);
    }
    // The template, not the record, sets the number of points. For 3 connection nodes, a record
    // with 5 points is logged and its first 3 are read, while one with 2 points leaves the third
    // null.
    const size_t points =
        node->bot != nullptr ? node->bot->typeSpecificData.modularBuildingData.vec_connectionNodes.size() : 0;
    if (record.vec_attachmentPoints.size() > points) {
        logError("_crawlAndLoadConstructionNodeData: {} attachment points for {} connection nodes",
                 record.vec_attachmentPoints.size(), points);
    }
    node->vec_attachmentPoints.assign(points, nullptr);
    for (size_t i = 0; i < points && i < record.vec_attachmentPoints.size(); ++i) {
        // Skipping id -1 also keeps ordinary empty points from being logged as nodes without
        // boxes.
        if (record.vec_attachmentPoints[i].id != -1) {
            node->vec_attachmentPoints[i] = loadConfigurationNode(record.vec_attachmentPoints[i]);
        }
    }
    return node;
}

ModularEntityConfigurationNode* loadConfigurationTree(const std::vector<ModularEntityConfigurationNodeData>& roots) {
    // A tree is saved as a list of one root or none, so only the first entry is read, and an empty
    // list means no tree.
    return roots.empty() ? nullptr : loadConfigurationNode(roots.front());
}

ConstructionProgressRecord progressRecord(const ConstructionProgressData& progress) {
    // The values are matched to ConstructionProgressRecord by position, so their order must follow
    // its members. The id comes from the item template, with 0 when there is none.
    return {progress.itemTemplate != nullptr ? progress.itemTemplate->id : 0, progress.itemsTotal,
            progress.itemsProcessed, progress.constructionProgress_fpm};
}

void loadProgress(const std::vector<ConstructionProgressRecord>& records,
                  std::map<uint64_t, ConstructionProgressData>& into) {
    // Replaces the old content instead of merging with it. If an item id occurs twice in the
    // records, the later one overwrites the earlier.
    into.clear();
    for (const ConstructionProgressRecord& record : records) {
        ItemTemplate* item = templateManager_getItemTemplate(record.itemTemplateId);
        // The entry is still stored under its saved id with a null item, so its totals and
        // progress are kept. Code that reads the map must expect a null itemTemplate.
        if (item == nullptr) {
            logError("ConstructionProgressData::initFromSavegame: invalid item template");
        }
        into[record.itemTemplateId] = {item, record.itemsTotal, record.itemsProcessed,
                                       record.constructionProgress_fpm};
    }
}

// The module of the id when it is one attached to this base; else logged under the text.
// A load finalizes the bases before the modules, so a loaded module not yet linked counts
// by the base its record names.
bool isModuleOf(const ModularEntityModule* module, const ModularEntityBase& base) {
    // Callers pass the result of a dynamic_cast, so null covers both a missing building and one of
    // another kind. savedBaseId is asked only while baseEntity is null; after that the real link
    // decides.
    return module != nullptr &&
           (module->baseEntity == &base || (module->baseEntity == nullptr && module->savedBaseId == base.id));
}

ModularEntityModule* savedModuleOf(uint64_t moduleId, const ModularEntityBase& base, const char* what) {
    auto* module = dynamic_cast<ModularEntityModule*>(savedBuilding(moduleId));
    if (!isModuleOf(module, base)) {
        logError("ModularEntityBase::finalizeSavegameLoad: {} {} is not a module of the building", what, moduleId);
        return nullptr;
    }
    return module;
}

}  // namespace

// --- the link data ---

void ModularEntityData::populateSavegameData(ModularEntityConnectionData& record) const {
    record.vec_connectionNodes.clear();
    // Empty nodes are written as 0 rather than left out, because the position in the list is the
    // node index on load. Nodes {A, null, B} become {A's id, 0, B's id}.
    for (const BuildableEntity* module : vec_connectionNodes) {
        record.vec_connectionNodes.push_back({module != nullptr ? module->id : 0});
    }
    // The parent is saved as the id of the building that owns the link data, which may be the base
    // or another module.
    record.parentModularEntityData_relatedEntityId =
        parentModularEntityData != nullptr && parentModularEntityData->parentEntity != nullptr
            ? parentModularEntityData->parentEntity->id
            : 0;
}

void ModularEntityData::finalizeSavegameLoad(const ModularEntityConnectionData& record) {
    // The surplus is only reported here; the loop below stops at the shorter of the two lists.
    // With fewer saved links than nodes, the remaining nodes keep their present value.
    if (record.vec_connectionNodes.size() > vec_connectionNodes.size()) {
        logError("ModularEntityConnectionNode::finalizeSavegameLoad: {} links for {} connection nodes",
                 record.vec_connectionNodes.size(), vec_connectionNodes.size());
    }
    for (size_t i = 0; i < vec_connectionNodes.size() && i < record.vec_connectionNodes.size(); ++i) {
        const uint64_t moduleId = record.vec_connectionNodes[i].connectedModuleId;
        BuildableEntity* module = savedBuilding(moduleId);
        // Id 0 is an ordinary empty node and gives no message. An id without a building is logged,
        // and the node becomes null.
        if (moduleId != 0 && module == nullptr) {
            logError("ModularEntityConnectionNode::finalizeSavegameLoad: error01");
        }
        vec_connectionNodes[i] = module;
    }
    const uint64_t parentId = record.parentModularEntityData_relatedEntityId;
    BuildableEntity* parent = savedBuilding(parentId);
    // The pointer leads to link data held inside the parent building, so the parent must already
    // exist when this runs.
    parentModularEntityData = parent != nullptr ? parent->getMED() : nullptr;
    if (parentId != 0 && parentModularEntityData == nullptr) {
        logError("ModularEntityConnectionNode::finalizeSavegameLoad: parent {} is not a modular building", parentId);
    }
}

// --- the base ---

void ModularEntityBase::populateModularEntityBaseData(ModularEntityBaseData& record) {
    // Pointers and maps of buildings are reduced to ids, which finalizeSavegameLoad turns back
    // into buildings. Each list is cleared before it is filled, so a record used again holds
    // nothing from an earlier save.
    populateBuildableEntityData(record);
    ModularBaseSaved::Fields::copy(record, *this);
    record.vec_conveyorModules.clear();
    // Only the module ids are saved, not the maps of inputs and outputs; on load,
    // enterConnectionPoints is given those maps again for each module.
    for (const auto& entry : map_conveyorModules) {
        record.vec_conveyorModules.push_back(entry.first);
    }
    record.vec_pipeModules.clear();
    for (const auto& entry : map_pipeModules) {
        record.vec_pipeModules.push_back(entry.first);
    }
    record.pcmModuleId = pcmModule != nullptr ? pcmModule->id : 0;
    modularEntityData.populateSavegameData(record.modularEntityData);
    record.mbState = mbState;
    record.constructionIsDismantle = constructionIsDismantle != 0;
    record.vec_activeConfigurationRootNode.clear();
    record.vec_targetConfigurationRootNode.clear();
    for (const auto& [root, into] : {std::pair{activeConfigurationRootNode, &record.vec_activeConfigurationRootNode},
                                     std::pair{targetConfigurationRootNode, &record.vec_targetConfigurationRootNode}}) {
        // A null root adds no element, so each list ends with one root or none, as
        // loadConfigurationTree expects.
        if (root != nullptr) {
            writeConfigurationNode(*root, into->emplace_back());
        }
    }
    record.vec_assignedConstructionDronePorts.clear();
    for (const auto& entry : map_assignedConstructionDronePorts) {
        record.vec_assignedConstructionDronePorts.push_back(entry.first);
    }
    record.vec_activeConstruction_materialData.clear();
    for (const auto& entry : map_activeConstruction_materialData) {
        record.vec_activeConstruction_materialData.push_back(progressRecord(entry.second));
    }
    record.vec_activeConstruction_rubbleData.clear();
    for (const auto& entry : map_activeConstruction_rubbleData) {
        record.vec_activeConstruction_rubbleData.push_back(progressRecord(entry.second));
    }
    record.vec_managedGO_constructionModules.clear();
    for (const ManagedGOConstructionModule& module : vec_managedGO_constructionModules) {
        record.vec_managedGO_constructionModules.push_back(
            {module.aabb.toData(), module.botId, module.buildOrientationY, module.isRootAABB != 0, module.type});
    }
}

// First stage of a load: restores what needs no other building, such as flags, configuration trees
// and progress. The ids of modules and drone ports wait for finalizeSavegameLoad, when the
// buildings they name exist.
void ModularEntityBase::initModularBaseFromSavegame(const BuildableEntityData& data) {
    // A common record alone reads as a modular record whose keys are all missing: nothing
    // to restore.
    const auto* record = dynamic_cast<const ModularEntityBaseData*>(&data);
    if (record == nullptr) {
        return;
    }
    ModularBaseSaved::Fields::copy(*this, *record);
    // Reduces the saved byte to 0 or 1, so a value such as 5 counts as 1.
    mbState = record->mbState != 0 ? 1 : 0;
    constructionIsDismantle = record->constructionIsDismantle ? 1 : 0;
    // The old trees are released before the pointers are overwritten, as their nodes could no
    // longer be reached afterwards.
    ModularEntityConfigurationNode::releaseTree(activeConfigurationRootNode);
    ModularEntityConfigurationNode::releaseTree(targetConfigurationRootNode);
    activeConfigurationRootNode = loadConfigurationTree(record->vec_activeConfigurationRootNode);
    targetConfigurationRootNode = loadConfigurationTree(record->vec_targetConfigurationRootNode);
    loadProgress(record->vec_activeConstruction_materialData, map_activeConstruction_materialData);
    loadProgress(record->vec_activeConstruction_rubbleData, map_activeConstruction_rubbleData);
    vec_managedGO_constructionModules.clear();
    for (const ManagedGOConstructionModuleData& saved : record->vec_managedGO_constructionModules) {
        ManagedGOConstructionModule module;
        module.aabb = modularBoxFromData(saved.aabb);
        module.botId = saved.botId;
        module.buildOrientationY = saved.buildOrientationY;
        module.isRootAABB = saved.isRootAABB ? 1 : 0;
        module.type = saved.type;
        // An unknown bot is logged but the entry is kept, so the vector has as many entries as the
        // record, in the same order.
        if (templateManager_getBuildableObjectTemplate(saved.botId) == nullptr) {
            logError("ModularEntityBase::initFromSavegame: managedGO bot invalid!");
        }
        vec_managedGO_constructionModules.push_back(module);
    }
    // Registration waits for a second loop because push_back may move the elements. By now the
    // vector is complete, so both the element and its index stay as they are while the loop runs.
    for (size_t i = 0; i < vec_managedGO_constructionModules.size(); ++i) {
        registerConstructionObject(vec_managedGO_constructionModules[i], i);
    }
}

// Second stage of a load: turns the saved ids into buildings. map_connectedModuleEntities is not
// filled here, as each module enters itself in its own finalizeSavegameLoad.
void ModularEntityBase::finalizeSavegameLoad(const ModularEntityBaseData& record) {
    // The saved conveyor and pipe modules: attached modules of that kind only.
    const auto enterSaved = [this](const std::vector<uint64_t>& ids, const char* what, bool conveyor) {
        for (const uint64_t moduleId : ids) {
            ModularEntityModule* module = savedModuleOf(moduleId, *this, what);
            if (module == nullptr) {
                continue;
            }
            const BuildableObjectTemplate& tmpl = *module->buildableObjectTemplate;
            // The template flag is tested before the matching component is taken. A module with
            // only pipe connections that is listed as a conveyor module is therefore logged and
            // left out.
            if (!(conveyor ? tmpl.hasConveyorConnectionManager : tmpl.hasFluidBoxManager)) {
                logError("ModularEntityBase::finalizeSavegameLoad: {} {} has no such connections", what, moduleId);
                continue;
            }
            if (conveyor) {
                enterConnectionPoints(moduleId, module->ccm.component(), map_conveyorModules,
                                      map_conveyorModuleInputs, map_conveyorModuleOutputs, true);
            } else {
                enterConnectionPoints(moduleId, module->fbm.component(), map_pipeModules, map_pipeModuleInputs,
                                      map_pipeModuleOutputs, true);
            }
        }
    };
    enterSaved(record.vec_conveyorModules, "conveyor module", true);
    enterSaved(record.vec_pipeModules, "pipe module", false);
    // Reset first, so that a record with id 0, meaning no power module, leaves none behind and
    // logs nothing.
    pcmModule = nullptr;
    if (record.pcmModuleId != 0) {
        pcmModule = dynamic_cast<ModularEntityModule*>(savedBuilding(record.pcmModuleId));
        // Another base's module would lend this one its power consumer.
        if (!isModuleOf(pcmModule, *this)) {
            pcmModule = nullptr;
            logError("ModularEntityBase::finalizeSavegameLoad: pcmModuleId did not link to valid module.");
        }
    }
    modularEntityData.finalizeSavegameLoad(record.modularEntityData);
    map_assignedConstructionDronePorts.clear();
    for (const uint64_t portId : record.vec_assignedConstructionDronePorts) {
        // An unknown id and a building that is no drone port both give null, so one check covers
        // the two cases. The other ports are still entered.
        auto* port = dynamic_cast<ConstructionDronePortLink*>(savedBuilding(portId));
        if (port == nullptr) {
            logError("ModularEntityBase::finalizeSavegameLoad: {} is not a construction drone port", portId);
            continue;
        }
        map_assignedConstructionDronePorts[portId] = port;
    }
    // A base saved with a non-zero mbState is entered again as an active construction site. This
    // comes last, when its modules, links and drone ports are restored.
    if (mbState != 0) {
        if (BuildingRegistrar* registrar = BuildingRegistrar::active) {
            registrar->registerActiveConstructionSite(this);
        }
    }
}

// --- the module ---

void ModularEntityModule::populateModularEntityModuleData(ModularEntityModuleData& record) {
    populateBuildableEntityData(record);
    // On load this id first becomes savedBaseId, by which the base recognizes its modules before
    // they are linked; 0 means the module had no base.
    record.modularEntityBaseId = baseEntity != nullptr ? baseEntity->id : 0;
    modularEntityData.populateSavegameData(record.modularEntityData);
}

void ModularEntityModule::initFromSavegame(const BuildableEntityData& record) {
    // The pointer form of dynamic_cast gives null for a plain building record, and savedBaseId
    // then stays 0.
    if (const auto* moduleRecord = dynamic_cast<const ModularEntityModuleData*>(&record)) {
        savedBaseId = moduleRecord->modularEntityBaseId;
    }
}

bool ModularEntityModule::finalizeSavegameLoad(const ModularEntityModuleData& record) {
    auto* base = dynamic_cast<ModularEntityBase*>(savedBuilding(record.modularEntityBaseId));
    // Returning here leaves the module without base, parent or sub-modules, since its link data is
    // restored only further down. afterLoad relies on the false result to collect it for removal.
    if (base == nullptr) {
        logError("ModularEntityModule::finalizeSavegameLoad error01");
        return false;
    }
    baseEntity = base;
    modularEntityData.finalizeSavegameLoad(record.modularEntityData);
    // A second entry for the id is logged and then replaced by this module. connectModule is not
    // called, as the counts per template in map_connectedModules come back with the base's own
    // record.
    if (base->map_connectedModuleEntities.count(id) != 0) {
        logError("ModularEntityModule::finalizeSavegameLoad: module already in base entity data");
    }
    base->map_connectedModuleEntities[id] = this;
    return true;
}

// --- the kinds' rows ---

void ModularEntityBase::afterLoad(const KindProcs& kind, LoadedRecords records) {
    forEachLoaded<ModularEntityBase, ModularEntityBaseData>(
        kind, records, [](ModularEntityBase& base, const ModularEntityBaseData& record) { base.finalizeSavegameLoad(record); });
}

void ModularEntityModule::afterLoad(const KindProcs& kind, LoadedRecords records) {
    std::vector<ModularEntityModule*> orphans;
    forEachLoaded<ModularEntityModule, ModularEntityModuleData>(
        kind, records, [&](ModularEntityModule& module, const ModularEntityModuleData& record) {
            // Orphans are only collected during this walk. Demolishing them waits until it is
            // over, so that no building is removed while records are still being matched to
            // buildings.
            if (!module.finalizeSavegameLoad(record)) {
                orphans.push_back(&module);
            }
        });
    if (orphans.empty()) {
        return;
    }
    // Links to a module about to go are cut first.
    const std::set<BuildableEntity*> gone(orphans.begin(), orphans.end());
    for (const auto& [id, entity] : buildingRegistry) {
        if (!entity->buildableObjectTemplate->isModularBuilding) {
            continue;
        }
        // detachModule cannot cut these links: an orphan's finalize stopped before its parent was
        // set, so it would return at once and leave the carrier's node pointing at a removed
        // module. That is why the whole registry is searched.
        if (ModularEntityData* links = entity->getMED()) {
            for (BuildableEntity*& node : links->vec_connectionNodes) {
                // The set holds only real modules, so an empty node is not found in it and stays
                // null.
                node = gone.count(node) != 0 ? nullptr : node;
            }
        }
    }
    for (ModularEntityModule* module : orphans) {
        // Its refund goes with the scratch inventory.
        QuorInventory scratch;
        scratch.addSlots(8);
        if (BuildingRegistrar::active != nullptr) {
            // The character must be null, because validateCustomDemolitionConditions refuses any
            // demolition by a character. With baseEntity also null, that check lets the orphan go.
            BuildingRegistrar::active->demolishBuildable(module, nullptr, &scratch, false);
        }
    }
}
