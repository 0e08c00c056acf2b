// What leaves a crafting queue and a character: hashes, the tick step, polling records
// and the savegame round trip with its refusals.
#include <algorithm>
#include <cstring>
#include <functional>

#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "items/CraftingTestSupport.h"
#include "items/InventoryRegistry.h"
#include "progression/SkyPlatformManager.h"

namespace craftingtest {
namespace {

// Takes the state that leaves a small running game and checks it against what the live objects
// report. A test starts a game, creates characters, gives ore and pushes crafts, then reads the
// hash of a tick, fills a polling record, or saves and reloads. save() and reload() are the two
// halves of one round trip: between them the record is an ordinary value, so a test can damage it
// before it goes back in. Because reload() starts the plugin anew, hashes and polling records are
// kept by value across it and the character is looked up again.
class CharacterState : public CraftingTest {
protected:
    CharacterManagerData save() {
        CharacterManagerData data;
        characterManager->populateSavegame(data);
        return data;
    }
    // Counts the captured lines of level 2, the level at which refusals are logged.
    size_t errorCount() const {
        return static_cast<size_t>(std::count_if(log.lines.begin(), log.lines.end(),
                                                 [](const CapturedLogLine& line) { return line.level == 2; }));
    }
    // A new game of the same content with the saved characters.
    void reload(const CharacterManagerData& data) {
        // The running game is torn down before the load, so what a test reads afterwards comes
        // from the saved data and not from the characters that were saved.
        cleanupNativePlugin();
        initializeLinkedLibrary({.desyncHash = 1, .desyncDetection = 1, .hashAll = 1});
        characterManager->loadFromSavegame(data.vec_characters);
    }
};

TEST_F(CharacterState, AnEmptyQueueHashesItsIdGenerator) {
    startGame(4, chainRecipes());
    createCharacter(PLAYER);
    EXPECT_EQ(queue(PLAYER).calculateHash(), 0u);
    // No action is queued, so the generator is the one thing that changes here: two empty queues
    // that differ in it must not hash alike.
    queue(PLAYER).idGen = 5;
    EXPECT_EQ(queue(PLAYER).calculateHash(), hashFold(0, 5));
    queue(PLAYER).idGen = 6;
    EXPECT_NE(queue(PLAYER).calculateHash(), hashFold(0, 5));
}

TEST_F(CharacterState, EveryCharacterAddsItsShareToTheTickHashInNameHashOrder) {
    startGame(4, chainRecipes());
    createCharacter(OTHER, "other");
    createCharacter(PLAYER, "player");
    give(PLAYER, ORE, 3);
    ASSERT_EQ(push(PLAYER, GEAR_RECIPE, 1), 1u);

    // Giving ore and pushing a craft leaves the stored hash at its initial value; the tick below
    // is what fills it in.
    EXPECT_EQ(character(PLAYER).lastInventoryHash, Character::INITIAL_HASH);
    const uint64_t hash = tick();
    // The shares are summed in unsigned arithmetic, which wraps, and a sum comes out the same in
    // whatever order it is taken. The order of the map is therefore recorded and compared
    // separately.
    uint64_t expected = 0;
    std::vector<uint64_t> order;
    for (const auto& [nameHash, c] : characterManager->map_characters) {
        order.push_back(nameHash);
        // The stored hashes equal ones calculated now, so they describe the state the tick left
        // behind and not the one it started from.
        EXPECT_EQ(c->lastInventoryHash, c->inventory.calculateHash());
        EXPECT_EQ(c->lastCraftingQueueHash, c->craftingQueue->calculateHash());
        expected += c->lastCraftingQueueHash + hashFold(0, nameHash) + c->lastInventoryHash;
    }
    EXPECT_EQ(order, (std::vector<uint64_t>{OTHER, PLAYER}));
    EXPECT_EQ(pluginManager.lockstepHashData.values[0], expected);
    // The building manager's tick then folds in the number of building parts (none here),
    // and the logistics step its seven counts (all 0 here), then the sky platform its state.
    uint64_t afterTick = hashFold(expected, 0);
    for (int count = 0; count < 7; ++count) {
        afterTick = hashFold(afterTick, 0);
    }
    // Folding goes on from the value so far, so the steps must stand here in the order in which
    // the tick takes them.
    afterTick = skyPlatformManager->foldState(afterTick);
    EXPECT_EQ(hash, afterTick);

    uint64_t inventoryHash = 0;
    uint64_t queueHash = 0;
    character_getLastHashData(PLAYER, &inventoryHash, &queueHash);
    EXPECT_EQ(inventoryHash, character(PLAYER).lastInventoryHash);
    EXPECT_EQ(queueHash, character(PLAYER).lastCraftingQueueHash);
    // The queue advanced: the next tick hashes differently.
    EXPECT_NE(tick(), hash);
}

TEST_F(CharacterState, PollingGroupsRunsOfOneRecipe) {
    std::vector<Recipe> recipes = chainRecipes();
    startGame(4, recipes);
    createCharacter(PLAYER);
    give(PLAYER, ORE, 20);
    // Plates and rods alternate, so no two neighbours share a recipe: 7 pushes make 7 runs, one
    // more than the record reports.
    for (int32_t i = 0; i < 7; ++i) {
        ASSERT_EQ(push(PLAYER, i % 2 == 0 ? PLATE_RECIPE : ROD_RECIPE, 1), 1u);
    }
    ticks(15);
    CraftingQueuePollingData polling{};
    ASSERT_TRUE(nativeCraftingQueue_populatePollingData(PLAYER, &polling));
    EXPECT_EQ(polling.groupCount, 6);
    EXPECT_EQ(polling.hasMoreGroups, 1);
    for (int32_t g = 0; g < 6; ++g) {
        EXPECT_EQ(polling.counts[g], 1);
        EXPECT_EQ(polling.recipeIds[g], g % 2 == 0 ? PLATE_RECIPE : ROD_RECIPE);
        // Ids count up from 1 in push order. The front plate is unfinished after 15 of its 60
        // ticks, so the first group still starts at 1.
        EXPECT_EQ(polling.actionIds[g], static_cast<uint64_t>(g + 1));
    }
    // More than six groups still tell the progress of the front action, crafted itself.
    EXPECT_FLOAT_EQ(polling.progress, 0.25f);
    // The front plate is made straight from ore, so there is no sub-action to report and the
    // recipe id is 0.
    EXPECT_EQ(polling.currentSubActionRecipeId, 0u);

    cleanupNativePlugin();
    startGame(4, recipes);
    createCharacter(PLAYER);
    give(PLAYER, ORE, 6);
    // Six neighbours of one recipe merge into a single group with a count of 6.
    ASSERT_EQ(push(PLAYER, PLATE_RECIPE, 6), 6u);
    ASSERT_TRUE(nativeCraftingQueue_populatePollingData(PLAYER, &polling));
    EXPECT_EQ(polling.groupCount, 1);
    EXPECT_EQ(polling.counts[0], 6);
    EXPECT_EQ(polling.hasMoreGroups, 0);
    EXPECT_FALSE(nativeCraftingQueue_populatePollingData(OTHER, &polling));
}

TEST_F(CharacterState, ASavedCharacterComesBackWithItsHashAndGoesOnCrafting) {
    startGame(4, chainRecipes());
    createCharacter(PLAYER, "player");
    give(PLAYER, ORE, 5);
    ASSERT_EQ(push(PLAYER, GEAR_RECIPE, 2), 2u);
    // The first plate is finished and the second is 10 ticks in, so the save has to carry a plate
    // already made, a partly done action and untouched ones.
    ticks(70);
    const uint64_t queueHash = queue(PLAYER).calculateHash();
    const uint64_t inventoryHash = character(PLAYER).inventory.calculateHash();
    CraftingQueuePollingData before{};
    ASSERT_TRUE(nativeCraftingQueue_populatePollingData(PLAYER, &before));

    const CharacterManagerData data = save();
    ASSERT_EQ(data.vec_characters.size(), 1u);
    EXPECT_EQ(data.vec_characters[0].characterName, "player");
    reload(data);

    EXPECT_EQ(queue(PLAYER).calculateHash(), queueHash);
    EXPECT_EQ(character(PLAYER).inventory.calculateHash(), inventoryHash);
    // The registry must lead to the inventory inside the loaded character, not to a copy of it.
    EXPECT_EQ(inventoryRegistry->findInventory(character(PLAYER).inventory.entityId), &character(PLAYER).inventory);
    CraftingQueuePollingData after{};
    ASSERT_TRUE(nativeCraftingQueue_populatePollingData(PLAYER, &after));
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
    // 4 plates (240 ticks) and 2 gears (240 ticks), 70 ticks done.
    ticks(420);
    // Of 480 crafting ticks 410 were left, plus one for the delivery, which fits in 420. The
    // plates took 4 of the 5 ore.
    EXPECT_EQ(held(PLAYER, GEAR), 2u);
    EXPECT_EQ(held(PLAYER, ORE), 1u);
}

// A record that does not check out is refused whole; the items its actions had taken
// and the items owed go back to the character.
TEST_F(CharacterState, ARefusedCraftingQueueRecordGivesItsItemsBack) {
    // damage breaks one thing in the saved queue; oreBack is the ore that returns on top of the 1
    // left in the inventory.
    struct Case {
        const char* name;
        std::function<void(CraftingQueueData&)> damage;
        uint32_t oreBack;
    };
    // The queue holds one gear waiting for two plates, and each plate has taken 1 ore. Damage that
    // leaves both notes of taken ore intact gives back 2, even when a recipe id is unknown.
    // Erasing a plate or overwriting its ore source loses that note, and 1 comes back.
    const Case cases[] = {
        {"nine inputs", [](CraftingQueueData& q) { q.vec_playerActions[0].inputCount = 9; }, 2},
        {"input count differs", [](CraftingQueueData& q) { q.vec_subActions[0].inputCount = 0; }, 2},
        {"sources differ in length",
         [](CraftingQueueData& q) { q.vec_subActions[0].vec_inputHelpers[0].vec_sourceOfInputItems.emplace_back(); },
         2},
        {"unknown recipe", [](CraftingQueueData& q) { q.vec_subActions[1].recipeId = 4242; }, 2},
        {"unknown owed item",
         [](CraftingQueueData& q) {
             q.itemSet_itemsToReturnToCharacter.size = 1;
             q.itemSet_itemsToReturnToCharacter.templateIdArray[0] = 4242;
             q.itemSet_itemsToReturnToCharacter.countArray[0] = 3;
         },
         2},
        {"owing sub-action missing",
         [](CraftingQueueData& q) { q.vec_subActions.erase(q.vec_subActions.begin()); }, 1},
        {"owes to itself",
         [](CraftingQueueData& q) {
             // Balanced promises, but the plate waits for itself.
             CraftingActionData& plate = q.vec_subActions[0];
             // The slot that recorded the plate's ore now names the plate itself as the source, so
             // that ore is no longer on record. The next two lines adjust the other ends, so that
             // counting promises alone would not reveal the loop.
             plate.vec_inputHelpers[0].vec_sourceOfInputItems[0] = {false, plate.id};
             plate.vec_outputHelpers[0].vec_dependenciesByOutputItem[0] = plate.id;
             q.vec_playerActions[0].vec_inputHelpers[0].vec_sourceOfInputItems[0] = {true, 0};
         },
         1},
        {"unbalanced promise",
         [](CraftingQueueData& q) { q.vec_subActions[0].vec_outputHelpers[0].vec_dependenciesByOutputItem[0] = 0; },
         2},
        {"stale search list", [](CraftingQueueData& q) { q.vec_subActionsWithOverhead[1].push_back(2); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startGame(4, chainRecipes());
        createCharacter(PLAYER);
        give(PLAYER, ORE, 3);
        ASSERT_EQ(push(PLAYER, GEAR_RECIPE, 1), 1u);
        CharacterManagerData data = save();
        c.damage(data.vec_characters[0].craftingQueue);
        // Counted just before the load, so an error logged earlier cannot pass for the refusal.
        const size_t errorsBefore = errorCount();
        reload(data);
        EXPECT_GT(errorCount(), errorsBefore);
        // One damaged action drops the whole queue, because the others may hold or expect items
        // promised by it.
        EXPECT_TRUE(queue(PLAYER).list_playerActions.empty());
        EXPECT_TRUE(queue(PLAYER).list_subActions.empty());
        // Returned items reach the inventory on a tick, as they do after a cancel.
        tick();
        EXPECT_EQ(held(PLAYER, ORE), 1 + c.oreBack);
        cleanupNativePlugin();
        started_ = false;
    }
}

TEST_F(CharacterState, ARepeatedHashInLoadedDataKeepsTheLaterCharacter) {
    startGame(4, chainRecipes());
    createCharacter(PLAYER, "first");
    createCharacter(OTHER, "second");
    give(OTHER, ORE, 7);
    CharacterManagerData data = save();
    // Records in hash order: OTHER ("second"), PLAYER ("first"). Swapped, the second
    // record then claims the first one's hash.
    std::swap(data.vec_characters[0], data.vec_characters[1]);
    // Read after the swap: record 0 is now "first" and record 1 is "second".
    const uint64_t earlierInventory = data.vec_characters[0].inventory.entityId;
    const uint64_t laterInventory = data.vec_characters[1].inventory.entityId;
    data.vec_characters[1].characterNameHash = PLAYER;
    reload(data);
    ASSERT_EQ(characterManager->map_characters.size(), 1u);
    EXPECT_EQ(character(PLAYER).characterName, "second");
    EXPECT_EQ(held(PLAYER, ORE), 7u);
    // The replaced character's inventory has to leave the registry as well, since the registry
    // hands out pointers to inventories.
    EXPECT_EQ(inventoryRegistry->findInventory(earlierInventory), nullptr);
    EXPECT_EQ(inventoryRegistry->findInventory(laterInventory), &character(PLAYER).inventory);
}

TEST_F(CharacterState, ASecondCharacterUnderATakenHashIsRefused) {
    startGame(4, chainRecipes());
    const uint64_t inventoryId = createCharacter(PLAYER, "first");
    // A marker value: the refused call must leave the out parameter as it was. Loading differs,
    // since there the later character wins.
    uint64_t secondId = 77;
    characterManager_createNew(PLAYER, "second", &secondId);
    EXPECT_EQ(secondId, 77u);
    // The failed check logs one error and returns, so the state can still be examined afterwards.
    EXPECT_EQ(log.count("quor_assert failed: characterManager->map_characters.find(characterNameHash) == "
                        "characterManager->map_characters.end()",
                        2),
              1u);
    EXPECT_EQ(character(PLAYER).characterName, "first");
    // A count of 1 shows that the refused call left no second inventory behind.
    EXPECT_EQ(inventoryRegistry->inventoryCount(), 1u);
    EXPECT_EQ(entityIdTag(inventoryId), 0x02u);
}

TEST_F(CharacterState, TheVisualQueueStartsAsACopyOfTheRealOne) {
    startGame(4, chainRecipes(), {.visualInventories = true});
    const uint64_t inventoryId = createCharacter(PLAYER);
    give(PLAYER, ORE, 4);
    ASSERT_EQ(push(PLAYER, GEAR_RECIPE, 1), 1u);
    // The first plate is 10 ticks in, so the equal hash below shows that the mirror starts from
    // the queue's present state and not from an empty one.
    ticks(10);
    inventoryManager_enableVisualInventory(inventoryId);
    characterManager_setClientCharacter(PLAYER);
    VisualCraftingQueue& visual = *character(PLAYER).visualCraftingQueue;
    EXPECT_EQ(queue(PLAYER).visualQueue, &visual);
    EXPECT_EQ(visual.calculateHash(), queue(PLAYER).calculateHash());
    EXPECT_EQ(visual.list_subActions.size(), 2u);

    // Another local player takes the flag and the mirror with it.
    createCharacter(OTHER);
    characterManager_setClientCharacter(OTHER);
    EXPECT_FALSE(character(PLAYER).isClientCharacter);
    EXPECT_EQ(queue(PLAYER).visualQueue, nullptr);
}

}  // namespace
}  // namespace craftingtest
