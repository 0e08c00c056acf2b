#pragma once
// The signatures of the building exports the host calls: placement, demolition and the
// polling events.
#include <cstdint>

#include "foundation/PollingManager.h"

namespace native {
using SpawnInitialBuildingsFn = void (*)();
using ValidateConstructionFn = uint8_t (*)(const int32_t* position, uint8_t orientation, const float* rotation,
                                           uint64_t templateId, uint8_t* reason, uint32_t ignoreReservedAreas);
using ConstructFn = uint64_t (*)(const int32_t* position, uint64_t templateId, uint32_t itemMode, uint8_t orientation,
                                 const float* rotation, int32_t managedCreationData, uint64_t additionalData01,
                                 uint32_t applySettings, uint64_t setting1, uint64_t setting2);
using DemolishFn = uint8_t (*)(uint64_t entityId, uint64_t characterNameHash, uint64_t upgradeInventoryId,
                               uint32_t notify);
using FindByAnchorFn = uint64_t (*)(const int32_t* position, uint64_t templateId);
using InventoryAccessorsFn = uint8_t (*)(uint64_t entityId, uint32_t inventoryIdx, uint64_t* inventoryId);
using PollEventsFn = int32_t (*)(PollingEvent* buffer, int32_t capacity);
using LoaderLastMoveFn = void (*)(uint64_t loaderId, uint64_t* tickId, uint16_t* runningIdx);
}  // namespace native
