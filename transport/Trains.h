#pragma once
// Trains and the vehicles they are made of. A train covers trainLength slots without gaps,
// from its frontCursor to its backCursor, both pointing out of it; its front is where a
// positive speed takes it. Like the network, nothing here is saved.
#include <cstdint>
#include <list>

#include "transport/TrainTracks.h"

struct TrainVehicleTemplate;
class Train;

// Where a vehicle's ends and bogies stand: a piece and the piece's own slot.
struct TrackAnchor {
    uint64_t trackId = 0;
    int32_t slot = 0;
};

struct TrackVehicle {
    // Bits of anchorFlags.
    static constexpr uint8_t FRONT_BOGIE_TOWARD_POINT_1 = 1;
    static constexpr uint8_t BACK_BOGIE_TOWARD_POINT_1 = 2;
    static constexpr uint8_t FACING_TRAIN_FRONT = 4;

    uint64_t id = 0;
    const TrainVehicleTemplate* vehicleTemplate = nullptr;
    Train* parentTrain = nullptr;
    uint8_t isFacingTrainFront = 1;
    // The vehicle's centre slot, pointing toward its train's front; it decides visibility.
    SlotCursor slotCursor;
    // "front" and "back" of the vehicle itself.
    TrackAnchor frontBogie;
    TrackAnchor backBogie;
    TrackAnchor frontEnd;
    TrackAnchor backEnd;
    uint8_t anchorFlags = 0;
    uint8_t isVisible = 0;
};

// How a cursor's crossings keep a train's segment list: a front cursor adds and drops at
// the list's front, a back cursor at its back.
enum class CursorMode : uint8_t { FRONT, BACK };

class Train {
public:
    // The vehicles toward the train's front and back of one in the list, or null.
    TrackVehicle* previousOf(const TrackVehicle* vehicle) const;
    TrackVehicle* nextOf(const TrackVehicle* vehicle) const;
    bool isStanding() const { return desiredSpeed == 0 && currentSpeed == 0; }

    uint64_t id = 0;
    // Front vehicle first.
    std::list<TrackVehicle*> list_vehicles;
    int64_t trainLength = 0;
    int32_t speedChangeCooldown = 0;
    // Slots per tick; positive toward the train's front.
    int64_t desiredSpeed = 0;
    int64_t currentSpeed = 0;
    OccupiedSegments list_occupiedSegments;
    SlotCursor frontCursor;
    SlotCursor backCursor;
};
