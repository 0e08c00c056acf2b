#pragma once
// The chunk system's savegame records ("chunkSystemData"): what the chunks and the
// generation list put into a savegame and take back. The savegame layer packs them as
// maps keyed by these member names, in declaration order; a key the document lacks
// leaves its member as constructed here. The layouts of the five byte sections belong to
// the chunk (ChunkSavegame.cpp).
#include <array>
#include <cstdint>
#include <vector>

// The version of the savegame being loaded, which the section readers choose their
// layouts by. 0.0.0 names no savegame and is refused with this assertion's text.
constexpr const char* SAVEGAME_VERSION_ASSERTION =
    "savegameManager.lastLoadedSavegameVersion_major != 0 || savegameManager.lastLoadedSavegameVersion_minor != 0 || "
    "savegameManager.lastLoadedSavegameVersion_revision != 0";

struct SavegameVersion {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t revision = 0;

    bool isSet() const { return major != 0 || minor != 0 || revision != 0; }
    // major * 1,000,000 + minor * 1,000 + revision, in 64 bits so that no version overflows.
    int64_t number() const {
        return static_cast<int64_t>(major) * 1000000 + static_cast<int64_t>(minor) * 1000 + revision;
    }
};

// A dropped item as its chunk saves it.
struct DroppedItemData {
    uint64_t id = 0;
    uint64_t itemTemplateId = 0;
    uint32_t itemCount = 0;
    // x, y, z in fixed point (10000 = one block).
    std::array<int64_t, 3> position{};
    uint64_t chunkId = 0;
};

struct ChunkData {
    uint64_t id = 0;
    int32_t chunkX = 0;
    int32_t chunkZ = 0;
    // Ascending id.
    std::vector<DroppedItemData> vec_droppedItems;
    // Ascending.
    std::vector<uint64_t> vec_critters;
    int64_t critterSimEnabledUntilTickId = -1;
    std::vector<uint8_t> bin_terrainData;
    std::vector<uint8_t> bin_additionalBlockData;
    std::vector<uint8_t> bin_worldDecorData;
    std::vector<uint8_t> bin_orePatchData;
    std::vector<uint8_t> bin_mapData;
};

// A chunk still in the generation list: it is requested again after a load.
struct ChunkAsyncGenData {
    uint64_t chunkIdx = 0;
    int32_t ticksLeftUntilLoad = 0;
    // Written empty, ignored on load.
    std::vector<uint64_t> idArray_orePatches;
    std::vector<uint64_t> idArray_reservoirs;
};

struct ChunkSystemData {
    // Every chunk registered with the simulation, ascending id.
    std::vector<ChunkData> vec_chunks;
    // In generation-list order.
    std::vector<ChunkAsyncGenData> vec_chunksAsyncGen;
};
