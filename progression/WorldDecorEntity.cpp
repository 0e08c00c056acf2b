#include "progression/WorldDecorEntity.h"

#include "buildings/BuildingManager.h"
#include "foundation/Callbacks.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"

namespace {

// While it grows, a decor is drawn between its growth offset and its full scale.
float currentScale(const WorldDecorEntity& decor) {
    if (decor.ticksGrown == -1) {
        return decor.scale;
    }
    const auto& data = decor.buildableObjectTemplate->typeSpecificData.worldDecorData;
    if (data.growthTimeSeconds <= 0) {
        return decor.scale;
    }
    return (decor.scale - data.growthScaleOffset) / (static_cast<float>(data.growthTimeSeconds) * 60.0f) *
           static_cast<float>(decor.ticksGrown);
}

}  // namespace

void destroyWorldDecor(WorldDecorEntity* decor, QuorInventory* inventory, bool report) {
    if (report && decor->anchoredChunk != nullptr && decor->anchoredChunk->isVisible != 0) {
        if (entityIdTag(decor->id) != EntityIdTag::WORLD_DECOR) {
            logError("ChunkManager::destroyWorldDecor: invalid entity passed!");
        }
        const float s = currentScale(*decor);
        const AABB& box = decor->aabb;
        const float position[3] = {static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f,
                                   static_cast<float>(box.y),
                                   static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f};
        const Quaternion q = eulerDegreesToQuaternion(0.0f, decor->yaw, 0.0f);
        const float rotation[4] = {q.x, q.y, q.z, q.w};
        const float scale[3] = {s, s, s};
        float zeros[3] = {0.0f, 0.0f, 0.0f};
        invokeCallback(managedCallbacks.queueDelayedVisualObjectSpawn, 1, decor->buildableObjectTemplate->id,
                       static_cast<const float*>(position), static_cast<const float*>(rotation),
                       static_cast<const float*>(scale), uint8_t{0}, 0.0f, static_cast<void*>(zeros), 0.0f);
    }
    if (buildingManager == nullptr || !buildingManager->demolishBuildable(decor, nullptr, inventory, false)) {
        logInfo("[WARNING] RemoveWorldDecorEvent FAILED!");
    }
}
