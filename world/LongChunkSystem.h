#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "buildings/SystemManager.h"
#include "foundation/ObjectPool.h"

// The record of one large object that a long chunk holds (88 bytes, the managed side's
// layout). Only entityId has a meaning here.
struct LongChunkEntityData {
    uint64_t regularChunkId = 0;
    uint64_t entityId = 0;
    int32_t aabb[6] = {};
    int32_t shared_posX = 0;
    int32_t shared_posY = 0;
    int32_t shared_posZ = 0;
    int32_t shared_sizeX = 0;
    int32_t shared_sizeY = 0;
    int32_t shared_sizeZ = 0;
    uint64_t shared_subTypeId = 0;
    uint32_t shared_miningLayerHardness = 0;
    uint32_t shared_isSurface = 0;
    uint32_t shared_isFixedStartObject = 0;
    uint32_t unused = 0;
};
static_assert(sizeof(LongChunkEntityData) == 88, "the managed side uses 88-byte records");

// A cell of 256 x 256 blocks (8 x 8 chunks) with the large objects placed in it.
struct LongChunk {
    std::vector<LongChunkEntityData> entities;
    uint64_t id = 0;

    // ((z >> 8) << 32) | (u32)(x >> 8), arithmetic shifts.
    static uint64_t worldCoordsToLongChunkId(int32_t worldX, int32_t worldZ) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(worldZ >> 8)) << 32) | static_cast<uint32_t>(worldX >> 8);
    }
};

using LongChunkDestroyEntityCallback = void (*)(uint64_t longChunkId, uint64_t entityId);

// Long chunks (256 x 256 blocks) and the planned world entities they hold.
class LongChunkSystem : public SystemManager::System {
public:
    LongChunkSystem();
    ~LongChunkSystem() override;

    // Removes the first record of the entity from the long chunk and tells the managed
    // side; false when the long chunk or the record does not exist.
    bool removeEntity(uint64_t longChunkId, uint64_t entityId);

    // Ordered by id; guarded by chunksLock, since generation workers look long chunks up.
    std::map<uint64_t, LongChunk*> chunks;
    std::unique_ptr<PoolLock> chunksLock;
    LongChunkDestroyEntityCallback destroyEntityCallback = nullptr;

    static LongChunkSystem* singleton;
};
