/*
 * Keeps the airspace above a drone building reserved and turns its template points into landing
 * places. A building without its column calls waitForTakeOffColumn tick after tick until area is
 * filled; after a load, savedTakeOffColumn turns the saved id back into that pointer. The caller
 * keeps the pointer and the timer, so nothing is remembered here between calls.
 */
#include "logistics/TakeOffColumn.h"

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "foundation/Log.h"
#include "logistics/LogisticsEntityManager.h"
#include "templates/BuildingTypeSpecificData.h"

void waitForTakeOffColumn(const BuildableEntity& building, int32_t height, ReservedArea*& area, int32_t& timer) {
    if (timer > 0) {
        --timer;
        return;
    }
    if (buildingManager != nullptr) {
        AABB column;
        // With height 210 the box starts at 256 - 210 = 46, the building's top.
        column.set(building.aabb.x, TAKE_OFF_WORLD_TOP - height, building.aabb.z, building.aabb.wx, height,
                   building.aabb.wz);
        if (buildingManager->getOccupancyFlagsForAABB(column, nullptr) == 0) {
            area = buildingManager->reserveArea(column);
        }
    }
    // Also reached without a building manager. The next 300 calls only count down, and the one
    // after them probes again.
    if (area == nullptr) {
        timer = TAKE_OFF_PROBE_INTERVAL_TICKS;
    }
}

ReservedArea* savedTakeOffColumn(uint64_t reservedAreaId, const char* missingText) {
    if (reservedAreaId == 0 || buildingManager == nullptr) {
        return nullptr;
    }
    ReservedArea* area = buildingManager->getReservedAreaById(reservedAreaId);
    if (area == nullptr) {
        logError("{}", missingText);
    }
    return area;
}

void addLandingPoints(const BuildableEntity& building, LogisticsEntityManager& lem,
                      const std::vector<InteractionPoint>& points, int32_t idleTicks, int32_t landingTicks) {
    const auto cellCentre = [&building](const Int3& local) {
        const Int3 cell = building.transformLocalToWorldPos(local);
        return Float3{static_cast<float>(cell.x) + 0.5f, static_cast<float>(cell.y), static_cast<float>(cell.z) + 0.5f};
    };
    for (const InteractionPoint& point : points) {
        const auto index = static_cast<int32_t>(lem.vec_interactionPoints.size());
        LogisticsInteractionPoint& landing = lem.vec_interactionPoints.emplace_back();
        landing.interactionPosition = cellCentre(point.position);
        landing.useTargetRotation = true;
        // Three quarter turns and a point value of 180 give 270 + 180 = 450, which the loop brings
        // to 90.
        landing.targetRotationY = static_cast<float>(building.orientationY % 4) * 90.0f + point.value;
        while (landing.targetRotationY > 360.0f) {
            landing.targetRotationY -= 360.0f;
        }
        landing.postInteractionIdleTicks = idleTicks;
        landing.landingPermissionTimerTicks = landingTicks;
        lem.enablePostInteractionTransition(index, cellCentre(point.direction), static_cast<int32_t>(point.kind) * 60);
    }
}
