#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/Geometry.h"

class BuildableEntity;
struct BuildableObjectTemplate;

// One node of a modular building's configuration tree: the root stands for the base, every
// other node for one module at one attachment point of its parent. Nodes come from the
// entity pool and go back to it whenever a tree is dropped; a node in the pool has id 0 and
// no template. Simulation thread only.
class ModularEntityConfigurationNode {
public:
    // A fresh node from the pool (every field empty, both working flags 1); null with an
    // error while no pool exists.
    static ModularEntityConfigurationNode* acquire();
    // Returns the tree to the pool, children first, and empties the slot.
    static void releaseTree(ModularEntityConfigurationNode*& root);
    // slot = a copy of the source taken from the pool; a slot already holding a node is
    // logged and overwritten.
    static void copyNodeData(const ModularEntityConfigurationNode& source, ModularEntityConfigurationNode*& slot);

    // The root of a tree: the building as it stands, with the template's empty points.
    void initForNewBuilding(const BuildableEntity& entity, BuildableObjectTemplate* tmpl);
    // A module at the parent's attachment point; without an option for the module the
    // node keeps no box.
    void initForSubmodule(const ModularEntityConfigurationNode& parent, size_t attachmentPointIdx, int32_t nodeId,
                          BuildableObjectTemplate* module);
    // The source's tree without its reserved areas and working flags.
    void initAsCopy(const ModularEntityConfigurationNode& source);

    // Reserves every box of the tree with the building manager; a refused box is logged and
    // keeps nothing.
    void reserveRelatedArea();
    // The node's own areas, or those of every node of the tree.
    void releaseReservedAreas();
    void releaseReservedAreasOfTree();
    // Back to the pool's state: id 0, no template, empty lists, the areas released.
    void reset();

    // The same boxes, template, number of attachment points and orientation; recursive:
    // every pair of children too.
    bool equals(const ModularEntityConfigurationNode& other, bool recursive) const;
    uint64_t nodeHash() const;

    struct SearchResult {
        ModularEntityConfigurationNode* node = nullptr;
        int32_t parentNodeId = 0;
        int32_t attachmentPointIdx = 0;
    };
    // This node or the first match depth first; the root reports parent 0 and index 0.
    SearchResult findById(int32_t nodeId);
    // Every node, root included, adds 1 to the count of its template id.
    void countModules(std::map<uint64_t, int32_t>& counts) const;
    // Every node of the tree, root included.
    int32_t nodeCount() const;

    int32_t id = 0;
    BuildableObjectTemplate* bot = nullptr;
    // One per connection node of the template, null where nothing is attached.
    std::vector<ModularEntityConfigurationNode*> vec_attachmentPoints;
    // The node's world boxes, its root box first; no links.
    std::vector<AABB> vec_aabbs;
    uint8_t buildOrientationY = 0;
    // The ids of the reserved areas taken for the boxes.
    std::vector<uint64_t> vec_reservedAreas;
    uint8_t isNew = 1;
    uint8_t isRemoved = 1;
};
