/*
 * Exposes trains, elevators, minecart depots and tracks, and curve previews as exported functions
 * that take ids, raw pointers and integer flags. A call on an object first finds its target,
 * either the global train system or a building or segment looked up by id, then checks the
 * caller's pointers and counts, and last forwards to the target's method or copies its fields into
 * the caller's record. A failed step ends the call with false, 0 or no action before the target is
 * changed. The curve previews have no target: they check their pointers and run the geometry under
 * a guard that logs overflows.
 */
#include "exports/TransportExports.h"

#include <algorithm>
#include <stdexcept>

#include "buildings/BuildingManager.h"
#include "exports/ExportChecks.h"
#include "foundation/Geometry.h"
#include "foundation/Log.h"
#include "templates/TrainTemplates.h"
#include "transport/ElevatorSegment.h"
#include "transport/ElevatorStationEntity.h"
#include "transport/MinecartDepotEntity.h"
#include "transport/MinecartTracksEntity.h"
#include "transport/TrainSystemManager.h"

namespace {

// Returns the global as it is, so a caller must test the result before using it. The export name
// goes into the log entry because several exports share this check.
TrainSystemManager* trainSystemForExport(const char* exportName) {
    if (trainSystemManager == nullptr) {
        logError("{}: no train system", exportName);
    }
    return trainSystemManager;
}

// Goes through the building manager to its segment map. Null stands for a missing manager as well
// as an unknown id, so callers treat both alike.
ElevatorSegment* elevatorSegmentForExport(const char* exportName, uint64_t segmentId) {
    BuildingManager* manager = buildingManagerForExport(exportName);
    if (manager == nullptr) {
        return nullptr;
    }
    // Looked up with find, so an unknown id does not add an entry to the map.
    const auto found = manager->map_elevatorSegments.find(segmentId);
    if (found == manager->map_elevatorSegments.end()) {
        logError("{}: no elevator segment {}", exportName, segmentId);
        return nullptr;
    }
    return found->second;
}

// A request's entries: a count below 0 or null entries with a count are refused.
bool elevatorRequestGiven(const char* exportName, const ElevatorStationData* entries, int32_t count) {
    // The count is judged first, and with a count of 0 the pointer is not looked at: null with 0
    // passes, null with 2 is refused.
    return countValid(exportName, count) && (count == 0 || pointerGiven(exportName, entries, "station entries"));
}

}  // namespace

NATIVE_EXPORT void trainSystemManager_constructTracks(uint64_t trackTemplateId, const int32_t* position,
                                                      uint32_t orientationVariant) {
    const char* name = "trainSystemManager_constructTracks";
    // The three coordinates are read straight from the pointer in the next step, so the null check
    // has to stay in front of it. Without a train system the position is not checked at all.
    if (TrainSystemManager* system = trainSystemForExport(name); system != nullptr && pointerGiven(name, position, "position")) {
        system->constructTracks(trackTemplateId, {position[0], position[1], position[2]}, orientationVariant);
    }
}

NATIVE_EXPORT void trainSystemManager_tryDemolishTracks(uint64_t trackId) {
    if (TrainSystemManager* system = trainSystemForExport("trainSystemManager_tryDemolishTracks")) {
        // Nothing comes back to the caller, so it has to learn in another way whether the piece is
        // gone.
        system->tryDemolishTracks(trackId);
    }
}

NATIVE_EXPORT void trainSystemManager_placeTrackVehicle(uint64_t vehicleTemplateId, uint64_t trackId,
                                                        uint8_t reversed) {
    if (TrainSystemManager* system = trainSystemForExport("trainSystemManager_placeTrackVehicle")) {
        // The flag is compared with 1 rather than tested for nonzero: a byte of 255 places the
        // vehicle unreversed.
        system->placeVehicleOnTracks(vehicleTemplateId, trackId, reversed == 1);
    }
}

NATIVE_EXPORT void trainSystem_setDesiredTrainSpeed(uint64_t vehicleId, uint64_t speed, uint8_t forward) {
    if (TrainSystemManager* system = trainSystemForExport("trainSystem_setDesiredTrainSpeed")) {
        // The speed is unsigned, so the direction travels separately: backwards is a positive
        // speed with forward at 0, not a negative speed.
        system->setDesiredTrainSpeed(vehicleId, speed, forward == 1);
    }
}

NATIVE_EXPORT uint8_t trainSystem_queryTrainData(uint64_t trainId, TrainQueryData* record) {
    const char* name = "trainSystem_queryTrainData";
    TrainSystemManager* system = trainSystemForExport(name);
    if (system == nullptr || !outputBufferGiven(name, record)) {
        return 0;
    }
    const Train* train = system->findTrain(trainId);
    if (train == nullptr) {
        return 0;
    }
    // The record is written only from here on, so after an answer of 0 it still holds what the
    // caller had in it.
    record->trainId = train->id;
    // This count is the exclusive upper bound for the index of trainSystem_queryVehicleData.
    record->vehicleCount = static_cast<uint32_t>(train->list_vehicles.size());
    return 1;
}

NATIVE_EXPORT uint8_t trainSystem_queryVehicleData(uint64_t trainId, uint32_t index, TrainVehicleQueryData* record) {
    const char* name = "trainSystem_queryVehicleData";
    TrainSystemManager* system = trainSystemForExport(name);
    if (system == nullptr || !outputBufferGiven(name, record)) {
        return 0;
    }
    const Train* train = system->findTrain(trainId);
    // The null test must come first because the bound is read from the train. In a train of three
    // vehicles indexes 0 to 2 pass and 3 is refused. The size is read afresh in each call, so an
    // index is good only while the train's composition stays the same.
    if (train == nullptr ||
        !indexBelow(name, "vehicle index", index, static_cast<int64_t>(train->list_vehicles.size()))) {
        return 0;
    }
    // Steps from the front to the wanted vehicle. The index check above keeps the step short of
    // end(), which must not be dereferenced.
    const TrackVehicle* vehicle = *std::next(train->list_vehicles.begin(), index);
    record->vehicleId = vehicle->id;
    record->vehicleTemplateId = vehicle->vehicleTemplate->id;
    return 1;
}

NATIVE_EXPORT void _dbg_trainSystem() {
    if (TrainSystemManager* system = trainSystemForExport("_dbg_trainSystem")) {
        system->queueDebugDrawing();
    }
}

NATIVE_EXPORT uint8_t trainSystemManager_appendTrackVehicleToTrain(uint64_t vehicleTemplateId, uint64_t vehicleId,
                                                                   uint8_t atFront, uint8_t reversed) {
    TrainSystemManager* system = trainSystemForExport("trainSystemManager_appendTrackVehicleToTrain");
    // A missing system and a refused append both become 0; the log entry of trainSystemForExport
    // tells the first apart.
    return system != nullptr && system->appendVehicle(vehicleTemplateId, vehicleId, atFront == 1, reversed == 1) ? 1
                                                                                                                  : 0;
}

NATIVE_EXPORT void trainSystemManager_tryDecoupleTrain(uint64_t vehicleId, uint32_t side) {
    if (TrainSystemManager* system = trainSystemForExport("trainSystemManager_tryDecoupleTrain")) {
        system->tryDecoupleTrain(vehicleId, side);
    }
}

NATIVE_EXPORT void trainSystemManager_tryDemolishVehicle(uint64_t vehicleId) {
    if (TrainSystemManager* system = trainSystemForExport("trainSystemManager_tryDemolishVehicle")) {
        system->tryDemolishVehicle(vehicleId);
    }
}

namespace {

// Runs a curve's sampling; an overflow ends it where it happened.
template <typename Sample>
void sampleCurve(const char* exportName, std::initializer_list<const void*> pointers, Sample sample) {
    // The list must name every pointer that the sampling dereferences, because nothing else here
    // checks them. The count and the orientation go on to the curve function as given.
    if (!pointersGiven(exportName, pointers, "argument")) {
        return;
    }
    // Caught here so that an overflow in the curve arithmetic does not unwind out of an exported
    // function into its caller. The exports return nothing, so the log entry is the caller's only
    // sign of a shortened curve.
    try {
        sample();
    } catch (const std::overflow_error& error) {
        logErrorText(error.what());
    }
}

}  // namespace

NATIVE_EXPORT void bezierCurveVisualizer_getQuadraticBezierCurve(const int64_t* p0, const int64_t* p1,
                                                                 const int64_t* p2, int64_t* xs, int64_t* zs,
                                                                 int32_t count, int32_t orientation, int64_t areaA,
                                                                 int64_t areaB) {
    // Capturing by reference is fine because sampleCurve runs the lambda before it returns and
    // does not keep it.
    sampleCurve("bezierCurveVisualizer_getQuadraticBezierCurve", {p0, p1, p2, xs, zs},
                [&] { getQuadraticBezierCurve(p0, p1, p2, xs, zs, count, orientation, areaA, areaB); });
}

NATIVE_EXPORT void bezierCurveVisualizer_getCubicBezierCurve(const int64_t* p0, const int64_t* p1, const int64_t* p2,
                                                             const int64_t* p3, int64_t* xs, int64_t* zs,
                                                             int32_t count, int32_t orientation, int64_t areaA,
                                                             int64_t areaB) {
    // The fourth control point is in the checked list as well as in the call; the two have to be
    // kept in step.
    sampleCurve("bezierCurveVisualizer_getCubicBezierCurve", {p0, p1, p2, p3, xs, zs},
                [&] { getCubicBezierCurve(p0, p1, p2, p3, xs, zs, count, orientation, areaA, areaB); });
}
bool elevatorSegment_validateConstructionModeStart(uint64_t segmentId, const ElevatorStationData* entries,
                                                   int32_t count, uint64_t, ElevatorConstructionValidation* result,
                                                   int32_t* newUpper, int32_t* newLower) {
    const char* name = "elevatorSegment_validateConstructionModeStart";
    ElevatorSegment* segment = elevatorSegmentForExport(name, segmentId);
    // The segment, the request and the outputs are checked in this order, and the first failure
    // decides what is logged. The three outputs are dereferenced in the call below, so none may be
    // null by then.
    if (segment == nullptr || !elevatorRequestGiven(name, entries, count) ||
        !pointersGiven(name, {result, newUpper, newLower}, "output")) {
        return false;
    }
    return segment->validateConstructionModeStart(entries, count, *result, *newUpper, *newLower);
}

int32_t elevatorSegment_tryStartConstructionMode(uint64_t segmentId, const ElevatorStationData* entries,
                                                 int32_t count) {
    const char* name = "elevatorSegment_tryStartConstructionMode";
    ElevatorSegment* segment = elevatorSegmentForExport(name, segmentId);
    // A negative count ends here too and therefore comes back as 0, not as the segment's own code
    // for a refused request.
    if (segment == nullptr || !elevatorRequestGiven(name, entries, count)) {
        return 0;
    }
    return segment->tryStartConstructionMode(entries, count);
}

void elevatorSegment_tryCancelConstructionMode(uint64_t segmentId) {
    if (ElevatorSegment* segment = elevatorSegmentForExport("elevatorSegment_tryCancelConstructionMode", segmentId)) {
        // Called whatever the segment is doing; the decision whether there is anything to cancel
        // lies with the segment.
        segment->cancelConstructionMode();
    }
}

bool elevatorSegmentEntity_queryPollingData(uint64_t segmentId, ElevatorSegmentPollingData* record) {
    const char* name = "elevatorSegmentEntity_queryPollingData";
    ElevatorSegment* segment = elevatorSegmentForExport(name, segmentId);
    if (segment == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    segment->queryPollingData(*record);
    return true;
}

int32_t elevatorSegmentEntity_getStationCount(uint64_t segmentId) {
    ElevatorSegment* segment = elevatorSegmentForExport("elevatorSegmentEntity_getStationCount", segmentId);
    // 0 can mean an unknown segment or one without stations. The count is what a caller needs to
    // size the array for elevatorSegmentEntity_populateStationData.
    return segment != nullptr ? static_cast<int32_t>(segment->vec_stations.size()) : 0;
}

bool elevatorSegmentEntity_populateStationData(uint64_t segmentId, ElevatorStationData* entries, int32_t capacity) {
    const char* name = "elevatorSegmentEntity_populateStationData";
    ElevatorSegment* segment = elevatorSegmentForExport(name, segmentId);
    // A null array is accepted with a capacity of 0. Such a call writes nothing and answers true
    // only when the segment has no stations.
    if (segment == nullptr || !countValid(name, capacity) ||
        (capacity > 0 && !outputBufferGiven(name, entries))) {
        return false;
    }
    // The cast relies on the check above, since a negative capacity would turn into a huge size.
    // With 5 stations and a capacity of 3, three entries are written and the answer is false; with
    // a capacity of 8, five are written, the answer is true and the last three entries stay as
    // they were.
    const size_t written = std::min(segment->vec_stations.size(), static_cast<size_t>(capacity));
    for (size_t i = 0; i < written; ++i) {
        const ElevatorStationEntity& station = *segment->vec_stations[i];
        ElevatorStationData& entry = entries[i];
        entry.entityId = station.id;
        entry.stationHeight = station.stationHeight;
        entry.stationName = station.stationName;
        entry.stationNameLength = station.stationNameLength;
    }
    return written == segment->vec_stations.size();
}

bool elevatorStationEntity_queryPollingData(uint64_t stationId, ElevatorStationPollingData* record) {
    const char* name = "elevatorStationEntity_queryPollingData";
    // Stations are found as buildings of their kind, not through the segment map that the calls
    // above use.
    auto* station = buildingOfKindForExport<ElevatorStationEntity>(name, stationId, "an elevator station");
    if (station == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    station->queryPollingData(*record);
    return true;
}

void ElevatorTriggerMoveEvent_processEvent(uint64_t segmentId, int32_t height) {
    ElevatorSegment* segment = elevatorSegmentForExport("ElevatorTriggerMoveEvent_processEvent", segmentId);
    if (segment == nullptr) {
        return;
    }
    // Heights must match exactly: with stations at 0, 6 and 12, a height of 7 queues nothing and
    // logs nothing. The return after the first match keeps one event from queueing two stations of
    // equal height.
    for (ElevatorStationEntity* station : segment->vec_stations) {
        if (station->stationHeight == height) {
            segment->enqueueStation(station);
            return;
        }
    }
}

// --- minecart depots and tracks ---

void minecartDepotEntity_processTransitionEvent(uint64_t depotId) {
    if (auto* depot = buildingOfKindForExport<MinecartDepotEntity>("minecartDepotEntity_processTransitionEvent", depotId)) {
        depot->processTransitionEvent();
    }
}

bool minecartDepotEntity_queryPollingData(uint64_t depotId, MinecartDepotPollingData* record) {
    const char* name = "minecartDepotEntity_queryPollingData";
    auto* depot = buildingOfKindForExport<MinecartDepotEntity>(name, depotId);
    if (depot == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    depot->populatePollingData(*record);
    return true;
}

bool minecartDepotEntity_getRailMinerPositionData(uint64_t depotId, float* position, float* rotation) {
    const char* name = "minecartDepotEntity_getRailMinerPositionData";
    auto* depot = buildingOfKindForExport<MinecartDepotEntity>(name, depotId);
    if (depot == nullptr || !outputBufferGiven(name, position) || !outputBufferGiven(name, rotation)) {
        return false;
    }
    // The result goes into locals first, so a false answer leaves both of the caller's arrays
    // untouched whatever the depot wrote before giving up.
    Float3 at;
    Quaternion turn;
    if (!depot->getRailMinerPositionData(at, turn)) {
        return false;
    }
    // Three floats go into position and four into rotation, with w last; the arrays must have that
    // room, as only null is checked.
    position[0] = at.x;
    position[1] = at.y;
    position[2] = at.z;
    rotation[0] = turn.x;
    rotation[1] = turn.y;
    rotation[2] = turn.z;
    rotation[3] = turn.w;
    return true;
}

int32_t minecartTracks_getWorldHighlighterType(uint64_t trackId) {
    auto* piece = buildingOfKindForExport<MinecartTracksEntity>("minecartTracks_getWorldHighlighterType", trackId);
    // An unknown piece gives the same 0 as a piece with nothing to highlight.
    return piece != nullptr ? piece->highlighterType() : 0;
}
