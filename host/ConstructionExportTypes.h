#pragma once
#include <cstdint>

#include "exports/ConstructionExports.h"

// Signatures of the construction drone port's and construction warehouse's exports, as the
// host calls them by name (host/ConstructionDrones.cpp, host/SampleContent.cpp).
namespace native {
using ConstructionDronePortPollingFn = bool (*)(uint64_t entityId, ::ConstructionDronePortPollingData* record);
using ConstructionDronePortTargetFn = uint64_t (*)(uint64_t entityId);
using ConstructionWarehousePollingFn = bool (*)(uint64_t entityId, ::ConstructionWarehousePollingData* record);
using ConstructionWarehouseItemDataFn = void (*)(uint64_t entityId, uint64_t itemTemplateId, uint32_t isMaterial,
                                                 int32_t* count, uint32_t* capacity);
using ConstructionWarehouseInteractionFn = void (*)(uint64_t entityId, uint64_t characterNameHash,
                                                    uint64_t itemTemplateId, int32_t amount, uint32_t deposit);
using ConstructionWarehouseEventFn = void (*)(uint64_t entityId, uint64_t characterNameHash);
using BotConstructionDronePortFn = void (*)(uint64_t id, uint64_t constructionProgressPerTick_fpm,
                                            int32_t droneManagedGoType, float dockingHeightOffset,
                                            float droneTravelHeight, float droneTravelSpeed_mPerSec,
                                            float droneRotationSpeedDegreePerSec, uint64_t initialEnergySpent_kj_fpm,
                                            uint64_t energyPerProgress_kj_fpm, uint64_t rechargeRatePerSecond_kj_fpm);
using BotConstructionWarehouseFn = void (*)(uint64_t id, int32_t rubbleRecyclingAmount,
                                            uint64_t recyclingEnergyPerSecond_kj_fpm);
using BotConstructionWarehousePointFn = void (*)(uint64_t id, const int32_t* position, float yaw,
                                                 const int32_t* after, uint32_t seconds);
}  // namespace native
