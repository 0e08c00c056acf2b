/*
 * Writes a game into two files and brings it back: the library's document goes to path, while
 * path.host takes seven 64-bit words followed by the chunk library block. Loading takes two calls
 * in order, readHostSaveData and then loadGame, because loadGame draws the block, the sun's angle
 * and the active research from the data the first one filled. While the library loads, callbacks
 * count chunks and buildings in file-scope variables, which loadGame prints afterwards.
 */
#include "host/Savegame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "host/HandCrafting.h"
#include "host/Inventories.h"
#include "host/ItemEvents.h"
#include "host/ItemExportTypes.h"
#include "host/ResearchExportTypes.h"
#include "host/SavegameExportTypes.h"
#include "host/SolarPower.h"
#include "host/StartArea.h"
#include "host/WorldExportTypes.h"
#include "items/CraftingQueuePollingData.h"

namespace host {
namespace {

using CountFn = uint32_t (*)(uint64_t chunkId);
using VegetationCountFn = uint8_t (*)(uint64_t chunkId, int32_t* count);

// Has to match the number of words saveGame writes and the indices readHostSaveData reads, 0 to 6.
// The library block starts right behind them, at byte 7 * 8 = 56, so adding a word moves it and
// changes the file format.
constexpr size_t HOST_WORDS = 7;

// Replaces a file that exists. A failed open leaves the stream in a failed state, so the one test
// after the write catches that too.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        std::printf("host: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::printf("host: cannot read %s\n", path.c_str());
        return false;
    }
    // Drops whatever bytes held before. An empty file gives an empty vector and still counts as
    // read.
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// Lowest byte first, whatever the machine's own byte order: 0x0102 is appended as 02, 01 and six
// zero bytes.
void putWord(std::vector<uint8_t>& bytes, uint64_t word) {
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
}

// The index counts words, not bytes: index 2 reads bytes 16 to 23. Nothing is checked here, so the
// caller must have made sure that the bytes reach that far.
uint64_t wordAt(const std::vector<uint8_t>& bytes, size_t index) {
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) {
        // Widened before the shift, which goes up to 56 bits and would not fit an int.
        word |= static_cast<uint64_t>(bytes[index * 8 + i]) << (8 * i);
    }
    return word;
}

// "crafting nothing", or the recipe ids of the queued groups with their counts.
std::string craftingText(const NativeLibrary& library, uint64_t character) {
    CraftingQueuePollingData record{};
    if (!library.get<native::CraftingQueuePollingFn>("nativeCraftingQueue_populatePollingData")(character, &record)) {
        return "crafting nothing";
    }
    std::string text = "crafting";
    // Lists six groups at most, even when the record counts more.
    for (int32_t group = 0; group < record.groupCount && group < 6; ++group) {
        text += ' ';
        text += std::to_string(record.counts[group]);
        text += " x ";
        text += std::to_string(record.recipeIds[group]);
    }
    return text;
}

}  // namespace

// Takes data by value because it refills the library block in its own copy; the caller's data
// stays as it was.
bool saveGame(const NativeLibrary& library, const std::string& path, HostSaveData data) {
    SavegameRoot* record = library.get<native::PrepareSavegameFn>("savegameManager_prepareSavegame")();
    if (record == nullptr) {
        std::printf("host: the library started no save\n");
        return false;
    }
    // The version fills the record's first 12 bytes, and does so before populate is called.
    std::memcpy(record, SAVEGAME_VERSION, sizeof(SAVEGAME_VERSION));
    const auto populate = library.get<native::PopulateSavegameFn>("savegameManager_populateSavegame");
    // The call itself does the work, so the body is empty; it is repeated until it answers true,
    // with no limit on the tries.
    while (!populate()) {
    }
    const int32_t length = library.get<native::FinalizeSavegameFn>("savegameManager_finalizeSavegame")();
    // A negative length becomes 0 here; cast directly to size_t it would ask for an enormous
    // buffer.
    std::vector<uint8_t> document(static_cast<size_t>(std::max(length, 0)));
    library.get<native::PopulateByteDataFn>("savegameManager_populateByteData")(
        document.data(), static_cast<uint32_t>(document.size()));

    // The size is asked for first, so that the buffer handed over next has exactly the room the
    // library named.
    data.chunkLibraryBlock.resize(
        library.get<native::LibraryBlockSizeFn>("chunks_toSavegame_getRequiredByteSizeForLibData")());
    library.get<native::WriteLibraryBlockFn>("chunks_toSavegame_writeLibData")(
        data.chunkLibraryBlock.data(), static_cast<uint32_t>(data.chunkLibraryBlock.size()));
    std::vector<uint8_t> hostBytes;
    // This order is the file's layout, which readHostSaveData repeats by index. The angle is the
    // one standing now, not data.sunAngle_fpm.
    for (uint64_t word : {data.seed, data.nextTick, data.playerInventory, data.partnerInventory,
                          static_cast<uint64_t>(sunAngle()), data.activeResearch, data.activeResearchLevel}) {
        putWord(hostBytes, word);
    }
    hostBytes.insert(hostBytes.end(), data.chunkLibraryBlock.begin(), data.chunkLibraryBlock.end());
    // Stops at the first failure: when the document cannot be written, the host's file is left
    // untouched.
    if (!writeFile(path, document) || !writeFile(path + ".host", hostBytes)) {
        return false;
    }
    std::printf("host: saved %d bytes\n", length);
    return true;
}

bool readHostSaveData(const std::string& path, HostSaveData& data) {
    std::vector<uint8_t> bytes;
    if (!readFile(path + ".host", bytes)) {
        return false;
    }
    // Guards the wordAt calls below. Exactly 56 bytes are enough and leave the library block
    // empty.
    if (bytes.size() < HOST_WORDS * 8) {
        std::printf("host: %s.host holds only %zu bytes\n", path.c_str(), bytes.size());
        return false;
    }
    data.seed = wordAt(bytes, 0);
    data.nextTick = wordAt(bytes, 1);
    data.playerInventory = wordAt(bytes, 2);
    data.partnerInventory = wordAt(bytes, 3);
    // Undoes the cast made when saving, so a negative angle comes back negative.
    data.sunAngle_fpm = static_cast<int64_t>(wordAt(bytes, 4));
    data.activeResearch = wordAt(bytes, 5);
    data.activeResearchLevel = wordAt(bytes, 6);
    data.chunkLibraryBlock.assign(bytes.begin() + HOST_WORDS * 8, bytes.end());
    return true;
}

namespace {

using BuildingSpawnedFn = void (*)(uint64_t entityId, void* entity, uint64_t templateId, uint8_t fromSavegame);
using RegisterBuildingSpawnedFn = void (*)(BuildingSpawnedFn callback);

// At file scope, like the map below, because the callbacks are plain function pointers with no
// argument to carry a context.
int32_t chunksJoined = 0;
// The buildings a load restored, by the id tag of their class.
std::map<uint32_t, int32_t> restoredByClass;

void chunkJoined(uint64_t, uint8_t) {
    ++chunksJoined;
}

// Skips buildings that do not come from the savegame. The class tag is the id's top byte:
// 0x0500000000000012 counts under 5.
void buildingRestored(uint64_t entityId, void*, uint64_t, uint8_t fromSavegame) {
    if (fromSavegame != 0) {
        ++restoredByClass[static_cast<uint32_t>(entityId >> 56)];
    }
}

}  // namespace

bool loadGame(const NativeLibrary& library, const std::string& path, const HostSaveData& data) {
    std::vector<uint8_t> document;
    if (!readFile(path, document)) {
        return false;
    }
    const auto registerSimulated =
        library.get<native::RegisterChunkRegisteredFn>("registerNativeCB_chunkRegisteredWithSimulation");
    const auto registerSpawned = library.get<RegisterBuildingSpawnedFn>("buildingManager_registerbuildableEntitySpawnedCB");
    // Starts both counts afresh, or a second load in the same process would add to the first
    // one's.
    chunksJoined = 0;
    restoredByClass.clear();
    // Registered before the load, since the counts come only from what the library reports while
    // the callbacks are set; both are taken off again right after it.
    registerSimulated(&chunkJoined);
    registerSpawned(&buildingRestored);
    library.get<native::LoadSavegameFn>("savegameManager_loadData")(document.data(),
                                                                     static_cast<uint32_t>(document.size()),
                                                                     SAVEGAME_VERSION[0], SAVEGAME_VERSION[1],
                                                                     SAVEGAME_VERSION[2], 0);
    registerSpawned(nullptr);
    registerSimulated(nullptr);
    library.get<native::ReadLibraryBlockFn>("chunks_fromSavegame_readLibData")(
        data.chunkLibraryBlock.data(), static_cast<uint32_t>(data.chunkLibraryBlock.size()));
    library.get<void (*)(uint64_t)>("characterManager_setClientCharacter")(PLAYER);
    // The library keeps no sun: the angle comes from the host's own file.
    setSunAngle(library, data.sunAngle_fpm);
    // The library keeps no active research across a save.
    if (data.activeResearch != 0) {
        library.get<native::RegisterActiveResearchFn>("researchManager_registerActiveResearchFromManaged")(
            data.activeResearch, static_cast<int32_t>(data.activeResearchLevel));
    }
    std::printf("host: loaded %zu bytes: %d chunks joined the simulation, tick %llu next\n", document.size(),
                chunksJoined, static_cast<unsigned long long>(data.nextTick));
    int32_t restored = 0;
    std::string classes;
    // The map keeps the tags in ascending order; tag 5 with 12 buildings adds " 05:12".
    for (const auto& [tag, count] : restoredByClass) {
        restored += count;
        char entry[32];
        std::snprintf(entry, sizeof(entry), " %02x:%d", tag, count);
        classes += entry;
    }
    std::printf("host: restored %d buildings, by class (id tag:count):%s\n", restored,
                classes.empty() ? " none" : classes.c_str());
    // True says that the file was read; the load call itself answers nothing that could be
    // checked.
    return true;
}

void printWorldAndCharacters(const NativeLibrary& library, int32_t startAreaRadius, const HostSaveData& data) {
    const auto vegetationCount = library.get<VegetationCountFn>("chunks_tryGetVegetationCount");
    const auto orePatches = library.get<CountFn>("chunks_getOrePatchCount");
    const auto reservoirs = library.get<CountFn>("chunks_getReservoirCount");
    int32_t chunks = 0;
    int64_t plants = 0;
    uint64_t patches = 0;
    uint64_t pools = 0;
    for (uint64_t id : startAreaChunkIds(startAreaRadius)) {
        int32_t count = 0;
        // A chunk without a vegetation count is left out altogether, so its ore patches and
        // reservoirs are missing from the totals too.
        if (vegetationCount(id, &count) == 0) {
            continue;
        }
        ++chunks;
        plants += count;
        patches += orePatches(id);
        pools += reservoirs(id);
    }
    std::printf("host: start area: %d chunks, %llu ore patches, %llu reservoirs, %lld plants\n", chunks,
                static_cast<unsigned long long>(patches), static_cast<unsigned long long>(pools),
                static_cast<long long>(plants));
    const Inventories inventories(library);
    std::printf("host: character player holds %s, %s\n", inventories.describe(data.playerInventory).c_str(),
                craftingText(library, PLAYER).c_str());
    std::printf("host: character partner holds %s, %s\n", inventories.describe(data.partnerInventory).c_str(),
                craftingText(library, PARTNER).c_str());
}

}  // namespace host
