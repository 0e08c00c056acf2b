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
