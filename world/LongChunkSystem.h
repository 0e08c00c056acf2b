#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "foundation/SystemManager.h"
#include "foundation/platform/SpinLock.h"

// The box of a long-chunk entity: minimum corner and size, in world blocks.
//
// Both records are plain C aggregates, without member initialisers, because an export
// returns the entity by value to the host, which reads it as a C record: every place
// that makes one value-initialises it ({}), which zeroes every field.
struct LongChunkEntityBoxData {
    int32_t x;
    int32_t y;
    int32_t z;
    int32_t wx;
    int32_t wy;
    int32_t wz;
};

// One large world object planned before the chunks around it exist. The host uses the
// same 88-byte little-endian layout; the shared_ fields belong to generation and to the
// host and are stored and copied unread.
struct LongChunkEntityData {
    uint64_t regularChunkId;
    uint64_t entityId;
    LongChunkEntityBoxData aabb;
    int32_t shared_posX;
    int32_t shared_posY;
    int32_t shared_posZ;
    int32_t shared_sizeX;
    int32_t shared_sizeY;
    int32_t shared_sizeZ;
    uint64_t shared_subTypeId;
    uint32_t shared_miningLayerHardness;
    uint32_t shared_isSurface;
    uint32_t shared_isFixedStartObject;
    uint32_t unused;
};

constexpr uint64_t LONG_CHUNK_ENTITY_STRUCT_SIZE = 88;
static_assert(sizeof(LongChunkEntityData) == LONG_CHUNK_ENTITY_STRUCT_SIZE);
static_assert(std::is_trivial_v<LongChunkEntityData> && std::is_standard_layout_v<LongChunkEntityData>);
static_assert(offsetof(LongChunkEntityData, aabb) == 16);
static_assert(offsetof(LongChunkEntityData, shared_posX) == 40);
static_assert(offsetof(LongChunkEntityData, shared_sizeX) == 52);
static_assert(offsetof(LongChunkEntityData, shared_subTypeId) == 64);
static_assert(offsetof(LongChunkEntityData, shared_miningLayerHardness) == 72);
static_assert(offsetof(LongChunkEntityData, shared_isFixedStartObject) == 80);

// A cell of 256 x 256 blocks (8 x 8 chunks, full height) and its entities in
// registration order.
struct LongChunk {
    std::vector<LongChunkEntityData> entities;
    uint64_t id = 0;

    // ((z >> 8) << 32) | (u32)(x >> 8), arithmetic shifts.
    static uint64_t worldCoordsToLongChunkId(int32_t x, int32_t z);
    // The long chunk of the chunk with that id (the long chunk of its block (0, 0)).
    static uint64_t chunkIdToLongChunkId(uint64_t chunkIdx);
};

// The long chunks as the savegame holds them ("longChunkSystemData"); packing them is
// the savegame writer's and reader's job.
struct LongChunkData {
    uint64_t id = 0;
    std::vector<LongChunkEntityData> vec_entities;
};

constexpr int32_t LONG_CHUNK_SAVE_DATA_VERSION = 2;

struct LongChunkSystemData {
    int32_t saveDataVersion = LONG_CHUNK_SAVE_DATA_VERSION;
    std::vector<LongChunkData> simLongChunkData;  // ascending id
};

// Plans the native entities of one of the 64 chunks of a new long chunk into it.
using LongChunkPlanner = void (*)(LongChunk& longChunk, uint64_t chunkIdx);

// Keeps the long chunks of the game. The host reads and adds entities through the
// exports; generation creates long chunks on the simulation thread and reads their
// entities on worker threads.
//
// chunksLock guards the map and every long chunk's entities, and is held only inside
// the methods below, never while host code runs (callbacks and log lines reach the
// host, which may call straight back into these methods on the same thread).
class LongChunkSystem : public SystemManager::System {
public:
    LongChunkSystem();
    ~LongChunkSystem() override;
    LongChunkSystem(const LongChunkSystem&) = delete;
    LongChunkSystem& operator=(const LongChunkSystem&) = delete;

    // The one system of the running game; null outside a game.
    static LongChunkSystem* singleton;

    // An unknown long chunk or an index outside its entities is logged and answers 0,
    // an empty record or false; nothing is read or written through it.
    int64_t getEntityCountForLongChunk(uint64_t longChunkId) const;
    LongChunkEntityData getEntityInLongChunkByIdx(uint64_t longChunkId, int32_t entityIdx) const;
    void registerEntity(uint64_t longChunkId, const LongChunkEntityData& entity);
    // Erases the first entity with that id and then tells the host; true when one was erased.
    bool removeEntity(uint64_t longChunkId, uint64_t entityId);

    // For generation workers: a copy of the long chunk's entities, taken at one instant;
    // false (and out emptied) when the long chunk does not exist.
    bool copyEntities(uint64_t longChunkId, std::vector<LongChunkEntityData>& out) const;
    bool hasLongChunk(uint64_t longChunkId) const;
    size_t longChunkCount() const;

    // Makes sure the long chunk holding the chunk exists: a new one enters the map, the
    // host adds its entities (LongChunkGenerateEntities), planChunk lists the native ones
    // of its 64 chunks (rows of increasing z, increasing x within a row), and the host is
    // told it is complete (LongChunkAddedToSim, false).
    void createLongChunkThatOverlapsRegularChunk(uint64_t chunkIdx, LongChunkPlanner planChunk);

    // The savegame record, every long chunk in ascending id.
    LongChunkSystemData populateSaveData() const;
    // Restores saved long chunks (version 2 and later) and tells the host of each
    // (LongChunkAddedToSim, true). An id that already exists keeps its long chunk.
    void loadSaveData(const LongChunkSystemData& data);

    void drawEditor() override;

private:
    LongChunk* findLocked(uint64_t longChunkId) const;

    std::map<uint64_t, std::unique_ptr<LongChunk>> chunks;
    mutable SpinLock chunksLock;
};
