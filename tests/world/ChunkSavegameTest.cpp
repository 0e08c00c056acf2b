// The chunk records of a savegame: streamed chunks saved, packed, loaded into a new game
// and saved again byte for byte; the layouts and version gates of the byte sections;
// hostile sections refused; and the chunk library block through its exports.
#include <gtest/gtest.h>

#include <zstd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "exports/WorldExports.h"
#include "foundation/EntityRegistry.h"
#include "foundation/PluginManager.h"
#include "items/DroppedItem.h"
#include "savegame/WorldSectionRecords.h"
#include "support/LogCapture.h"
#include "tests/world/ChunkGenerationTestSupport.h"
#include "tests/world/ChunkTestSupport.h"
#include "tests/world/TerrainTestSupport.h"
#include "world/ChunkSavegame.h"

namespace {

// Both worlds of the round trip start from this one seed, so the saved and the reloaded game
// differ just in where their chunks come from: streaming or the savegame.
constexpr uint64_t SEED = 20240611;
// The layout with both hardness bytes, which toSavegame writes. Records taken from a live chunk
// must be loaded under this version, or the deposit section would be read at the wrong offsets.
constexpr SavegameVersion VERSION{0, 5, 2};

// Little-endian section bytes, field by field.
class Bytes {
public:
    // The type of the argument decides how many bytes are appended, so a literal needs its type
    // spelled out: put<uint64_t>(1) gives eight bytes where put(1) would give four. Going through
    // uint64_t keeps the shift well defined for narrow types and writes negative values in two's
    // complement, as with the reservoir amount -123456.
    template <typename T>
    Bytes& put(T value) {
        for (size_t i = 0; i < sizeof(T); ++i) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
        }
        return *this;
    }
    Bytes& zeros(size_t count) {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// Copies with memcpy because the packed fields are unaligned, for instance a uint64_t at offset
// 13. There is no bounds check, so a caller must first assert the section's size. The bytes are
// taken in host order, which matches Bytes on a little-endian machine.
template <typename T>
T readAt(const std::vector<uint8_t>& bytes, size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Gathers every chunk record the manager offers and packs them into one byte string, so a single
// comparison covers all sections of all chunks at once. Two calls can match only if the chunks are
// also gathered in the same order.
std::vector<uint8_t> packedChunks() {
    ChunkSystemData data;
    chunkManager->populateSavegame(data);
    return packSavegameRecord(data);
}

// Fills a streamed world with at least one of each kind of data, saves it, tears it down, loads
// the bytes into a new world and expects the second save to equal the first. The generator
// counters travel separately in the library block, so both paths are exercised here.
TEST(ChunkSavegame, StreamedChunksComeBackByteForByteAndTheIdsContinue) {
    startSampleWorld(SEED, 2);
    // The start (vegetation, decor) and a block with ore patches and reservoirs.
    std::vector<uint64_t> ids = chunkSquare(18, 21, 4);
    ids.push_back(chunkIdOf(0, 0));
    const std::vector<chunk_t*> chunks = streamChunks(ids).chunks;
    // Streaming alone need not yield additional block data or dropped items, so they are planted
    // by hand. Block 5000 gets kind 3, reference 77 and amount 12, and the reference is looked up
    // again after the load.
    oreVeinSystem_setAdditionalBlockDataByPtr(chunks[1], 5000, 3, 77, 12);
    const uint64_t ore = host::templateId(host::TemplateKind::Item, "_base_ore_xenoferrite");
    chunks[1]->registerDroppedItem(new DroppedItem{makeEntityId(0x27), ore, 3, 15000, 110000, -25000, chunks[1]->id});
    chunks[2]->critterSimEnabledUntilTickId = 900;
    // A resident terrain is compressed for the record and stays resident.
    chunks_getTerrainArray(chunks[0]);
    // Three ids are drawn from one generator and one from the other, so the two counters differ. A
    // swap of the two fields in the library block would show up below.
    for (int i = 0; i < 3; ++i) {
        chunkManager->idGen_buildingPartChunkGroups->next();
    }
    chunkManager->idGen_energySystems->next();

    const std::vector<uint8_t> saved = packedChunks();
    EXPECT_NE(chunks[0]->terrainArrayDecompressed, nullptr);
    // The block is four 8-byte fields, 32 bytes in all. The first two are zero here, offset 16
    // holds the last building part group id (3) and offset 24 the last energy system id (1).
    std::vector<uint8_t> library(chunks_toSavegame_getRequiredByteSizeForLibData());
    ASSERT_EQ(chunks_toSavegame_writeLibData(library.data(), static_cast<uint32_t>(library.size())), 1);
    EXPECT_EQ(readAt<uint64_t>(library, 0), 0u);
    EXPECT_EQ(readAt<uint64_t>(library, 8), 0u);
    EXPECT_EQ(readAt<uint64_t>(library, 16), 3u);
    EXPECT_EQ(readAt<uint64_t>(library, 24), 1u);
    // Guards the test itself: if the chosen chunks had no ore patches or reservoirs, the byte
    // comparison would pass without having covered any deposits.
    size_t patches = 0;
    size_t reservoirs = 0;
    for (const chunk_t* chunk : chunks) {
        patches += chunk->vec_orePatches.size();
        reservoirs += chunk->vec_reservoirs.size();
    }
    EXPECT_GT(patches, 0u);
    EXPECT_GT(reservoirs, 0u);
    // The first world must be gone before the second starts, so that whatever is found afterwards
    // can only have come from the saved bytes. The pointers in chunks must not be used past this
    // point.
    cleanupNativePlugin();

    startSampleWorld(SEED, 2);
    ASSERT_EQ(chunks_fromSavegame_readLibData(library.data(), static_cast<uint32_t>(library.size())), 1);
    // A continued generator goes on after the saved value: last id 3 gives 4, last id 1 gives 2.
    // Starting over at 1 would hand out ids already used in the savegame.
    EXPECT_EQ(chunkManager->idGen_buildingPartChunkGroups->next(), 4u);
    EXPECT_EQ(chunkManager->idGen_energySystems->next(), 2u);
    ChunkSystemData loaded;
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(saved.data(), saved.size(), loaded, error)) << error;
    // Capturing starts after the library block is read, so the check for silence below covers the
    // load and its finalizing step.
    LogCapture log;
    ASSERT_TRUE(chunkManager->loadFromSavegame(loaded, VERSION));
    chunkManager->finalizeSavegameLoad(loaded, nullptr);
    EXPECT_TRUE(log.lines.empty());
    // The strongest check of the test: a field lost, reordered or defaulted during the load would
    // change the second save. The lookups after it guard against data missing from both saves
    // alike.
    EXPECT_EQ(packedChunks(), saved);
    const chunk_t* marked = chunkManager->findChunk(ids[1]);
    EXPECT_EQ(marked->map_additionalBlockData.at(5000)->refId, 77u);
    EXPECT_EQ(marked->map_droppedItems.size(), 1u);
    cleanupNativePlugin();
}

// Gives each test one flat chunk at 0,0 and a valid record of it. Tests spoil or replace one
// section of a copy and load it under other coordinates, so the resident chunk stays out of the
// way and serves as a witness that a failed load left it alone.
class ChunkSections : public ChunkWorld {
protected:
    void SetUp() override {
        ChunkWorld::SetUp();
        chunk = insertTestChunk(0, 0, flatGround);
        chunk->toSavegame(record);
        // Lines logged while the world was set up are dropped, so a test may expect an exact list
        // of messages or none at all.
        log.lines.clear();
    }
    // The record as another chunk's, with one section replaced.
    ChunkData recordOf(int32_t chunkX, int32_t chunkZ) const {
        ChunkData moved = record;
        moved.id = chunkIdOf(chunkX, chunkZ);
        moved.chunkX = chunkX;
        moved.chunkZ = chunkZ;
        return moved;
    }

    chunk_t* chunk = nullptr;
    ChunkData record;
    LogCapture log;
};

TEST_F(ChunkSections, EmptySectionsHoldTheirCountsAndEntriesArePackedAt21Bytes) {
    // An empty section still carries its counts: four bytes for additional data, and two 4-byte
    // counts each for decor (plants, then kinds) and deposits (patches, then reservoirs). A
    // section with no bytes at all is refused on load.
    EXPECT_EQ(record.bin_additionalBlockData, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(record.bin_worldDecorData, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(record.bin_orePatchData, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(record.bin_mapData.size(), 4096u);

    // The higher key is added first, yet the section must list key 3 before key 70000: entries are
    // written in ascending key order, not in order of insertion.
    chunk->addAdditionalBlockData(70000, 2, 0x1122334455667788ULL, 9);
    chunk->addAdditionalBlockData(3, 1, 5, 0xAABBCCDD);
    ChunkData two;
    chunk->toSavegame(two);
    const std::vector<uint8_t>& section = two.bin_additionalBlockData;
    // An entry is key (8), kind (1), reference (8) and amount (4), 21 bytes. The first starts at 4
    // and the second at 25, so the data ends at 4 + 2 * 21 = 46. The section is 68 bytes long, and
    // the 22 left over must be zero.
    ASSERT_EQ(section.size(), 68u);
    EXPECT_EQ(readAt<uint32_t>(section, 0), 2u);
    EXPECT_EQ(readAt<uint64_t>(section, 4), 3u);
    EXPECT_EQ(section[12], 1);
    EXPECT_EQ(readAt<uint64_t>(section, 13), 5u);
    EXPECT_EQ(readAt<uint32_t>(section, 21), 0xAABBCCDDu);
    EXPECT_EQ(readAt<uint64_t>(section, 25), 70000u);
    EXPECT_EQ(readAt<uint64_t>(section, 34), 0x1122334455667788ULL);
    EXPECT_EQ(std::vector<uint8_t>(section.end() - 22, section.end()), std::vector<uint8_t>(22, 0));
}

// An ore patch and a reservoir as a savegame of a version writes them.
std::vector<uint8_t> depositSection(bool patchHardness, bool reservoirHardness, uint8_t patchHardnessValue = 6,
                                    uint8_t reservoirHardnessValue = 8) {
    Bytes out;
    out.put<uint32_t>(1).put<uint64_t>(11).put<uint8_t>(4);
    if (patchHardness) {
        out.put(patchHardnessValue);
    }
    for (uint32_t bound = 1; bound <= 9; ++bound) {
        out.put(bound);
    }
    out.put<uint32_t>(2).put<uint32_t>(100).put<uint32_t>(101);
    out.put<uint32_t>(1).put<uint64_t>(21).put<uint64_t>(0xFEED);
    if (reservoirHardness) {
        out.put(reservoirHardnessValue);
    }
    for (uint32_t bound = 11; bound <= 19; ++bound) {
        out.put(bound);
    }
    out.put<uint32_t>(1).put<uint32_t>(200).put<int64_t>(-123456);
    return out.bytes;
}

// Version 0.5.0 has neither hardness byte, 0.5.1 adds the one for patches and 0.5.2 the one for
// reservoirs. An absent byte loads as 0. The checks on the first and last bounds, the blocks and
// the amount show that the fields after the gap are still read at the right place.
TEST_F(ChunkSections, TheHardnessBytesFollowTheSavegameVersion) {
    struct Case {
        int32_t minor;
        int32_t revision;
        bool patchHardness;
        bool reservoirHardness;
    };
    for (const Case& c : {Case{5, 0, false, false}, Case{5, 1, true, false}, Case{5, 2, true, true}}) {
        SCOPED_TRACE(testing::Message() << "0." << c.minor << "." << c.revision);
        ChunkData data = recordOf(1, 0);
        data.bin_orePatchData = depositSection(c.patchHardness, c.reservoirHardness);
        ChunkSystemData system;
        system.vec_chunks = {data};
        ASSERT_TRUE(chunkManager->loadFromSavegame(system, SavegameVersion{0, c.minor, c.revision}));
        chunk_t* loaded = chunkManager->findChunk(data.id);
        ASSERT_EQ(loaded->vec_orePatches.size(), 1u);
        const OrePatch& patch = *loaded->vec_orePatches[0];
        EXPECT_EQ(patch.oreTypeIdx, 4);
        EXPECT_EQ(patch.miningLayerHardness, c.patchHardness ? 6 : 0);
        EXPECT_EQ(patch.sizeZ, 9u);
        EXPECT_EQ(patch.vec_blocks, (std::vector<uint32_t>{100, 101}));
        const Reservoir& reservoir = *loaded->vec_reservoirs.at(0);
        EXPECT_EQ(reservoir.reservoirTypeId, 0xFEEDu);
        EXPECT_EQ(reservoir.miningLayerHardness, c.reservoirHardness ? 8 : 0);
        EXPECT_EQ(reservoir.minX, 11u);
        EXPECT_EQ(reservoir.amount_fpm, -123456);
        // Written back in the current layout.
        ChunkData again;
        loaded->toSavegame(again);
        // Saving doesn't reproduce the old layout: both hardness bytes are now present, holding 0
        // where the old savegame had none.
        EXPECT_EQ(again.bin_orePatchData,
                  depositSection(true, true, c.patchHardness ? 6 : 0, c.reservoirHardness ? 8 : 0));
        // Each round loads the same chunk id, so the chunk has to leave both maps before it is
        // destroyed. Otherwise the maps would keep a dangling pointer and the next round would
        // meet an id already taken.
        chunkManager->map_chunks.erase(data.id);
        chunkManager->map_renderChunks.erase(data.id);
        chunk_t::destroy(loaded);
    }
    EXPECT_TRUE(log.lines.empty());
}

// A wrong map size costs the chunk its map but not its load: the call still succeeds. The sizes
// lie one byte either side of 4096, so both a short and a long section are covered.
TEST_F(ChunkSections, AMapSectionOfAnotherSizeIsThrownAwayWithAWarning) {
    chunk->mapTopBlockType[5] = 9;
    ChunkData full;
    chunk->toSavegame(full);
    for (size_t size : {4095u, 4097u}) {
        // Gives each size its own chunk, as neither is removed: 4095 lands at x = 5 and 4097 at x
        // = 7.
        ChunkData data = recordOf(static_cast<int32_t>(size - 4090), 0);
        data.bin_mapData = full.bin_mapData;
        data.bin_mapData.resize(size, 1);
        ChunkSystemData system;
        system.vec_chunks = {data};
        log.lines.clear();
        ASSERT_TRUE(chunkManager->loadFromSavegame(system, VERSION));
        const chunk_t* loaded = chunkManager->findChunk(data.id);
        // Byte 5 was 9 in the section and lies well inside both sizes, so a 0 here shows that the
        // section was dropped whole and not copied as far as it went.
        EXPECT_EQ(loaded->mapTopBlockType[5], 0);
        EXPECT_EQ(log.messages(), std::vector<std::string>{"Map data size mismatch. Throwing away map data: " +
                                                           std::to_string(size) + "4096 (level 1)"});
    }
}

TEST_F(ChunkSections, VegetationOfAnX40SavegameSkipsItsExtraWordsInARevision1Game) {
    Bytes section;
    // One plant of four words, whose third is its block index 2000, then 16 extra bytes and the
    // kind count 1: 4 + 16 + 16 + 4 = 40 bytes.
    section.put<uint32_t>(1).put<uint32_t>(3).put<uint32_t>(7).put<uint32_t>(2000).put<uint32_t>(1);
    section.zeros(16).put<int32_t>(1);
    const int64_t revision = pluginManager.gameVersionRevision;
    pluginManager.gameVersionRevision = 1;
    // The check is one that doesn't end the test, so the line restoring the global revision runs
    // even when the read fails. An ASSERT here could leave the changed revision behind for later
    // tests.
    EXPECT_TRUE(
        chunks_fromSavegame_readWorldDecorData(chunk, section.bytes.data(), 40, SavegameVersion{0, 4, 0}));
    pluginManager.gameVersionRevision = revision;
    ASSERT_EQ(chunk->vec_vegetation.size(), 1u);
    EXPECT_EQ(chunk->vec_vegetation[0].blockIdx, 2000u);
    EXPECT_EQ(chunk->vegetationKindCount, 1);
    // Another version reads the first skipped word as the kind count.
    EXPECT_TRUE(chunks_fromSavegame_readWorldDecorData(chunk, section.bytes.data(), 40, SavegameVersion{0, 5, 0}));
    // Without the skip the kind count is taken from offset 20, the first of the zero words, and
    // not from offset 36. The bytes left unread after it are no reason to refuse the section.
    EXPECT_EQ(chunk->vegetationKindCount, 0);
}

// Each case spoils one of three records, and it is the middle one, so that the loader has to carry
// on past it: the call reports failure, yet the chunks before and after it are loaded.
TEST_F(ChunkSections, HostileSectionsAreRefusedAndLeaveTheLoadedChunksIntact) {
    const std::vector<uint8_t> frame(record.bin_terrainData);
    // A perfectly valid zstd frame that unpacks to 1000 bytes, so the refusal has to come from the
    // size of the content and not from a decompression error. The buffer starts at the worst-case
    // bound and is then cut to the size really written.
    std::vector<uint8_t> shortFrame(ZSTD_compressBound(1000));
    const std::vector<uint8_t> thousand(1000, 1);
    shortFrame.resize(ZSTD_compress(shortFrame.data(), shortFrame.size(), thousand.data(), thousand.size(), 1));
    std::vector<uint8_t> corruptFrame = frame;
    // Flipping bits in the second half alone leaves the start of the frame readable, so the damage
    // lies in the later data rather than in the header.
    for (size_t i = corruptFrame.size() / 2; i < corruptFrame.size(); ++i) {
        corruptFrame[i] ^= 0x5A;
    }
    // Writes the stated count but exactly one entry, so any count above 1 promises more bytes than
    // there are. The same holds for the vegetation helper below.
    const auto additional = [](uint32_t count, uint64_t key, uint8_t kind) {
        return Bytes().put(count).put(key).put(kind).put<uint64_t>(1).put<uint32_t>(1).bytes;
    };
    const auto vegetation = [](uint32_t count, uint32_t blockIdx) {
        return Bytes().put(count).put<uint32_t>(1).put<uint32_t>(1).put(blockIdx).put<uint32_t>(0).put<int32_t>(1)
            .bytes;
    };
    std::vector<uint8_t> truncatedReservoir = depositSection(true, true);
    // Cuts into the 8-byte amount, the last field of the section, so everything before it still
    // parses.
    truncatedReservoir.resize(truncatedReservoir.size() - 3);
    std::vector<uint8_t> patchBlockOutside = depositSection(true, true);
    // The first patch block follows the patch count (4 bytes) and then 8 + 1 + 1 + 36 + 4 = 50
    // bytes of id, type, hardness, bounds and block count. Changing the fields in depositSection
    // moves this offset.
    patchBlockOutside[4 + 50] = 0x00;
    patchBlockOutside[4 + 50 + 2] = 0x04;  // block 100 becomes 262,144

    struct Case {
        const char* name;
        std::function<void(ChunkData&)> spoil;
        SavegameVersion version = VERSION;
    };
    // The lambdas hold references to the local frames and helpers, which outlive the loop. Cases
    // that name no version use VERSION.
    const Case cases[] = {
        {"no terrain", [](ChunkData& d) { d.bin_terrainData.clear(); }},
        {"a frame of another size", [&](ChunkData& d) { d.bin_terrainData = shortFrame; }},
        {"a corrupted frame", [&](ChunkData& d) { d.bin_terrainData = corruptFrame; }},
        {"a truncated frame", [&](ChunkData& d) { d.bin_terrainData.resize(frame.size() / 2); }},
        {"coordinates of another chunk", [](ChunkData& d) { d.chunkX += 1; }},
        {"no savegame version", [](ChunkData&) {}, SavegameVersion{}},
        {"additional data cut short",
         [&](ChunkData& d) {
             // Claims two entries and holds one, so the read must stop at the end of the section.
             d.bin_additionalBlockData = additional(2, 5, 0);
         }},
        {"additional data counting 2^32 - 1", [&](ChunkData& d) { d.bin_additionalBlockData = additional(~0u, 5, 0); }},
        {"additional data outside the chunk",
         [&](ChunkData& d) { d.bin_additionalBlockData = additional(1, CHUNK_BLOCK_COUNT, 0); }},
        {"additional data of an unknown kind", [&](ChunkData& d) { d.bin_additionalBlockData = additional(1, 5, 4); }},
        {"no additional data section", [](ChunkData& d) { d.bin_additionalBlockData.clear(); }},
        {"vegetation counting 2^32 - 1", [&](ChunkData& d) { d.bin_worldDecorData = vegetation(~0u, 5); }},
        {"vegetation outside the chunk",
         [&](ChunkData& d) { d.bin_worldDecorData = vegetation(1, CHUNK_BLOCK_COUNT); }},
        {"vegetation without its kind count", [](ChunkData& d) { d.bin_worldDecorData.resize(4); }},
        {"ore patches counting 2^32 - 1",
         [](ChunkData& d) { d.bin_orePatchData = Bytes().put(~0u).zeros(60).bytes; }},
        {"an ore patch block outside the chunk", [&](ChunkData& d) { d.bin_orePatchData = patchBlockOutside; }},
        {"a reservoir cut short", [&](ChunkData& d) { d.bin_orePatchData = truncatedReservoir; }},
        {"no ore patch section", [](ChunkData& d) { d.bin_orePatchData.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkSystemData system;
        system.vec_chunks = {recordOf(1, 0), recordOf(2, 0), recordOf(3, 0)};
        c.spoil(system.vec_chunks[1]);
        log.lines.clear();
        EXPECT_FALSE(chunkManager->loadFromSavegame(system, c.version));
        // Without a version the refusal isn't tied to one chunk, so no message naming chunk 2,0 is
        // demanded, just some line in the log. For the same reason the neighbours are expected
        // only when a version is set.
        EXPECT_GE(log.count("chunk_t::createFromSavegame: chunk " + std::to_string(chunkIdOf(2, 0)) + " refused", 2),
                  c.version.isSet() ? 1u : 0u);
        EXPECT_FALSE(log.lines.empty());
        // A refused chunk must not linger in the render map, where it would be reachable after its
        // load had failed.
        EXPECT_EQ(chunkManager->findRenderChunk(chunkIdOf(2, 0)), nullptr);
        if (c.version.isSet()) {
            EXPECT_NE(chunkManager->findChunk(chunkIdOf(1, 0)), nullptr);
            EXPECT_NE(chunkManager->findChunk(chunkIdOf(3, 0)), nullptr);
        }
        // The chunks loaded are left as they were: saved again, they are the record.
        for (const auto& [id, loaded] : chunkManager->map_chunks) {
            ChunkData again;
            loaded->toSavegame(again);
            // One frame serves for all of them, including the fixture's chunk at 0,0, because
            // every record here was copied from that chunk.
            EXPECT_EQ(again.bin_terrainData, frame);
        }
        // Clears the two neighbours so the next case can load the same ids again. They may be
        // absent, as in the case without a version.
        for (uint64_t id : {chunkIdOf(1, 0), chunkIdOf(3, 0)}) {
            if (chunk_t* loaded = chunkManager->findChunk(id)) {
                chunkManager->map_chunks.erase(id);
                chunkManager->map_renderChunks.erase(id);
                chunk_t::destroy(loaded);
            }
        }
    }
}

// Unlike a bad section, a bad dropped item costs only itself: the load succeeds, one line is
// logged for the item and the chunk keeps the rest.
TEST_F(ChunkSections, DroppedItemsThatNoOneCouldPickUpAreRefusedOneByOne) {
    templateManager_initialize_gameStart();
    const uint32_t noOffset[3] = {};
    // Item 42 is the one template registered here, which makes 43 in the second case unknown.
    templateManager_registerItemTemplate(42, "ore", 0, "", "", "", 50, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0);
    ChunkData data = recordOf(1, 0);
    const auto stack = [](uint64_t serial, uint64_t item, uint32_t count, uint64_t chunkId) {
        // The tag sits in the top byte of the id and the serial in the bits below, so the serials
        // 1 to 4 give four distinct ids.
        return DroppedItemData{(uint64_t{DROPPED_ITEM_ID_TAG} << 56) | serial, item, count, {330000, 1300000, 50000},
                               chunkId};
    };
    struct Case {
        DroppedItemData record;
        std::string error;
    };
    const Case cases[] = {
        {stack(1, 42, 0, data.id), "holds no items"},
        {stack(2, 43, 5, data.id), "names the unknown item 43"},
        {stack(3, 42, 5, chunkIdOf(2, 0)), "names chunk " + std::to_string(chunkIdOf(2, 0))},
    };
    const DroppedItemData good = stack(4, 42, 7, data.id);
    // The good item stands between bad ones, so it survives only if the loader neither stops at
    // the first refusal nor undoes earlier items at a later one.
    data.vec_droppedItems = {cases[0].record, cases[1].record, good, cases[2].record};
    ChunkSystemData system;
    system.vec_chunks = {data};
    log.lines.clear();
    ASSERT_TRUE(chunkManager->loadFromSavegame(system, VERSION));
    for (const Case& c : cases) {
        EXPECT_EQ(log.count("chunk_t::readSavegameSections: dropped item " + std::to_string(c.record.id) +
                                " of chunk " + std::to_string(data.id) + " " + c.error,
                            2),
                  1u)
            << c.error;
    }
    // Together with the single match per case this proves that the good item raised no message.
    EXPECT_EQ(log.lines.size(), std::size(cases));
    const chunk_t* loaded = chunkManager->findChunk(data.id);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->map_droppedItems.size(), 1u);
    const DroppedItem& kept = *loaded->map_droppedItems.at(good.id);
    EXPECT_EQ(kept.itemTemplateId, 42u);
    EXPECT_EQ(kept.itemCount, 7u);
    EXPECT_EQ(kept.chunkId, data.id);
    EXPECT_EQ(kept.x_fpm, 330000);
}

// A duplicate key is not an error: the load succeeds and the later entry is ignored. The two
// entries differ in kind, reference and amount, so a mix of both would be noticed.
TEST_F(ChunkSections, ARepeatedAdditionalDataKeyKeepsTheFirstEntry) {
    ChunkData data = recordOf(1, 0);
    data.bin_additionalBlockData =
        Bytes().put<uint32_t>(2).put<uint64_t>(5).put<uint8_t>(2).put<uint64_t>(1).put<uint32_t>(10)
            .put<uint64_t>(5).put<uint8_t>(3).put<uint64_t>(2).put<uint32_t>(20).bytes;
    ChunkSystemData system;
    system.vec_chunks = {data};
    ASSERT_TRUE(chunkManager->loadFromSavegame(system, VERSION));
    const AdditionalBlockData& entry = *chunkManager->findChunk(data.id)->map_additionalBlockData.at(5);
    EXPECT_EQ(entry.kind, 2);
    EXPECT_EQ(entry.amount, 10u);
}

TEST_F(ChunkSections, TheLibraryBlockNeedsAllItsBytes) {
    chunkManager->idGen_buildingPartChunkGroups->lastId = 70;
    chunkManager->idGen_energySystems->lastId = 80;
    // The filler 0xEE makes a partial write visible: after the refused call with 31 bytes the
    // block must be untouched.
    std::vector<uint8_t> block(32, 0xEE);
    EXPECT_EQ(chunks_toSavegame_writeLibData(block.data(), 31), 0);
    EXPECT_EQ(block, std::vector<uint8_t>(32, 0xEE));
    EXPECT_EQ(chunks_toSavegame_writeLibData(nullptr, 32), 0);
    ASSERT_EQ(chunks_toSavegame_writeLibData(block.data(), 32), 1);

    // A block of 24 bytes changes nothing; a whole one raises a generator, never lowers it
    // below an id it has handed out.
    std::vector<uint8_t> other = block;
    // Changes the low byte of each saved counter: the first goes from 70 up to 75, the second from
    // 80 down to 6.
    other[16] = 75;
    other[24] = 6;
    // The first 24 bytes already hold the whole counter 75, yet it must not be applied: the length
    // is checked before anything is changed.
    EXPECT_EQ(chunks_fromSavegame_readLibData(other.data(), 24), 0);
    EXPECT_EQ(chunks_fromSavegame_readLibData(nullptr, 32), 0);
    EXPECT_EQ(chunkManager->idGen_buildingPartChunkGroups->lastId, 70u);
    EXPECT_EQ(chunkManager->idGen_energySystems->lastId, 80u);
    EXPECT_EQ(chunks_fromSavegame_readLibData(other.data(), 32), 1);
    // 75 is above 70, so the generator is raised and hands out 76. 6 is below 80, so the other
    // keeps its place and hands out 81.
    EXPECT_EQ(chunkManager->idGen_buildingPartChunkGroups->next(), 76u);
    EXPECT_EQ(chunkManager->idGen_energySystems->next(), 81u);
    // Each of the four refused calls logs one line, in call order, and the two successful ones log
    // nothing.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "chunks_toSavegame_writeLibData: 31 bytes given, 32 needed",
                                  "chunks_toSavegame_writeLibData: missing output buffer",
                                  "chunks_fromSavegame_readLibData: 24 bytes given, 32 needed",
                                  "chunks_fromSavegame_readLibData: null buffer pointer",
                              }));
}

}  // namespace
