#include "logistics/TransportDroneEntity.h"

#include <cmath>

#include "entities/BuildableEntity.h"
#include "entities/ModularEntityBase.h"
#include "foundation/HashFold.h"
#include "logistics/DroneFlight.h"
#include "logistics/GenericLogisticsHandler.h"
#include "logistics/LogisticsEntityManager.h"
#include "logistics/LogisticsSystemManager.h"
#include "logistics/TransportDronePortEntity.h"
#include "templates/BuildableObjectTemplate.h"

void TransportDroneEntity::undock() {
    isDockedAtHome = false;
    managedGoRenderingFlags &= static_cast<uint16_t>(~RENDER_DOCKED);
}

uint64_t TransportDroneEntity::computeDesyncHash() const {
    return hashFold(hashFold(hashFold(0, isDockedAtHome ? 1 : 0), signExtended(idleTimerTicks)),
                    signExtended(itemCapacity));
}

void TransportDroneEntity::tickUpdate(uint64_t tick) {
    if (!hasTaskAssigned && (flags & (FLAG_AVAILABLE | FLAG_MUST_EMPTY_INVENTORY)) == 0 && carryingItems <= 0 &&
        port->isEnabled == 1 && port->hasTakeOffClearance()) {
        setAvailable(true);
    }
    if (idleTimerTicks > 0) {
        --idleTimerTicks;
        return;
    }
    managedGoRenderingFlags &= static_cast<uint16_t>(~RENDER_DELIVERED_TO_CONSTRUCTION);
    if (idleTimerTransition > 0) {
        --idleTimerTransition;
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
        hasDescendPermission = false;
        assignedInteractionPositionIdx = -1;
        pickUpTask.pickUpItems(*this);
        return;
    }
    BuildableEntity* owner = lem.ownerEntity;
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
    return {LogisticsTransportEntity::toSavegameData(), *this, {orientation.x, orientation.y, orientation.z, orientation.w}};
}

void TransportDroneEntity::initFromSavegameData(const TransportDroneEntityData& record) {
    LogisticsTransportEntity::initFromSavegameData(record.transportEntity);
    static_cast<TransportDroneState&>(*this) = record.drone;
    orientation = {record.orientation.x, record.orientation.y, record.orientation.z, record.orientation.w};
}
