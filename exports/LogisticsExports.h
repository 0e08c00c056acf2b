#pragma once
// The transport drone ports and the drone-ship stations as the managed side asks about
// and configures them. An id that names no such building answers false or 0 and changes
// nothing.
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"
#include "logistics/DroneTransportEntity.h"
#include "logistics/TransportDronePortEntity.h"

// The port's 10-byte polling record; false, nothing written, for an unknown id or a null
// record.
NATIVE_EXPORT bool transportDronePortEntity_queryPollingData(uint64_t entityId, TransportDronePortPollingData* record);
// The party drone droneIdx delivered to last (the index clamped to the port's drones, a
// negative one taken as 0); 0 for a port without drones.
NATIVE_EXPORT uint64_t transportDronePortEntity_getLastTargetEntityId(uint64_t entityId, int32_t droneIdx);

// The station's 56-byte polling record and, into entries (10 of them), its ship's slots or,
// at a receiving station, those of the first queued ship; false for an unknown id or a
// null record.
NATIVE_EXPORT bool droneTransportEntity_queryPollingData(uint64_t entityId, DroneTransportPollingData* record,
                                                         ItemBufferPollingData* entries, int32_t entryCount);
// Names the station (cut to 128 bytes); a length of 0 or less changes nothing. Ships
// queued here turn home.
NATIVE_EXPORT void droneTransportEntity_setStationName(uint64_t entityId, const uint8_t* bytes, int32_t length);
// Copies the station name (or the destination name) into a 128-byte buffer and writes
// its length.
NATIVE_EXPORT void droneTransportEntity_getStationName(uint64_t entityId, HostBool destination, uint8_t* buffer,
                                                       int32_t bufferSize, int32_t* length);
// A ship station's destination name (cut to 128 bytes; 0 clears it). A negative length
// changes nothing.
NATIVE_EXPORT void droneTransportEntity_setDestinationName(uint64_t entityId, const uint8_t* bytes, int32_t length);
// A ship station's load conditions; ignored unless flags & 3 is not 0, the percentage at
// most 100 and the comparison type 0 or 1.
NATIVE_EXPORT void droneTransportEntity_setLoadConditions(uint64_t entityId, int32_t flags, uint8_t fillRatePercentage,
                                                          int32_t seconds, uint8_t comparisonType);
// The ship's position (3 floats) and orientation (x, y, z, w); false for an unknown id.
NATIVE_EXPORT bool droneTransportEntity_getShipPosition(uint64_t entityId, float* position, float* orientation);
