#pragma once
#include <cstdint>

#include "exports/LogisticsExports.h"

// Signatures of the transport drone port's and the drone-ship station's exports, as the
// host calls them by name (host/DronePorts.cpp, host/DroneShips.cpp, host/SampleContent.cpp).
namespace native {
using TransportDronePortPollingFn = bool (*)(uint64_t entityId, ::TransportDronePortPollingData* record);
using TransportDronePortLastTargetFn = uint64_t (*)(uint64_t entityId, int32_t droneIdx);
using BotTransportDronePortFn = void (*)(uint64_t id, int32_t droneManagedGoType, int32_t droneItemCapacity,
                                         float droneTravelHeight, float droneTravelSpeed_mPerSec,
                                         float droneRotationSpeedDegreePerSec);
using BotTransportDronePortOffsetFn = void (*)(uint64_t id, const int32_t* offset);
using DroneTransportPollingFn = bool (*)(uint64_t entityId, ::DroneTransportPollingData* record,
                                        ::ItemBufferPollingData* entries, int32_t entryCount);
using DroneTransportSetNameFn = void (*)(uint64_t entityId, const uint8_t* bytes, int32_t length);
using DroneTransportGetNameFn = void (*)(uint64_t entityId, HostBool destination, uint8_t* buffer, int32_t bufferSize,
                                         int32_t* length);
using DroneTransportLoadConditionsFn = void (*)(uint64_t entityId, int32_t flags, uint8_t fillRatePercentage,
                                                int32_t seconds, uint8_t comparisonType);
using DroneTransportShipPositionFn = bool (*)(uint64_t entityId, float* position, float* orientation);
using BotDroneTransportFn = void (*)(uint64_t id, HostBool hasDroneShip, uint64_t flightEnergyPerSecond_kj_fpm,
                                     uint64_t chargeRatePerSecond_kj_fpm, float droneShipSpeed_mPerSec,
                                     float droneShipRotationSpeedDegreePerSec, int32_t droneShipManagedGoType,
                                     float dockingHeightOffset);
}  // namespace native
