/*
 * Walks the conveyors, the balancers and the segment graph, and in a second entry point the
 * loaders, and turns what it finds into boxes in numbered debug queues. The helpers work out
 * place, yaw and queue; queueMarker joins place, yaw and scale into one matrix and hands it to the
 * building manager. Buildings and segments are only read and nothing is kept between calls, so
 * each call queues its whole picture again.
 */
#include "belts/BeltDebugMarkers.h"

#include <cmath>
#include <numbers>

#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "belts/ConveyorSegmentGraph.h"
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "foundation/IdOrder.h"

namespace {

constexpr Float3 UNIT_SCALE{1.0f, 1.0f, 1.0f};
constexpr Float3 FLAG_SCALE{0.25f, 0.1f, 0.25f};
// Height above the block's lower corner: a flag hangs 1.1 over the block's centre, clear of the
// piece markers, which are lifted by at most 0.25.
constexpr float FLAG_LIFT = 1.6f;

void queueMarker(BuildingManager& manager, uint32_t queue, const Float3& position, float yaw, const Float3& scale) {
    manager.debugRenderer_queueDrawMeshInstance(
        queue, Matrix4x4::TRS(position, eulerDegreesToQuaternion(0.0f, yaw, 0.0f), scale));
}

Float3 offsetFrom(const Int3& block, float dx, float dy, float dz) {
    return {static_cast<float>(block.x) + dx, static_cast<float>(block.y) + dy, static_cast<float>(block.z) + dz};
}

// Quarter turns less one: orientation 0 gives -90 degrees, 1 gives 0, 2 gives 90 and 3 gives 180.
float straightYaw(uint8_t orientation) {
    return static_cast<float>(orientation) * 90.0f - 90.0f;
}

// A piece at its block's centre, lifted: curves as a half-size box turned across the
// bend, slopes not at all, anything else as a block along the belt.
void queueBeltMarker(BuildingManager& manager, uint32_t queue, const Int3& block, uint8_t orientation, uint8_t type,
                     float lift) {
    const Float3 centre = offsetFrom(block, 0.5f, 0.5f + lift, 0.5f);
    const float turn = static_cast<float>(orientation) * 90.0f;
    switch (type) {
        case ConveyorType::CURVE_FROM_NEGATIVE_Z:
            queueMarker(manager, queue, centre, turn - 135.0f, {0.5f, 1.0f, 0.5f});
            break;
        case ConveyorType::CURVE_FROM_POSITIVE_Z:
            queueMarker(manager, queue, centre, turn - 45.0f, {0.5f, 1.0f, 0.5f});
            break;
        case ConveyorType::SLOPE_RISING:
        case ConveyorType::SLOPE_FALLING:
            break;
        default:
            queueMarker(manager, queue, centre, straightYaw(orientation), UNIT_SCALE);
            break;
    }
}

bool isQueuedForMerge(const BeltLineTemplate& piece) {
    return piece.relatedSegment != nullptr && piece.relatedSegment->isMarkedForMerge;
}

// Set at 0.25 instead of 0.5, because a loader flag has the same height and size and would cover
// it on a conveyor that has both.
void queueMergeFlag(BuildingManager& manager, const Int3& block) {
    queueMarker(manager, 7, offsetFrom(block, 0.25f, FLAG_LIFT, 0.25f), 0.0f, FLAG_SCALE);
}

// The default also takes in a balancer input, which gets no arrow in queueSegmentMarkers.
uint32_t outputEndQueue(SegmentConnection::ConnectionType type) {
    switch (type) {
        case SegmentConnection::ConnectionType::NONE:
            return 3;
        case SegmentConnection::ConnectionType::SIDE_LOADER:
            return 7;
        default:
            return 5;
    }
}

// The list starts at the output end, so the head piece supplies the origin and target of the
// outgoing connection. A segment without pieces, or with a head node that has no piece, draws
// nothing.
void queueSegmentMarkers(BuildingManager& manager, const ConveyorSegment& segment) {
    const BeltLineTemplateNode* headNode = segment.cll_beltLineTemplates.head;
    if (headNode == nullptr || headNode->beltLineTemplate == nullptr) {
        return;
    }
    const BeltLineTemplate& head = *headNode->beltLineTemplate;
    const Int3& origin = head.connectionData_outputOriginPos;
    const SegmentConnection::ConnectionType type = segment.outputConnection.connectionType;
    queueMarker(manager, outputEndQueue(type), offsetFrom(origin, 0.5f, 0.85f, 0.5f), straightYaw(head.orientationY),
                {0.15f, 0.15f, 0.15f});
    if (type == SegmentConnection::ConnectionType::DIRECT_CONNECTION ||
        type == SegmentConnection::ConnectionType::SIDE_LOADER) {
        const Int3& target = head.connectionData_outputTargetPos;
        const float dx = static_cast<float>(origin.x - target.x);
        const float dz = static_cast<float>(origin.z - target.z);
        const float length = std::sqrt(dx * dx + static_cast<float>(origin.y - target.y) *
                                                     static_cast<float>(origin.y - target.y) +
                                       dz * dz);
        // The test keeps a length of 0 out of the division. A target one block away along x gives
        // acos(0), 90 degrees; an origin one block further along z than its target gives acos(1),
        // 0 degrees.
        const float yaw = length > 0.0f ? std::acos(dz / length) * 180.0f / std::numbers::pi_v<float> : 0.0f;
        const Float3 middle{static_cast<float>(origin.x + target.x) / 2.0f + 0.5f, static_cast<float>(origin.y) + 0.85f,
                            static_cast<float>(origin.z + target.z) / 2.0f + 0.5f};
        queueMarker(manager, 4, middle, yaw, UNIT_SCALE);
    }
    // Lifted by 0.25, the pieces stay visible above the queue 0 boxes of the same blocks. A node
    // without a piece is passed over.
    for (const BeltLineTemplateNode* node = headNode; node != nullptr; node = node->links.next) {
        if (const BeltLineTemplate* piece = node->beltLineTemplate) {
            queueBeltMarker(manager, node == headNode ? 1 : 2, piece->worldPos, piece->orientationY,
                            piece->conveyorType, 0.25f);
        }
    }
}

}  // namespace

void dbg_visualizeConveyorSegments(BuildingManager& manager) {
    for (BuildableEntity* entity : valuesInIdOrder(manager.umap_conveyors)) {
        const auto& conveyor = static_cast<const ConveyorEntity&>(*entity);
        const Int3 block{conveyor.aabb.x, conveyor.aabb.y, conveyor.aabb.z};
        queueBeltMarker(manager, 0, block, conveyor.orientationY, conveyor.conveyorType, 0.0f);
        if (conveyor.beltLoaderInterface.attachedLoader != nullptr) {
            queueMarker(manager, 6, offsetFrom(block, 0.5f, FLAG_LIFT, 0.5f), 0.0f, FLAG_SCALE);
        }
        if (isQueuedForMerge(conveyor.beltLineTemplate)) {
            queueMergeFlag(manager, block);
        }
    }
    for (BuildableEntity* entity : valuesInIdOrder(manager.umap_conveyorBalancers)) {
        const auto& balancer = static_cast<const ConveyorBalancerEntity&>(*entity);
        // Each side is a belt piece with its own block and segment, so merges are flagged per
        // side, while the yaw is the balancer's for all four.
        for (const BeltLineTemplate* side : {&balancer.beltLineTemplate_outLeft, &balancer.beltLineTemplate_outRight,
                                             &balancer.beltLineTemplate_inLeft, &balancer.beltLineTemplate_inRight}) {
            queueMarker(manager, 0, offsetFrom(side->worldPos, 0.5f, 0.5f, 0.5f), straightYaw(balancer.orientationY),
                        UNIT_SCALE);
            if (isQueuedForMerge(*side)) {
                queueMergeFlag(manager, side->worldPos);
            }
        }
    }
    if (conveyorSegmentGraph != nullptr) {
        for (const auto& [id, segment] : conveyorSegmentGraph->map_conveyorSegments) {
            queueSegmentMarkers(manager, *segment);
        }
    }
}

void dbg_loaderSleepStates(BuildingManager& manager) {
    for (BuildableEntity* entity : valuesInIdOrder(manager.umap_loaders)) {
        const auto& loader = static_cast<const LoaderEntity&>(*entity);
        const Float3 centre = offsetFrom(loader.transformLocalToWorldPos({0, 1, 0}), 0.5f, 0.5f, 0.5f);
        // Both states are read through the bound building, so an unbound loader gets one flat box
        // and is left before they are touched.
        if (loader.relatedBuilding.ptr == nullptr) {
            queueMarker(manager, 6, centre, 0.0f, {0.8f, 0.2f, 0.8f});
            continue;
        }
        // The input state's marker on one side of the centre, the output state's on the
        // other, along the loader's axis.
        float along = 0.25f;
        bool alongX = true;
        // The step points from input to output: +x for orientation 0, -z for 1, -x for 2 and +z
        // for 3. At orientation 1 the output box sits at z - 0.25 and the input box at z + 0.25.
        switch (loader.orientationY) {
            case 1:
                along = -0.25f;
                alongX = false;
                break;
            case 2:
                along = -0.25f;
                break;
            case 3:
                alongX = false;
                break;
            default:
                break;
        }
        const Float3 step = alongX ? Float3{along, 0.0f, 0.0f} : Float3{0.0f, 0.0f, along};
        const Float3 input{centre.x - step.x, centre.y, centre.z - step.z};
        const Float3 output{centre.x + step.x, centre.y, centre.z + step.z};
        // Both boxes use the same two queues, so size tells them apart: 0.4 for the input, 0.2 for
        // the output.
        queueMarker(manager, loader.relatedBuilding->inputLoaderState != 0 ? 5 : 3, input, 0.0f, {0.4f, 0.4f, 0.4f});
        queueMarker(manager, loader.relatedBuilding->outputLoaderState != 0 ? 5 : 3, output, 0.0f,
                    {0.2f, 0.2f, 0.2f});
    }
}
