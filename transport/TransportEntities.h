#pragma once
// The transport objects that the chunks register, with the values their chunk's
// visibility events carry.
#include <cstdint>

#include "entities/InertBuildableEntity.h"
#include "foundation/Geometry.h"

struct chunk_t;

class FreightElevatorEntity : public InertBuildableEntity {
public:
    using InertBuildableEntity::InertBuildableEntity;
};

class MinecartTrackEntity : public InertBuildableEntity {
public:
    using InertBuildableEntity::InertBuildableEntity;
};

class MinecartDepotEntity : public InertBuildableEntity {
public:
    using InertBuildableEntity::InertBuildableEntity;

    // The id of the depot's rail miner, 0 without one.
    uint64_t railMinerId = 0;
};

// One segment of an elevator shaft.
class ElevatorSegment {
public:
    // Appends the segment's render data when its chunk is shown, or when forced.
    void sendRenderData(bool force) const;

    uint64_t id = 0;
    chunk_t* chunk = nullptr;
    // The horizontal box.
    int32_t minX = 0;
    int32_t minZ = 0;
    int32_t sizeX = 0;
    int32_t sizeZ = 0;
    int32_t stationTemplateValue = 0;
    int32_t segmentValue = 0;
    uint8_t orientation = 0;
    // The render data: two 32-bit values and the highest and lowest station.
    uint32_t renderValueLow = 0;
    uint32_t renderValueHigh = 0;
    uint64_t highestStationId = 0;
    uint64_t lowestStationId = 0;
};

// One piece of train track.
class TrainTrack {
public:
    uint64_t id = 0;
    uint64_t templateId = 0;
    Int3 position;
    int32_t renderValue = 0;
};
