/*
 * Fills the templates of assembly-line objects and their producer actions, and links them by id.
 * Registration resolves ids at once, so items must be registered before the objects that name
 * them, and an object before its actions. Action nodes go the other way: they keep only the
 * action's id until postProcess looks it up, which therefore has to wait until the actions are
 * registered. Unknown ids are logged; a failed link leaves a null pointer, while a requirement
 * with an unknown id is not added.
 */
#include "templates/AssemblyLineObjectTemplate.h"

#include <algorithm>

#include "foundation/Log.h"
#include "templates/TemplateChecks.h"
#include "templates/TemplateManager.h"

namespace {

// Pre-order: a node before its children, the children in order. level is the node's own.
AssemblyLineActionNode* findInTree(AssemblyLineActionNode& node, uint64_t nodeId, int32_t level, int32_t* foundLevel) {
    if (node.nodeId == nodeId) {
        *foundLevel = level;
        return &node;
    }
    for (AssemblyLineActionNode& child : node.vec_children) {
        // Recursion is as deep as the tree, which addAssemblyLineObjectNestedAction keeps within
        // MAX_ACTION_NESTING_LEVELS.
        if (AssemblyLineActionNode* found = findInTree(child, nodeId, level + 1, foundLevel)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

ComponentColorVariant::ComponentColorVariant(uint64_t variantId, int32_t colorIndex, uint64_t paintElementId,
                                             uint64_t paintParam)
    : variantId(variantId), colorIndex(colorIndex), paintParam(paintParam) {
    // Id 0 leaves paintElement null without a log entry, so null alone does not tell "no paint"
    // from an unknown element.
    if (paintElementId != 0) {
        paintElement = templateManager_getElementTemplate(paintElementId);
        if (paintElement == nullptr) {
            logError("ComponentColorVariant: invalid paint element template");
        }
    }
}

AssemblyLineActionNode* AssemblyLineObjectTemplate::findActionNode(uint64_t nodeId, int32_t* level) {
    int32_t foundLevel = 0;
    for (AssemblyLineObjectStage& stage : vec_assemblyStages) {
        for (AssemblyLineActionNode& node : stage.vec_actionNodes) {
            // Top-level nodes start at level 1, so a child of a child is found at level 3.
            if (AssemblyLineActionNode* found = findInTree(node, nodeId, 1, &foundLevel)) {
                // level is written only on success; a caller's variable keeps its old value when
                // no node matches.
                if (level != nullptr) {
                    *level = foundLevel;
                }
                return found;
            }
        }
    }
    return nullptr;
}

void AssemblyLineObjectTemplate::postProcess(AssemblyLineActionNode& node, const TemplateManager& registry) const {
    // The result is stored even when null, so a repeated run replaces the earlier link. After a
    // miss the children are still linked.
    node.actionTemplate = registry.umap_assemblyLineProducerActionTemplates.find(node.actionTemplateId);
    if (node.actionTemplate == nullptr) {
        logError("AssemblyLineObjectTemplate.postProcess: could not link action for {}!", identifier);
    }
    for (AssemblyLineActionNode& child : node.vec_children) {
        postProcess(child, registry);
    }
}

void TemplateManager::registerAssemblyLineObjectTemplate(std::unique_ptr<AssemblyLineObjectTemplate> alot,
                                                         uint64_t itemId) {
    alot->itemTemplate = umap_itemTemplates.find(itemId);
    if (alot->itemTemplate == nullptr) {
        logError("templateManager_registerAssemblyLineObjectTemplate: invalid item template id: {}", itemId);
    }
    // An object with an unknown item is registered too, with itemTemplate null.
    umap_assemblyLineObjectTemplates.insertOrAssign(std::move(alot));
}

int32_t TemplateManager::addAssemblyLineObjectPartColorVariant(AssemblyLineObjectTemplate& alot, uint32_t partIdx,
                                                               uint64_t variantId, int32_t colorIndex,
                                                               uint64_t paintElementId, uint64_t paintParam) {
    if (!listIndexFits("templateManager_addAssemblyLineObjectPartColorVariant", "part index", partIdx,
                       alot.vec_parts.size(), alot.identifier)) {
        // A refused part index still answers with the current maximum, so the return value does
        // not signal failure.
        return maxColorVariantIdx;
    }
    alot.vec_parts[partIdx].vec_colorVariants.emplace_back(variantId, colorIndex, paintElementId, paintParam);
    // The maximum belongs to the manager and runs over all objects and parts: at 5, a variant with
    // colour index 3 returns 5, and one with 7 raises it to 7.
    maxColorVariantIdx = std::max(maxColorVariantIdx, colorIndex);
    return maxColorVariantIdx;
}

void TemplateManager::addAssemblyLineObjectStageAction(AssemblyLineObjectTemplate& alot, uint64_t stageId,
                                                       uint64_t nodeId, uint64_t actionTemplateId) {
    // The first stage with the id takes the action as a new top-level node; when none matches,
    // nothing is added or logged.
    for (AssemblyLineObjectStage& stage : alot.vec_assemblyStages) {
        if (stage.stageId == stageId) {
            stage.vec_actionNodes.push_back({nodeId, actionTemplateId, nullptr, {}});
            return;
        }
    }
}

void TemplateManager::addAssemblyLineObjectNestedAction(AssemblyLineObjectTemplate& alot, uint64_t parentNodeId,
                                                        uint64_t nodeId, uint64_t actionTemplateId) {
    int32_t parentLevel = 0;
    AssemblyLineActionNode* parent = alot.findActionNode(parentNodeId, &parentLevel);
    if (parent == nullptr) {
        logError("templateManager_addAssemblyLineObjectAssemblyStageAction_nested: could not find nested action for "
                 "{}!",
                 alot.identifier);
        return;
    }
    // The child would sit one level below its parent: under a parent at level 63 it gets level 64
    // and is accepted, under one at 64 it would be at 65 and is refused.
    if (parentLevel >= MAX_ACTION_NESTING_LEVELS) {
        logError("templateManager_addAssemblyLineObjectAssemblyStageAction_nested: action {} of {} would nest {} "
                 "levels deep, at most {}",
                 nodeId, alot.identifier, parentLevel + 1, MAX_ACTION_NESTING_LEVELS);
        return;
    }
    // Growing the vector can move the parent's existing children, so pointers to them from an
    // earlier findActionNode must not be kept across this call.
    parent->vec_children.push_back({nodeId, actionTemplateId, nullptr, {}});
}

void TemplateManager::registerAssemblyLineProducerActionTemplate(
    std::unique_ptr<AssemblyLineProducerActionTemplate> action, uint64_t parentAlotId) {
    // Looked up once, here: registering the object later does not fill in a null parentAlot.
    action->parentAlot = umap_assemblyLineObjectTemplates.find(parentAlotId);
    if (action->parentAlot == nullptr) {
        logError("templateManager_registerAssemblyLineProducerActionTemplate: could not get parent alot!");
    }
    umap_assemblyLineProducerActionTemplates.insertOrAssign(std::move(action));
}

// The producer has eight input slots: a ninth requirement is refused, not kept.
void TemplateManager::addProducerActionItemRequirement(AssemblyLineProducerActionTemplate& action, uint64_t itemId,
                                                       int32_t count) {
    const char* where = "templateManager_addAssemblyLineProducerActionItemRequirement";
    // Tested before the item lookup, so a full list reports the count even if the id is unknown
    // too.
    if (action.vec_itemRequirements.size() >= MAX_PRODUCER_ACTION_REQUIREMENTS) {
        logError("{}: item count too high", where);
        return;
    }
    ItemTemplate* item = umap_itemTemplates.find(itemId);
    if (item == nullptr) {
        logError("{}: invalid item template id: {}", where, itemId);
        return;
    }
    // Entries are not merged: the same item added twice takes two of the eight places.
    action.vec_itemRequirements.push_back({item, count});
}

void TemplateManager::addProducerActionElementRequirement(AssemblyLineProducerActionTemplate& action,
                                                          uint64_t elementId, uint64_t amount) {
    // Elements have their own limit of eight, counted apart from the items: an action may hold
    // eight of each.
    if (action.vec_elementRequirements.size() >= MAX_PRODUCER_ACTION_REQUIREMENTS) {
        logError("templateManager_addAssemblyLineProducerActionItemRequirement: element count too high");
        return;
    }
    ElementTemplate* element = umap_elementTemplates.find(elementId);
    if (element == nullptr) {
        logError("templateManager_addAssemblyLineProducerActionElementRequirement: invalid element template id: {}",
                 elementId);
        return;
    }
    action.vec_elementRequirements.push_back({element, amount});
}
