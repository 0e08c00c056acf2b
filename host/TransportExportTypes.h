#pragma once
#include <cstdint>

#include "exports/TransportExports.h"

// Signatures of the elevator exports, as the host calls them by name (host/Elevators.cpp,
// host/SampleContent.cpp).
namespace native {
using BotElevatorStationFn = void (*)(uint64_t id, uint64_t segmentTemplateId);
using BotFreightElevatorFn = void (*)(uint64_t id, int32_t travelSpeedPerTick, uint64_t pairingKey);
using RegisterInteropStringFn = uint32_t (*)(const char* bytes, uint32_t length);
using ElevatorValidateFn = bool (*)(uint64_t segmentId, const ::ElevatorStationData* entries, int32_t count,
                                    uint64_t unused, ::ElevatorConstructionValidation* result, int32_t* newUpper,
                                    int32_t* newLower);
using ElevatorStartFn = int32_t (*)(uint64_t segmentId, const ::ElevatorStationData* entries, int32_t count);
using ElevatorPollingFn = bool (*)(uint64_t segmentId, ::ElevatorSegmentPollingData* record);
using ElevatorStationCountFn = int32_t (*)(uint64_t segmentId);
using ElevatorStationsFn = bool (*)(uint64_t segmentId, ::ElevatorStationData* entries, int32_t capacity);
using ElevatorTriggerMoveFn = void (*)(uint64_t segmentId, int32_t height);
}  // namespace native
