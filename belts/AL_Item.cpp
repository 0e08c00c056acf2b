/*
 * Follows an assembly-line object from its start item to the finished product. A pooled item is
 * filled by initializeNew or from a savegame record and then registered; producers ask
 * acceptsAction before they report through completeAction, and clearForPool empties the item for
 * its next use. The set of finished actions is the shared state: together with the stage's tree of
 * action nodes it decides what may be done next, when the stage advances and which items the
 * object is made of. Painting picks new colours at once but leaves the list each part is drawn in
 * for a later switch.
 */
#include "belts/AL_Item.h"

#include <algorithm>

#include "belts/AL_Segment.h"
#include "belts/AssemblyLineSystem.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "items/ItemSet.h"
#include "templates/AssemblyLineObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// Answers null for a null template too, so callers treat an unknown template like a missing part.
const AssemblyLineObjectPart* findPart(const AssemblyLineObjectTemplate* objectTemplate, uint64_t partId) {
    if (objectTemplate == nullptr) {
        return nullptr;
    }
    for (const AssemblyLineObjectPart& part : objectTemplate->vec_parts) {
        if (part.partId == partId) {
            return &part;
        }
    }
    return nullptr;
}

}  // namespace

// Appends at the end, which prefetchNewestPart relies on. A part without colour variants keeps the
// defaults, variant 0 and list 0.
void AL_Item::addPartComponent(const AssemblyLineObjectPart& part, bool hidden) {
    RenderComponentHelper& component = vec_renderingObjects.emplace_back();
    component.alotObjectPartId = part.partId;
    if (!part.vec_colorVariants.empty()) {
        component.colorVariantId = part.vec_colorVariants.front().variantId;
        component.meshMaterialCombinationIdx = part.vec_colorVariants.front().colorIndex;
    }
    component.isHidden = hidden;
}

// Finished actions are not reset here, so the item must be new or have gone through clearForPool;
// otherwise it would start with the actions of its last use.
void AL_Item::initializeNew(AL_Item* item, ItemTemplate* startItemTemplate, AL_Segment* segment) {
    if (startItemTemplate == nullptr || !startItemTemplate->hasFlag(ItemFlag::AL_STARTER)) {
        logError("AL_Item::initializeNew: invalid item template");
    }
    item->id = makeEntityId(EntityIdTag::AL_ITEM);
    item->al_objectTemplate = startItemTemplate != nullptr ? startItemTemplate->alot : nullptr;
    item->parentSegment = segment;
    item->vec_renderingObjects.clear();
    if (item->al_objectTemplate == nullptr) {
        logError("AL_Item::initializeNew: al_objectTemplate is null");
    } else {
        bool found = false;
        // Only the first flagged part is shown at the start; further flagged ones are passed over.
        for (const AssemblyLineObjectPart& part : item->al_objectTemplate->vec_parts) {
            if (part.partFlag) {
                item->addPartComponent(part, false);
                found = true;
                break;
            }
        }
        if (!found) {
            logError("AL_Item::initializeNew: could not find initial part for {}", item->al_objectTemplate->identifier);
        }
    }
    item->currentStageIdx = 0;
    item->paintingDone = false;
    item->paintingDelayed = false;
    item->errorCode = 0;
    // Comes last so that the item is fully set when it enters the map.
    assemblyLineSystem->registerAssemblyLineItem(item);
}

// An unfinished node answers for itself and hides its children; a finished one no longer offers
// itself and passes the question down. For action 5 with child 6, nothing finished offers 5, {5}
// offers 6, and {5, 6} offers neither.
bool AL_Item::isActionAvailable(const AssemblyLineActionNode& node, uint64_t actionId) const {
    if (!set_finishedActions.contains(node.actionTemplateId)) {
        return node.actionTemplateId == actionId;
    }
    for (const AssemblyLineActionNode& child : node.vec_children) {
        if (isActionAvailable(child, actionId)) {
            return true;
        }
    }
    return false;
}

// With action 5 finished but its child 6 open, the node is incomplete; a node without children is
// complete as soon as its own action is.
bool AL_Item::isActionNodeComplete(const AssemblyLineActionNode& node) const {
    if (!set_finishedActions.contains(node.actionTemplateId)) {
        return false;
    }
    for (const AssemblyLineActionNode& child : node.vec_children) {
        if (!isActionNodeComplete(child)) {
            return false;
        }
    }
    return true;
}

bool AL_Item::acceptsAction(uint64_t actionId) const {
    // An item past its last stage takes no action: with three stages, index 3 ends here. The sign
    // is tested before the cast to size_t, which would turn a negative index into a huge one.
    if (al_objectTemplate == nullptr || currentStageIdx < 0 ||
        static_cast<size_t>(currentStageIdx) >= al_objectTemplate->vec_assemblyStages.size()) {
        return false;
    }
    for (const AssemblyLineActionNode& node :
         al_objectTemplate->vec_assemblyStages[static_cast<size_t>(currentStageIdx)].vec_actionNodes) {
        if (isActionAvailable(node, actionId)) {
            return true;
        }
    }
    return false;
}

// Does not test whether the action was available; acceptsAction answers that beforehand.
void AL_Item::completeAction(const AssemblyLineProducerActionTemplate& action) {
    // Must come before the stage check below, which reads this set. Ids stay in it across stages,
    // as addPartsToItemSet needs them all.
    set_finishedActions.insert(action.id);
    // actionValue is an index into the template's parts, with -1 for no part. Any other value
    // outside the list adds nothing and is not logged.
    if (action.actionValue != -1 && al_objectTemplate != nullptr && action.actionValue >= 0 &&
        static_cast<size_t>(action.actionValue) < al_objectTemplate->vec_parts.size()) {
        addPartComponent(al_objectTemplate->vec_parts[static_cast<size_t>(action.actionValue)], true);
    }
    if (al_objectTemplate == nullptr || currentStageIdx < 0 ||
        static_cast<size_t>(currentStageIdx) >= al_objectTemplate->vec_assemblyStages.size()) {
        return;
    }
    // Take a stage with node 5, which has child 6, and node 7. Finishing 5 and 7 leaves the stage
    // as it is; finishing 6 then completes both trees and advances it by one.
    for (const AssemblyLineActionNode& node :
         al_objectTemplate->vec_assemblyStages[static_cast<size_t>(currentStageIdx)].vec_actionNodes) {
        if (!isActionNodeComplete(node)) {
            return;
        }
    }
    ++currentStageIdx;
}

// For a part drawn in list 2 whose new colour has index 7, the drawn list stays 2 and the delayed
// one becomes 7. If a lookup fails, the delayed one is 2 as well and the later switch changes
// nothing.
void AL_Item::processPainting(const std::map<uint64_t, uint64_t>& colorVariantByObjectPartId) {
    for (RenderComponentHelper& component : vec_renderingObjects) {
        // Whatever is missing, the component switches to the list it is drawn in now.
        component.delayedMeshMaterialCombinationRunningIdx = component.meshMaterialCombinationIdx;
        const auto colour = colorVariantByObjectPartId.find(component.alotObjectPartId);
        if (colour == colorVariantByObjectPartId.end()) {
            logError("AL_Item::processPainting: missing entry");
            continue;
        }
        const AssemblyLineObjectPart* part = findPart(al_objectTemplate, component.alotObjectPartId);
        if (part == nullptr) {
            logError("AL_Item::processPainting: missing op");
            continue;
        }
        const auto variant = std::find_if(part->vec_colorVariants.begin(), part->vec_colorVariants.end(),
                                          [&](const ComponentColorVariant& each) { return each.variantId == colour->second; });
        if (variant == part->vec_colorVariants.end()) {
            logError("AL_Item::processPainting: missing cv");
            continue;
        }
        component.colorVariantId = variant->variantId;
        component.delayedMeshMaterialCombinationRunningIdx = variant->colorIndex;
    }
    // Set even when some parts were logged and kept their colour, so the item counts as painted
    // either way.
    paintingDone = true;
    paintingDelayed = true;
}

bool AL_Item::addPartsToItemSet(ItemSet& itemSet) const {
    bool allListed = true;
    if (al_objectTemplate != nullptr && al_objectTemplate->itemTemplate != nullptr) {
        allListed = ItemSets::addItem(itemSet, al_objectTemplate->itemTemplate, 1);
    }
    // An action whose template is gone is logged and left out, but does not turn the result false;
    // only a refused entry does.
    for (const uint64_t actionId : set_finishedActions) {
        const AssemblyLineProducerActionTemplate* action =
            templateManager->umap_assemblyLineProducerActionTemplates.find(actionId);
        if (action == nullptr) {
            logError("AL_Item::addPartsToItemSet: null ref 01");
            continue;
        }
        for (const ItemAmount& requirement : action->vec_itemRequirements) {
            if (requirement.itemTemplate != nullptr && requirement.count > 0) {
                // addItem stands left of && so that the remaining requirements are still added
                // after an earlier refusal.
                allListed = ItemSets::addItem(itemSet, requirement.itemTemplate,
                                              static_cast<int32_t>(requirement.count)) &&
                            allListed;
            }
        }
    }
    return allListed;
}

// The fields left alone here, such as id, stage, painting flags and error code, are overwritten by
// both initializers.
void AL_Item::clearForPool() {
    parentSegment = nullptr;
    set_finishedActions.clear();
    vec_renderingObjects.clear();
}

void AL_Item::RenderComponentHelper::initializeFromSavegame(const AL_ItemRenderComponentData& record,
                                                            const AssemblyLineObjectTemplate* objectTemplate) {
    // Position, rotation and matrix are not saved, so a pooled or loaded part starts from neutral
    // values.
    position = Float3{};
    rotation = Quaternion{};
    transform = Matrix4x4{};
    alotObjectPartId = record.alotObjectPartId;
    colorVariantId = record.colorVariantId;
    isHidden = record.isHidden;
    // The saved all-ones value becomes -1 again, the mark for no list.
    delayedMeshMaterialCombinationRunningIdx = static_cast<int32_t>(record.delayedMeshMaterialCombinationRunningIdx);
    // Set before the lookups so that each failing path below leaves the part in list 0.
    meshMaterialCombinationIdx = 0;
    const AssemblyLineObjectPart* part = findPart(objectTemplate, alotObjectPartId);
    if (part == nullptr) {
        logError("AL_Item::RenderComponentHelper::initializeFromSavegame: missing op");
        return;
    }
    // The drawn list is derived from the variant id, since the record holds no index for it.
    for (const ComponentColorVariant& variant : part->vec_colorVariants) {
        if (variant.variantId == colorVariantId) {
            meshMaterialCombinationIdx = variant.colorIndex;
            return;
        }
    }
    logError("AL_Item::RenderComponentHelper::initializeFromSavegame: missing cv");
}

// Leaves out the drawn list and the transform, which loading derives or resets. A delayed list of
// -1 is written as 0xFFFFFFFF.
AL_ItemRenderComponentData AL_Item::RenderComponentHelper::toSavegame() const {
    return {alotObjectPartId, colorVariantId, isHidden,
            static_cast<uint32_t>(delayedMeshMaterialCombinationRunningIdx)};
}

bool AL_Item::initializeFromSavegame(AL_Item* item, const AL_ItemSaveData& record) {
    item->id = record.id;
    item->al_objectTemplate = templateManager->umap_assemblyLineObjectTemplates.find(record.al_objectTemplateId);
    if (item->al_objectTemplate == nullptr) {
        logError("AL_Item::initializeFromSavegame: alot ptr is null");
    }
    // Replaces the whole set, so nothing of an earlier use survives.
    item->set_finishedActions = record.set_finishedActions;
    item->currentStageIdx = static_cast<int32_t>(record.currentStageIdx);
    // The record's segment id is not resolved here, because the segments do not exist yet at this
    // point of loading.
    item->parentSegment = nullptr;
    item->vec_renderingObjects.clear();
    for (const AL_ItemRenderComponentData& component : record.vec_renderingObjects) {
        item->vec_renderingObjects.emplace_back().initializeFromSavegame(component, item->al_objectTemplate);
    }
    item->paintingDone = record.paintingDone;
    item->paintingDelayed = record.paintingDelayed;
    item->errorCode = static_cast<uint8_t>(record.errorCode);
    // Components were already built from the record, so they and the finished actions are dropped
    // before the item goes back. Returning before the registration keeps it out of the item map.
    if (item->al_objectTemplate == nullptr) {
        item->clearForPool();
        return false;
    }
    assemblyLineSystem->registerAssemblyLineItem(item);
    return true;
}

AL_ItemSaveData AL_Item::toSavegame() const {
    AL_ItemSaveData record;
    record.id = id;
    record.al_objectTemplateId = al_objectTemplate != nullptr ? al_objectTemplate->id : 0;
    record.set_finishedActions = set_finishedActions;
    record.currentStageIdx = static_cast<uint32_t>(currentStageIdx);
    // The segment is written as its id, with 0 for an item that lies on none.
    record.parentAssemblyLineSegmentId = parentSegment != nullptr ? parentSegment->id : 0;
    for (const RenderComponentHelper& component : vec_renderingObjects) {
        record.vec_renderingObjects.push_back(component.toSavegame());
    }
    record.paintingDone = paintingDone;
    record.paintingDelayed = paintingDelayed;
    record.errorCode = errorCode;
    return record;
}
