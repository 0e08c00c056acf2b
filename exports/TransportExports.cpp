#include "exports/TransportExports.h"

#include <algorithm>

#include "buildings/BuildingManager.h"
#include "exports/ExportChecks.h"
#include "transport/ElevatorSegment.h"
#include "transport/ElevatorStationEntity.h"

namespace {

ElevatorSegment* elevatorSegmentForExport(const char* exportName, uint64_t segmentId) {
    BuildingManager* manager = buildingManagerForExport(exportName);
    if (manager == nullptr) {
        return nullptr;
    }
    const auto found = manager->map_elevatorSegments.find(segmentId);
    if (found == manager->map_elevatorSegments.end()) {
        logError("{}: no elevator segment {}", exportName, segmentId);
        return nullptr;
    }
    return found->second;
}

// A request's entries: a count below 0 or null entries with a count are refused.
bool elevatorRequestGiven(const char* exportName, const ElevatorStationData* entries, int32_t count) {
    return countValid(exportName, count) && (count == 0 || pointerGiven(exportName, entries, "station entries"));
}

}  // namespace

bool elevatorSegment_validateConstructionModeStart(uint64_t segmentId, const ElevatorStationData* entries,
                                                   int32_t count, uint64_t, ElevatorConstructionValidation* result,
                                                   int32_t* newUpper, int32_t* newLower) {
    const char* name = "elevatorSegment_validateConstructionModeStart";
    ElevatorSegment* segment = elevatorSegmentForExport(name, segmentId);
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
    if (segment == nullptr || !elevatorRequestGiven(name, entries, count)) {
        return 0;
    }
    return segment->tryStartConstructionMode(entries, count);
}

void elevatorSegment_tryCancelConstructionMode(uint64_t segmentId) {
    if (ElevatorSegment* segment = elevatorSegmentForExport("elevatorSegment_tryCancelConstructionMode", segmentId)) {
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
    return segment != nullptr ? static_cast<int32_t>(segment->vec_stations.size()) : 0;
}

bool elevatorSegmentEntity_populateStationData(uint64_t segmentId, ElevatorStationData* entries, int32_t capacity) {
    const char* name = "elevatorSegmentEntity_populateStationData";
    ElevatorSegment* segment = elevatorSegmentForExport(name, segmentId);
    if (segment == nullptr || !countValid(name, capacity) ||
        (capacity > 0 && !outputBufferGiven(name, entries))) {
        return false;
    }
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
    for (ElevatorStationEntity* station : segment->vec_stations) {
        if (station->stationHeight == height) {
            segment->enqueueStation(station);
            return;
        }
    }
}
