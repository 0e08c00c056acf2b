#pragma once
// The elevators as the managed side reads, calls and rebuilds them. An id that names no
// elevator segment (or station) answers false, 0 or nothing and changes nothing.
#include <cstdint>

#include "exports/Export.h"
#include "transport/ElevatorRecords.h"

// Checks a construction request of count entries; fills the zeroed result and the shaft's
// new bounds. The fourth argument is not used. False for a refused request, a null
// result or bound, or null entries with a count.
NATIVE_EXPORT bool elevatorSegment_validateConstructionModeStart(uint64_t segmentId, const ElevatorStationData* entries,
                                                                 int32_t count, uint64_t unused,
                                                                 ElevatorConstructionValidation* result,
                                                                 int32_t* newUpper, int32_t* newLower);
// 1 started, -1 the elevator is not idle, -2 the request was refused, 0 no such segment
// (or null entries with a count).
NATIVE_EXPORT int32_t elevatorSegment_tryStartConstructionMode(uint64_t segmentId, const ElevatorStationData* entries,
                                                               int32_t count);
// Cancels the building of the shaft; any other phase goes on.
NATIVE_EXPORT void elevatorSegment_tryCancelConstructionMode(uint64_t segmentId);

// The segment's 48-byte record (bytes 42 and 43 untouched).
NATIVE_EXPORT bool elevatorSegmentEntity_queryPollingData(uint64_t segmentId, ElevatorSegmentPollingData* record);
NATIVE_EXPORT int32_t elevatorSegmentEntity_getStationCount(uint64_t segmentId);
// One entry per station, in the order they joined, up to the capacity: true when every
// station was written. A negative capacity or a null array with a capacity writes nothing.
NATIVE_EXPORT bool elevatorSegmentEntity_populateStationData(uint64_t segmentId, ElevatorStationData* entries,
                                                             int32_t capacity);
// The station's record (byte 2 untouched).
NATIVE_EXPORT bool elevatorStationEntity_queryPollingData(uint64_t stationId, ElevatorStationPollingData* record);
// Calls the cabin to the first station at the height.
NATIVE_EXPORT void ElevatorTriggerMoveEvent_processEvent(uint64_t segmentId, int32_t height);
