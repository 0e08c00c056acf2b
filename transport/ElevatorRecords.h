#pragma once
// What an elevator exchanges with the host and the savegame: the 80-byte station entry of
// the station lists, the construction validation's record, the two polling records and the
// three savegame records (a segment with its stations inside it; the savegame's key lists
// are in savegame/TransportRecords.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "foundation/Geometry.h"

// Station names are 64 bytes, not terminated; at most that many are ever copied.
constexpr int32_t ELEVATOR_STATION_NAME_BYTES = 64;

// One station of a list: a construction request's entries, the segment's construction
// targets and what the station query writes.
struct ElevatorStationData {
    // An existing station of the segment, or 0 for a new one.
    uint64_t entityId = 0;
    int32_t stationHeight = 0;
    std::array<uint8_t, ELEVATOR_STATION_NAME_BYTES> stationName{};
    int32_t stationNameLength = 0;
};
static_assert(sizeof(ElevatorStationData) == 80 && offsetof(ElevatorStationData, stationName) == 12 &&
              offsetof(ElevatorStationData, stationNameLength) == 76);

// The construction validation's answer; the host hands it in zeroed. Packed as the host
// reads it: 30 bytes.
#pragma pack(push, 1)
struct ElevatorConstructionValidation {
    int32_t upperBuildingCount = 0;
    int32_t lowerBuildingCount = 0;
    int32_t upperBuildingPartBlocks = 0;
    int32_t lowerBuildingPartBlocks = 0;
    uint8_t stationListValid = 0;
    uint8_t blocked = 0;
    // Not blocking.
    uint8_t upperPowerLines = 0;
    uint8_t lowerPowerLines = 0;
    // The rest block.
    uint8_t upperReservedAreas = 0;
    uint8_t lowerReservedAreas = 0;
    uint8_t upperTerrainFlagged = 0;
    uint8_t lowerTerrainFlagged = 0;
    uint8_t upperTerrainFlag2 = 0;
    uint8_t lowerTerrainFlag2 = 0;
    uint8_t upperTerrainNotRemovable = 0;
    uint8_t lowerTerrainNotRemovable = 0;
    uint8_t upperTerrainTooHard = 0;
    uint8_t lowerTerrainTooHard = 0;
};
#pragma pack(pop)
static_assert(sizeof(ElevatorConstructionValidation) == 30);

// The segment's polling record (48 bytes); bytes 42 and 43 are never written.
struct ElevatorSegmentPollingData {
    uint64_t cabin_lastStationTargetId = 0;
    int32_t cabinSpeed = 0;
    int32_t cabinSlotPosition = 0;
    int32_t cabinSlotTargetPosition = 0;
    float cabinDoorOpening = 0.0f;
    uint64_t cabinTargetStationId = 0;
    uint8_t state = 0;
    uint8_t cabinState = 0;
    uint8_t constructionModeState = 0;
    uint8_t lastMoveWasConstructionOverride = 0;
    uint8_t buildLowerErrorState = 0;
    uint8_t buildUpperErrorState = 0;
    uint8_t buildUpperErrorDetail = 0;
    uint8_t buildLowerErrorDetail = 0;
    uint8_t boundsUpper = 0;
    uint8_t boundsLower = 0;
    uint8_t unwritten[2] = {};
    uint32_t constructionModeCounter = 0;
};
static_assert(sizeof(ElevatorSegmentPollingData) == 48 && offsetof(ElevatorSegmentPollingData, state) == 32 &&
              offsetof(ElevatorSegmentPollingData, constructionModeCounter) == 44);

// The station's polling record: the polling head (byte 2 never written, 6 and 7 unused),
// then the station's fields; 25 bytes are written.
struct ElevatorStationPollingData {
    uint8_t header[8] = {};
    float doorOpening = 0.0f;
    int32_t segmentState = 0;
    int32_t cabinState = 0;
    int32_t stationHeight = 0;
    // 1 when a line other than an internal connection ends at the station.
    uint8_t hasExternalPowerLine = 0;
};
static_assert(offsetof(ElevatorStationPollingData, doorOpening) == 8 &&
              offsetof(ElevatorStationPollingData, hasExternalPowerLine) == 24);

// A station inside its segment's record.
struct ElevatorStationEntityData : BuildableEntityData {
    // Always the whole 64 bytes, zero behind the name.
    std::array<uint8_t, ELEVATOR_STATION_NAME_BYTES> stationName{};
    int32_t stationNameLength = 0;
    int32_t stationHeight = 0;
    int32_t stationDoor_slotPosition = 0;
};

// One entry of a running construction request; the name holds its used bytes only.
struct ElevatorConstructionTargetData {
    uint64_t entityId = 0;
    int32_t stationHeight = 0;
    std::vector<uint8_t> vec_stationName;
};

// One elevator segment, its stations inside it; other objects are named by id (0 for
// none).
struct ElevatorSegmentData {
    uint64_t id = 0;
    int32_t segmentOrientation = 0;
    uint64_t anchoredChunkId = 0;
    AABBData xzAABB;
    uint64_t botId_station = 0;
    uint64_t botId_structure = 0;
    std::vector<ElevatorStationEntityData> vec_stations;
    // Ascending by level.
    std::vector<uint64_t> vec_structures;
    int32_t state = 0;
    int32_t boundsUpper = 0;
    int32_t boundsLower = 0;
    std::vector<uint64_t> vec_elevatorMoveQueue;
    int32_t idleTimerTicks = 0;
    int32_t constructionModeState = 0;
    std::vector<ElevatorConstructionTargetData> vec_constructionTargetData;
    std::vector<uint64_t> vec_constructionTargetStationIds;
    std::vector<uint64_t> vec_constructionStationsToMove;
    int32_t constructionMode_newBounds_upper = 0;
    int32_t constructionMode_newBounds_lower = 0;
    int32_t timer_constructionUpper = 0;
    int32_t timer_constructionLower = 0;
    int32_t constructionMode_buildUpperErrorState = 0;
    int32_t constructionMode_buildLowerErrorState = 0;
    int32_t cabinSlotPosition = 0;
    int32_t cabinSlotTargetPosition = 0;
    int32_t cabinState = 0;
    int32_t cabinSpeed = 0;
    int32_t cabinTotalTravelDistanceInSlots = 0;
    bool cabin_movingUp = false;
    bool cabin_lastMoveWasConstructionOverride = false;
    int32_t cabinDoor_slotPosition = 0;
    uint64_t stationEntity_cabinStart_id = 0;
    uint64_t stationEntity_cabinTarget_id = 0;
    uint64_t cabin_lastStationTargetId = 0;
    int32_t constructionMode_buildUpperErrorState_detail = 0;
    int32_t constructionMode_buildLowerErrorState_detail = 0;
    // Level to reserved-area id.
    std::map<int32_t, uint64_t> constructionMode_reservedAreas;
    bool hasExtraConstructionModeData = false;
    int32_t constructionMode_originalBounds_upper = 0;
    int32_t constructionMode_originalBounds_lower = 0;
    std::set<int32_t> hs_structuresBuiltDuringActiveConstructionMode;
};
