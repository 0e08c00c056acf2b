// A modular building's construction mode: the managed side pushes the wanted configuration,
// the building checks it, costs it, reserves its space and keeps the site registered
// while drones bring the material and take the rubble; once the material is complete the
// modules are torn down and rebuilt to the target.
#include <algorithm>
#include <tuple>

#include "entities/BuildingRegistrar.h"
#include "entities/BuildingRegistry.h"
#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityConfigurationNode.h"
#include "entities/ModularEntityModule.h"
#include "foundation/Log.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// Build progress is counted in these units, so a material entry is fully built at itemsTotal times
// this value: 12 items need 120000. isConstructionMaterialComplete and getConstructionProgress
// must keep using the same factor, and both widen itemsTotal to 64 bits before they multiply.
constexpr int64_t CONSTRUCTION_FPM_PER_ITEM = 10000;
// A rebuild without new modules still costs this many of the first module's first item.
constexpr int32_t CONSTRUCTION_REBUILD_COST = 10;
// The scratch inventory a finish demolishes the standing modules into.
constexpr int32_t CONSTRUCTION_SCRATCH_SLOTS = 12;

// Nodes that fail this test are not costed, not tested for occupancy and not built by a finish. A
// node without a template fails it too, so callers may use node.bot without a further check once
// the answer is true.
bool isModuleNode(const ModularEntityConfigurationNode& node) {
    return node.bot != nullptr && node.bot->typeSpecificData.modularBuildingData.modularKind == ModularKind::MODULE;
}

// Depth first, node before children, with each node's attachment point index in its parent.
template <typename Visit>
void walkConstructionTree(ModularEntityConfigurationNode& node, uint32_t indexInParent, Visit&& visit) {
    visit(node, indexInParent);
    for (size_t i = 0; i < node.vec_attachmentPoints.size(); ++i) {
        // An empty attachment point is skipped but still uses up its index: a child at point 2 is
        // reported with 2 even when points 0 and 1 are free.
        if (ModularEntityConfigurationNode* child = node.vec_attachmentPoints[i]) {
            walkConstructionTree(*child, static_cast<uint32_t>(i), visit);
        }
    }
}

// Both the lower edge and y + wy must lie within 1 to 255. A box at y 250 with wy 5 ends at 255
// and passes, with wy 6 it ends at 256 and is refused. The sum is formed in 64 bits so that a
// large wy cannot overflow it.
bool outOfHeight(const AABB& box) {
    const auto inside = [](int64_t y) { return y >= 1 && y <= 255; };
    return !inside(box.y) || !inside(static_cast<int64_t>(box.y) + box.wy);
}

// A module's power line to another building, to be joined again once the module is rebuilt.
struct ConstructionPowerLineMemory {
    // The rebuild creates the module as a new entity, so the old one is remembered by what the
    // rebuild repeats: its template, position and orientation. Only the far end of the line is
    // kept by entity id.
    uint64_t moduleTemplateId = 0;
    Int3 position;
    uint8_t orientationY = 0;
    uint64_t otherEntityId = 0;

    // The std::set in finishConstruction needs this order. Two lines are one entry only when all
    // compared values agree, so a field added to the struct must be added here as well or lines
    // that differ in it alone would be merged.
    bool operator<(const ConstructionPowerLineMemory& o) const {
        return std::tie(moduleTemplateId, position.x, position.y, position.z, orientationY, otherEntityId) <
               std::tie(o.moduleTemplateId, o.position.x, o.position.y, o.position.z, o.orientationY,
                        o.otherEntityId);
    }
};

}  // namespace

// --- checks and costs ---

uint32_t ModularEntityBase::validateStartConstruction() {
    // The answer is 1 when construction may start. Refusals are 2 for the configuration, 3 for a
    // site already active, 4 for blocked ground, 5 for an enabled building and 6 for height, and
    // the first failing test decides. Nothing is changed or reserved here. startConstruction
    // itself tests only mbState and the pushed tree, so limits, ground and height rest on this
    // answer.
    if (mbState != 0) {
        return 3;
    }
    if (isEnabled != 0) {
        return 5;
    }
    // Nothing pushed: nothing to check, so nothing may start.
    if (rootNodeToUse == nullptr) {
        return 2;
    }
    // The limits are held against the pushed tree, not against the modules standing now.
    // validateEnable later counts the attached modules.
    std::map<uint64_t, int32_t> counts;
    rootNodeToUse->countModules(counts);
    int32_t powerModules = 0;
    const auto& modular = buildableObjectTemplate->typeSpecificData.modularBuildingData;
    for (const ModuleLimit& limit : modular.vec_moduleLimits) {
        const auto found = counts.find(limit.moduleTemplateId);
        const int32_t count = found != counts.end() ? found->second : 0;
        // A template missing from the tree counts as 0, so a limit of 1 to 4 refuses a tree with
        // none of it as well as one with 5.
        if (count < limit.minCount || count > limit.maxCount) {
            return 2;
        }
        if (limit.moduleTemplate != nullptr && limit.moduleTemplate->powerType == POWER_TYPE_CONSUMER_MANAGER) {
            powerModules += count;
        }
    }
    const BuildableObjectTemplate* rootTemplate = rootNodeToUse->bot;
    const bool needsPower =
        rootTemplate != nullptr && rootTemplate->typeSpecificData.modularBuildingData.requiresPowerModule;
    // Two power modules are refused whatever the template asks for, because the base keeps a
    // single pcmModule pointer. None at all is refused only when the root's template requires one.
    if (powerModules >= 2 || (needsPower && powerModules < 1)) {
        return 2;
    }
    BuildingRegistrar* registrar = BuildingRegistrar::active;
    // The standing modules are torn down before the target is built, so space held by them or
    // their power lines must not count as blocked. Without these ids a layout that keeps a module
    // in place would be refused for overlapping itself.
    const std::set<uint64_t> ownIds = ownIdsForPlacement();
    int32_t blocked = 0;
    int32_t tooHighOrLow = 0;
    walkConstructionTree(*rootNodeToUse, 0, [&](ModularEntityConfigurationNode& node, uint32_t) {
        const bool module = isModuleNode(node);
        bool nodeBlocked = false;
        bool nodeOutOfHeight = false;
        for (const AABB& box : node.vec_aabbs) {
            nodeOutOfHeight = nodeOutOfHeight || outOfHeight(box);
            // Only module nodes are tested for occupancy, while the height test covers the boxes
            // of every node. One occupied box is enough to block a node, so its other boxes are
            // not queried, and without an active registrar no ground counts as blocked.
            if (module && !nodeBlocked && registrar != nullptr) {
                nodeBlocked = registrar->getOccupancyFlagsForAABB(box, &ownIds) != 0;
            }
        }
        blocked += nodeBlocked ? 1 : 0;
        tooHighOrLow += nodeOutOfHeight ? 1 : 0;
    });
    // Height is reported before occupancy: a tree that fails both gives 6, not 4.
    if (tooHighOrLow > 0) {
        return 6;
    }
    return blocked > 0 ? 4 : 1;
}

// Answers 1 when there is at least one module to remove, 2 while a construction is active, 3 while
// the building is enabled and 4 when nothing is attached. The numbers differ from those of
// validateStartConstruction, where an active construction is 3 and an enabled building 5.
uint32_t ModularEntityBase::validateDismantle() const {
    if (mbState != 0) {
        return 2;
    }
    if (isEnabled != 0) {
        return 3;
    }
    for (const auto& entry : map_connectedModules) {
        if (entry.second > 0) {
            return 1;
        }
    }
    return 4;
}

// Collects the entity ids of the attached modules and the block ids of their power lines. Modules
// whose template has no pole grid manager add only their own id.
std::set<uint64_t> ModularEntityBase::ownIdsForPlacement() const {
    std::set<uint64_t> ids;
    for (const auto& [moduleId, module] : map_connectedModuleEntities) {
        ids.insert(moduleId);
        if (module->buildableObjectTemplate->hasPoleGridManager) {
            if (const PoleGridConsumer* lines = module->getPGM()) {
                lines->collectPowerLineBlockIds(ids);
            }
        }
    }
    return ids;
}

// Compares the tree with the standing modules by template and number, not by position. counts is
// taken by value because the walk uses it up: each module node takes one standing module of its
// template, nodes that find none are charged as new, and what is left over at the end is removed
// and gives rubble. Both output sets are emptied first.
void ModularEntityBase::computeConstructionCosts(const ModularEntityConfigurationNode& tree,
                                                 std::map<uint64_t, int32_t> counts, ItemSet& material,
                                                 ItemSet& rubble, bool dismantle) const {
    material = ItemSet{};
    rubble = ItemSet{};
    BuildingRegistrar* registrar = BuildingRegistrar::active;
    const bool cheap = registrar != nullptr && registrar->modularBuildingsAreCheap();
    bool someNodeNew = false;
    walkConstructionTree(const_cast<ModularEntityConfigurationNode&>(tree), 0,
                         [&](ModularEntityConfigurationNode& node, uint32_t) {
                             if (!isModuleNode(node)) {
                                 return;
                             }
                             // With 2 modules of a template standing and 3 in the tree, the first
                             // two nodes lower the count to 0 and return, and the third is
                             // charged. The operator adds a 0 entry for an unknown template, which
                             // the rubble loop skips again.
                             int32_t& standing = counts[node.bot->id];
                             if (standing > 0) {
                                 --standing;
                                 return;
                             }
                             someNodeNew = true;
                             for (const ModularItemAmount& cost :
                                  node.bot->typeSpecificData.modularBuildingData.vec_itemCosts) {
                                 if (cost.count == 0) {
                                     continue;
                                 }
                                 if (cost.itemTemplate == nullptr) {
                                     logError("invalid modular entity construction costs");
                                     continue;
                                 }
                                 // In cheap mode each cost entry counts as 1 item whatever its
                                 // amount, so costs of 40 and 15 become 1 and 1. Entries with an
                                 // amount of 0 were skipped above and stay free in both modes.
                                 ItemSets::addItem(material, cost.itemTemplate, cheap ? 1 : cost.count);
                             }
                         });
    // A tree that only moves or removes modules has no new node either, so it also comes here and
    // pays the fixed cost. A dismantle never does.
    if (!someNodeNew && !dismantle && tree.bot != nullptr) {
        // A rebuild of what stands: a fixed cost of the module the base's first node offers
        // first; none when that node, option or cost does not exist.
        const auto& nodes = tree.bot->typeSpecificData.modularBuildingData.vec_connectionNodes;
        const BuildableObjectTemplate* first =
            !nodes.empty() && !nodes.front().vec_entries.empty()
                ? templateManager_getBuildableObjectTemplate(nodes.front().vec_entries.front().moduleTemplateId)
                : nullptr;
        if (first != nullptr && !first->typeSpecificData.modularBuildingData.vec_itemCosts.empty()) {
            const ModularItemAmount& cost = first->typeSpecificData.modularBuildingData.vec_itemCosts.front();
            if (cost.itemTemplate != nullptr) {
                ItemSets::addItem(material, cost.itemTemplate, CONSTRUCTION_REBUILD_COST);
            }
        }
    }
    // When dismantling to a tree without modules, no count was used up by the walk, so every
    // standing module gives its rubble here. Rubble amounts are not reduced in cheap mode.
    for (const auto& [templateId, count] : counts) {
        if (count <= 0) {
            continue;
        }
        const BuildableObjectTemplate* removed = templateManager_getBuildableObjectTemplate(templateId);
        if (removed == nullptr) {
            logWarning("ModularEntityBase::startConstruction: invalid module BOT");
            continue;
        }
        for (const ModularItemAmount& entry : removed->typeSpecificData.modularBuildingData.vec_demolishRubble) {
            if (entry.count == 0) {
                continue;
            }
            if (entry.itemTemplate == nullptr) {
                logError("invalid modular entity construction rubble");
                continue;
            }
            ItemSets::addItem(rubble, entry.itemTemplate, entry.count);
        }
    }
}

// --- the state changes ---

void ModularEntityBase::startConstruction(bool dismantle) {
    if (mbState != 0) {
        return;
    }
    if (!dismantle && rootNodeToUse == nullptr) {
        logError("ModularEntityBase::startConstruction: no configuration pushed");
        return;
    }
    // The state is set before the refresh calls at the end, because both of them treat a state of
    // 0 as the order to withdraw and clear.
    mbState = 1;
    constructionIsDismantle = dismantle ? 1 : 0;
    if (dismantle) {
        // A dismantle ignores whatever was pushed and aims at a tree freshly initialised from the
        // base's own template. From here on it runs through the same steps as a rebuild.
        ModularEntityConfigurationNode::releaseTree(rootNodeToUse);
        rootNodeToUse = ModularEntityConfigurationNode::acquire();
        if (rootNodeToUse != nullptr) {
            rootNodeToUse->initForNewBuilding(*this, buildableObjectTemplate);
        }
    }
    ModularEntityConfigurationNode::releaseTree(targetConfigurationRootNode);
    if (rootNodeToUse != nullptr) {
        ModularEntityConfigurationNode::copyNodeData(*rootNodeToUse, targetConfigurationRootNode);
    }
    if (targetConfigurationRootNode != nullptr) {
        // The target is a copy of its own, so the space is reserved through the tree that
        // stopConstruction and finishConstruction later release it from. That release must come
        // before the tree itself is given back.
        targetConfigurationRootNode->reserveRelatedArea();
    }
    map_activeConstruction_materialData.clear();
    map_activeConstruction_rubbleData.clear();
    if (targetConfigurationRootNode != nullptr) {
        ItemSet material;
        ItemSet rubble;
        computeConstructionCosts(*targetConfigurationRootNode, map_connectedModules, material, rubble, dismantle);
        for (const auto& [set, into, text] :
             {std::tuple{&material, &map_activeConstruction_materialData, "invalid modular entity construction costs"},
              std::tuple{&rubble, &map_activeConstruction_rubbleData, "invalid modular entity construction rubble"}}) {
            // Every usable entry starts with nothing processed and no build progress. It is keyed
            // by the item template's id, which is the key lem_deliverItems and lem_pickUpItems
            // look up.
            for (int32_t i = 0; i < set->count; ++i) {
                if (set->templates[i] == nullptr || set->counts[i] <= 0) {
                    logError("{}", text);
                    continue;
                }
                (*into)[set->templates[i]->id] = {set->templates[i], set->counts[i], 0, 0};
            }
        }
    }
    if (BuildingRegistrar* registrar = BuildingRegistrar::active) {
        registrar->registerActiveConstructionSite(this);
    }
    // Comes after the two maps are filled, since the item requests and the rubble tasks are read
    // from them. The construction modules drawn in the next call need the target tree to be in
    // place as well.
    refreshConstructionLogistics();
    refreshNativelyManagedConstructionModules();
}

// The loop runs over a copy because entries leave the member map on the way, which would
// invalidate an iterator standing on them. Erasing by id does no harm if the port's own call has
// already removed the entry.
void ModularEntityBase::releaseConstructionDronePorts() {
    // Each port is asked once and its entry goes whatever the port does: a port that keeps
    // another site would otherwise be asked forever.
    const std::map<uint64_t, ConstructionDronePortLink*> ports = map_assignedConstructionDronePorts;
    for (const auto& [portId, port] : ports) {
        if (port != nullptr) {
            port->breakLinkWithConstructionSite(this);
        }
        map_assignedConstructionDronePorts.erase(portId);
    }
}

// Cancels a construction without touching the standing modules. The site leaves the registry, lets
// go of its drone ports and gives up the reserved space, and then the target tree becomes a copy
// of the active one again. Without an active construction the call does nothing.
void ModularEntityBase::stopConstruction() {
    if (mbState == 0) {
        return;
    }
    if (BuildingRegistrar* registrar = BuildingRegistrar::active) {
        registrar->deRegisterActiveConstructionSite(id);
    }
    releaseConstructionDronePorts();
    if (targetConfigurationRootNode != nullptr) {
        targetConfigurationRootNode->releaseReservedAreasOfTree();
    }
    // Must stand before the two refresh calls: with the state at 0 they withdraw the requests and
    // tasks and remove the construction objects instead of setting them up.
    mbState = 0;
    ModularEntityConfigurationNode::releaseTree(targetConfigurationRootNode);
    if (activeConfigurationRootNode != nullptr) {
        ModularEntityConfigurationNode::copyNodeData(*activeConfigurationRootNode, targetConfigurationRootNode);
    }
    refreshConstructionLogistics();
    refreshNativelyManagedConstructionModules();
}

bool ModularEntityBase::finishConstruction() {
    if (mbState != 1) {
        logError("ModularEntityBase::finishConstruction: not under construction");
    }
    BuildingRegistrar* registrar = BuildingRegistrar::active;
    std::set<ConstructionPowerLineMemory> powerLines;
    // The first entry is fetched anew on each pass because demolishing a module takes it out of
    // this map, which would leave a running iterator invalid. The id is copied beforehand, since
    // the module pointer must not be used after the demolition.
    while (!map_connectedModuleEntities.empty()) {
        ModularEntityModule* module = map_connectedModuleEntities.begin()->second;
        const uint64_t moduleId = module->id;
        if (module->buildableObjectTemplate->hasPoleGridManager) {
            if (const PoleGridConsumer* lines = module->getPGM()) {
                std::vector<uint64_t> others;
                lines->collectPowerLineEnds(others);
                // The line ends have to be collected now, as the lines go with the module. A
                // module with lines to three buildings leaves three entries.
                for (const uint64_t other : others) {
                    powerLines.insert({module->buildableObjectTemplate->id,
                                       {module->aabb.x, module->aabb.y, module->aabb.z},
                                       module->orientationY,
                                       other});
                }
            }
        }
        // What the module refunds is dropped with the scratch inventory.
        QuorInventory scratch;
        scratch.addSlots(CONSTRUCTION_SCRATCH_SLOTS);
        const bool demolished = registrar != nullptr && registrar->demolishBuildable(module, nullptr, &scratch, false);
        // A module that stays (its base was enabled meanwhile) would be taken first again
        // and again: the finish ends here and the construction stays active.
        if (!demolished || map_connectedModuleEntities.count(moduleId) != 0) {
            logError("ModularEntityBase::finishConstruction: module {} could not be demolished, construction goes on",
                     moduleId);
            return false;
        }
    }
    ModularEntityConfigurationNode::releaseTree(activeConfigurationRootNode);
    if (targetConfigurationRootNode != nullptr) {
        // The target becomes the active configuration before anything is built, because the walk
        // below builds from the active tree. The reservation is given up at this point too, ahead
        // of the modules that take the same space.
        ModularEntityConfigurationNode::copyNodeData(*targetConfigurationRootNode, activeConfigurationRootNode);
        targetConfigurationRootNode->releaseReservedAreasOfTree();
    }
    if (registrar != nullptr && mbState == 1) {
        registrar->deRegisterActiveConstructionSite(id);
    }
    releaseConstructionDronePorts();
    if (activeConfigurationRootNode != nullptr && registrar != nullptr) {
        // Parents are visited before their children, so a module is built before those attached to
        // it. The first box of a node gives the position and the index tells which attachment
        // point of the parent it belongs to. A node without boxes is left out.
        walkConstructionTree(*activeConfigurationRootNode, 0, [&](ModularEntityConfigurationNode& node, uint32_t index) {
            if (isModuleNode(node) && !node.vec_aabbs.empty()) {
                const AABB& box = node.vec_aabbs.front();
                registrar->constructModule({box.x, box.y, box.z}, *node.bot, node.buildOrientationY, index);
            }
        });
    }
    // After a dismantle no line is joined again. After a rebuild each new module is compared with
    // the remembered lines, and a module that moved, turned or changed its template matches none
    // and stays without its old lines.
    if (constructionIsDismantle == 0) {
        for (const auto& [moduleId, module] : map_connectedModuleEntities) {
            PoleGridConsumer* lines =
                module->buildableObjectTemplate->hasPoleGridManager ? module->getPGM() : nullptr;
            if (lines == nullptr) {
                continue;
            }
            for (const ConstructionPowerLineMemory& line : powerLines) {
                if (line.moduleTemplateId != module->buildableObjectTemplate->id ||
                    line.position != Int3{module->aabb.x, module->aabb.y, module->aabb.z} ||
                    line.orientationY != module->orientationY) {
                    continue;
                }
                // The other building may be gone by now. The lookup then gives null and the line
                // is dropped.
                if (BuildableEntity* other = BuildableEntityPtr::lookup(line.otherEntityId)) {
                    lines->tryConnectEntities(*other);
                }
            }
        }
    }
    // Needed before validateEnable below, which refuses any building whose mbState is not 0, and
    // before the refresh calls, which clean up only in that state.
    mbState = 0;
    refreshConstructionLogistics();
    refreshNativelyManagedConstructionModules();
    if (constructionIsDismantle == 0) {
        uint16_t code = 0;
        // This is only a check whose failure is logged. The building is not enabled here, and the
        // finish still answers true.
        if (!validateEnable(&code, ModularEnableOuts{}, true)) {
            logError("ModularEntityBase::finishConstruction: machine cannot be enabled even though construction "
                     "finished, ec: {}",
                     code);
        }
    }
    return true;
}

// --- drones, progress and what the host draws ---

int32_t ModularEntityBase::lem_deliverItems(ItemTemplate* itemTemplate, int32_t count) {
    if (mbState == 0) {
        logError("ModularEntityBase::lem_deliverItems: no active construction site!");
        return 0;
    }
    const auto found =
        itemTemplate != nullptr ? map_activeConstruction_materialData.find(itemTemplate->id)
                                : map_activeConstruction_materialData.end();
    if (found == map_activeConstruction_materialData.end()) {
        logError("ModularEntityBase::lem_deliverItems: no material data!");
        return 0;
    }
    ConstructionProgressData& progress = found->second;
    // The delivery is limited to what is still missing, so itemsProcessed cannot pass itemsTotal.
    // With 50 needed and 45 delivered, a drone bringing 10 gets 5 taken and the mismatch is
    // logged. The return value tells how many were accepted, and a negative count is treated as 0.
    const int32_t missing = std::max(progress.itemsTotal - progress.itemsProcessed, 0);
    int32_t taken = std::max(count, 0);
    if (taken > missing) {
        logError("ModularEntityBase::lem_deliverItems: input item mismatch!");
        taken = missing;
    }
    progress.itemsProcessed += taken;
    return taken;
}

int32_t ModularEntityBase::lem_pickUpItems(ItemTemplate* itemTemplate, int32_t count) {
    if (itemTemplate == nullptr) {
        return 0;
    }
    const auto found = map_activeConstruction_rubbleData.find(itemTemplate->id);
    if (found == map_activeConstruction_rubbleData.end()) {
        return 0;
    }
    ConstructionProgressData& progress = found->second;
    // Hands out no more than is left: with 20 in total and 15 gone, asking for 10 gives 5. Unlike
    // a delivery, asking for too much is not logged.
    const int32_t given = std::min(std::max(progress.itemsTotal - progress.itemsProcessed, 0), std::max(count, 0));
    progress.itemsProcessed += given;
    return given;
}

// The code is 0 when all is done, 1 when material is still to be delivered, 2 when it is delivered
// but not yet built in, and 3 when only rubble is left. Material is looked at first, and its first
// unfinished entry decides between 1 and 2, even if a later entry would give the other code. With
// both maps empty the answer is true.
bool ModularEntityBase::isConstructionMaterialComplete(int32_t* code) const {
    int32_t answer = 0;
    for (const auto& [itemId, progress] : map_activeConstruction_materialData) {
        if (progress.itemsProcessed < progress.itemsTotal) {
            answer = 1;
            break;
        }
        if (progress.constructionProgress_fpm < static_cast<int64_t>(progress.itemsTotal) * CONSTRUCTION_FPM_PER_ITEM) {
            answer = 2;
            break;
        }
    }
    if (answer == 0) {
        for (const auto& [itemId, progress] : map_activeConstruction_rubbleData) {
            if (progress.itemsProcessed < progress.itemsTotal) {
                answer = 3;
                break;
            }
        }
    }
    if (code != nullptr) {
        *code = answer;
    }
    return answer == 0;
}

// Kind 2 gives the share of rubble taken away, counted in items, and kind 3 the share of material
// built in, counted in fpm rather than in delivered items. Two rubble entries of 10 and 30 with 10
// gone from each give 20 / 40, so 0.5. Other kinds and an idle building give 0.
float ModularEntityBase::getConstructionProgress(int32_t kind) const {
    if (mbState == 0) {
        return 0.0f;
    }
    int64_t done = 0;
    int64_t total = 0;
    if (kind == 2) {
        for (const auto& [itemId, progress] : map_activeConstruction_rubbleData) {
            done += progress.itemsProcessed;
            total += progress.itemsTotal;
        }
    } else if (kind == 3) {
        for (const auto& [itemId, progress] : map_activeConstruction_materialData) {
            done += progress.constructionProgress_fpm;
            total += static_cast<int64_t>(progress.itemsTotal) * CONSTRUCTION_FPM_PER_ITEM;
        }
    } else {
        return 0.0f;
    }
    // No rubble or no material at all means nothing is left to do, so the answer is full progress.
    // It also keeps the division from running on 0.
    if (total <= 0) {
        return 1.0f;
    }
    return static_cast<float>(done) / static_cast<float>(total);
}

void ModularEntityBase::refreshConstructionLogistics() {
    LogisticsRecord* logistics = logisticsEntityManager.get();
    if (logistics == nullptr) {
        return;
    }
    if (mbState == 0) {
        logistics->withdrawRequestsAndProviderTasks();
        return;
    }
    // Requests the full totals, not the remaining amounts. That fits the call from
    // startConstruction, where nothing has been processed yet.
    for (const auto& [itemId, progress] : map_activeConstruction_materialData) {
        logistics->increaseItemRequest(progress.itemTemplate, progress.itemsTotal);
    }
    for (const auto& [itemId, progress] : map_activeConstruction_rubbleData) {
        logistics->increaseActiveItemProviderTask(progress.itemTemplate, progress.itemsTotal);
    }
}

namespace {

void markConstructionTree(ModularEntityConfigurationNode& node) {
    // Everything starts out as both new and removed, and matchConstructionTrees then clears the
    // marks it can disprove. A node that matching does not reach therefore keeps its mark.
    walkConstructionTree(node, 0, [](ModularEntityConfigurationNode& each, uint32_t) {
        each.isNew = 1;
        each.isRemoved = 1;
    });
}

// Pairs of standing and target nodes equal in themselves are neither new nor removed; a
// pair that differs ends the walk below it.
void matchConstructionTrees(ModularEntityConfigurationNode& standing, ModularEntityConfigurationNode& target) {
    // If module A at a point is replaced by B, the pair differs and the walk stops there: A stays
    // removed, B stays new, and so do all nodes below them, even where the two subtrees are alike.
    if (!standing.equals(target, false)) {
        return;
    }
    target.isNew = 0;
    standing.isRemoved = 0;
    if (standing.vec_attachmentPoints.size() != target.vec_attachmentPoints.size()) {
        logError("_crawlAndBuildIsNewWorkingData: assumption error");
        logError("_crawlAndBuildIsRemovedWorkingData: assumption error");
        return;
    }
    for (size_t i = 0; i < target.vec_attachmentPoints.size(); ++i) {
        ModularEntityConfigurationNode* a = standing.vec_attachmentPoints[i];
        ModularEntityConfigurationNode* b = target.vec_attachmentPoints[i];
        if (a != nullptr && b != nullptr) {
            matchConstructionTrees(*a, *b);
        }
    }
}

}  // namespace

void ModularEntityBase::refreshNativelyManagedConstructionModules() {
    BuildingRegistrar* registrar = BuildingRegistrar::active;
    // In the idle state each object is taken out of the registrar before the records are cleared,
    // because the ownership needed for that is stored in the record.
    if (mbState == 0) {
        for (ManagedGOConstructionModule& record : vec_managedGO_constructionModules) {
            if (registrar != nullptr) {
                registrar->deRegisterManagedObject(record.ownership);
            }
        }
        vec_managedGO_constructionModules.clear();
        return;
    }
    // The records are never updated in place. A new set can be made only after a call in the idle
    // state has emptied the list.
    if (!vec_managedGO_constructionModules.empty()) {
        logWarning("ModularEntityBase::refreshNativelyManagedConstructionModules called but exists already.");
        return;
    }
    if (activeConfigurationRootNode == nullptr || targetConfigurationRootNode == nullptr) {
        return;
    }
    // Both trees are marked before they are matched, since marks from an earlier construction may
    // still be on the nodes.
    markConstructionTree(*activeConfigurationRootNode);
    markConstructionTree(*targetConfigurationRootNode);
    matchConstructionTrees(*activeConfigurationRootNode, *targetConfigurationRootNode);
    const auto append = [this](const ModularEntityConfigurationNode& node, uint8_t type) {
        for (size_t i = 0; i < node.vec_aabbs.size(); ++i) {
            ManagedGOConstructionModule record;
            record.aabb = node.vec_aabbs[i];
            // The box is copied by value, and its link to the node's next box must not come along.
            // Each box gets a record of its own, with the first one flagged as the root box.
            record.aabb.next = nullptr;
            record.botId = node.bot != nullptr ? node.bot->id : 0;
            record.buildOrientationY = node.buildOrientationY;
            record.isRootAABB = i == 0 ? 1 : 0;
            record.type = type;
            vec_managedGO_constructionModules.push_back(record);
        }
    };
    // The record type follows from the marks: 0 for a target node that already stands, 1 for a new
    // one and 2 for a standing one to be removed. Unchanged nodes appear once, through the target
    // tree. Replacing A by B next to an unchanged C gives C as 0, B as 1 and A as 2.
    walkConstructionTree(*targetConfigurationRootNode, 0,
                         [&](ModularEntityConfigurationNode& node, uint32_t) { append(node, node.isNew); });
    walkConstructionTree(*activeConfigurationRootNode, 0, [&](ModularEntityConfigurationNode& node, uint32_t) {
        if (node.isRemoved == 1) {
            append(node, 2);
        }
    });
    // Registration waits until the list is complete. Growing the vector could move the records,
    // and here the ownership is written into the stored record itself, whose index is handed to
    // the registrar.
    for (size_t i = 0; i < vec_managedGO_constructionModules.size(); ++i) {
        registerConstructionObject(vec_managedGO_constructionModules[i], i);
    }
}

void ModularEntityBase::registerConstructionObject(ManagedGOConstructionModule& record, size_t index) {
    BuildingRegistrar* registrar = BuildingRegistrar::active;
    if (registrar == nullptr) {
        return;
    }
    // Removed nodes are drawn as the base's kind, the others as their own template's.
    const BuildableObjectTemplate* kindOf =
        record.type == 2 ? buildableObjectTemplate : templateManager_getBuildableObjectTemplate(record.botId);
    // A template that cannot be found gives kind 0, and the object is registered all the same.
    const int32_t kind = kindOf != nullptr ? kindOf->typeSpecificData.modularBuildingData.objectKind : 0;
    record.ownership = registrar->registerManagedObject(id, kind, index, boxCentre(record.aabb));
}
