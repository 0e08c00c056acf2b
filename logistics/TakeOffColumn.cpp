#include "logistics/TakeOffColumn.h"

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "foundation/Log.h"

void waitForTakeOffColumn(const BuildableEntity& building, int32_t height, ReservedArea*& area, int32_t& timer) {
    if (timer > 0) {
        --timer;
        return;
    }
    if (buildingManager != nullptr) {
        AABB column;
        column.set(building.aabb.x, TAKE_OFF_WORLD_TOP - height, building.aabb.z, building.aabb.wx, height,
                   building.aabb.wz);
        if (buildingManager->getOccupancyFlagsForAABB(column, nullptr) == 0) {
            area = buildingManager->reserveArea(column);
        }
    }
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
