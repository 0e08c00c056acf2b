#pragma once
// The transport objects that the chunks register, with the values their chunk's
// visibility events carry: the transport building classes the chunks name, the elevator
// segments (ElevatorSegment.h) and the train tracks.
#include <cstdint>

#include "foundation/Geometry.h"
#include "transport/FreightElevatorEntity.h"
#include "transport/MinecartDepotEntity.h"
#include "transport/ElevatorSegment.h"
#include "transport/MinecartTracksEntity.h"
#include "world/ChunkResident.h"

struct chunk_t;

// One piece of train track; its chunk shows it when it is registered and hides it when it
// leaves, not with the chunk.
class TrainTrack final : public ChunkResident {
public:
    uint64_t chunkResidentId() const override { return id; }
    void sendVisibleEvents(uint8_t flag) override;
    void sendInvisibleEvents(uint8_t flag) override;

    uint64_t id = 0;
    uint64_t templateId = 0;
    Int3 position;
    int32_t renderValue = 0;
};
