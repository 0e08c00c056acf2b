/*
 * Answers the host's calls about transport drone ports and drone-ship stations. A call looks up
 * the building for the id, checks the pointers it was given and then hands the work to the
 * building object or copies its fields out. The lookup and the checks come first, so a refused
 * call writes neither to the host's buffers nor to the building. Nothing is kept here between
 * calls; the state lives in the buildings.
 */
#include "exports/LogisticsExports.h"

#include <algorithm>

#include "exports/ExportChecks.h"

namespace {

DroneTransportEntity* droneStationForExport(const char* exportName, uint64_t entityId) {
    return buildingOfKindForExport<DroneTransportEntity>(exportName, entityId, "a drone-ship station");
}

// The name bytes a setter was given: none needed for a length of 0 or less.
bool stationNameBytesGiven(const char* exportName, const uint8_t* bytes, int32_t length) {
    // The length is tested first, so a null pointer passes with length 0 but is refused with
    // length 5. A negative length passes as well and is left to the caller.
    return length <= 0 || pointerGiven(exportName, bytes, "name bytes");
}

}  // namespace

bool transportDronePortEntity_queryPollingData(uint64_t entityId, TransportDronePortPollingData* record) {
    const char* name = "transportDronePortEntity_queryPollingData";
    auto* port = buildingOfKindForExport<TransportDronePortEntity>(name, entityId);
    if (port == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    port->populatePollingData(record);
    return true;
}

uint64_t transportDronePortEntity_getLastTargetEntityId(uint64_t entityId, int32_t droneIdx) {
    const auto* port =
        buildingOfKindForExport<TransportDronePortEntity>("transportDronePortEntity_getLastTargetEntityId", entityId);
    // Two cases end as 0 here: an id without a port, and a port whose droneForQuery yields no
    // drone. The host can't tell them from a drone whose stored target is 0.
    const TransportDroneEntity* drone = port != nullptr ? port->droneForQuery(droneIdx) : nullptr;
    return drone != nullptr ? drone->lastDeliveryTargetEntityId : 0;
}

bool droneTransportEntity_queryPollingData(uint64_t entityId, DroneTransportPollingData* record,
                                           ItemBufferPollingData* entries, int32_t entryCount) {
    const char* name = "droneTransportEntity_queryPollingData";
    DroneTransportEntity* station = droneStationForExport(name, entityId);
    if (station == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    // With an entryCount of 0 or less the array isn't checked, so a host that wants the record
    // alone can pass null without a log entry.
    if (entryCount > 0) {
        // A null array is logged; the record is still filled.
        outputBufferGiven(name, entries);
    }
    station->populatePollingData(record, entries, entryCount);
    return true;
}

void droneTransportEntity_setStationName(uint64_t entityId, const uint8_t* bytes, int32_t length) {
    const char* name = "droneTransportEntity_setStationName";
    DroneTransportEntity* station = droneStationForExport(name, entityId);
    if (station != nullptr && stationNameBytesGiven(name, bytes, length)) {
        station->setStationName(bytes, length);
    }
}

void droneTransportEntity_getStationName(uint64_t entityId, HostBool destination, uint8_t* buffer, int32_t bufferSize,
                                         int32_t* length) {
    const char* name = "droneTransportEntity_getStationName";
    DroneTransportEntity* station = droneStationForExport(name, entityId);
    if (station == nullptr || !pointersGiven(name, {buffer, length}, "buffer or length")) {
        return;
    }
    // The size must match exactly, because the copy below takes the whole name array whatever the
    // name's length. A smaller buffer would be overrun, and a larger one is refused too.
    if (bufferSize != DroneTransportEntity::NAME_CAPACITY) {
        logError("droneTransportEntity_getStationName: buffer has invalid size!");
        return;
    }
    // One flag picks both the bytes and the length, so that the pair handed out belongs to the
    // same name.
    const bool ofDestination = hostBool(destination);
    const auto& bytes = ofDestination ? station->destinationName : station->stationName;
    // Bytes past the end of the name are copied too; the host must go by length.
    std::copy(bytes.begin(), bytes.end(), buffer);
    *length = ofDestination ? station->destinationNameLength : station->stationNameLength;
}

void droneTransportEntity_setDestinationName(uint64_t entityId, const uint8_t* bytes, int32_t length) {
    const char* name = "droneTransportEntity_setDestinationName";
    DroneTransportEntity* station = droneStationForExport(name, entityId);
    if (station == nullptr || !stationNameBytesGiven(name, bytes, length)) {
        return;
    }
    // A length of -1 got through stationNameBytesGiven and is stopped here, while 0 goes on to the
    // station even with null bytes.
    if (length < 0) {
        logError("droneTransportEntity_setDestinationName: negative length {}", length);
        return;
    }
    station->setDestinationName(bytes, length);
}

void droneTransportEntity_setLoadConditions(uint64_t entityId, int32_t flags, uint8_t fillRatePercentage,
                                            int32_t seconds, uint8_t comparisonType) {
    if (DroneTransportEntity* station = droneStationForExport("droneTransportEntity_setLoadConditions", entityId)) {
        station->setLoadConditions(flags, fillRatePercentage, seconds, comparisonType);
    }
}

bool droneTransportEntity_getShipPosition(uint64_t entityId, float* position, float* orientation) {
    const char* name = "droneTransportEntity_getShipPosition";
    DroneTransportEntity* station = droneStationForExport(name, entityId);
    if (station == nullptr || !pointersGiven(name, {position, orientation}, "position or orientation")) {
        return false;
    }
    // The host's arrays must hold 3 and 4 floats. No size is passed in, so that can't be checked
    // here.
    const Float3& p = station->droneShipPosition;
    const Quaternion& q = station->droneShipOrientation;
    position[0] = p.x;
    position[1] = p.y;
    position[2] = p.z;
    orientation[0] = q.x;
    orientation[1] = q.y;
    orientation[2] = q.z;
    orientation[3] = q.w;
    return true;
}
