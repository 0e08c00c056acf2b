// A player's removal of terrain through removeTerrainEvent_process: hardness, ore units
// into the inventory, drops that do not fit lying in the world, effects only for other
// players, the block's records for meshing and the host, and what stood on the block.
#include <ctime>
#include <memory>

#include "buildings/BuildingManager.h"
#include "entities/BuildingRegistry.h"
#include "entities/EntityIdTags.h"
#include "exports/CharacterExports.h"
#include "exports/LockstepExports.h"
#include "exports/TemplateWorldExports.h"
#include "exports/WorldExports.h"
#include "foundation/PluginManager.h"
#include "items/DroppedItem.h"
#include "items/ItemEventTestSupport.h"
#include "progression/ResearchManager.h"
#include "progression/StatManager.h"
#include "progression/WorldDecorEntity.h"
#include "support/TestBuildings.h"
#include "tests/world/ChunkTestSupport.h"

namespace itemeventtest {
namespace {

// Terrain bytes of the test world.
constexpr uint8_t STONE = 1;
constexpr uint8_t ORE_BLOCK = 2;
constexpr uint8_t HARD_STONE = 3;
constexpr uint8_t BEDROCK = 4;
constexpr uint8_t UNREGISTERED = 9;
// Refusal is tested with the unlocked level at 1 and acceptance at 2, so a level equal to the
// block's hardness is already enough.
constexpr int32_t HARD_STONE_HARDNESS = 2;

// What the host callbacks were told during one test, in call order, so that a test can check both
// the number of notices and their contents.
struct EffectLog {
    std::vector<std::array<int32_t, 4>> shatters;  // chunk x of the id, block x, y, z
    std::vector<std::array<float, 3>> sounds;
    std::vector<std::array<int64_t, 4>> pickups;  // count, item, character, total
    int32_t decorVisuals = 0;
};

// The callbacks installed in SetUp capture nothing and so cannot reach the fixture. They write to
// this one static log instead, which all tests share and SetUp empties.
EffectLog& effects() {
    static EffectLog log;
    return log;
}

// A started game with one chunk at (0, 0), whose local coordinates therefore equal the world
// coordinates given to remove(). The tests act through remove() and then compare the terrain
// bytes, inventories, modification records and logged effects.
class TerrainRemoval : public ItemEventTest {
protected:
    void SetUp() override {
        ItemEventTest::SetUp();
        startGame();
        addBlockType(101, STONE, true, PLATE, 0, 0);
        // The ore block has no drop item of its own, so whatever reaches an inventory from it must
        // be ore units.
        addBlockType(102, ORE_BLOCK, true, 0, ORE, 0);
        templateManager_setTerrainBlockTypeFlag(102, 1);
        addBlockType(103, HARD_STONE, true, PLATE, 0, HARD_STONE_HARDNESS);
        addBlockType(104, BEDROCK, false, 0, 0, 0);
        // Stone up to y = 9 and air from y = 10, with five special blocks set into the top layer.
        // Everything else in that layer is plain stone, which the tests use for ordinary removals.
        chunk = insertTestChunk(0, 0, [](uint32_t x, uint32_t y, uint32_t z) -> uint8_t {
            if (y == 9 && x == 5 && z == 5) {
                return ORE_BLOCK;
            }
            if (y == 9 && x == 6 && z == 6) {
                return HARD_STONE;
            }
            if (y == 9 && x == 7 && z == 7) {
                return BEDROCK;
            }
            if (y == 9 && x == 8 && z == 8) {
                return UNREGISTERED;
            }
            if (y == 9 && x == 9 && z == 9) {
                return 200;
            }
            return y <= 9 ? STONE : 0;
        });
        // The last argument is the ore block's stock of 5 units. Taking 2 leaves an amount of 3,
        // and asking for 100 yields 5.
        chunk->addAdditionalBlockData(chunks_getBlockIdx(5, 9, 5), 0, 77, 5);
        effects() = EffectLog{};
        // The cast keeps the low 32 bits of the chunk id, which is all the shatter test compares.
        managedCallbacks.spawnShatterQuor = [](uint64_t chunkId, const int32_t* p, uint8_t) {
            effects().shatters.push_back({static_cast<int32_t>(chunkId), p[0], p[1], p[2]});
        };
        managedCallbacks.playAudioClipAtPosition = [](int32_t clip, const float* p) {
            // An expectation inside a callback fails whichever test is running, so a wrong clip is
            // noticed even by tests that never look at the sounds.
            EXPECT_EQ(clip, 2);
            effects().sounds.push_back({p[0], p[1], p[2]});
        };
        managedCallbacks.itemPickup = [](int32_t count, uint64_t item, uint64_t who, int32_t total) {
            effects().pickups.push_back({count, static_cast<int64_t>(item), static_cast<int64_t>(who), total});
        };
        managedCallbacks.queueDelayedVisualObjectSpawn = [](int32_t kind, uint64_t, const float*, const float*,
                                                            const float*, uint8_t, float, void*, float) {
            EXPECT_EQ(kind, 1);
            ++effects().decorVisuals;
        };
        // The sound test depends on this position: the centre of block (4, 9, 4) is about 2 blocks
        // away and is heard, that of (30, 9, 30) about 39 blocks away and is not.
        characterManager_setLastCharacterPosition(PLAYER, 3.0f, 10.0f, 3.0f);
        // Records and log lines left by the setup are dropped here, since the tests expect exact
        // counts and, for refusals, an empty log.
        chunkManager_clearTerrainModifications();
        log.lines.clear();
    }
    void TearDown() override {
        // The callbacks are taken out before the base class tears down, so nothing that runs from
        // there on can reach these lambdas.
        managedCallbacks.spawnShatterQuor = nullptr;
        managedCallbacks.playAudioClipAtPosition = nullptr;
        managedCallbacks.itemPickup = nullptr;
        managedCallbacks.queueDelayedVisualObjectSpawn = nullptr;
        ItemEventTest::TearDown();
    }

    static void addBlockType(uint64_t id, uint8_t byte, bool removable, uint64_t dropItem, uint64_t oreItem,
                             int32_t hardness) {
        templateManager_addTerrainBlockType(id, "_block", 0, "block", "", byte, removable ? 1 : 0, dropItem, oreItem,
                                            10.0f, 20.0f, 30.0f, 0, 0, 0, 0, hardness, 0, 0, 0, 0);
    }

    // Only a result of exactly 1 counts as success. The default of 100 units exceeds the 5 in the
    // test's ore block, so a call without a limit empties it.
    static bool remove(int32_t x, int32_t y, int32_t z, uint64_t who = PLAYER, uint32_t maxUnits = 100) {
        const int32_t position[3] = {x, y, z};
        return removeTerrainEvent_process(position, who, maxUnits) == 1;
    }

    uint8_t block(int32_t x, int32_t y, int32_t z) const {
        return chunks_getTerrainArray(chunk)[chunks_getBlockIdx(x, y, z)];
    }

    // Fills every slot but the last with plates and puts count ore in the last.
    void fillInventoryLeaving(uint64_t who, uint32_t oreInLastSlot) {
        // Needs an inventory with at least one slot. 100 plates and 50 ore are full stacks here:
        // with 48 ore in the last slot there is room for 2 more ore and for no plate, with 50
        // there is room for nothing.
        QuorInventory& inventory = inventoryOf(who);
        for (uint32_t i = 0; i + 1 < inventory.slotCount; ++i) {
            put(inventory, i, PLATE, 100);
        }
        put(inventory, inventory.slotCount - 1, ORE, oreInLastSlot);
    }

    chunk_t* chunk = nullptr;
};

TEST_F(TerrainRemoval, RefusalsChangeNothing) {
    // One level below what the hard stone needs, so the "too hard" case fails on hardness alone;
    // the block itself is removable.
    researchManager->unlockedMiningHardnessLevel = HARD_STONE_HARDNESS - 1;
    struct Case {
        const char* what;
        int32_t x, y, z;
        uint64_t who;
    };
    // Each case breaks one condition. The unknown character aims at plain stone that a known one
    // could remove, so the refusal comes from the character.
    const Case cases[] = {
        {"air", 3, 20, 3, PLAYER},         {"building-part byte", 9, 9, 9, PLAYER},
        {"unregistered byte", 8, 9, 8, PLAYER}, {"unknown character", 3, 9, 3, NOBODY},
        {"too hard", 6, 9, 6, PLAYER},     {"not removable", 7, 9, 7, PLAYER},
        {"below the world", 3, -1, 3, PLAYER},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(remove(c.x, c.y, c.z, c.who)) << c.what;
    }
    EXPECT_EQ(block(6, 9, 6), HARD_STONE);
    EXPECT_EQ(block(7, 9, 7), BEDROCK);
    EXPECT_EQ(chunkManager_getTerrainModificationCount(), 0);
    EXPECT_EQ(itemCount(inventoryOf(PLAYER)), 0u);
    EXPECT_TRUE(log.lines.empty());
    // Only a missing chunk is logged.
    EXPECT_FALSE(remove(100, 9, 100));
    // World x 100 falls in chunk 3 (100 / 32), which was never inserted. The check for an empty
    // log comes before this call because this refusal does leave a line.
    EXPECT_EQ(log.count("chunks_getTerrainDataForWorldCoord: chunk missing", 2), 1u);
}

TEST_F(TerrainRemoval, HardnessUpToTheUnlockedLevelOrAnyWithUnlimitedMining) {
    researchManager->unlockedMiningHardnessLevel = HARD_STONE_HARDNESS;
    EXPECT_TRUE(remove(6, 9, 6));
    EXPECT_EQ(block(6, 9, 6), 0);
    // Puts the hard stone back, so that the following calls meet the same block and differ only in
    // the unlocked level and the plugin setting.
    chunk->setBlock(chunks_getBlockIdx(6, 9, 6), HARD_STONE);
    researchManager->unlockedMiningHardnessLevel = 0;
    EXPECT_FALSE(remove(6, 9, 6));
    pluginManager.largeInventoryAndUnlimitedMining = true;
    EXPECT_TRUE(remove(6, 9, 6));
}

TEST_F(TerrainRemoval, OreUnitsGoIntoTheInventoryAsFarAsRoomAndRequestAllow) {
    fillInventoryLeaving(PLAYER, 48);
    // The smallest limit wins: the block holds 5 units, the request allows 3, the last slot has
    // room for 2. So 2 are taken, 3 remain and the block stays.
    ASSERT_TRUE(remove(5, 9, 5, PLAYER, 3));
    EXPECT_EQ(inventoryOf(PLAYER).countItemsOfTemplate(item(ORE)), 50u);
    EXPECT_EQ(chunk->map_additionalBlockData.at(chunks_getBlockIdx(5, 9, 5))->amount, 3u);
    EXPECT_EQ(block(5, 9, 5), ORE_BLOCK);
    ASSERT_EQ(effects().pickups.size(), 1u);
    // The last number is the character's total after the pickup, 48 + 2 = 50, not the amount just
    // added.
    EXPECT_EQ(effects().pickups[0], (std::array<int64_t, 4>{2, ORE, PLAYER, 50}));
    EXPECT_EQ(statManager->vec_itemsDroppedByWorldDecor[0], 2);
    EXPECT_TRUE(effects().shatters.empty());
    // A full inventory takes nothing; another player gets no pickup notice.
    EXPECT_FALSE(remove(5, 9, 5, PLAYER, 3));
    // Success here after the refusal above shows that it was the full inventory, not the block,
    // that stopped the first player.
    ASSERT_TRUE(remove(5, 9, 5, OTHER, 1));
    EXPECT_EQ(inventoryOf(OTHER).countItemsOfTemplate(item(ORE)), 1u);
    EXPECT_EQ(effects().pickups.size(), 1u);
    // The statistic counts units actually taken and sums over players: 2 from the first and 1 from
    // the other.
    EXPECT_EQ(statManager->vec_itemsDroppedByWorldDecor[0], 3);
}

TEST_F(TerrainRemoval, TheLastUnitsRemoveTheOreBlockWithItsEffectsAndNoDrop) {
    ASSERT_TRUE(remove(5, 9, 5, PLAYER, 100));
    EXPECT_EQ(inventoryOf(PLAYER).countItemsOfTemplate(item(ORE)), 5u);
    EXPECT_EQ(block(5, 9, 5), 0);
    // The stock record goes with the block. If it stayed, the air at this index would still carry
    // ore data.
    EXPECT_FALSE(chunk->map_additionalBlockData.contains(chunks_getBlockIdx(5, 9, 5)));
    EXPECT_EQ(itemCount(inventoryOf(PLAYER)), 5u);
    // The ore block's end shows for everyone, the local player included.
    EXPECT_EQ(effects().shatters.size(), 1u);
    EXPECT_EQ(effects().sounds.size(), 1u);
}

TEST_F(TerrainRemoval, ShatterAndSoundOnlyForOtherPlayersAndTheSoundOnlyNearby) {
    ASSERT_TRUE(remove(3, 9, 3, PLAYER));
    EXPECT_TRUE(effects().shatters.empty());
    EXPECT_TRUE(effects().sounds.empty());
    ASSERT_TRUE(remove(4, 9, 4, OTHER));
    ASSERT_EQ(effects().shatters.size(), 1u);
    EXPECT_EQ(effects().shatters[0], (std::array<int32_t, 4>{0, 4, 9, 4}));
    ASSERT_EQ(effects().sounds.size(), 1u);
    // The sound is placed at the centre of the block, half a block in from its corner on each
    // axis.
    EXPECT_EQ(effects().sounds[0], (std::array<float, 3>{4.5f, 9.5f, 4.5f}));
    // Still inside chunk 0, whose blocks run from 0 to 31, so the removal and its shatter happen
    // as usual and distance alone silences the sound.
    ASSERT_TRUE(remove(30, 9, 30, OTHER));
    EXPECT_EQ(effects().shatters.size(), 2u);
    EXPECT_EQ(effects().sounds.size(), 1u);
}

TEST_F(TerrainRemoval, DropsGoToTheCharacterAndWhatDoesNotFitLiesAtTheBlock) {
    ASSERT_TRUE(remove(3, 9, 3));
    EXPECT_EQ(inventoryOf(PLAYER).countItemsOfTemplate(item(PLATE)), 1u);
    ASSERT_EQ(effects().pickups.size(), 1u);
    EXPECT_EQ(effects().pickups[0], (std::array<int64_t, 4>{1, PLATE, PLAYER, 1}));

    fillInventoryLeaving(PLAYER, 50);
    ASSERT_TRUE(remove(4, 9, 4));
    EXPECT_EQ(effects().pickups.size(), 1u) << "nothing taken, nothing announced";
    ASSERT_EQ(chunk->map_droppedItems.size(), 1u);
    const DroppedItem& stack = *chunk->map_droppedItems.begin()->second;
    EXPECT_EQ(stack.itemTemplateId, PLATE);
    EXPECT_EQ(stack.itemCount, 1u);
    // Positions are fixed point with 10000 units to a block, so the block's centre (4.5, 9.5, 4.5)
    // becomes 45000, 95000, 45000.
    EXPECT_EQ(stack.x_fpm, 45000);
    EXPECT_EQ(stack.y_fpm, 95000);
    EXPECT_EQ(stack.z_fpm, 45000);
}

TEST_F(TerrainRemoval, RemovalLeavesItsRecordsAndEndsThePlaceholdersOfTheBlock) {
    const uint64_t placeholder = chunks_createTerrainRemovalPlaceholder(chunk->id, 3, 9, 3);
    // A placeholder one block lower in the same column must survive, which shows that the match is
    // on the whole position and not just on x and z.
    const uint64_t other = chunks_createTerrainRemovalPlaceholder(chunk->id, 3, 8, 3);
    ASSERT_TRUE(remove(3, 9, 3));
    ASSERT_EQ(chunkManager->vec_terrainRemovalPlaceholders.size(), 1u);
    EXPECT_EQ(chunkManager->vec_terrainRemovalPlaceholders[0].placeholderId, other);
    EXPECT_NE(placeholder, other);
    ASSERT_EQ(chunkManager_getTerrainModificationCount(), 1);
    const TerrainModification& record = chunkManager_getTerrainModifications()[0];
    EXPECT_EQ(record.chunkId, chunk->id);
    EXPECT_EQ(record.blockIdx, chunks_getBlockIdx(3, 9, 3));
    EXPECT_EQ(record.blockType, 0);
    chunkManager_clearTerrainModifications();
    EXPECT_EQ(chunkManager_getTerrainModificationCount(), 0);
}

TEST_F(TerrainRemoval, VegetationOnTheBlockGoesAndTheHostTakesAtMostWhatItWasToldOf) {
    // The plant's index is at y = 10, one above the block removed: vegetation is looked up in the
    // cell on top.
    const VegetationEntry plant{1, 1, chunks_getBlockIdx(3, 10, 3), 0};
    chunk->vec_vegetation = {plant};
    chunk_t* east = insertTestChunk(1, 0, flatGround);
    east->vec_vegetation = {VegetationEntry{1, 2, chunks_getBlockIdx(3, 10, 3), 0}};
    ASSERT_TRUE(remove(3, 9, 3));
    EXPECT_TRUE(chunk->vec_vegetation.empty());
    ASSERT_EQ(chunk->vec_vegetationDespawn.size(), 1u);
    EXPECT_EQ(chunk->vec_vegetationDespawn[0].serial, 1u);
    // This call is part of the protocol: the count it returns is also the limit for the next
    // fetch, so the host asks for it before it sizes its array.
    ASSERT_EQ(chunkManager_getNumberOfChunksWithRemovedVegetation(), 1);
    // A second chunk loses a plant after the host sized its array for one id.
    ASSERT_TRUE(remove(35, 9, 3));
    // The filler value shows whether the second element is written. The first fetch must leave it
    // alone, although two chunks are waiting by then.
    std::array<uint64_t, 2> ids{0xAA, 0xAA};
    chunkManager_getAndClearChunksWithRemovedVegetation(ids.data());
    EXPECT_EQ(ids[0], chunk->id);
    EXPECT_EQ(ids[1], 0xAAu);
    // The chunk held back is not lost. It is counted now, and that count permits the second fetch
    // to deliver it.
    EXPECT_EQ(chunkManager_getNumberOfChunksWithRemovedVegetation(), 1);
    chunkManager_getAndClearChunksWithRemovedVegetation(ids.data());
    EXPECT_EQ(ids[0], east->id);
    EXPECT_EQ(chunkManager_getNumberOfChunksWithRemovedVegetation(), 0);
}

TEST_F(TerrainRemoval, WorldDecorOnTheBlockIsDestroyedAndAConveyorIsTold) {
    chunk->isVisible = 1;
    // The decor is given the address of this local, so the template has to outlive it; the removal
    // below destroys the decor while the template is still in scope.
    BuildableObjectTemplate decorTemplate;
    decorTemplate.id = 9001;
    decorTemplate.identifier = "_tree";
    AABB decorBox;
    decorBox.set(3, 10, 3, 1, 3, 1);
    auto* decor = new WorldDecorEntity(makeEntityId(EntityIdTag::WORLD_DECOR), Int3{3, 10, 3}, 0, Quaternion{},
                                       Int3{1, 3, 1}, &decorTemplate, 0, 0);
    // Copied now because the decor is destroyed by the removal, after which its pointer must not
    // be read.
    const uint64_t decorId = decor->id;
    buildingManager->registerBuildableEntity(decor, true);

    AABB conveyorBox;
    conveyorBox.set(4, 10, 4, 1, 1, 1);
    TestLockstepBuilding conveyor = makeTestBuilding<TestLockstepBuilding>(makeEntityId(EntityIdTag::CONVEYOR), conveyorBox);
    // The building goes straight into the quadtree without being registered. That is enough for
    // the removal to find it by its box on top of block (4, 9, 4).
    buildingManager->quadTree_buildings.insert(&conveyor, &conveyor.aabb);
    AABB otherBox;
    otherBox.set(5, 10, 6, 1, 1, 1);
    TestLockstepBuilding other = makeTestBuilding<TestLockstepBuilding>(makeEntityId(0x50), otherBox);
    buildingManager->quadTree_buildings.insert(&other, &other.aabb);

    ASSERT_TRUE(remove(3, 9, 3, OTHER));
    EXPECT_FALSE(buildingRegistry.contains(decorId));
    EXPECT_EQ(effects().decorVisuals, 1);
    // The decor's demolition has already told its neighbours once.
    const int changesBefore = conveyor.surroundingsChanges;
    ASSERT_TRUE(remove(4, 9, 4));
    EXPECT_EQ(conveyor.surroundingsChanges, changesBefore + 1);
    ASSERT_TRUE(remove(5, 9, 6));
    // Zero over the whole test: this building has a different id tag, so losing the block under it
    // brings no notice, and the decor was not its neighbour.
    EXPECT_EQ(other.surroundingsChanges, 0);
    // The tree was given addresses of locals, so both are taken out before they go out of scope
    // and before the fixture tears down.
    buildingManager->quadTree_buildings.remove(&conveyor, &conveyor.aabb);
    buildingManager->quadTree_buildings.remove(&other, &other.aabb);
}

using TerrainPlaceholders = ChunkWorld;

// Both kinds of placeholder draw ids from one counter but are kept in separate lists, each with
// its own remove function.
TEST_F(TerrainPlaceholders, IdsAreSharedByBothKindsAndOldOnesExpire) {
    const uint64_t first = chunks_createTerrainRemovalPlaceholder(77, 1, 2, 3);
    const uint64_t part = chunks_createTerrainRemovalPlaceholder_BuildingParts(77, 1, 2, 3);
    const uint64_t second = chunks_createTerrainRemovalPlaceholder(77, 4, 5, 6);
    EXPECT_EQ(part, first + 1);
    EXPECT_EQ(second, first + 2);
    chunks_removeTerrainRemovalPlaceholder(first);
    // An id that was never handed out is ignored, and the remaining placeholder stays.
    chunks_removeTerrainRemovalPlaceholder(12345);
    ASSERT_EQ(chunkManager->vec_terrainRemovalPlaceholders.size(), 1u);
    EXPECT_EQ(chunkManager->vec_terrainRemovalPlaceholders[0].placeholderId, second);

    // Eleven seconds old goes, nine stays (ten would race the clock's next second).
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    chunkManager->vec_terrainRemovalPlaceholders[0].creationTime = now - 11;
    chunkManager->vec_buildingPartRemovalPlaceholders[0].creationTime = now - 9;
    // Expiry happens in the render update, not when placeholders are created or removed, so the
    // changed creation times take effect only here.
    nativeRenderUpdate();
    EXPECT_TRUE(chunkManager->vec_terrainRemovalPlaceholders.empty());
    EXPECT_EQ(chunkManager->vec_buildingPartRemovalPlaceholders.size(), 1u);
    chunks_removeTerrainRemovalPlaceholder_BuildingParts(part);
    EXPECT_TRUE(chunkManager->vec_buildingPartRemovalPlaceholders.empty());
}

TEST_F(TerrainPlaceholders, BlocksOutsideTheChunkAreRefused) {
    LogCapture log;
    // Each entry steps just past one limit: x and z run from 0 to 31, y from 0 to 255.
    const std::array<std::array<int32_t, 3>, 6> outside = {
        {{-1, 0, 0}, {32, 0, 0}, {0, -1, 0}, {0, 256, 0}, {0, 0, -1}, {0, 0, 32}}};
    for (const auto& [x, y, z] : outside) {
        EXPECT_EQ(chunks_createTerrainRemovalPlaceholder(1, x, y, z), 0u);
        EXPECT_EQ(chunks_createTerrainRemovalPlaceholder_BuildingParts(1, x, y, z), 0u);
    }
    EXPECT_TRUE(chunkManager->vec_terrainRemovalPlaceholders.empty());
    EXPECT_TRUE(chunkManager->vec_buildingPartRemovalPlaceholders.empty());
    EXPECT_EQ(log.count("chunks_createTerrainRemovalPlaceholder: block (32, 0, 0) outside the chunk", 2), 1u);
    // The far corner is still inside. Its id of 1 also shows that the twelve refused calls, which
    // returned 0, used up no ids.
    EXPECT_EQ(chunks_createTerrainRemovalPlaceholder(1, 31, 255, 31), 1u);
}

}  // namespace
}  // namespace itemeventtest
