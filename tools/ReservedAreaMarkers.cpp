/*
 * Reads the box of each entry in the manager's reserved-area map and queues a matrix for it,
 * leaving the areas themselves unchanged.
 */
#include "tools/ReservedAreaMarkers.h"

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"

namespace {

constexpr uint32_t RESERVED_AREA_QUEUE = 6;

}  // namespace

void dbg_reservedAreas(BuildingManager& manager) {
    for (const auto& [id, area] : manager.map_reservedAreas) {
        const AABB& box = area->aabb;
        const Float3 size{static_cast<float>(box.wx), static_cast<float>(box.wy), static_cast<float>(box.wz)};
        // The size is halved as a float so that odd sizes keep their half block: x 10 with width 3
        // is centred at 11.5.
        const Float3 centre{static_cast<float>(box.x) + size.x / 2.0f, static_cast<float>(box.y) + size.y / 2.0f,
                            static_cast<float>(box.z) + size.z / 2.0f};
        manager.debugRenderer_queueDrawMeshInstance(RESERVED_AREA_QUEUE, Matrix4x4::TRS(centre, Quaternion{}, size));
    }
}
