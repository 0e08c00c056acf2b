/*
 * Builds, compares, hashes and tears down trees of pooled configuration nodes, with each node's
 * world boxes computed from its parent's. A root takes its boxes from a standing building; a
 * module node derives its own from the parent's first box and orientation, so a parent must be
 * initialised before its children. Parents own their children through vec_attachmentPoints, and
 * most operations recurse along it. Reserved areas are held per node by id at the active registrar
 * and are given back when the node is reset on its way to the pool.
 */
#include "entities/ModularEntityConfigurationNode.h"

#include <utility>

#include "entities/BuildableEntity.h"
#include "entities/BuildingRegistrar.h"
#include "entities/EntityPools.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

// A null template counts as having no connection nodes, so such a node gets an empty attachment
// list instead of a crash.
size_t connectionNodeCount(const BuildableObjectTemplate* tmpl) {
    return tmpl == nullptr ? 0 : tmpl->typeSpecificData.modularBuildingData.vec_connectionNodes.size();
}

// Copies position and extent only. An entity's boxes are chained through next, and a copied
// pointer would tie the node to a list it does not own.
AABB unlinked(const AABB& box) {
    AABB copy;
    copy.set(box.x, box.y, box.z, box.wx, box.wy, box.wz);
    return copy;
}

bool sameBox(const AABB& a, const AABB& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.wx == b.wx && a.wy == b.wy && a.wz == b.wz && a.x2 == b.x2 &&
           a.y2 == b.y2 && a.z2 == b.z2;
}

}  // namespace

ModularEntityConfigurationNode* ModularEntityConfigurationNode::acquire() {
    if (entityPools == nullptr) {
        logError("ModularEntityConfigurationNode: no pool of configuration nodes");
        return nullptr;
    }
    return entityPools->modularEntityConfigurationNodes.acquire();
}

// The recursion takes each child slot by reference and nulls it, which reset() relies on: it logs
// an error for any child still attached. Resetting before the release also means a pooled node
// holds no reserved areas.
void ModularEntityConfigurationNode::releaseTree(ModularEntityConfigurationNode*& root) {
    if (root == nullptr) {
        return;
    }
    for (ModularEntityConfigurationNode*& child : root->vec_attachmentPoints) {
        releaseTree(child);
    }
    root->reset();
    if (entityPools != nullptr) {
        entityPools->modularEntityConfigurationNodes.release(root);
    }
    root = nullptr;
}

// The slot ends up null when no node can be acquired, so callers have to test it afterwards.
void ModularEntityConfigurationNode::copyNodeData(const ModularEntityConfigurationNode& source,
                                                  ModularEntityConfigurationNode*& slot) {
    if (slot != nullptr) {
        logError("copyNodeData: non null ptr error");
    }
    slot = acquire();
    if (slot != nullptr) {
        slot->initAsCopy(source);
    }
}

// The root gets id 1. The entity's box chain is flattened in order, which keeps its main box at
// the front, where initForSubmodule() reads it.
void ModularEntityConfigurationNode::initForNewBuilding(const BuildableEntity& entity, BuildableObjectTemplate* tmpl) {
    if (!vec_aabbs.empty()) {
        logError("ModularEntityConfigurationNode::initForNewBuilding: aabb list already populated");
    }
    id = 1;
    bot = tmpl;
    vec_attachmentPoints.assign(connectionNodeCount(tmpl), nullptr);
    buildOrientationY = entity.orientationY;
    vec_aabbs.clear();
    for (const AABB* box = &entity.aabb; box != nullptr; box = box->next) {
        vec_aabbs.push_back(unlinked(*box));
    }
}

void ModularEntityConfigurationNode::initForSubmodule(const ModularEntityConfigurationNode& parent,
                                                      size_t attachmentPointIdx, int32_t nodeId,
                                                      BuildableObjectTemplate* module) {
    if (!vec_aabbs.empty()) {
        logError("ModularEntityConfigurationNode::initForSubmodule: aabb list already populated");
    }
    id = nodeId;
    bot = module;
    vec_attachmentPoints.assign(connectionNodeCount(module), nullptr);
    // The first entry naming this module's template wins. The search needs a parent template and
    // at least one parent box, so a parent that failed here itself, and so has no box, makes its
    // children fail too.
    const ModularConnectionEntry* option = nullptr;
    if (parent.bot != nullptr && module != nullptr && !parent.vec_aabbs.empty()) {
        const auto& nodes = parent.bot->typeSpecificData.modularBuildingData.vec_connectionNodes;
        if (attachmentPointIdx < nodes.size()) {
            for (const ModularConnectionEntry& entry : nodes[attachmentPointIdx].vec_entries) {
                if (entry.moduleTemplateId == module->id) {
                    option = &entry;
                    break;
                }
            }
        }
    }
    if (option == nullptr) {
        logError("ModularEntityConfigurationNode::initForSubmodule: missing parent node connection!");
        return;
    }
    // Quarter turns add up and wrap at four: a parent at 3 with an option rotation of 2 gives 5 &
    // 3 = 1.
    buildOrientationY = static_cast<uint8_t>((parent.buildOrientationY + option->rotation) & 3u);
    const AABB& root = parent.vec_aabbs.front();
    const Int3& o = option->position;
    Int3 anchor{root.x + o.x, root.y + o.y, root.z + o.z};
    // Turns the option's cell from the parent's unturned frame into the world. The - 1 is there
    // because cells are counted inclusively. Example for orientation 1: root at x 10, z 20 with wz
    // 6 and option position x 6, z 1 give anchor x = 10 + 1 = 11 and z = 20 + 6 - 6 - 1 = 19, the
    // cell just outside the parent's edge.
    switch (parent.buildOrientationY) {
        case 1:
            anchor.x = root.x + o.z;
            anchor.z = root.z + root.wz - o.x - 1;
            break;
        case 2:
            anchor.x = root.x + root.wx - o.x - 1;
            anchor.z = root.z + root.wz - o.z - 1;
            break;
        case 3:
            anchor.x = root.x + root.wx - o.z - 1;
            anchor.z = root.z + o.x;
            break;
        default:
            break;
    }
    int32_t w = module->size.x;
    const int32_t h = module->size.y;
    int32_t v = module->size.z;
    // An odd number of quarter turns exchanges the footprint's sides; height is unaffected.
    if ((buildOrientationY & 1u) != 0) {
        std::swap(w, v);
    }
    // The anchor is the module's lowest corner only while the parent is unturned; after a turn it
    // is the highest cell on one or both horizontal axes, so the box is extended backwards.
    // Continuing the example with a 2 x 3 module turned to w 3, v 2: min.z = 19 - 2 + 1 = 18, so
    // it covers z 18 to 19 and touches the parent at 20.
    Int3 min = anchor;
    switch (parent.buildOrientationY) {
        case 1:
            min.z = anchor.z - v + 1;
            break;
        case 2:
            min.x = anchor.x - w + 1;
            min.z = anchor.z - v + 1;
            break;
        case 3:
            min.x = anchor.x - w + 1;
            break;
        default:
            break;
    }
    AABB box;
    box.set(min.x, min.y, min.z, w, h, v);
    // The main box has to go in first, because children measure from the front box.
    vec_aabbs.push_back(box);
    for (const TemplateAABB& extra : module->vec_additionalAABBs) {
        // Extra boxes are placed from the final minimum corner and the already swapped extents, so
        // this must follow both steps above.
        vec_aabbs.push_back(rotateTemplateBoxToWorld(min, {w, h, v}, buildOrientationY, extra.offset, extra.size));
    }
}

// Node ids are kept, so an id finds the matching node in either tree. A child that cannot be
// acquired leaves its slot null and drops that whole branch from the copy.
void ModularEntityConfigurationNode::initAsCopy(const ModularEntityConfigurationNode& source) {
    if (!vec_aabbs.empty()) {
        logError("ModularEntityConfigurationNode::initAsCopy: aabb list already populated");
    }
    id = source.id;
    bot = source.bot;
    vec_aabbs.clear();
    for (const AABB& box : source.vec_aabbs) {
        vec_aabbs.push_back(unlinked(box));
    }
    buildOrientationY = source.buildOrientationY;
    vec_attachmentPoints.assign(source.vec_attachmentPoints.size(), nullptr);
    for (size_t i = 0; i < source.vec_attachmentPoints.size(); ++i) {
        if (const ModularEntityConfigurationNode* child = source.vec_attachmentPoints[i]) {
            vec_attachmentPoints[i] = acquire();
            if (vec_attachmentPoints[i] != nullptr) {
                vec_attachmentPoints[i]->initAsCopy(*child);
            }
        }
    }
}

void ModularEntityConfigurationNode::reserveRelatedArea() {
    if (!vec_reservedAreas.empty()) {
        // The old ids are given back before new ones are stored; otherwise both sets would pile up
        // in the list.
        releaseReservedAreas();
        logError("ModularEntityConfigurationNode::reserveRelatedArea: area already populated!");
    }
    BuildingRegistrar* registrar = BuildingRegistrar::active;
    for (const AABB& box : vec_aabbs) {
        const uint64_t area = registrar != nullptr ? registrar->reserveAreaForConfiguration(box) : 0;
        // Area id 0 means the reservation failed. The loop goes on, so vec_reservedAreas can be
        // shorter than vec_aabbs and its indices need not match the boxes.
        if (area == 0) {
            logError("ModularEntityConfigurationNode::reserveRelatedArea: failed!");
            continue;
        }
        vec_reservedAreas.push_back(area);
    }
    for (ModularEntityConfigurationNode* child : vec_attachmentPoints) {
        if (child != nullptr) {
            child->reserveRelatedArea();
        }
    }
}

void ModularEntityConfigurationNode::releaseReservedAreas() {
    if (BuildingRegistrar* registrar = BuildingRegistrar::active) {
        for (const uint64_t area : vec_reservedAreas) {
            registrar->releaseReservedAreaById(area);
        }
    }
    // Clearing the ids makes a second call harmless: no area is released twice.
    vec_reservedAreas.clear();
}

void ModularEntityConfigurationNode::releaseReservedAreasOfTree() {
    releaseReservedAreas();
    for (ModularEntityConfigurationNode* child : vec_attachmentPoints) {
        if (child != nullptr) {
            child->releaseReservedAreasOfTree();
        }
    }
}

// Children must already be released, since clearing the list only drops the pointers. Both working
// flags return to 1, the state a fresh node starts in.
void ModularEntityConfigurationNode::reset() {
    id = 0;
    bot = nullptr;
    for (const ModularEntityConfigurationNode* child : vec_attachmentPoints) {
        if (child != nullptr) {
            logError("ModularEntityConfigurationNode::reset(): vec_attachmentPoints isn't empty!");
            break;
        }
    }
    vec_attachmentPoints.clear();
    vec_aabbs.clear();
    releaseReservedAreas();
    buildOrientationY = 0;
    isNew = 1;
    isRemoved = 1;
}

// Ids, reserved areas and working flags are left out, so a copy equals its source even when only
// the source holds reservations.
bool ModularEntityConfigurationNode::equals(const ModularEntityConfigurationNode& other, bool recursive) const {
    if (vec_aabbs.size() != other.vec_aabbs.size() || bot != other.bot ||
        vec_attachmentPoints.size() != other.vec_attachmentPoints.size() ||
        buildOrientationY != other.buildOrientationY) {
        return false;
    }
    for (size_t i = 0; i < vec_aabbs.size(); ++i) {
        if (!sameBox(vec_aabbs[i], other.vec_aabbs[i])) {
            return false;
        }
    }
    if (!recursive) {
        return true;
    }
    for (size_t i = 0; i < vec_attachmentPoints.size(); ++i) {
        const ModularEntityConfigurationNode* a = vec_attachmentPoints[i];
        const ModularEntityConfigurationNode* b = other.vec_attachmentPoints[i];
        // The first test settles slots where just one side is filled, so *b is dereferenced only
        // when both children exist.
        if ((a == nullptr) != (b == nullptr) || (a != nullptr && !a->equals(*b, true))) {
            return false;
        }
    }
    return true;
}

// Unlike equals(), this includes the id and the reserved areas, so two equal trees can hash
// differently. Within a node the folding order matters; child hashes are added, so the order of
// the children does not affect the sum.
uint64_t ModularEntityConfigurationNode::nodeHash() const {
    const uint64_t ownId = static_cast<uint32_t>(id);
    uint64_t h = hashFold(bot != nullptr ? bot->id : 0, hashFold(0, ownId));
    for (const AABB& box : vec_aabbs) {
        for (const int32_t value : {box.x, box.y, box.z, box.x2, box.y2, box.z2, box.wx, box.wy, box.wz}) {
            h = hashFold(h, signExtended(value));
        }
    }
    h = hashFold(h, buildOrientationY);
    for (const uint64_t area : vec_reservedAreas) {
        h = hashFold(h, area);
    }
    for (const ModularEntityConfigurationNode* child : vec_attachmentPoints) {
        if (child != nullptr) {
            h += child->nodeHash();
        }
    }
    return h;
}

ModularEntityConfigurationNode::SearchResult ModularEntityConfigurationNode::findById(int32_t nodeId) {
    if (id == nodeId) {
        return {this, 0, 0};
    }
    for (size_t i = 0; i < vec_attachmentPoints.size(); ++i) {
        ModularEntityConfigurationNode* child = vec_attachmentPoints[i];
        if (child == nullptr) {
            continue;
        }
        // Children are tested from the parent because a node has no link upwards: only here are
        // the parent's id and the slot index known. The recursive call therefore never matches at
        // its own root, and its result already carries the right parent.
        if (child->id == nodeId) {
            return {child, id, static_cast<int32_t>(i)};
        }
        const SearchResult below = child->findById(nodeId);
        if (below.node != nullptr) {
            return below;
        }
    }
    return {};
}

// Adds to whatever the map already holds, so it must start empty for a plain count. Nodes without
// a template are counted under key 0.
void ModularEntityConfigurationNode::countModules(std::map<uint64_t, int32_t>& counts) const {
    counts[bot != nullptr ? bot->id : 0] += 1;
    for (const ModularEntityConfigurationNode* child : vec_attachmentPoints) {
        if (child != nullptr) {
            child->countModules(counts);
        }
    }
}

// A root with two modules, one of them carrying a third, gives 1 + 2 + 1 = 4.
int32_t ModularEntityConfigurationNode::nodeCount() const {
    int32_t count = 1;
    for (const ModularEntityConfigurationNode* child : vec_attachmentPoints) {
        if (child != nullptr) {
            count += child->nodeCount();
        }
    }
    return count;
}
