#pragma once
// Objects assembled on assembly lines, part by part as they pass producer stations, and
// the actions those producers perform on them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "templates/CraftingRecipe.h"
#include "templates/TemplateHeader.h"

struct AssemblyLineProducerActionTemplate;
struct ElementTemplate;
struct ItemTemplate;
class TemplateManager;

// A producer action holds as many requirements as the producer has input slots.
constexpr size_t MAX_PRODUCER_ACTION_REQUIREMENTS = 8;
// The deepest action tree of a stage, its top-level action counting as level 1: every walk
// over the trees recurses, so host nesting must not reach the stack's end.
constexpr int32_t MAX_ACTION_NESTING_LEVELS = 64;

// One colour a part can be painted in.
struct ComponentColorVariant {
    // Resolves the paint element at once (0: none); an unknown one is logged and left null.
    ComponentColorVariant(uint64_t variantId, int32_t colorIndex, uint64_t paintElementId, uint64_t paintParam);

    uint64_t variantId = 0;
    int32_t colorIndex = 0;
    ElementTemplate* paintElement = nullptr;
    uint64_t paintParam = 0;
};

struct AssemblyLineObjectPart {
    uint64_t partId = 0;
    bool partFlag = false;
    std::vector<ComponentColorVariant> vec_colorVariants;
    uint64_t partParam = 0;
};

// One action of a stage; children are actions nested under it.
struct AssemblyLineActionNode {
    uint64_t nodeId = 0;
    uint64_t actionTemplateId = 0;
    AssemblyLineProducerActionTemplate* actionTemplate = nullptr;
    std::vector<AssemblyLineActionNode> vec_children;
};

struct AssemblyLineObjectStage {
    uint64_t stageId = 0;
    std::vector<AssemblyLineActionNode> vec_actionNodes;
};

struct AssemblyLineObjectTemplate : TemplateHeader {
    // The item the finished object becomes.
    ItemTemplate* itemTemplate = nullptr;
    std::vector<AssemblyLineObjectPart> vec_parts;
    std::vector<AssemblyLineObjectStage> vec_assemblyStages;
    // The object's record in the building manager's per-object table; -1 before
    // post-processing.
    int32_t alotDataIdx = -1;

    // The first node with the id, searching the stages in order and each stage's trees
    // depth-first (a node before its children); null when none has it. level, when given,
    // receives the node's nesting level (1 for a stage's top-level action).
    AssemblyLineActionNode* findActionNode(uint64_t nodeId, int32_t* level = nullptr);
    // Links the node's action and those of its children; a missing one is logged.
    void postProcess(AssemblyLineActionNode& node, const TemplateManager& registry) const;
};

struct AssemblyLineProducerActionTemplate : TemplateHeader {
    AssemblyLineObjectTemplate* parentAlot = nullptr;
    int32_t actionValue = -1;
    uint64_t actionParam = 0;
    std::vector<ItemAmount> vec_itemRequirements;
    std::vector<ElementAmount> vec_elementRequirements;
};
