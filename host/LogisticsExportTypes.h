#pragma once
#include <cstdint>

#include "exports/LogisticsExports.h"

// Signatures of the transport drone port's exports, as the host calls them by name
// (host/DronePorts.cpp, host/SampleContent.cpp).
namespace native {
using TransportDronePortPollingFn = bool (*)(uint64_t entityId, ::TransportDronePortPollingData* record);
using TransportDronePortLastTargetFn = uint64_t (*)(uint64_t entityId, int32_t droneIdx);
using BotTransportDronePortFn = void (*)(uint64_t id, int32_t droneManagedGoType, int32_t droneItemCapacity,
                                         float droneTravelHeight, float droneTravelSpeed_mPerSec,
                                         float droneRotationSpeedDegreePerSec);
using BotTransportDronePortOffsetFn = void (*)(uint64_t id, const int32_t* offset);
}  // namespace native
