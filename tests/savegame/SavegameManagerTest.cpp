// The savegame through its five exports as the host calls them: the phases and the
// hand-over of the bytes, the document of a small world against its golden file, a world
// saved, loaded into a new game and played on with the same hashes, and documents that
// are refused whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>

#include "buildings/BuildingManager.h"
#include "exports/ItemEventExports.h"
#include "exports/WorldExports.h"
#include "foundation/EntityRegistry.h"
#include "foundation/PluginManager.h"
#include "host/SampleContent.h"
#include "items/DroppedItem.h"
#include "support/NativeHost.h"
#include "tests/items/CraftingTestSupport.h"
#include "tests/savegame/SavegameTestSupport.h"
#include "tests/world/ChunkGenerationTestSupport.h"
#include "tests/world/ChunkTestSupport.h"
#include "world/LongChunkSystem.h"
#include "world/OreVeinSystem.h"

namespace {

using namespace craftingtest;

const char* const GOLDEN_PATH = VORLUND_SOURCE_DIR "/tests/savegame/golden/small_world.msgpack";

std::vector<uint8_t> readGolden() {
    std::ifstream file(GOLDEN_PATH, std::ios::binary);
    EXPECT_TRUE(file) << GOLDEN_PATH;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A game of the crafting chain's content; smallWorld() adds 2 x 2 flat chunks and a
// character in the middle of crafting a gear.
class SavegameOfAGame : public CraftingTest {
protected:
    void SetUp() override {
        startGame(4, chainRecipes());
        log.lines.clear();
    }

    void smallWorld() {
        for (int32_t z = 0; z < 2; ++z) {
            for (int32_t x = 0; x < 2; ++x) {
                insertTestChunk(x, z, flatGround);
            }
        }
        createCharacter(PLAYER, "player");
        give(PLAYER, ORE, 3);
        ASSERT_EQ(push(PLAYER, GEAR_RECIPE, 1), 1u);
        ticks(90);
    }

    // What a refused load must leave as it was.
    struct GameState {
        size_t characters;
        size_t chunks;
        std::vector<uint64_t> counters;
        bool operator==(const GameState&) const = default;
    };
    static GameState gameState() {
        return {characterManager->map_characters.size(), chunkManager->map_renderChunks.size(),
                std::vector<uint64_t>(std::begin(entityIdCounters), std::end(entityIdCounters))};
    }
};

TEST_F(SavegameOfAGame, TenPhasesFillOneDocumentThatIsHandedOverOnce) {
    SavegameRoot* record = savegameManager_prepareSavegame();
    ASSERT_NE(record, nullptr);
    const int32_t version[3] = {7, -8, 300};
    std::memcpy(static_cast<void*>(record), version, sizeof(version));
    EXPECT_EQ(record->version_major, 7);
    EXPECT_EQ(record->version_minor, -8);
    EXPECT_EQ(record->version_revision, 300);
    std::vector<bool> answers;
    for (int i = 0; i < 11; ++i) {
        answers.push_back(savegameManager_populateSavegame());
    }
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false, false, false, false, false, false, false, true, true}));

    const int32_t length = savegameManager_finalizeSavegame();
    ASSERT_GT(length, 0);
    EXPECT_EQ(savegameManager.stagingRecord, nullptr);
    std::vector<uint8_t> small(static_cast<size_t>(length) - 1, 0xaa);
    savegameManager_populateByteData(small.data(), static_cast<uint32_t>(small.size()));
    EXPECT_EQ(small, std::vector<uint8_t>(small.size(), 0xaa));
    EXPECT_TRUE(savegameManager.hasValidSaveData);

    std::vector<uint8_t> document(static_cast<size_t>(length), 0xaa);
    savegameManager_populateByteData(document.data(), static_cast<uint32_t>(document.size()));
    EXPECT_FALSE(savegameManager.hasValidSaveData);
    EXPECT_EQ(savegameManager.savegameBufferSize, 0u);
    const std::vector<uint8_t> opening = {0x8f, 0xad, 'v', 'e', 'r', 's', 'i', 'o', 'n', '_', 'm', 'a', 'j', 'o', 'r', 0x07};
    EXPECT_TRUE(std::equal(opening.begin(), opening.end(), document.begin()));
    EXPECT_EQ(rootKeys(document), ROOT_KEYS);
    EXPECT_EQ(bytesAfterKey(document, "version_minor", 1), std::vector<uint8_t>{0xf8});
    EXPECT_EQ(bytesAfterKey(document, "version_revision", 3), (std::vector<uint8_t>{0xcd, 0x01, 0x2c}));
    EXPECT_EQ(bytesAfterKey(document, "lastUsedId", 3), (std::vector<uint8_t>{0xdc, 0x01, 0x00}));
    // The statistics with their five keys, research with its three, the sky platform with its
    // eleven.
    EXPECT_EQ(bytesAfterKey(document, "statSystemData", 1), std::vector<uint8_t>{0x85});
    EXPECT_EQ(bytesAfterKey(document, "researchSystemData", 1), std::vector<uint8_t>{0x83});
    EXPECT_EQ(bytesAfterKey(document, "skyPlatformSystemData", 1), std::vector<uint8_t>{0x8b});
    // Logistics: its seven lists, empty.
    EXPECT_EQ(bytesAfterKey(document, "logisticsSystemData", 1), std::vector<uint8_t>{0x87});
    // The grids: no energy system, no pole grid.
    EXPECT_EQ(bytesAfterKey(document, "vec_energySystems", 1), std::vector<uint8_t>{0x90});
    EXPECT_EQ(bytesAfterKey(document, "vec_poleGrids", 1), std::vector<uint8_t>{0x90});
    EXPECT_EQ(bytesAfterKey(document, "buildingManagerData", 3), (std::vector<uint8_t>{0xde, 0x00, 0x3d}));
    EXPECT_EQ(bytesAfterKey(document, "critterSystemData", 1), std::vector<uint8_t>{0x84});
    EXPECT_EQ(bytesAfterKey(bytesAfterKey(document, "longChunkSystemData", 20), "saveDataVersion", 1),
              std::vector<uint8_t>{0x02});
    EXPECT_EQ(bytesAfterKey(bytesAfterKey(document, "oreVeinSystemDataV2", 20), "saveDataVersion", 1),
              std::vector<uint8_t>{0x10});

    // Handed over: a second call finds nothing and copies nothing.
    std::vector<uint8_t> again(static_cast<size_t>(length), 0xaa);
    savegameManager_populateByteData(again.data(), static_cast<uint32_t>(again.size()));
    EXPECT_EQ(again, std::vector<uint8_t>(again.size(), 0xaa));
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"quor_assert failed: size >= savegameManager.savegameBufferSize",
                                                        "quor_assert failed: savegameManager.hasValidSaveData"}));
}

TEST_F(SavegameOfAGame, WithoutASaveUnderWayPopulateAndFinalizeDoNothing) {
    EXPECT_TRUE(savegameManager_populateSavegame());
    EXPECT_EQ(savegameManager_finalizeSavegame(), 0);
    savegameManager_populateByteData(nullptr, 0);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"savegameManager_populateSavegame: no save under way",
                                                        "savegameManager_finalizeSavegame: no save under way",
                                                        "savegameManager_populateByteData: missing output buffer"}));
    // A finalize without populate packs the initial values; a second prepare starts over.
    savegameManager_prepareSavegame();
    savegameManager_populateSavegame();
    savegameManager_prepareSavegame();
    EXPECT_EQ(savegameManager.populatePhase, 0);
    const int32_t length = savegameManager_finalizeSavegame();
    // A document never handed over goes with the next finalize.
    savegameManager_prepareSavegame();
    EXPECT_EQ(savegameManager_finalizeSavegame(), length);
    std::vector<uint8_t> document(static_cast<size_t>(length));
    savegameManager_populateByteData(document.data(), static_cast<uint32_t>(length));
    EXPECT_EQ(bytesAfterKey(document, "lastUsedId", 4), (std::vector<uint8_t>{0xdc, 0x01, 0x00, 0x00}));
    EXPECT_EQ(bytesAfterKey(bytesAfterKey(document, "longChunkSystemData", 20), "saveDataVersion", 1),
              std::vector<uint8_t>{0x00});
}

TEST_F(SavegameOfAGame, ASmallWorldMatchesItsGoldenDocument) {
    smallWorld();
    const std::vector<uint8_t> document = saveThroughExports();
    if (std::getenv("VORLUND_WRITE_SAVEGAME_GOLDEN") != nullptr) {
        std::ofstream(GOLDEN_PATH, std::ios::binary)
            .write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size()));
        GTEST_SKIP() << "wrote " << GOLDEN_PATH;
    }
    EXPECT_EQ(document, readGolden());
    // The inventory's "no soft-locked slot" and "never hashed" in the u32 forms.
    EXPECT_EQ(bytesAfterKey(document, "firstSoftLockedSlotIdx", 5), (std::vector<uint8_t>{0xce, 0xff, 0xff, 0xff, 0xff}));
    EXPECT_EQ(bytesAfterKey(document, "categoryLock", 1), std::vector<uint8_t>{0x00});
    EXPECT_EQ(log.lines.size(), 0u);
}

TEST_F(SavegameOfAGame, TheGoldenDocumentLoadsAndSavesAgainByteForByte) {
    const std::vector<uint8_t> golden = readGolden();
    loadThroughExports(golden);
    EXPECT_EQ(log.lines.size(), 0u);
    ASSERT_NE(characterManager->findCharacter(PLAYER), nullptr);
    EXPECT_EQ(chunkManager->map_chunks.size(), 4u);
    EXPECT_EQ(saveThroughExports(), golden);
}

// Each refused whole, with its error, before any owner restores anything; a good
// document loads afterwards.
TEST_F(SavegameOfAGame, BadDocumentsAreRefusedWholeAndHandOverNothing) {
    const std::vector<uint8_t> golden = readGolden();
    ASSERT_GT(golden.size(), 0u);
    makeEntityId(9);
    const GameState before = gameState();
    // The first size bytes of the document, or another one.
    const auto refused = [&](const std::vector<uint8_t>& bytes, size_t size, SaveVersion version,
                             const std::string& error, const std::string& what) {
        log.lines.clear();
        savegameManager_loadData(bytes.data(), static_cast<uint32_t>(size), version.major, version.minor,
                                 version.revision, 0);
        EXPECT_EQ(log.messages(), std::vector<std::string>{error}) << what;
        EXPECT_EQ(gameState(), before) << what;
    };
    const std::string prefix = "savegameManager_loadData: savegame refused: ";
    // A cut inside the 256 id counters leaves the list claiming more entries than the cut
    // document has bytes.
    const std::vector<uint8_t> countersHeader = {'l', 'a', 's', 't', 'U', 's', 'e', 'd', 'I', 'd', 0xdc, 0x01, 0x00};
    const auto counters = static_cast<size_t>(
        std::search(golden.begin(), golden.end(), countersHeader.begin(), countersHeader.end()) - golden.begin() +
        static_cast<std::ptrdiff_t>(countersHeader.size()));
    for (size_t cut = 0; cut < golden.size(); cut += 64) {
        const bool insideCounters = cut >= counters && cut < 256;
        refused(golden, cut, {}, prefix + (insideCounters ? "array size overflow" : "insufficient bytes"),
                "cut at " + std::to_string(cut));
    }
    const std::vector<uint8_t> arrayRoot = {0x93, 0x01, 0x02, 0x03};
    refused(arrayRoot, arrayRoot.size(), {}, prefix + "bad cast", "an array root");
    // A map that names no section would load as an empty game.
    const std::vector<uint8_t> emptyRoot = {0x80};
    refused(emptyRoot, emptyRoot.size(), {}, prefix + "no known section in the document", "an empty root");
    const std::vector<uint8_t> versionOnly = {0x81, 0xad, 'v', 'e', 'r', 's', 'i', 'o', 'n', '_',
                                              'm',  'a',  'j', 'o', 'r', 0x01};
    refused(versionOnly, versionOnly.size(), {}, prefix + "no known section in the document", "a version alone");
    const std::vector<uint8_t> huge = {0xdd, 0xff, 0xff, 0xff, 0xff};
    refused(huge, huge.size(), {}, prefix + "array size overflow", "2^32 - 1 entries");
    std::vector<uint8_t> nested(100000, 0x91);
    nested.push_back(0x90);
    refused(nested, nested.size(), {}, prefix + "depth size overflow", "100,000 nested arrays");
    refused(golden, golden.size(), {0, 0, 0}, std::string("quor_assert failed: ") + SAVEGAME_VERSION_ASSERTION,
            "version 0.0.0");
    // An inventory slot's lock given as 0: nothing of the chunks read before it is handed
    // over either.
    std::vector<uint8_t> mistyped = golden;
    const std::string key = "isLocked";
    const auto at = std::search(mistyped.begin(), mistyped.end(), key.begin(), key.end()) + 8;
    ASSERT_EQ(*at, 0xc2);
    *at = 0x00;
    refused(mistyped, mistyped.size(), {}, prefix + "bad cast", "a lock given 0");

    log.lines.clear();
    savegameManager_loadData(nullptr, 16, 1, 2, 3, 0);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"savegameManager_loadData: null data pointer"});
    EXPECT_EQ(gameState(), before);

    log.lines.clear();
    loadThroughExports(golden);
    EXPECT_EQ(log.lines.size(), 0u);
    EXPECT_EQ(characterManager->map_characters.size(), 1u);
    EXPECT_EQ(chunkManager->map_chunks.size(), 4u);
}

// A hundred thousand records refused alike log a few in full and then their count.
TEST_F(SavegameOfAGame, ManyRefusedRecordsOfAKindLogAFewAndTheirCount) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_map(1);
    packer.pack(std::string("buildingManagerData"));
    packer.pack_map(1);
    packer.pack(std::string("vec_storages"));
    constexpr uint32_t RECORDS = 100000;
    packer.pack_array(RECORDS);
    for (uint32_t i = 0; i < RECORDS; ++i) {
        packer.pack_map(0);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    log.lines.clear();
    loadThroughExports(std::vector<uint8_t>(bytes, bytes + buffer.size()));
    const std::string refusal = "BuildableEntity:initFromSavegame: record 0 has no box";
    std::vector<std::string> expected(RepeatedLogLineSummary::LINES_IN_FULL, refusal);
    expected.push_back("... 99995 more errors like: BuildableEntity:initFromSavegame: record {} has no box");
    EXPECT_EQ(log.messages(), expected);
    EXPECT_EQ(buildingManager->buildingCount(), 0u);
    // The next load counts afresh.
    log.lines.clear();
    loadThroughExports(std::vector<uint8_t>(bytes, bytes + buffer.size()));
    EXPECT_EQ(log.lines.size(), expected.size());
}

TEST_F(SavegameOfAGame, TheIdCountersAreThoseOfTheDocumentAndAnEmptyRootLoadsNothing) {
    for (int i = 0; i < 5; ++i) {
        makeEntityId(9);
    }
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_map(2);
    packer.pack(std::string("entityManagerData"));
    packer.pack_map(1);
    packer.pack(std::string("lastUsedId"));
    packer.pack(std::vector<uint64_t>{1, 2, 3, 4});
    packer.pack(std::string("someFutureSection"));
    packer.pack(1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    loadThroughExports(std::vector<uint8_t>(bytes, bytes + buffer.size()));
    EXPECT_EQ(log.lines.size(), 0u);
    std::vector<uint64_t> expected(ENTITY_ID_TAGS, 0);
    std::iota(expected.begin(), expected.begin() + 4, 1);
    EXPECT_EQ(std::vector<uint64_t>(std::begin(entityIdCounters), std::end(entityIdCounters)), expected);
    EXPECT_TRUE(characterManager->map_characters.empty());
    EXPECT_TRUE(chunkManager->map_chunks.empty());
}

// The sample world with its characters, a dropped item, an ore vein and long-chunk
// entities, saved in the middle of crafting, and a new game loaded from it: it saves the
// same bytes and hashes as the game that went on, tick for tick.
class SavegameRoundTrip : public SampleContentGame {
protected:
    static constexpr uint64_t SEED = 4711;
    static constexpr uint64_t VEIN_TEMPLATE = 70;
    static constexpr int TICKS_AFTER_SAVE = 600;
    static constexpr int UNBLOCK_AT = 100;

    void startGame() {
        startSampleGame(SEED, [] {
            templateManager_registerOreVeinTemplate(VEIN_TEMPLATE, "_test_vein", 0, "Vein", 1, 2, 3, 4, 12.5f, 0, 0, 0,
                                                    0, 0, 0, 0);
        });
        // World decor is made of buildings, which this savegame does not hold yet.
        pluginManager.resourceMapRequest.worldDecorGenerationEnabled = false;
    }

    static uint64_t item(const char* identifier) { return host::templateId(host::TemplateKind::Item, identifier); }
    static uint64_t inventoryOf(uint64_t character) {
        return characterManager->findCharacter(character)->inventory.entityId;
    }

    // The ticks after the save; the partner's inventory makes room on the way, so that
    // its owed plate comes back.
    std::vector<uint64_t> playOn() {
        std::vector<uint64_t> hashes;
        for (int i = 0; i < TICKS_AFTER_SAVE; ++i) {
            if (i == UNBLOCK_AT) {
                EXPECT_TRUE(inventoryManager_tryRemoveItem(inventoryOf(OTHER), item("_base_ore_xenoferrite"), 100, 0));
            }
            hashes.push_back(tick());
        }
        return hashes;
    }
};

TEST_F(SavegameRoundTrip, ALoadedWorldSavesTheSameBytesAndHashesAsTheGameThatWentOn) {
    startGame();
    const StreamedChunks streamed = streamChunks(chunkSquare(-2, -2, 4));
    ASSERT_EQ(streamed.chunks.size(), 16u);
    LongChunkEntityData entity{};
    entity.regularChunkId = chunkIdOf(1, 1);
    entity.entityId = 0x4400000000000001ULL;
    entity.aabb = {40, 60, 40, 3, 4, 5};
    entity.shared_subTypeId = 12;
    entity.shared_isSurface = 1;
    LongChunkSystem_registerEntity(LongChunk::chunkIdToLongChunkId(entity.regularChunkId), &entity);
    const int32_t veinPosition[3] = {20, 40, -30};
    oreVeinSystem_spawnOreVein(77, VEIN_TEMPLATE, veinPosition);

    uint64_t playerInventory = 0;
    characterManager_createNew(PLAYER, "player", &playerInventory);
    inventoryManager_tryAddItemAtAnyPosition(playerInventory, item("_base_ore_xenoferrite"), 12, 0);
    inventoryManager_tryAddItemAtAnyPosition(playerInventory, item("_base_ore_technum"), 6, 0);
    ItemDropEvent_processEvent(0, playerInventory, 1, 1, 0, 35000, 700000, 45000, 0);
    CraftingQueueInteractionResult result{};
    character_craftingQueueInteraction(PLAYER, 0, host::templateId(host::TemplateKind::CraftingRecipe, "_base_assembler_i"),
                                       1, 0, 0, &result);
    // A full inventory: the plate the partner crafts is owed until there is room.
    uint64_t partnerInventory = 0;
    characterManager_createNew(OTHER, "partner", &partnerInventory);
    ASSERT_TRUE(inventoryManager_tryAddItemAtAnyPosition(partnerInventory, item("_base_ore_xenoferrite"), 30 * 50, 0));
    character_craftingQueueInteraction(OTHER, 0, host::templateId(host::TemplateKind::CraftingRecipe, "_base_xf_plates_t1"),
                                       1, 0, 0, &result);
    for (int i = 0; i < 12; ++i) {
        tick();
    }
    ASSERT_FALSE(characterManager->findCharacter(PLAYER)->craftingQueue->list_playerActions.empty());
    ASSERT_GT(characterManager->findCharacter(OTHER)->craftingQueue->itemsToReturnToCharacter.count, 0);
    ASSERT_EQ(chunkManager->findChunk(chunkIdOf(0, 0))->map_droppedItems.size(), 1u);

    const std::vector<uint8_t> saved = saveThroughExports();
    const uint64_t savedAt = tick_;
    const std::vector<uint64_t> wentOn = playOn();
    // The crafting went on after the save, and the owed plate came back.
    EXPECT_NE(wentOn.front(), wentOn.back());
    EXPECT_EQ(characterManager->findCharacter(OTHER)->craftingQueue->itemsToReturnToCharacter.count, 0);
    EXPECT_TRUE(characterManager->findCharacter(PLAYER)->craftingQueue->list_playerActions.empty());
    endGame();

    startGame();
    LogCapture log;
    loadThroughExports(saved);
    EXPECT_EQ(log.lines.size(), 0u);
    EXPECT_EQ(saveThroughExports(), saved);
    EXPECT_EQ(chunkManager->map_chunks.size(), 16u);
    EXPECT_EQ(chunkManager->findChunk(chunkIdOf(0, 0))->map_droppedItems.size(), 1u);
    EXPECT_NE(SystemManager::getSystem<OreVeinSystem>("OreVeinSystem")->getOreVeinById(77), nullptr);
    std::vector<LongChunkEntityData> entities;
    ASSERT_TRUE(LongChunkSystem::singleton->copyEntities(LongChunk::chunkIdToLongChunkId(entity.regularChunkId), entities));
    EXPECT_EQ(entities.back().entityId, entity.entityId);
    tick_ = savedAt;
    EXPECT_EQ(playOn(), wentOn);
    EXPECT_EQ(characterManager->findCharacter(OTHER)->craftingQueue->itemsToReturnToCharacter.count, 0);
}

}  // namespace
