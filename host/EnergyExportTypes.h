#pragma once
#include <cstdint>

#include "exports/EnergySystemExports.h"

// Signatures of the energy-system exports, as the host calls them by name.
namespace native {
using EnergySystemIdByEntityIdFn = uint64_t (*)(uint64_t entityId);
using ValidateEnergySystemIdFn = bool (*)(uint64_t energySystemId);
}  // namespace native

namespace native {
using PoleGridIdByEntityIdFn = uint64_t (*)(uint64_t entityId);
using PoleConnectionFn = bool (*)(uint64_t characterNameHash, uint64_t itemTemplateId, uint64_t entityId1,
                                  uint64_t entityId2, int32_t* outKind, uint64_t* outItemTemplateId);
using PoleDisconnectionFn = bool (*)(uint64_t characterNameHash, uint64_t itemTemplateId, uint64_t entityId1,
                                     uint64_t entityId2);
}  // namespace native

// The grids' statistics and the generators' polling (host/PoweredSmelter.cpp).
namespace native {
using PoleGridUIDataFn = bool (*)(uint64_t poleGridId, int32_t* enabledBuildings, int32_t* disabledBuildings,
                                  int64_t* energyRequestedPerBuildingType, int64_t* energyProducedPerBuildingType,
                                  int64_t* energyRequestedPerTick, int64_t* energyDrawnPerTick,
                                  int64_t* battery_appliedDelta_kj, int64_t* energySatisfactionLevel,
                                  int64_t* battery_capacity_kj, int64_t* battery_storedCharge_kj,
                                  int64_t* maxTotalProducerOutputPerTick_current, int64_t* energyProducedPerTick);
using BurnerGeneratorPollingFn = bool (*)(uint64_t entityId, ::BurnerGeneratorPollingData* record);
}  // namespace native

// Solar panels, batteries and the grid-network walk (host/SolarPower.cpp).
namespace native {
using BotBatteryFn = void (*)(uint64_t id, int64_t capacity_kj_fpm);
using BotSolarPanelFn = void (*)(uint64_t id, uint64_t peakOutputPerSecond_kj_fpm, uint64_t minOutputPerSecond_kj_fpm,
                                 uint32_t constantOutput);
using SetSunAngleFn = void (*)(int64_t angle_fpm);
using SolarPanelPollingFn = bool (*)(uint64_t entityId, ::SolarPanelPollingData* record);
using BatteryPollingFn = bool (*)(uint64_t entityId, ::BatteryPollingData* record);
}  // namespace native
