/*
 * Queues simulation events as fixed-size records for the host to drain. Each push function adds
 * one record at the back and writes its fields at byte offsets that belong to its kind, and
 * pollEvents copies records out from the front and removes them. The offsets are the contract with
 * the host, so moving a field here changes what the host reads. Nothing here locks the vector, so
 * a push and a poll must not overlap.
 */
#include "foundation/PollingManager.h"

#include <algorithm>

// Must point at a vector before the first push or poll, because both dereference it unchecked.
std::vector<PollingEvent>* pollingEvents = nullptr;

namespace {

// The reference lasts only until the next append, which may reallocate the vector, so a push
// function fills its record before another is added. A new record starts zeroed, so bytes a kind
// does not write reach the host as 0.
PollingEvent& append(uint64_t kind) {
    PollingEvent& event = pollingEvents->emplace_back();
    event.kind = kind;
    return event;
}

}  // namespace

namespace PollingManager {

void pushBuildingEvent(const BuildingEventData& data) {
    PollingEvent& event = append(PollingEventKind::BUILDING);
    event.put<uint64_t>(8, data.entityId);
    event.put<uint64_t>(16, data.templateId);
    event.put<int32_t>(24, data.position.x);
    event.put<int32_t>(28, data.position.y);
    event.put<int32_t>(32, data.position.z);
    event.put<int32_t>(36, data.managedCreationData);
    event.put<float>(40, data.rotation.x);
    event.put<float>(44, data.rotation.y);
    event.put<float>(48, data.rotation.z);
    event.put<float>(52, data.rotation.w);
    event.put<uint8_t>(56, data.orientationY);
    event.put<uint8_t>(57, data.itemMode);
    event.put<uint8_t>(58, data.refreshFlag);
    event.put<uint8_t>(59, data.visible);
    event.put<int32_t>(60, data.stateWord);
    event.put<uint64_t>(64, data.additionalData);
    // Bytes 72 to 76 are 0 in every building record. The colour then takes 77 to 79, and 79 is
    // payload[71], the last byte, so this kind has no room for another field.
    event.put<int32_t>(72, 0);
    event.put<uint8_t>(76, 0);
    event.put<uint8_t>(77, data.objectColor[0]);
    event.put<uint8_t>(78, data.objectColor[1]);
    event.put<uint8_t>(79, data.objectColor[2]);
}

void pushPowerLineEvent(uint64_t lineId, int32_t pointCount, const Int3& firstEndPosition, uint8_t visible) {
    PollingEvent& event = append(PollingEventKind::POWER_LINE);
    event.put<uint64_t>(8, lineId);
    event.put<int32_t>(16, pointCount);
    event.put<int32_t>(20, firstEndPosition.x);
    event.put<int32_t>(24, firstEndPosition.y);
    event.put<int32_t>(28, firstEndPosition.z);
    event.put<uint8_t>(32, visible);
}

void pushLoaderEvent(uint64_t loaderId, uint64_t filterItemId, uint8_t loaderType, uint8_t state, uint8_t isInput) {
    PollingEvent& event = append(PollingEventKind::LOADER);
    event.put<uint64_t>(8, loaderId);
    event.put<uint64_t>(16, filterItemId);
    event.put<uint8_t>(24, loaderType);
    event.put<uint8_t>(25, state);
    event.put<uint8_t>(26, isInput);
}

// Without a type byte, state and isInput sit at 24 and 25 here, one byte earlier than in a loader
// record, so the two kinds cannot share a reader.
void pushPipeLoaderEvent(uint64_t loaderId, uint64_t filterElementId, uint8_t state, uint8_t isInput) {
    PollingEvent& event = append(PollingEventKind::PIPE_LOADER);
    event.put<uint64_t>(8, loaderId);
    event.put<uint64_t>(16, filterElementId);
    event.put<uint8_t>(24, state);
    event.put<uint8_t>(25, isInput);
}

void pushBeltLineEvent(uint64_t conveyorId, uint8_t conveyorType, uint8_t slopeModelType) {
    PollingEvent& event = append(PollingEventKind::BELT_LINE);
    event.put<uint64_t>(8, conveyorId);
    event.put<uint8_t>(16, conveyorType);
    event.put<uint8_t>(17, slopeModelType);
}

void pushBalancerEvent(uint64_t balancerId, uint8_t inputPriority, uint8_t outputPriority, uint8_t flag) {
    PollingEvent& event = append(PollingEventKind::BALANCER);
    event.put<uint64_t>(8, balancerId);
    event.put<uint8_t>(16, inputPriority);
    event.put<uint8_t>(17, outputPriority);
    event.put<uint8_t>(18, flag);
}

// The coordinates are 64-bit, unlike the 32-bit positions of the other kinds, so they fill bytes
// 32 to 55 and push the count to 56.
void pushDroppedItemEvent(uint64_t id, uint64_t chunkId, uint64_t itemTemplateId, int64_t x, int64_t y, int64_t z,
                          int32_t count, uint8_t mode) {
    PollingEvent& event = append(PollingEventKind::DROPPED_ITEM);
    event.put<uint64_t>(8, id);
    event.put<uint64_t>(16, chunkId);
    event.put<uint64_t>(24, itemTemplateId);
    event.put<int64_t>(32, x);
    event.put<int64_t>(40, y);
    event.put<int64_t>(48, z);
    event.put<int32_t>(56, count);
    event.put<uint8_t>(60, mode);
}

void pushGameObjectUpdateEvent(uint64_t subKind, uint64_t id, uint64_t value1, uint64_t value2, uint64_t value3) {
    PollingEvent& event = append(PollingEventKind::GAME_OBJECT_UPDATE);
    event.put<uint64_t>(8, subKind);
    event.put<uint64_t>(16, id);
    event.put<uint64_t>(24, value1);
    event.put<uint64_t>(32, value2);
    event.put<uint64_t>(40, value3);
}

// The area is given in x and z only; the record carries no height.
void pushElevatorSegmentEvent(uint64_t id, int32_t minX, int32_t minZ, int32_t sizeX, int32_t sizeZ,
                              int32_t stationValue, int32_t segmentValue, uint8_t orientation, uint8_t visible) {
    PollingEvent& event = append(PollingEventKind::ELEVATOR_SEGMENT);
    event.put<uint64_t>(8, id);
    event.put<int32_t>(16, minX);
    event.put<int32_t>(20, minZ);
    event.put<int32_t>(24, sizeX);
    event.put<int32_t>(28, sizeZ);
    event.put<int32_t>(32, stationValue);
    event.put<int32_t>(36, segmentValue);
    event.put<uint8_t>(40, orientation);
    event.put<uint8_t>(41, visible);
}

// The values start at 16, where a game-object update holds its id. For TRAIN_VEHICLE_SHOWN that
// puts the shown flag at 16, the vehicle id at 24 and the template id at 32.
void pushSimpleEvent(uint64_t subKind, uint64_t value1, uint64_t value2, uint64_t value3) {
    PollingEvent& event = append(PollingEventKind::SIMPLE);
    event.put<uint64_t>(8, subKind);
    event.put<uint64_t>(16, value1);
    event.put<uint64_t>(24, value2);
    event.put<uint64_t>(32, value3);
    event.put<uint64_t>(40, 0);
}

void pushTrainTrackEvent(uint64_t trackId, uint64_t templateId, const Int3& position, int32_t value,
                         uint8_t registered) {
    PollingEvent& event = append(PollingEventKind::TRAIN_TRACK);
    event.put<uint64_t>(8, trackId);
    event.put<uint64_t>(16, templateId);
    event.put<int32_t>(24, position.x);
    event.put<int32_t>(28, position.y);
    event.put<int32_t>(32, position.z);
    event.put<int32_t>(36, value);
    event.put<uint8_t>(40, registered);
}

void pushTrainVehiclePlacementEvent(uint64_t trainId, uint64_t vehicleId, const uint64_t (&trackPieceIds)[4],
                                    const int32_t (&positions)[4], uint8_t flags) {
    PollingEvent& event = append(PollingEventKind::TRAIN_VEHICLE_PLACEMENT);
    event.put<uint64_t>(8, trainId);
    event.put<uint64_t>(16, vehicleId);
    // Two parallel arrays, not interleaved pairs: the ids fill bytes 24 to 55 and the positions 56
    // to 71. For i = 3 the writes land at 48 and 68, which leaves 72 as the first free byte for
    // the flags.
    for (size_t i = 0; i < 4; ++i) {
        event.put<uint64_t>(24 + 8 * i, trackPieceIds[i]);
        event.put<int32_t>(56 + 4 * i, positions[i]);
    }
    event.put<uint8_t>(72, flags);
}

int32_t pollEvents(PollingEvent* buffer, int32_t capacity) {
    std::vector<PollingEvent>& queue = *pollingEvents;
    // A negative capacity has to be stopped before the cast below: -1 would become the largest
    // size_t, and the whole queue would be copied into the buffer.
    if (queue.empty() || capacity <= 0) {
        return 0;
    }
    const size_t n = std::min(queue.size(), static_cast<size_t>(capacity));
    std::copy_n(queue.begin(), n, buffer);
    // Erasing comes after the copy because it moves the remaining records down over the front
    // ones. With 5 queued and a capacity of 3, this call answers 3, the next 2, and then 0. The
    // move costs time for each record left behind, so draining a long queue through a small buffer
    // is slow.
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
    // n is at most capacity, so it fits an int32_t.
    return static_cast<int32_t>(n);
}

}  // namespace PollingManager
