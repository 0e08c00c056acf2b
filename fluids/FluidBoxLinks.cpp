// How a building's fluid boxes find the boxes around them: connectors turned as the
// building stands, and the building quadtree asked which building holds the cell a
// connector points into.
#include <algorithm>
#include <array>
#include <cmath>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

namespace Flag = FluidDirectionFlag;

// Indexed by direction, not by bit: the directions run +x, +y, +z, -x, -y, -z while the flags
// alternate the sign, so a shift would not do. Index 3 gives X_NEG (2), where 1 << 3 would be
// Y_NEG (8).
constexpr std::array<uint32_t, FLUID_BOX_DIRECTIONS> FLAG_OF_DIRECTION = {Flag::X_POS, Flag::Y_POS, Flag::Z_POS,
                                                                         Flag::X_NEG, Flag::Y_NEG, Flag::Z_NEG};

// A flag turned by a quarter turn about y, per orientation 1 to 3; 0 where the table has
// no entry.
uint32_t quarterTurned(uint32_t flag, uint8_t orientation) {
    struct Turn {
        uint32_t from;
        std::array<uint32_t, 3> to;
    };
    // Column k holds the result of k + 1 quarter turns, so each row is the first column applied
    // over and over: X_POS goes to Z_NEG, then X_NEG, then Z_POS. The y flags have no row because
    // a turn about y leaves them as they are.
    static constexpr Turn TURNS[] = {{Flag::X_POS, {Flag::Z_NEG, Flag::X_NEG, Flag::Z_POS}},
                                     {Flag::X_NEG, {Flag::Z_POS, Flag::X_POS, Flag::Z_NEG}},
                                     {Flag::Z_POS, {Flag::X_POS, Flag::Z_NEG, Flag::X_NEG}},
                                     {Flag::Z_NEG, {Flag::X_NEG, Flag::Z_POS, Flag::X_POS}}};
    for (const Turn& turn : TURNS) {
        if (turn.from == flag) {
            // The orientation must be 1 to 3 to stay inside the array; rotateConnectorFlag returns
            // before this call for 0 and for more than 3.
            return turn.to[orientation - 1];
        }
    }
    return 0;
}

Float3 unitVectorOf(uint32_t flag) {
    switch (flag) {
        case Flag::X_POS:
            return {1.0f, 0.0f, 0.0f};
        case Flag::X_NEG:
            return {-1.0f, 0.0f, 0.0f};
        case Flag::Y_POS:
            return {0.0f, 1.0f, 0.0f};
        case Flag::Y_NEG:
            return {0.0f, -1.0f, 0.0f};
        case Flag::Z_POS:
            return {0.0f, 0.0f, 1.0f};
        case Flag::Z_NEG:
            return {0.0f, 0.0f, -1.0f};
        default:
            return {};
    }
}

bool containsCell(const AABB& box, const Int3& cell) {
    return box.x <= cell.x && cell.x < box.x2 && box.y <= cell.y && cell.y < box.y2 && box.z <= cell.z &&
           cell.z < box.z2;
}

// The building whose box holds the block, or null.
bool isRegistered(const BuildableEntity& entity) {
    return buildingManager != nullptr && buildingManager->getEntityById(entity.id) != nullptr;
}

}  // namespace

uint32_t FluidBoxManager::getConnectorFlagFromArrayIdx(int idx) {
    // A bad index is logged and answered with X_POS, so the caller gets a valid flag in any case.
    if (idx < 0 || idx >= FLUID_BOX_DIRECTIONS) {
        logError("FluidBoxManager::getConnectorFlagFromArrayIdx: invalid idx");
        return Flag::X_POS;
    }
    return FLAG_OF_DIRECTION[static_cast<size_t>(idx)];
}

uint32_t FluidBoxManager::rotateConnectorFlag(uint32_t flag, const BuildableEntity& building) {
    if (building.buildableObjectTemplate->canBeRotatedAroundXAxis) {
        // A building that can tip about x is turned by its quaternion, so a y flag may end up
        // horizontal here. The rotated unit vector is rounded because float rotation gives values
        // such as 0.9999999, which would fail the exact comparisons below; x is tested before y
        // and y before z.
        const Float3 turned = building.orientationUnlocked.rotateVector(unitVectorOf(flag));
        const float x = std::round(turned.x);
        const float y = std::round(turned.y);
        const float z = std::round(turned.z);
        if (x == 1.0f) return Flag::X_POS;
        if (x == -1.0f) return Flag::X_NEG;
        if (y == 1.0f) return Flag::Y_POS;
        if (y == -1.0f) return Flag::Y_NEG;
        if (z == 1.0f) return Flag::Z_POS;
        if (z == -1.0f) return Flag::Z_NEG;
        logError("FluidBoxManager::rotateConnectorFlag: FAILED FOR QUATERNION ROTATION!");
        return flag;
    }
    const uint8_t orientation = building.orientationY;
    if (flag == Flag::Y_POS || flag == Flag::Y_NEG || orientation == 0) {
        return flag;
    }
    if (orientation > 3) {
        logError("FluidBoxManager::rotateConnectorFlag: INVALID Y-ROT!");
        return flag;
    }
    const uint32_t turned = quarterTurned(flag, orientation);
    if (turned != 0) {
        return turned;
    }
    // Reached only when the flag is not one single direction, such as 0 or X_POS + Z_POS (17), for
    // which quarterTurned has no row. The text is chosen by orientation and the flag is returned
    // unturned.
    static constexpr const char* FAILURES[] = {"FluidBoxManager::rotateConnectorFlag: FAILED FOR Y-ROTATION ZNEG!",
                                               "FluidBoxManager::rotateConnectorFlag: FAILED FOR Y-ROTATION XNEG!",
                                               "FluidBoxManager::rotateConnectorFlag: FAILED FOR Y-ROTATION ZPOS!"};
    logError("{}", FAILURES[orientation - 1]);
    return flag;
}

Int3 FluidBoxManager::stepAlongFlag(const Int3& cell, uint32_t flag) {
    switch (flag) {
        case Flag::X_POS:
            return {cell.x + 1, cell.y, cell.z};
        case Flag::X_NEG:
            return {cell.x - 1, cell.y, cell.z};
        case Flag::Y_POS:
            return {cell.x, cell.y + 1, cell.z};
        case Flag::Y_NEG:
            return {cell.x, cell.y - 1, cell.z};
        case Flag::Z_POS:
            return {cell.x, cell.y, cell.z + 1};
        case Flag::Z_NEG:
            return {cell.x, cell.y, cell.z - 1};
        default:
            return cell;
    }
}

// Both ends must agree: the connector has to sit in the target cell and, turned with this
// building, point back at the source. For source (4,0,0) and target (5,0,0) only a connector at
// (5,0,0) that faces X_NEG fits. The first fit in box order wins; idx is written only on success.
bool FluidBoxManager::findFluidBoxWithConnector(const Int3& source, const Int3& target,
                                                std::span<const uint64_t> pipeGroups, int32_t* idx) const {
    const auto& entries = parentEntity->buildableObjectTemplate->vec_fluidBoxes;
    for (const FluidBox& box : vec_fluidBoxes) {
        if (box.templateDataIdx < 0 || static_cast<size_t>(box.templateDataIdx) >= entries.size()) {
            continue;
        }
        const auto& connectors = entries[static_cast<size_t>(box.templateDataIdx)].vec_connectors;
        for (const FluidBoxConnectorTemplate& connector : connectors) {
            if (std::find(pipeGroups.begin(), pipeGroups.end(), connector.pipeGroupId) == pipeGroups.end()) {
                continue;
            }
            const Int3 cell = parentEntity->transformLocalToWorldPos(connector.position);
            const Int3 facing = stepAlongFlag(cell, rotateConnectorFlag(connector.connectorFlag, *parentEntity));
            if (cell == target && facing == source) {
                *idx = box.templateDataIdx;
                return true;
            }
        }
    }
    return false;
}

// Rebuilds the links of this manager's own boxes from the world; setLink is called on no
// neighbour's box, so the building across has to refresh too for the link to exist on both sides.
// An owner missing from the building manager is logged, and the refresh still goes on.
void FluidBoxManager::refreshFluidBoxLinks() {
    if (!isRegistered(*parentEntity)) {
        logError("Refresh links called on fluid box entity which is no longer in building manager.");
    }
    const auto& entries = parentEntity->buildableObjectTemplate->vec_fluidBoxes;
    for (FluidBox& box : vec_fluidBoxes) {
        // All six go first, so a box with a bad template index, or a side that finds no partner
        // below, ends up unlinked and holds no pointer to a box that is gone.
        for (int d = 0; d < FLUID_BOX_DIRECTIONS; ++d) {
            box.setLink(d, nullptr, 0);
        }
        if (box.templateDataIdx < 0 || static_cast<size_t>(box.templateDataIdx) >= entries.size()) {
            continue;
        }
        const auto& connectors = entries[static_cast<size_t>(box.templateDataIdx)].vec_connectors;
        for (int d = 0; d < FLUID_BOX_DIRECTIONS; ++d) {
            const uint32_t flag = getConnectorFlagFromArrayIdx(d);
            // Links are kept by world direction, so each connector is turned before it is
            // compared: with orientation 1 a template X_POS connector serves Z_NEG, index 5. When
            // several connectors turn to the same direction, only the first is used.
            const auto connector = std::find_if(connectors.begin(), connectors.end(), [&](const auto& c) {
                return rotateConnectorFlag(c.connectorFlag, *parentEntity) == flag;
            });
            if (connector == connectors.end()) {
                continue;
            }
            const Int3 source = parentEntity->transformLocalToWorldPos(connector->position);
            const Int3 target = stepAlongFlag(source, flag);
            const uint64_t group[] = {connector->pipeGroupId};
            int32_t idx = 0;
            BuildableEntity* neighbour = buildingAtBlock(target);
            // The owner's own cells are searched below, and only for another box: a box
            // never links to itself through its building.
            if (neighbour != nullptr && neighbour != parentEntity &&
                neighbour->buildableObjectTemplate->hasFluidBoxManager) {
                if (!isRegistered(*neighbour)) {
                    logError("FluidBox is being connected to an entity which is not registered in the building "
                             "manager.");
                }
                FluidBoxManager* boxes = neighbour->fbm.get();
                if (boxes != nullptr && boxes->findFluidBoxWithConnector(source, target, group, &idx)) {
                    // The index found is a template index; it serves as a position because boxes
                    // are stored in template order.
                    box.setLink(d, boxes->findFluidBox(static_cast<uint32_t>(idx)), idx);
                }
            } else if (containsCell(parentEntity->aabb, target) && vec_fluidBoxes.size() > 1 &&
                       findFluidBoxWithConnector(source, target, group, &idx)) {
                box.setLink(d, findFluidBox(static_cast<uint32_t>(idx)), idx);
            }
        }
    }
}

// IO boxes name both cells themselves: pointA is the connector's own cell and pointB the one it
// reaches into, so no flag is turned. A fluid box across is looked for first, an IO box only if
// none faces this point.
void FluidBoxManager::refreshIOFluidBoxLinks() {
    const auto& entries = parentEntity->buildableObjectTemplate->vec_ioFluidBoxes;
    for (IOFluidBox& box : vec_ioFluidBoxes) {
        for (FluidBoxConnection& connection : box.vec_connections) {
            connection.disconnect(&box);
        }
        if (box.templateIdx < 0 || static_cast<size_t>(box.templateIdx) >= entries.size()) {
            continue;
        }
        const auto& points = entries[static_cast<size_t>(box.templateIdx)].vec_connectors;
        // Slot k belongs to template point k; the smaller count keeps both reads in range if the
        // two lists differ in length.
        const size_t slots = std::min(box.vec_connections.size(), points.size());
        for (size_t k = 0; k < slots; ++k) {
            const IOFluidBoxConnectorTemplate& point = points[k];
            const Int3 origin = parentEntity->transformLocalToWorldPos(point.pointA);
            const Int3 target = parentEntity->transformLocalToWorldPos(point.pointB);
            BuildableEntity* neighbour = buildingAtBlock(target);
            if (neighbour == nullptr || !neighbour->buildableObjectTemplate->hasFluidBoxManager || !neighbour->fbm) {
                continue;
            }
            FluidBoxManager& boxes = *neighbour->fbm.get();
            FluidBoxConnection& slot = box.vec_connections[k];
            const uint64_t group[] = {point.pipeGroupId};
            int32_t idx = 0;
            // The fluid box must have a connector in pointB's cell that points at pointA's.
            // stepAlongFlag moves one cell, so the two points must be direct neighbours along an
            // axis to match.
            if (boxes.findFluidBoxWithConnector(origin, target, group, &idx)) {
                if (FluidBox* found = boxes.findFluidBox(static_cast<uint32_t>(idx))) {
                    slot.fluidBox = found;
                    // The other manager notes this box once for each connection made, as a raw
                    // pointer into vec_ioFluidBoxes, which holds only as long as that vector is
                    // not refilled.
                    boxes.vec_connectedIOFluidBoxes.push_back(&box);
                }
                continue;
            }
            // An IO box across: the first point of the same group that faces this one ends
            // the search, joined only when an output meets an input.
            const auto& otherEntries = neighbour->buildableObjectTemplate->vec_ioFluidBoxes;
            bool searched = false;
            for (IOFluidBox& other : boxes.vec_ioFluidBoxes) {
                if (other.templateIdx < 0 || static_cast<size_t>(other.templateIdx) >= otherEntries.size()) {
                    continue;
                }
                const auto& otherPoints = otherEntries[static_cast<size_t>(other.templateIdx)].vec_connectors;
                for (const IOFluidBoxConnectorTemplate& q : otherPoints) {
                    // The points must mirror each other: with origin (2,0,0) and target (3,0,0),
                    // the other point needs pointA (3,0,0) and pointB (2,0,0).
                    if (q.pipeGroupId != point.pipeGroupId ||
                        neighbour->transformLocalToWorldPos(q.pointA) != target ||
                        neighbour->transformLocalToWorldPos(q.pointB) != origin) {
                        continue;
                    }
                    // Two inputs or two outputs stay apart, yet the search still ends here. Only
                    // this side's slot is set; the other box fills its own when its manager
                    // refreshes.
                    if (other.isInput != box.isInput) {
                        slot.ioFluidBox = &other;
                    }
                    searched = true;
                    break;
                }
                if (searched) {
                    break;
                }
            }
        }
    }
}
