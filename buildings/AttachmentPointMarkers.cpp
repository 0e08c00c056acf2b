/*
 * Walks a modular building from its base through the attached modules and draws a box at each free
 * connection node for every module its options name. Options for the module in hand go into one
 * render list, the rest into another, and only the former compete for the spot nearest the aim
 * point. The box centre feeds the drawing, while the lowest corner cell and a combined turn go
 * into the result.
 */
#include <cmath>
#include <deque>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityData.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// Box mesh for options that name the module in hand; the next key draws options for other modules.
constexpr uint64_t FITTING_MODULE_MESH_KEY = 5;
constexpr uint64_t OTHER_MODULE_MESH_KEY = 0xE00000005ULL;

// Divides as float, so odd extents keep their half: 3 gives 1.5, where integer division would give
// 1.
float half(int32_t extent) {
    return static_cast<float>(extent) / 2.0f;
}

}  // namespace

void BuildingManager::renderModularBuildingAttachmentPoints(BuildableEntity& entity,
                                                            const BuildableObjectTemplate& module, const Float3& aim,
                                                            AttachmentPointMarkers& result) {
    // Cleared before the checks below, so each early return leaves a result with no markers from a
    // previous call.
    result = {};
    ModularEntityData* entityData = entity.getMED();
    if (entityData == nullptr) {
        return;
    }
    auto* base = dynamic_cast<ModularEntityBase*>(entityData->baseEntity());
    if (base == nullptr || base->isModuleLimitReached(module)) {
        return;
    }
    RenderInstanceBlockList& fitting =
        managedRenderingSystem.mrcs[static_cast<size_t>(managedRenderingSystem.getMrcIdx(FITTING_MODULE_MESH_KEY))].list;
    RenderInstanceBlockList& other =
        managedRenderingSystem.mrcs[static_cast<size_t>(managedRenderingSystem.getMrcIdx(OTHER_MODULE_MESH_KEY))].list;
    // The base's turn is used for every module in the walk, not the turn of the node's owner.
    const int32_t o = base->orientationY;
    // Also a cut-off: a fitting option this far away or farther is drawn and counted but never
    // becomes the nearest.
    float bestDistance = 10000.0f;

    // Breadth first from the base: attached modules are walked, free nodes drawn.
    std::deque<BuildableEntity*> queue{base};
    while (!queue.empty()) {
        BuildableEntity* owner = queue.front();
        queue.pop_front();
        ModularEntityData* ownerData = owner->getMED();
        if (ownerData == nullptr) {
            continue;
        }
        const auto& nodes = owner->buildableObjectTemplate->typeSpecificData.modularBuildingData.vec_connectionNodes;
        quor_assert(ownerData->vec_connectionNodes.size() == nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            quor_assert(ownerData->vec_connectionNodes.size() > i);
            if (ownerData->vec_connectionNodes.size() <= i) {
                break;
            }
            // A node with a module on it gets no marker; the module is queued so that its own free
            // nodes are looked at later.
            if (BuildableEntity* attached = ownerData->vec_connectionNodes[i]) {
                queue.push_back(attached);
                continue;
            }
            for (const ModularConnectionEntry& option : nodes[i].vec_entries) {
                const BuildableObjectTemplate* optionModule =
                    templateManager->umap_buildableObjectTemplates.find(option.moduleTemplateId);
                if (optionModule == nullptr) {
                    continue;
                }
                const Int3 w = owner->transformLocalToWorldPos(option.position);
                const Int3& size = optionModule->size;
                // An odd sum of quarter turns swaps the footprint's sides: base turn 1 plus option
                // rotation 2 is 3, so a 3 x 5 module covers 5 x 3.
                const bool quarterTurned = ((o + static_cast<int32_t>(option.rotation)) & 1) != 0;
                const int32_t ex = quarterTurned ? size.z : size.x;
                const int32_t ez = quarterTurned ? size.x : size.z;
                const float wx = static_cast<float>(w.x);
                const float wz = static_cast<float>(w.z);
                Float3 marker{0.0f, static_cast<float>(w.y), 0.0f};
                Int3 anchor = w;
                // The turned module can extend from w towards lower coordinates, so marker takes
                // the centre and anchor the lowest cell. With turn 2, w.x = 10 and ex = 3, the
                // cells are 8 to 10: marker.x is 10 - 1.5 + 1 = 9.5 and anchor.x is 10 + 1 - 3 =
                // 8.
                switch (o) {
                    case 1:
                        marker.x = wx + half(ex);
                        marker.z = wz - half(ez) + 1.0f;
                        anchor.z += 1 - ez;
                        break;
                    case 2:
                        marker.x = wx - half(ex) + 1.0f;
                        marker.z = wz - half(ez) + 1.0f;
                        anchor.x += 1 - ex;
                        anchor.z += 1 - ez;
                        break;
                    case 3:
                        marker.x = wx - half(ex) + 1.0f;
                        marker.z = wz + half(ez);
                        anchor.x += 1 - ex;
                        break;
                    default:
                        marker.x = wx + half(ex);
                        marker.z = wz + half(ez);
                        break;
                }
                // The extents are already swapped for the turn, so no rotation is applied. The
                // marker's y is the bottom of the box, not its middle.
                const Matrix4x4 transform = Matrix4x4::TRS(
                    marker, Quaternion{}, {static_cast<float>(ex), static_cast<float>(size.y), static_cast<float>(ez)});
                if (optionModule->id != module.id) {
                    other.add(transform);
                    continue;
                }
                fitting.add(transform);
                ++result.count;
                // Measured to the middle of the box in all three axes, unlike the marker, whose y
                // is the bottom.
                const float dx = aim.x - (static_cast<float>(anchor.x) + half(ex));
                const float dy = aim.y - (static_cast<float>(anchor.y) + half(size.y));
                const float dz = aim.z - (static_cast<float>(anchor.z) + half(ez));
                const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
                // Strictly less, so of two options at the same distance the one met first in the
                // walk stays.
                if (distance < bestDistance) {
                    bestDistance = distance;
                    result.nearestNodeIdx = static_cast<int32_t>(i);
                    result.nearestPosition = anchor;
                    // Wraps the sum back into 0 to 3: rotation 3 on a base turned by 2 gives 5,
                    // stored as 1.
                    const int32_t turn = static_cast<int32_t>(option.rotation) + o;
                    result.nearestOrientation = turn > 3 ? turn - 4 : turn;
                }
            }
        }
    }
}
