#pragma once
#include <array>
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PoleGridManager.h"
#include "entities/KindProcs.h"

class ElevatorSegment;

// A station of an elevator shaft.
class ElevatorStationEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::ELEVATOR_STATION;
    using InertBuildableEntity::InertBuildableEntity;

    PoleGridManager* getPGM() override { return &poleGridManager; }

    // The door's end position and step per tick; not saved.
    int32_t stationDoor_endPosition = 1000;
    int32_t stationDoor_step = 11;
    std::array<char, 64> stationName{};
    uint32_t stationNameLength = 0;
    int32_t stationHeight = 0;
    ElevatorSegment* elevatorSegment = nullptr;
    int32_t stationDoor_slotPosition = 0;
    PoleGridManager poleGridManager;
};

// Its row in the list of kinds (simulation/KindList.cpp): its stations are saved inside the
// elevator segments.
inline constexpr KindProcs ELEVATOR_STATION_KIND = kindRow<ElevatorStationEntity>();
