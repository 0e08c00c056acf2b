#pragma once
// The transport C interface.
// The train system: track pieces, vehicles and trains, their composition, and the curve
// previews. Booleans passed in are true only when they are 1.
#include <cstdint>

#include "exports/Export.h"
#include "transport/ElevatorRecords.h"
#include "transport/MinecartPollingData.h"

// What trainSystem_queryTrainData fills.
struct TrainQueryData {
    uint64_t trainId;
    uint32_t vehicleCount;
};
// What trainSystem_queryVehicleData fills.
struct TrainVehicleQueryData {
    uint64_t vehicleId;
    uint64_t vehicleTemplateId;
};

// Builds one piece of the track template at the block (three i32) in the orientation
// variant and links it to the pieces it faces. An unknown template or variant, or a block
// in a chunk that does not exist, is logged and builds nothing.
NATIVE_EXPORT void trainSystemManager_constructTracks(uint64_t trackTemplateId, const int32_t* position,
                                                      uint32_t orientationVariant);
// An unknown id does nothing; a piece a train stands on is kept (warning).
NATIVE_EXPORT void trainSystemManager_tryDemolishTracks(uint64_t trackId);
// A new one-vehicle train centred on the piece's own slot 0; logs "train does not fit."
// and makes nothing where the vehicle does not fit.
NATIVE_EXPORT void trainSystemManager_placeTrackVehicle(uint64_t vehicleTemplateId, uint64_t trackId,
                                                        uint8_t reversed);
NATIVE_EXPORT void trainSystem_setDesiredTrainSpeed(uint64_t vehicleId, uint64_t speed, uint8_t forward);
// False for an unknown train or a missing record.
NATIVE_EXPORT uint8_t trainSystem_queryTrainData(uint64_t trainId, TrainQueryData* record);
// The vehicle at the place in the train, front first; false for an unknown train, an
// index at or past its vehicle count or a missing record.
NATIVE_EXPORT uint8_t trainSystem_queryVehicleData(uint64_t trainId, uint32_t index, TrainVehicleQueryData* record);
// Queues the network into the debug-renderer queues.
NATIVE_EXPORT void _dbg_trainSystem();

// True when a vehicle of the template was added at the end of the vehicle's standing train.
NATIVE_EXPORT uint8_t trainSystemManager_appendTrackVehicleToTrain(uint64_t vehicleTemplateId, uint64_t vehicleId,
                                                                   uint8_t atFront, uint8_t reversed);
// Splits a standing train at the vehicle's front (side 0) or back (1).
NATIVE_EXPORT void trainSystemManager_tryDecoupleTrain(uint64_t vehicleId, uint32_t side);
// A vehicle of a moving train of two or more is kept (warning).
NATIVE_EXPORT void trainSystemManager_tryDemolishVehicle(uint64_t vehicleId);

// count points of the curve through the control points (three fixed-point i64 each, y
// unused) into xs and zs, turned into an areaA x areaB area by orientation 0 to 3 (others
// write zeros). An overflow is logged and leaves the later points unwritten.
NATIVE_EXPORT void bezierCurveVisualizer_getQuadraticBezierCurve(const int64_t* p0, const int64_t* p1,
                                                                 const int64_t* p2, int64_t* xs, int64_t* zs,
                                                                 int32_t count, int32_t orientation, int64_t areaA,
                                                                 int64_t areaB);
NATIVE_EXPORT void bezierCurveVisualizer_getCubicBezierCurve(const int64_t* p0, const int64_t* p1, const int64_t* p2,
                                                             const int64_t* p3, int64_t* xs, int64_t* zs,
                                                             int32_t count, int32_t orientation, int64_t areaA,
                                                             int64_t areaB);
// The elevators as the managed side reads, calls and rebuilds them. An id that names no
// elevator segment (or station) answers false, 0 or nothing and changes nothing.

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

// --- minecart depots and tracks ---
// Switches the depot on (with a rail miner in its slot and a line long enough for it) or
// off; ignored for an unknown depot and during a transition.
NATIVE_EXPORT void minecartDepotEntity_processTransitionEvent(uint64_t depotId);
// The depot's record; false, nothing written, for an unknown depot or a null record.
NATIVE_EXPORT bool minecartDepotEntity_queryPollingData(uint64_t depotId, MinecartDepotPollingData* record);
// The deployed rail miner's position (three floats) and rotation (x, y, z, w); false,
// nothing written, without a miner on the line or with a null output.
NATIVE_EXPORT bool minecartDepotEntity_getRailMinerPositionData(uint64_t depotId, float* position, float* rotation);
// 1 when row 0, plus 2 when row 1, is unlinked though a piece or depot stands outside it;
// 0 for an unknown piece.
NATIVE_EXPORT int32_t minecartTracks_getWorldHighlighterType(uint64_t trackId);
