#pragma once
// What stands in a chunk and has a face on the managed side: a building, a critter, an
// elevator segment, a train track, a depot's rail miner. Their kinds live above the
// world; the chunk files each under its id and shows and hides it through these virtuals
// without knowing what it is.
#include <cstdint>

class ChunkResident {
public:
    // The id the chunk files it under.
    virtual uint64_t chunkResidentId() const = 0;
    // The polling events that show it on the managed side, and those that hide it again.
    // flag is the building event's refresh flag: 0 when its chunk shows or hides it.
    virtual void sendVisibleEvents(uint8_t flag) = 0;
    virtual void sendInvisibleEvents(uint8_t flag) = 0;

protected:
    ChunkResident() = default;
    ChunkResident(const ChunkResident&) = default;
    ChunkResident& operator=(const ChunkResident&) = default;
    // Residents are destroyed as what they are, never through the chunk.
    ~ChunkResident() = default;
};
