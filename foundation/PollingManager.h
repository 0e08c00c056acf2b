#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/Geometry.h"

// One 80-byte record the host drains through the polling exports: the kind in bytes 0 to
// 7, the rest laid out by kind.
struct PollingEvent {
    uint64_t kind = 0;
    uint8_t payload[72] = {};

    // Writes a value at its offset in the whole 80-byte record (8 is the first payload byte).
    template <typename T>
    void put(size_t offset, T value) {
        std::memcpy(payload + (offset - sizeof(kind)), &value, sizeof(T));
    }
    template <typename T>
    T get(size_t offset) const {
        T value;
        std::memcpy(&value, payload + (offset - sizeof(kind)), sizeof(T));
        return value;
    }
};
static_assert(sizeof(PollingEvent) == 80, "the host reads 80-byte polling events");

// The event vector: created by initialisation, appended to by the simulation.
extern std::vector<PollingEvent>* pollingEvents;

namespace PollingEventKind {
constexpr uint64_t BUILDING = 1;
constexpr uint64_t POWER_LINE = 2;
constexpr uint64_t LOADER = 3;
constexpr uint64_t PIPE_LOADER = 4;
constexpr uint64_t BELT_LINE = 5;
constexpr uint64_t BALANCER = 6;
constexpr uint64_t DROPPED_ITEM = 7;
constexpr uint64_t GAME_OBJECT_UPDATE = 8;
constexpr uint64_t ELEVATOR_SEGMENT = 9;
constexpr uint64_t SIMPLE = 10;
constexpr uint64_t TRAIN_TRACK = 11;
constexpr uint64_t TRAIN_VEHICLE_PLACEMENT = 13;
}  // namespace PollingEventKind

// Sub-kinds of the simple event.
namespace SimpleEventKind {
// (1 shown or 0 hidden, vehicle id, vehicle template id or 0)
constexpr uint64_t TRAIN_VEHICLE_SHOWN = 3;
// (vehicle id, coupled at its front, coupled at its back)
constexpr uint64_t TRAIN_VEHICLE_COUPLING = 4;
}  // namespace SimpleEventKind

// Sub-kinds of the game-object update event.
namespace GameObjectUpdate {
constexpr uint64_t DOOR_STATE = 1;
constexpr uint64_t LIGHT_STATE = 2;
constexpr uint64_t GEOLOGICAL_SCAN = 4;
// (connection state 0 none, 1 both rows, 2 row 0, 3 row 1 linked)
constexpr uint64_t TRACK_CONNECTION = 6;
constexpr uint64_t PIPE_FLOW = 9;
constexpr uint64_t RAIL_MINER = 10;
constexpr uint64_t WALKWAY_RAILINGS = 11;
constexpr uint64_t SIGN_TEXT = 12;
constexpr uint64_t RAILING_FLAG = 13;
constexpr uint64_t ELEMENT_FILTER = 14;
constexpr uint64_t ITEM_FILTER = 15;
constexpr uint64_t CONVEYOR_CONNECTION_OUTPUT = 16;
constexpr uint64_t ELEVATOR_SEGMENT_RENDER = 18;
constexpr uint64_t IO_FLUID_BOX_FILTER = 19;
constexpr uint64_t ESCALATOR_STATE = 20;
constexpr uint64_t FLUID_BOX_FILTER = 21;
constexpr uint64_t OBJECT_COLOR = 22;
}  // namespace GameObjectUpdate

// A building shown or hidden (kind 1).
struct BuildingEventData {
    uint64_t entityId = 0;
    uint64_t templateId = 0;
    Int3 position;
    int32_t managedCreationData = 0;
    Quaternion rotation;
    uint8_t orientationY = 0;
    uint8_t itemMode = 0;
    // 1 when hide and show re-create a building that stays in place.
    uint8_t refreshFlag = 0;
    uint8_t visible = 0;
    int32_t stateWord = 0;
    uint64_t additionalData = 0;
    uint8_t objectColor[3] = {};
};

// Every producer appends at the end; the host receives the records in that order.
namespace PollingManager {
void pushBuildingEvent(const BuildingEventData& data);
void pushPowerLineEvent(uint64_t lineId, int32_t pointCount, const Int3& firstEndPosition, uint8_t visible);
void pushLoaderEvent(uint64_t loaderId, uint64_t filterItemId, uint8_t loaderType, uint8_t state, uint8_t isInput);
void pushPipeLoaderEvent(uint64_t loaderId, uint64_t filterElementId, uint8_t state, uint8_t isInput);
void pushBeltLineEvent(uint64_t conveyorId, uint8_t conveyorType, uint8_t slopeModelType);
void pushBalancerEvent(uint64_t balancerId, uint8_t inputPriority, uint8_t outputPriority, uint8_t flag);
void pushDroppedItemEvent(uint64_t id, uint64_t chunkId, uint64_t itemTemplateId, int64_t x, int64_t y, int64_t z,
                          int32_t count, uint8_t mode);
void pushGameObjectUpdateEvent(uint64_t subKind, uint64_t id, uint64_t value1, uint64_t value2, uint64_t value3);
void pushElevatorSegmentEvent(uint64_t id, int32_t minX, int32_t minZ, int32_t sizeX, int32_t sizeZ,
                              int32_t stationValue, int32_t segmentValue, uint8_t orientation, uint8_t visible);
void pushSimpleEvent(uint64_t subKind, uint64_t value1, uint64_t value2, uint64_t value3);
void pushTrainTrackEvent(uint64_t trackId, uint64_t templateId, const Int3& position, int32_t value,
                         uint8_t registered);
// Track piece i of the four holds position i of the vehicle.
void pushTrainVehiclePlacementEvent(uint64_t trainId, uint64_t vehicleId, const uint64_t (&trackPieceIds)[4],
                                    const int32_t (&positions)[4], uint8_t flags);

// Moves up to capacity of the oldest records, in order, into the buffer and answers how
// many; the rest stay queued in front of anything appended later. An empty queue leaves
// the buffer untouched; a capacity of 0 or less takes nothing.
int32_t pollEvents(PollingEvent* buffer, int32_t capacity);
}  // namespace PollingManager
