/*
 * Exposes the building manager's dynamite steps to the host: start, demolishing single buildings,
 * processing a blast around a centre, and finalizing. Each export obtains the manager through
 * buildingManagerOutsideEntityCallback and does nothing, or answers 0, without one.
 */
#include <cstdint>

#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"

NATIVE_EXPORT void buildingManager_startDynamiteExplosion() {
    if (BuildingManager* manager = buildingManagerOutsideEntityCallback("buildingManager_startDynamiteExplosion")) {
        manager->startDynamiteExplosion();
    }
}

NATIVE_EXPORT uint8_t buildingManager_demolishBuildingEntityForDynamite(uint64_t entityId) {
    BuildingManager* manager = buildingManagerOutsideEntityCallback("buildingManager_demolishBuildingEntityForDynamite");
    return manager != nullptr && manager->demolishBuildingEntityForDynamite(entityId) ? 1 : 0;
}

NATIVE_EXPORT void buildingManager_processDynamiteExplosion(const int32_t* centre, uint32_t radius,
                                                            int32_t visualEffects, void* blastVector) {
    const char* name = "buildingManager_processDynamiteExplosion";
    BuildingManager* manager = buildingManagerOutsideEntityCallback(name);
    if (manager == nullptr || !pointersGiven(name, {centre, blastVector}, "argument")) {
        return;
    }
    // The centre is read as three consecutive integers, so the host must pass at least that many.
    const Int3 c{centre[0], centre[1], centre[2]};
    // The box's corners must stay 32-bit block coordinates.
    const auto fits = [radius](int32_t at) {
        // Widened to 64 bits so the sums cannot overflow. The upper test is strict, leaving room
        // for an end one past the corner: at 2147483640 a radius of 6 passes and 7 is refused.
        return static_cast<int64_t>(at) - radius >= INT32_MIN && static_cast<int64_t>(at) + radius < INT32_MAX;
    };
    // The first limit is 1073741823, the largest radius whose box edge, 2 * radius + 1, still fits
    // into an int32_t.
    if (radius > (INT32_MAX - 1) / 2 || !fits(c.x) || !fits(c.y) || !fits(c.z)) {
        logError("{}: the box of radius {} around ({}, {}, {}) leaves the 32-bit coordinates", name, radius, c.x,
                 c.y, c.z);
        return;
    }
    manager->processDynamiteExplosion(c, radius, visualEffects, blastVector);
}

NATIVE_EXPORT void buildingManager_finalizeDynamiteExplosion() {
    if (BuildingManager* manager = buildingManagerOutsideEntityCallback("buildingManager_finalizeDynamiteExplosion")) {
        manager->finalizeDynamiteExplosion();
    }
}
