#pragma once
// The transport objects that the chunks register, with the values their chunk's
// visibility events carry: the transport building classes the chunks name and the elevator
// segments (train tracks: transport/TrainTracks.h).
#include <cstdint>

#include "foundation/Geometry.h"
#include "transport/FreightElevatorEntity.h"
#include "transport/MinecartDepotEntity.h"
#include "transport/MinecartTracksEntity.h"
#include "world/ChunkResident.h"

struct chunk_t;

// One segment of an elevator shaft.
class ElevatorSegment final : public ChunkResident {
public:
    // Appends the segment's render data when its chunk is shown, or when forced.
    void sendRenderData(bool force) const;
    // Shown: the segment event and its render data; hidden: the segment event.
    uint64_t chunkResidentId() const override { return id; }
    void sendVisibleEvents(uint8_t flag) override;
    void sendInvisibleEvents(uint8_t flag) override;
    // The shaft's tick and its construction-mode step before the tick.
    void lockstep_tickUpdate(uint64_t*) {}
    void eventLevelActions() {}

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
