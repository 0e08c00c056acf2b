/*
 * Lets the host switch a modular base on or off, rebuild or dismantle it, and read its modules,
 * costs, boxes and construction progress; two more calls serve strut managers. A call first turns
 * the id into a building of the wanted kind, and without one it answers 0 or does nothing. A
 * rebuild takes several calls in order: init drops the tree pushed earlier, push calls register
 * the modules one by one, and validation, comparison and start follow. The pushed tree stays on
 * the base between these calls, so two configurations for one base must not be pushed at the same
 * time.
 */
#include "exports/ModularExports.h"

#include <algorithm>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityConfigurationNode.h"
#include "entities/ModularEntityModule.h"
#include "entities/StrutManager.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "items/ItemSet.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

BuildableEntity* entityForExport(const char* name, uint64_t entityId) {
    BuildingManager* manager = buildingManagerForExport(name);
    // A missing manager and an unknown id both come back as null, so callers have one value to
    // test.
    return manager != nullptr ? manager->getEntityById(entityId) : nullptr;
}

// The building of the id when it is a modular base; any other building answers as a
// missing one.
ModularEntityBase* modularBaseForExport(const char* name, uint64_t entityId) {
    BuildableEntity* entity = entityForExport(name, entityId);
    // The kind is read from the template before the cast, so an entity must have its template set.
    // A missing id, another kind and an object of another class all give null.
    return entity != nullptr && isModularBuildingOfKind(*entity->buildableObjectTemplate, ModularBuildingKind::BASE)
               ? dynamic_cast<ModularEntityBase*>(entity)
               : nullptr;
}

ModularEntityModule* moduleForExport(const char* name, uint64_t entityId) {
    // A dynamic_cast of a null pointer yields null, so a missing entity needs no test of its own.
    return dynamic_cast<ModularEntityModule*>(entityForExport(name, entityId));
}

StrutManager* strutsForExport(const char* name, uint64_t entityId) {
    BuildableEntity* entity = entityForExport(name, entityId);
    // This flag is what makes the static_cast below valid. That cast checks nothing at run time,
    // so a building without a strut manager must be turned away here.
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
    // The character has to be known for the call to go on, though it isn't used afterwards. The
    // out pointers are checked here because validation is handed them in both directions, enabling
    // and disabling.
    if (base == nullptr || !pointerGiven(name, code, "code") ||
        !pointersGiven(name, {value1, value2, value3, value4}, "out value") ||
        characterForExport(name, characterNameHash) == nullptr) {
        return 0;
    }
    const ModularEnableOuts outs{{value1, value2, value3, value4}};
    if (hostBool(enable)) {
        // Validation comes before the change, so a refusal returns 0 without reaching
        // enableModularEntity. The disable path below keeps the same order.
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
    // The hash spares the host needless copying: it passes in the hash from its last call, and an
    // equal one ends this call with 0 before counts is touched. The hash is written before that
    // test, so the host gets it in both cases.
    const uint64_t hash = base->calculateHash_entitySpecific();
    *hashOut = hash;
    if (hash == lastHash) {
        return 0;
    }
    const auto& limits = base->buildableObjectTemplate->typeSpecificData.modularBuildingData.vec_moduleLimits;
    // The array must have one slot for each module limit of the template, since the loop below
    // writes limits.size() slots. The sign is tested first because a negative length turns into a
    // huge number when cast to size_t.
    if (length < 0 || static_cast<size_t>(length) != limits.size()) {
        logError("modularEntityBase_populateModuleCountArray error01");
        return 0;
    }
    // A template without limits goes with length 0. Then counts may be null, the loop does nothing
    // and the call returns 1.
    if (length > 0 && !pointerGiven(name, counts, "counts")) {
        return 0;
    }
    for (size_t i = 0; i < limits.size(); ++i) {
        // The counts follow the order of the limits, and a module type missing from the map counts
        // as 0. With limits for A, B and C and a map holding A: 2 and C: 1, the host gets 2, 0, 1.
        // Using find keeps the lookup from adding entries to the map.
        const auto found = base->map_connectedModules.find(limits[i].moduleTemplateId);
        counts[i] = found != base->map_connectedModules.end() ? found->second : 0;
    }
    return 1;
}

NATIVE_EXPORT uint64_t modularEntityModule_getBaseBotId(uint64_t moduleId) {
    const ModularEntityModule* module = moduleForExport("modularEntityModule_getBaseBotId", moduleId);
    // A module with no base answers 0, just as an unknown id does. The id returned is that of the
    // base's template; the next function returns that of the building itself.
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
    // A lastState of 0 looks the same to the host as a building without a strut manager.
    return struts != nullptr ? struts->lastState : 0;
}

// --- rebuilding a modular base to a pushed configuration ---

namespace {

ModularEntityConfigurationNode* modularTreeOf(const ModularEntityBase& base, uint8_t active) {
    // Either tree can be null, so callers must test the result before using it.
    return active != 0 ? base.activeConfigurationRootNode : base.targetConfigurationRootNode;
}

// The building's boxes, its modules' in id order, then the construction objects', each
// while fewer than capacity were written.
template <typename Write>
uint32_t writeModularHighlightBoxes(const ModularEntityBase& base, uint32_t capacity, Write&& write) {
    uint32_t count = 0;
    // Once capacity is reached the remaining boxes are dropped, though the loops run on. The
    // result is the number written, not the number available: with capacity 4 and 6 boxes, the
    // first 4 are written and 4 is returned.
    const auto offer = [&](const AABB& box) {
        if (count < capacity) {
            write(count, box);
            ++count;
        }
    };
    // The chain begins with the box stored in the base itself, so at least one box is offered.
    for (const AABB* box = &base.aabb; box != nullptr; box = box->next) {
        offer(*box);
    }
    for (const auto& [moduleId, module] : base.map_connectedModuleEntities) {
        for (const AABB* box = &module->aabb; box != nullptr; box = box->next) {
            offer(*box);
        }
    }
    // A construction record offers just its own box; a next link in it isn't followed.
    for (const ManagedGOConstructionModule& record : base.vec_managedGO_constructionModules) {
        offer(record.aabb);
    }
    return count;
}

AABB unlinkedModularBox(const AABB& box) {
    AABB copy;
    // The source's next pointer isn't passed on, so the host's copy doesn't carry a link into the
    // building's own chain.
    copy.set(box.x, box.y, box.z, box.wx, box.wy, box.wz);
    return copy;
}

}  // namespace

NATIVE_EXPORT void modularEntityBase_initPushConstructionModeData(uint64_t entityId, int32_t kind) {
    ModularEntityBase* base = modularBaseForExport("modularEntityBase_initPushConstructionModeData", entityId);
    if (base == nullptr) {
        return;
    }
    // Any kind but 2 is refused before the release, so the tree pushed earlier stays in place.
    if (kind != 2) {
        logError("MISSING IMPLEMENTATION!");
        return;
    }
    // Has to run before the first push of a new configuration, or the old nodes would still be
    // there when the new modules are registered.
    ModularEntityConfigurationNode::releaseTree(base->rootNodeToUse);
}

NATIVE_EXPORT void modularEntityBase_pushConstructionModeData(uint64_t entityId, int32_t kind, int32_t nodeId,
                                                             uint64_t templateId, int32_t parentNodeId,
                                                             uint32_t attachmentPointIdx) {
    const char* name = "modularEntityBase_pushConstructionModeData";
    ModularEntityBase* base = modularBaseForExport(name, entityId);
    if (base == nullptr) {
        return;
    }
    // An unknown template ends the call before anything is registered. The call has no result, so
    // the host can't see from it that the module was left out.
    BuildableObjectTemplate* module = findBuilding(name, templateId);
    if (module == nullptr) {
        return;
    }
    base->registerNewConstructionModule(nodeId, kind, module, parentNodeId, attachmentPointIdx);
}

NATIVE_EXPORT uint8_t modularEntityBase_validateStartConstruction(uint64_t entityId, uint32_t* code) {
    const char* name = "modularEntityBase_validateStartConstruction";
    ModularEntityBase* base = modularBaseForExport(name, entityId);
    // Without a pushed tree the call returns 0 and leaves code unwritten, so a result of 0 doesn't
    // prove that code holds a fresh answer.
    if (base == nullptr || base->rootNodeToUse == nullptr || !pointerGiven(name, code, "code")) {
        return 0;
    }
    *code = base->validateStartConstruction();
    // Code 1 is the one that lets construction start, as in modularEntityBase_startConstruction.
    // The other codes give 0, and the host can read them from code.
    return *code == 1 ? 1 : 0;
}

NATIVE_EXPORT uint8_t modularEntityBase_runComparison(uint64_t entityId, int32_t which, uint64_t* itemIds,
                                                      int32_t* counts, uint32_t capacity) {
    const char* name = "modularEntityBase_runComparison";
    ModularEntityBase* base = modularBaseForExport(name, entityId);
    if (base == nullptr) {
        return 0;
    }
    if (which != 0 && which != 1) {
        logError("modularEntityBase_runComparison: missing implementation!");
        return 0;
    }
    // The two numbers run opposite ways: which 0 picks the active tree by passing 1, and which 1
    // picks the target tree by passing 0.
    const ModularEntityConfigurationNode* compared = modularTreeOf(*base, which == 0 ? 1 : 0);
    if (compared == nullptr) {
        logError("modularEntityBase_runComparison: rootNodeToCompare is null!");
        return 0;
    }
    if (base->rootNodeToUse == nullptr) {
        logError("modularEntityBase_runComparison: comparisonConfigurationRootNode is null!");
        return 0;
    }
    ItemSet material;
    ItemSet rubble;
    // The costs are worked out from the pushed tree and the modules connected now; the tree chosen
    // by which plays no part in them.
    base->computeConstructionCosts(*base->rootNodeToUse, base->map_connectedModules, material, rubble, false);
    const uint32_t entries = static_cast<uint32_t>(material.count + rubble.count);
    // Both sets share the host's arrays, material first. With 3 material and 2 rubble entries the
    // capacity must be at least 5, and rubble starts at index 3. If it is too small, nothing is
    // written, rather than a cut list.
    if (capacity < entries) {
        logError("modularEntityBase_runComparison: out array too small!");
    } else if (entries > 0 && pointersGiven(name, {itemIds, counts}, "array")) {
        uint32_t at = 0;
        for (const ItemSet* set : {&material, &rubble}) {
            for (int32_t i = 0; i < set->count; ++i, ++at) {
                itemIds[at] = set->templates[i]->id;
                counts[at] = set->counts[i];
            }
        }
    }
    // The comparison runs even when the arrays were too small or null, so the result speaks of the
    // trees alone and not of whether costs were written.
    return base->rootNodeToUse->equals(*compared, true) ? 1 : 0;
}

NATIVE_EXPORT int32_t modularEntityBase_getTotalModuleCount(uint64_t entityId, uint8_t active) {
    const ModularEntityBase* base = modularBaseForExport("modularEntityBase_getTotalModuleCount", entityId);
    const ModularEntityConfigurationNode* tree = base != nullptr ? modularTreeOf(*base, active) : nullptr;
    // A base without the chosen tree counts 0 modules, the same answer as for an unknown id.
    return tree != nullptr ? tree->nodeCount() : 0;
}

NATIVE_EXPORT void modularEntityBase_getModuleDataForModuleId(uint64_t entityId, int32_t nodeId,
                                                              uint64_t* templateId, int32_t* parentNodeId,
                                                              int32_t* attachmentPointIdx, uint8_t active) {
    const char* name = "modularEntityBase_getModuleDataForModuleId";
    const ModularEntityBase* base = modularBaseForExport(name, entityId);
    ModularEntityConfigurationNode* tree = base != nullptr ? modularTreeOf(*base, active) : nullptr;
    if (base == nullptr || !pointersGiven(name, {templateId, parentNodeId, attachmentPointIdx}, "out value")) {
        return;
    }
    // A missing tree is treated as an empty search result, so it ends in the same warning as a
    // node id that isn't in the tree.
    const ModularEntityConfigurationNode::SearchResult found =
        tree != nullptr ? tree->findById(nodeId) : ModularEntityConfigurationNode::SearchResult{};
    // The out values stay unwritten here and the call has no result, so the host has to preset
    // them to notice a miss.
    if (found.node == nullptr) {
        logWarning("modularEntityBase_getModuleDataForModuleId: node not found!");
        return;
    }
    *templateId = found.node->bot != nullptr ? found.node->bot->id : 0;
    *parentNodeId = found.parentNodeId;
    *attachmentPointIdx = found.attachmentPointIdx;
}

NATIVE_EXPORT uint32_t modularEntityBase_getGenericData(uint64_t entityId, uint8_t* underConstruction,
                                                        uint8_t* enabled, uint8_t* canBeEnabled, uint8_t* dismantle,
                                                        uint32_t* dronePortCount) {
    const char* name = "modularEntityBase_getGenericData";
    ModularEntityBase* base = modularBaseForExport(name, entityId);
    if (base == nullptr ||
        !pointersGiven(name, {underConstruction, enabled, canBeEnabled, dismantle, dronePortCount}, "out value")) {
        return 0;
    }
    // validateEnable needs a place for its code, but the host is given just the yes or no. The
    // outs are left empty for the same reason.
    uint16_t code = 0;
    const auto ports = static_cast<uint32_t>(base->map_assignedConstructionDronePorts.size());
    *underConstruction = base->mbState;
    *enabled = base->isEnabled;
    *canBeEnabled = base->validateEnable(&code, ModularEnableOuts{}, false) ? 1 : 0;
    *dismantle = base->constructionIsDismantle;
    *dronePortCount = ports;
    // The port count goes out twice, so a result of 0 can mean a base without assigned ports as
    // well as a refused call.
    return ports;
}

NATIVE_EXPORT uint32_t modularEntityBase_startConstruction(uint64_t entityId) {
    ModularEntityBase* base = modularBaseForExport("modularEntityBase_startConstruction", entityId);
    if (base == nullptr) {
        return 0;
    }
    // Validation runs again here because the base may have changed since the host last asked. The
    // code is returned as it is, and 1 means that construction was started.
    const uint32_t code = base->validateStartConstruction();
    if (code == 1) {
        // The argument tells the two uses of startConstruction apart: false builds the pushed
        // configuration, true dismantles.
        base->startConstruction(false);
    }
    return code;
}

NATIVE_EXPORT uint8_t modularEntityBase_stopConstruction(uint64_t entityId) {
    ModularEntityBase* base = modularBaseForExport("modularEntityBase_stopConstruction", entityId);
    if (base == nullptr) {
        return 0;
    }
    // Nothing is validated first: the 1 returned says that the base was found, not that
    // construction was under way.
    base->stopConstruction();
    return 1;
}

NATIVE_EXPORT uint8_t modularEntityBase_validateDismantle(uint64_t entityId) {
    const ModularEntityBase* base = modularBaseForExport("modularEntityBase_validateDismantle", entityId);
    return base != nullptr && base->validateDismantle() == 1 ? 1 : 0;
}

NATIVE_EXPORT uint8_t modularEntityBase_dismantleConstruction(uint64_t entityId) {
    ModularEntityBase* base = modularBaseForExport("modularEntityBase_dismantleConstruction", entityId);
    if (base == nullptr) {
        return 0;
    }
    // Dismantling uses the same process as building, started with true. The 1 below is returned
    // even when validation refuses, so modularEntityBase_validateDismantle is the call that tells
    // whether it can begin.
    if (base->validateDismantle() == 1) {
        base->startConstruction(true);
    }
    return 1;
}

NATIVE_EXPORT uint8_t modularEntityBase_compareActiveAndSavedData(uint64_t entityId) {
    const ModularEntityBase* base = modularBaseForExport("modularEntityBase_compareActiveAndSavedData", entityId);
    if (base == nullptr) {
        return 0;
    }
    // Both trees are dereferenced below, so both must exist. A missing one gives 0, the same as
    // two trees that differ, and just the log tells the cases apart.
    if (base->activeConfigurationRootNode == nullptr || base->targetConfigurationRootNode == nullptr) {
        logError("compareActiveAndSavedData: one of them was null");
        return 0;
    }
    return base->targetConfigurationRootNode->equals(*base->activeConfigurationRootNode, true) ? 1 : 0;
}

NATIVE_EXPORT uint8_t modularEntityBase_canModularBuildingBeModifiedAtTheMoment(uint64_t entityId, int32_t* reason) {
    const char* name = "modularEntityBase_canModularBuildingBeModifiedAtTheMoment";
    const ModularEntityBase* base = modularBaseForExport(name, entityId);
    if (base == nullptr) {
        return 0;
    }
    // A base can be modified only while it is switched off. In that case reason is left untouched.
    if (base->isEnabled == 0) {
        return 1;
    }
    // The answer is already settled here: a null reason is reported, but the result stays 0.
    if (pointerGiven(name, reason, "reason")) {
        *reason = 1;
    }
    return 0;
}

NATIVE_EXPORT void modularEntityBase_populateHighlighterMatrixArray(uint64_t entityId, Matrix4x4* matrices,
                                                                    uint32_t capacity, uint32_t* count) {
    const char* name = "modularEntityBase_populateHighlighterMatrixArray";
    const ModularEntityBase* base = modularBaseForExport(name, entityId);
    // With capacity 0 a null array is accepted, because no box is written and count becomes 0.
    if (base == nullptr || !pointerGiven(name, count, "count") ||
        (capacity > 0 && !pointerGiven(name, matrices, "matrices"))) {
        return;
    }
    *count = writeModularHighlightBoxes(*base, capacity,
                                        [&](uint32_t at, const AABB& box) { matrices[at] = box.toDrawMatrix(); });
}

NATIVE_EXPORT void modularEntityBase_populateHighlighterAABBArray(uint64_t entityId, AABB* boxes, uint32_t capacity,
                                                                  uint32_t* count) {
    // Boxes come in the same order as in the matrix call, so an index means the same box in both
    // arrays as long as the base and the capacity stay the same.
    const char* name = "modularEntityBase_populateHighlighterAABBArray";
    const ModularEntityBase* base = modularBaseForExport(name, entityId);
    if (base == nullptr || !pointerGiven(name, count, "count") ||
        (capacity > 0 && !pointerGiven(name, boxes, "boxes"))) {
        return;
    }
    *count = writeModularHighlightBoxes(*base, capacity,
                                        [&](uint32_t at, const AABB& box) { boxes[at] = unlinkedModularBox(box); });
}

NATIVE_EXPORT void modularEntityBase_getConstructionProgress(uint64_t entityId, uint64_t* itemIds,
                                                             int32_t* itemsTotal, int32_t* itemsProcessed,
                                                             int64_t* constructionProgressFpm, uint32_t capacity) {
    const char* name = "modularEntityBase_getConstructionProgress";
    const ModularEntityBase* base = modularBaseForExport(name, entityId);
    if (base == nullptr ||
        !pointersGiven(name, {itemIds, itemsTotal, itemsProcessed, constructionProgressFpm}, "array")) {
        return;
    }
    // The end marker needs a slot of its own.
    if (capacity == 0) {
        logError("modularEntityBase_getConstructionProgress: capacity 0 leaves no room for the end marker");
        return;
    }
    uint32_t at = 0;
    const auto write = [&](uint32_t index, uint64_t itemId, int32_t total, int32_t processed, int64_t fpm) {
        itemIds[index] = itemId;
        itemsTotal[index] = total;
        itemsProcessed[index] = processed;
        constructionProgressFpm[index] = fpm;
    };
    // Material entries come before rubble entries, and nothing in the arrays marks where one group
    // ends and the other begins.
    for (const auto* progressMap : {&base->map_activeConstruction_materialData, &base->map_activeConstruction_rubbleData}) {
        for (const auto& [itemId, progress] : *progressMap) {
            // Later entries overwrite the last slot before the marker's.
            const uint32_t index = std::min(at, capacity > 1 ? capacity - 2 : 0u);
            // With capacity 4, entries go to slots 0, 1 and 2 and a fourth lands in slot 2 again,
            // leaving slot 3 for the marker. With capacity 1 no entry is written and the marker
            // takes slot 0.
            if (capacity > 1) {
                write(index, itemId, progress.itemsTotal, progress.itemsProcessed, progress.constructionProgress_fpm);
                at = index + 1;
            }
        }
    }
    // An item id of 0 ends the list. The loop keeps at no higher than capacity - 1, so this write
    // stays inside the arrays.
    write(at, 0, 0, 0, 0);
}

NATIVE_EXPORT float modularEntityBase_getConstructionProgressForUI(uint64_t entityId) {
    const ModularEntityBase* base = modularBaseForExport("modularEntityBase_getConstructionProgressForUI", entityId);
    return base != nullptr ? base->getConstructionProgress(3) : 0.0f;
}

NATIVE_EXPORT uint8_t modularEntityBase_getUnderConstructionModuleData(uint64_t entityId, uint32_t recordIdx,
                                                                       AABB* box, uint8_t* buildOrientationY,
                                                                       uint8_t* isRootAABB, uint8_t* type,
                                                                       uint64_t* templateId) {
    const char* name = "modularEntityBase_getUnderConstructionModuleData";
    const ModularEntityBase* base = modularBaseForExport(name, entityId);
    // With 3 records, indexes 0 to 2 are answered and 3 gives 0, so the host can walk the list
    // upwards until the result is 0.
    if (base == nullptr || recordIdx >= base->vec_managedGO_constructionModules.size() ||
        !pointersGiven(name, {box, buildOrientationY, isRootAABB, type, templateId}, "out value")) {
        return 0;
    }
    const ManagedGOConstructionModule& record = base->vec_managedGO_constructionModules[recordIdx];
    *box = unlinkedModularBox(record.aabb);
    *buildOrientationY = record.buildOrientationY;
    *isRootAABB = record.isRootAABB;
    *type = record.type;
    *templateId = record.botId;
    return 1;
}

NATIVE_EXPORT uint8_t modularEntityBase_getNextDroneTarget(uint64_t entityId, float* position) {
    const char* name = "modularEntityBase_getNextDroneTarget";
    ModularEntityBase* base = modularBaseForExport(name, entityId);
    // An empty list must be turned away here, because the number of records is the divisor in the
    // rotation below.
    if (base == nullptr || base->vec_managedGO_constructionModules.empty() ||
        !pointerGiven(name, position, "position")) {
        return 0;
    }
    // The count is made signed so that a negative counter keeps its sign in the remainder; adding
    // the count and taking the remainder again brings it into range. With 3 records, a counter of
    // 4 gives 1 and -1 gives 2.
    const auto records = static_cast<int64_t>(base->vec_managedGO_constructionModules.size());
    // The counter is the host's rotation only: a negative one starts at the first record.
    const int64_t i = ((static_cast<int64_t>(base->nextDroneTargetIdx) % records) + records) % records;
    const Float3 centre = ModularEntityBase::boxCentre(base->vec_managedGO_constructionModules[static_cast<size_t>(i)].aabb);
    position[0] = centre.x;
    position[1] = centre.y;
    position[2] = centre.z;
    // The stored value may equal the number of records; the remainder in the next call wraps it to
    // 0. Three records are thus handed out as 0, 1, 2, 0, and a list that has shrunk between calls
    // still gets a valid index.
    base->nextDroneTargetIdx = static_cast<int32_t>(i + 1);
    return 1;
}
