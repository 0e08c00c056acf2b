/*
 * Flies one drone through its tasks, one step per tickUpdate call. An idle wait comes first, then
 * a glide, and only when both have run out does the drone fly: to the pick-up party, then to the
 * drop-off party, or to its dock when it has no task. approach heads for the party's general
 * point, asks for a landing place once near, and on arrival starts the wait and glide before
 * handOver deals with the items. The port pointer must stay valid, since availability, dock
 * position and load defaults are read through it.
 */
#include "logistics/TransportDroneEntity.h"

#include <algorithm>
#include <cmath>

#include "entities/BuildableEntity.h"
#include "entities/ModularEntityBase.h"
#include "foundation/HashFold.h"
#include "foundation/SavedValues.h"
#include "logistics/DroneFlight.h"
#include "logistics/GenericLogisticsHandler.h"
#include "logistics/LogisticsEntityManager.h"
#include "logistics/LogisticsSystemManager.h"
#include "logistics/TransportDronePortEntity.h"
#include "templates/BuildableObjectTemplate.h"


// The member and the render bit change together here, as they do on docking in tickUpdate. The
// position stays as it is until the next flight step.
void TransportDroneEntity::undock() {
    isDockedAtHome = false;
    managedGoRenderingFlags &= static_cast<uint16_t>(~RENDER_DOCKED);
}

uint64_t TransportDroneEntity::computeDesyncHash() const {
    return hashFold(hashFold(hashFold(0, isDockedAtHome ? 1 : 0), signExtended(idleTimerTicks)),
                    signExtended(itemCapacity));
}

void TransportDroneEntity::tickUpdate(uint64_t tick) {
    // Runs ahead of the timers, so a drone still waiting or gliding can already be offered. A
    // drone with FLAG_AVAILABLE set skips the call, so it is not repeated every tick.
    if (!hasTaskAssigned && (flags & (FLAG_AVAILABLE | FLAG_MUST_EMPTY_INVENTORY)) == 0 && carryingItems <= 0 &&
        port->isEnabled == 1 && port->hasTakeOffClearance()) {
        setAvailable(true);
    }
    if (idleTimerTicks > 0) {
        --idleTimerTicks;
        return;
    }
    // Cleared only once the wait is over, so the bit set in handOver lasts through the idle time.
    // The port writes render data before it ticks its drones, so a delivery without idle time
    // still shows the bit in one update.
    managedGoRenderingFlags &= static_cast<uint16_t>(~RENDER_DELIVERED_TO_CONSTRUCTION);
    if (idleTimerTransition > 0) {
        --idleTimerTransition;
        // t is the share of the glide still to come, taken after the decrement: of 120 ticks the
        // first step has 119/120 and stays near the origin, and the last has 0 and ends exactly on
        // the target. The divisor is above 0 because a glide starts with both numbers equal and a
        // load bounds one by the other.
        const float t = static_cast<float>(idleTimerTransition) / static_cast<float>(idleTimerTransitionTotal);
        const auto lerp = [t](float to, float from) { return t == 0.0f ? to : (t == 1.0f ? from : to + (from - to) * t); };
        position = {lerp(transitionTargetPos.x, transitionOriginPos.x), lerp(transitionTargetPos.y, transitionOriginPos.y),
                    lerp(transitionTargetPos.z, transitionOriginPos.z)};
        return;
    }
    if (!hasTaskAssigned) {
        if (isDockedAtHome) {
            return;
        }
        // A local permission that starts true, so the flight home leaves hasDescendPermission
        // alone.
        bool permission = true;
        if (moveDroneTowardsTarget(position, orientation, travelHeight, travelSpeed_mPerSec, rotationSpeedDegreePerSec,
                                   port->dockPosition(droneIdx), true, dockingOrientationY,
                                   static_cast<int64_t>(tick), permission, nullptr)) {
            isDockedAtHome = true;
            managedGoRenderingFlags |= RENDER_DOCKED;
        }
        return;
    }
    if (!pickUpCompleted) {
        approach(pickUpTask.getLEM(), tick, true);
    } else {
        approach(dropOffTask.getLEM(), tick, false);
    }
}

void TransportDroneEntity::approach(LogisticsEntityManager* lem, uint64_t tick, bool pickUp) {
    if (lem == nullptr) {
        return;
    }
    const auto flightTick = static_cast<int64_t>(tick);
    if (assignedInteractionPositionIdx < 0) {
        const Float3 point = lem->genericInteractionPoint;
        // A party without landing places (a construction site): the drone lands at its
        // general point and hands over there, without turning, waiting or gliding. There is
        // no point to ration descents by, so the descent is taken without asking.
        if (lem->vec_interactionPoints.empty()) {
            if (moveDroneTowardsTarget(position, orientation, travelHeight, travelSpeed_mPerSec,
                                       rotationSpeedDegreePerSec, point, false, 0.0f, flightTick, hasDescendPermission,
                                       nullptr)) {
                handOver(*lem, pickUp);
            }
            return;
        }
        // The result is ignored, as this flight only brings the drone near. Distance is measured
        // without height, so offsets of 3 and 4 count as 5. A negative answer from
        // assignInteractionPoint leaves the drone in this branch, and the next tick tries again.
        bool permission = true;
        moveDroneTowardsTarget(position, orientation, travelHeight, travelSpeed_mPerSec, rotationSpeedDegreePerSec,
                               point, false, 0.0f, flightTick, permission, nullptr);
        const float offX = position.x - point.x;
        const float offZ = position.z - point.z;
        if (std::sqrt(offX * offX + offZ * offZ) <= lem->interactionPointAssignmentDistance) {
            assignedInteractionPositionIdx = lem->assignInteractionPoint();
        }
        return;
    }
    const int32_t idx = assignedInteractionPositionIdx;
    const Float3 target = lem->getInteractionPosition(idx);
    const bool validIdx = static_cast<size_t>(idx) < lem->vec_interactionPoints.size();
    const bool useRotation = validIdx && lem->vec_interactionPoints[static_cast<size_t>(idx)].useTargetRotation;
    const float rotation = validIdx ? lem->vec_interactionPoints[static_cast<size_t>(idx)].targetRotationY : 0.0f;
    if (!moveDroneTowardsTarget(position, orientation, travelHeight, travelSpeed_mPerSec, rotationSpeedDegreePerSec,
                                target, useRotation, rotation, flightTick, hasDescendPermission, lem)) {
        return;
    }
    // The wait and glide stored here begin with the next tick, because tickUpdate checks them
    // before any flight. The drone turns to its next party or its dock only after both.
    startPostInteraction(*lem, idx);
    handOver(*lem, pickUp);
}

void TransportDroneEntity::startPostInteraction(LogisticsEntityManager& lem, int32_t idx) {
    idleTimerTicks = lem.getPostInteractionIdleTicks(idx);
    Float3 glideTarget;
    int32_t glideTicks = 0;
    if (lem.isPostInteractionTransitionEnabled(idx, &glideTarget, &glideTicks)) {
        idleTimerTransition = glideTicks;
        idleTimerTransitionTotal = glideTicks;
        transitionTargetPos = glideTarget;
        transitionOriginPos = position;
    }
}

void TransportDroneEntity::handOver(LogisticsEntityManager& lem, bool pickUp) {
    if (pickUp) {
        // Permission and landing place belong to the pick-up party. With the index back at -1,
        // approach starts at the drop-off party from its general point.
        hasDescendPermission = false;
        assignedInteractionPositionIdx = -1;
        pickUpTask.pickUpItems(*this);
        return;
    }
    BuildableEntity* owner = lem.ownerEntity;
    // The kind is checked first, so the dynamic_cast runs for modular bases alone, and only one in
    // state 1 sets the bit.
    if (owner != nullptr && isModularBuildingOfKind(*owner->buildableObjectTemplate, ModularBuildingKind::BASE)) {
        if (const auto* site = dynamic_cast<const ModularEntityBase*>(owner); site != nullptr && site->mbState == 1) {
            managedGoRenderingFlags |= RENDER_DELIVERED_TO_CONSTRUCTION;
        }
    }
    if (owner != nullptr) {
        lastDeliveryTargetEntityId = owner->id;
    } else {
        lastDeliveryTargetEntityId = lem.ownerHandler != nullptr ? lem.ownerHandler->id : 0;
    }
    completeDropOff();
}

TransportDroneEntityData TransportDroneEntity::toSavegameData() const {
    // *this is cut down to its TransportDroneState part. The rotation goes out a second time as
    // plain x, y, z and w, and that copy is the one a load reads.
    return {LogisticsTransportEntity::toSavegameData(), *this, {orientation.x, orientation.y, orientation.z, orientation.w}};
}

// Works in two passes: members first get a new drone's values from the port's template, then the
// saved numbers that pass their range checks replace them. The base part comes first because its
// carried and reserved amounts are checked further down.
void TransportDroneEntity::initFromSavegameData(const TransportDroneEntityData& record) {
    LogisticsTransportEntity::initFromSavegameData(record.transportEntity);
    const TransportDroneState& saved = record.drone;
    droneIdx = saved.droneIdx;
    // A refused value keeps what a new drone of the port has.
    const auto& data = port->buildableObjectTemplate->typeSpecificData.transportDronePortData;
    itemCapacity = std::max(data.droneItemCapacity, 0);
    travelHeight = data.droneTravelHeight;
    travelSpeed_mPerSec = data.droneTravelSpeed_mPerSec;
    rotationSpeedDegreePerSec = data.droneRotationSpeedDegreePerSec;
    dockingOrientationY = static_cast<float>(port->orientationY % 4) * 90.0f;
    position = port->dockPosition(droneIdx);
    orientation = eulerDegreesToQuaternion(0.0f, dockingOrientationY, 0.0f);
    isDockedAtHome = saved.isDockedAtHome;
    lastDeliveryTargetEntityId = saved.lastDeliveryTargetEntityId;
    managedGoRenderingFlags = saved.managedGoRenderingFlags;
    // The flight squares its coordinates and divides by its distances and the glide's
    // length: every saved number finite and far from the float range's end, a glide no
    // longer than its whole, else refused with the drone's default kept.
    const auto flightValue = [this](float& member, float value, const char* field) {
        takeSavedValue(member, value, -DRONE_FLIGHT_VALUE_LIMIT, DRONE_FLIGHT_VALUE_LIMIT, field, id);
    };
    const auto flightPoint = [this](Float3& member, const Float3& value, const char* field) {
        takeSavedPoint(member, value, DRONE_FLIGHT_VALUE_LIMIT, field, id);
    };
    flightPoint(position, saved.position, "transport drone position");
    flightPoint(transitionTargetPos, saved.transitionTargetPos, "transport drone transitionTargetPos");
    flightPoint(transitionOriginPos, saved.transitionOriginPos, "transport drone transitionOriginPos");
    flightValue(travelHeight, saved.travelHeight, "transport drone travelHeight");
    flightValue(travelSpeed_mPerSec, saved.travelSpeed_mPerSec, "transport drone travelSpeed_mPerSec");
    flightValue(rotationSpeedDegreePerSec, saved.rotationSpeedDegreePerSec, "transport drone rotationSpeedDegreePerSec");
    flightValue(dockingOrientationY, saved.dockingOrientationY, "transport drone dockingOrientationY");
    takeSavedValue(idleTimerTicks, saved.idleTimerTicks, 0, INT32_MAX, "transport drone idleTimerTicks", id);
    takeSavedValue(idleTimerTransitionTotal, saved.idleTimerTransitionTotal, 0, INT32_MAX,
                   "transport drone idleTimerTransitionTotal", id);
    // The total is read first because it is the upper bound here: with a total of 120, a saved 130
    // is refused and the 0 of a new drone stays.
    takeSavedValue(idleTimerTransition, saved.idleTimerTransition, 0, idleTimerTransitionTotal,
                   "transport drone idleTimerTransition", id);
    takeSavedValue(itemCapacity, saved.itemCapacity, 0, std::max(data.droneItemCapacity, 0),
                   "transport drone itemCapacity", id);
    // Summed over a task's carriers and taken from: no more than the drone holds.
    const int32_t carried = carryingItems;
    const int32_t reserved = reservedItems();
    // Zeroed so that a refused amount leaves an empty hold: with a capacity of 50, a saved 80 ends
    // as 0, not 50. itemCapacity has to be settled by now, as it is the bound.
    carryingItems = 0;
    int32_t checkedReserved = 0;
    takeSavedValue(carryingItems, carried, 0, itemCapacity, "transport drone carryingItems", id);
    takeSavedValue(checkedReserved, reserved, 0, itemCapacity, "transport drone reservedItems", id);
    setReservedItems(checkedReserved);
    const QuaternionData& turn = record.orientation;
    // One sum tests all four parts: a NaN, an infinite part or an overflowing square makes it
    // non-finite, and four zeros make it 0. In those cases the docking rotation set above stays.
    const float norm = turn.x * turn.x + turn.y * turn.y + turn.z * turn.z + turn.w * turn.w;
    if (std::isfinite(norm) && norm > 0.0f) {
        orientation = {turn.x, turn.y, turn.z, turn.w};
    } else {
        logError("savegame: orientation of transport drone {} refused", id);
    }
}
