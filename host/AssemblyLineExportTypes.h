#pragma once
#include <cstdint>

#include "exports/AssemblyLineExports.h"

// Signatures of the assembly-line exports, as the host calls them by name.
namespace native {
using RegisterSplineFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId, const char* name,
                                  uint32_t pointCount);
using AddSplinePointFn = void (*)(uint64_t id, uint32_t variant, const float* point, const int64_t* point_fpm,
                                  const float* orientation);
using RegisterAlotFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId, const char* name,
                                uint64_t itemId);
using AddAlotPartFn = uint32_t (*)(uint64_t id, uint64_t partId, uint32_t partFlag, uint64_t partParam);
using AddAlotColorVariantFn = int32_t (*)(uint64_t id, uint32_t partIdx, uint64_t variantId, int32_t colorIndex,
                                          uint64_t paintElementId, uint64_t paintParam);
using AddAlotStageFn = void (*)(uint64_t id, uint64_t stageId);
using AddAlotStageActionFn = void (*)(uint64_t id, uint64_t stageId, uint64_t nodeId, uint64_t actionTemplateId);
using RegisterAlActionFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId, const char* name,
                                    uint64_t parentAlotId, uint64_t actionParam, int32_t actionValue);
using AddAlActionItemFn = void (*)(uint64_t actionId, uint64_t itemId, int32_t count);
using SetAlotOfItemFn = void (*)(uint64_t itemId, uint64_t alotId, uint64_t sellItemId);
using AlStartDataFn = void (*)(uint64_t id, int32_t slotLength, int32_t speed, const int32_t* outputOrigin,
                               const int32_t* outputTarget, uint64_t energyPerItem, uint64_t sdcId);
using AlRailDataFn = void (*)(uint64_t id, int32_t slotLength, int32_t speed, const int32_t* inputOrigin,
                              const int32_t* inputTarget, const int32_t* outputOrigin, const int32_t* outputTarget,
                              uint64_t sdcId);
using SetAlotFn = void (*)(uint64_t entityId, uint64_t characterNameHash, uint64_t alotId);

using AlItemDetailsFn = bool (*)(uint64_t itemId, ::AlItemDetails* details);
// The collider query answers the first container holding items near the block; the
// containers' entries are the items' ids and places.
using QueryAlCollidersFn = int32_t (*)(const int32_t* blockPosition);
struct AlColliderEntry {
    uint64_t itemId;
    float position[3];
    float rotation[4];
    uint8_t state;
    uint8_t unused[3];
};
using PopulateAlCollidersFn = int32_t (*)(int32_t containerIdx, AlColliderEntry* entries, uint32_t capacity,
                                          const void** objectTemplate, uint32_t* count);
}  // namespace native
