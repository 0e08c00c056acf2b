// Hand crafting through the character exports: planning, the ticks, cancelling, the
// player messages and the bounds on content.
#include "items/CraftingTestSupport.h"
#include "progression/StatManager.h"

namespace craftingtest {
namespace {

// The rule behind the table: 50 units of time make one tick, the result is scaled by one minus the
// setting in millionths, and it is held between 1 and UINT32_MAX.
TEST(CraftingDuration, FollowsTheCraftingTimeAndTheSpeedSetting) {
    // This test runs without the crafting fixture, so it sets the fixed-point constants itself
    // before the first calculation.
    setWorkingFixedPointConstants();
    struct Case {
        uint64_t time;
        int64_t percentage;
        uint32_t ticks;
    };
    // A time of 3000 is 3000 / 50 = 60 ticks. A setting of 500000 scales that by 0.5 to 30, and
    // -1000000 scales it by 2 to 120. A setting of 2000000 would give a negative duration and ends
    // at the minimum of 1, as does a time of 0. The largest time saturates instead of wrapping,
    // and the lowest setting stops at a factor of 10001: 60 * 10001 = 600060.
    const Case cases[] = {
        {3000, 0, 60},       {3000, 500000, 30},   {6000, 0, 120},        {60, 0, 1},
        {0, 0, 1},           {3000, 2000000, 1},   {3000, -1000000, 120}, {~0ULL, 0, UINT32_MAX},
        // Slower than 10001 times is not slowed further.
        {3000, INT64_MIN, 600060},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(craftingTicksFor(c.time, c.percentage), c.ticks) << c.time << " " << c.percentage;
    }
}

// The tests share one course: start a game with a recipe list, create a character, give it ore,
// push crafts and advance the ticks. A push plans the missing parts as sub-actions and takes their
// inputs from the inventory at once. Finished or cancelled items go to the owed set first and move
// into the inventory on a later tick, so checks of held items come after one more tick. The chain
// used here is ore to plate, two plates to a gear, and one ore to two rods.
class HandCrafting : public CraftingTest {};

TEST_F(HandCrafting, ChainedRecipeCompletesAtItsTicksWithItsInputsTakenAtOnce) {
    startGame(4, chainRecipes());
    createCharacter(PLAYER);
    give(PLAYER, ORE, 3);

    EXPECT_EQ(push(PLAYER, GEAR_RECIPE, 1), 1u);
    // Both plates are planned at once: two ore leave the inventory now.
    EXPECT_EQ(held(PLAYER, ORE), 1u);
    EXPECT_EQ(queue(PLAYER).list_subActions.size(), 2u);

    CraftingQueuePollingData polling{};
    ASSERT_TRUE(nativeCraftingQueue_populatePollingData(PLAYER, &polling));
    EXPECT_EQ(polling.groupCount, 1);
    EXPECT_EQ(polling.recipeIds[0], GEAR_RECIPE);
    EXPECT_EQ(polling.actionIds[0], 1u);
    EXPECT_EQ(polling.currentSubActionRecipeId, PLATE_RECIPE);
    EXPECT_EQ(polling.pendingSubActionCount, 2);
    // Progress belongs to the sub-action being crafted, not to the gear as a whole: after 30 ticks
    // it is 30 / 60 = 0.5, although the whole order takes 240.
    EXPECT_EQ(polling.progress, 0.0f);

    // Each plate takes 60 ticks, the gear 120; the gear reaches the inventory on the tick
    // after it completes.
    ticks(30);
    ASSERT_TRUE(nativeCraftingQueue_populatePollingData(PLAYER, &polling));
    EXPECT_FLOAT_EQ(polling.progress, 0.5f);
    // 59 ticks in, the first plate is still listed; the 60th tick removes it.
    ticks(29);
    EXPECT_EQ(queue(PLAYER).list_subActions.size(), 2u);
    tick();
    EXPECT_EQ(queue(PLAYER).list_subActions.size(), 1u);
    ASSERT_TRUE(nativeCraftingQueue_populatePollingData(PLAYER, &polling));
    EXPECT_EQ(polling.pendingSubActionCount, 1);
    ticks(60);
    EXPECT_TRUE(queue(PLAYER).list_subActions.empty());
    ticks(119);
    EXPECT_EQ(queue(PLAYER).list_playerActions.size(), 1u);
    tick();
    EXPECT_TRUE(queue(PLAYER).list_playerActions.empty());
    // The gear has left the queue but is still owed. It arrives one tick later, 241 ticks after
    // the push.
    EXPECT_EQ(held(PLAYER, GEAR), 0u);
    tick();
    EXPECT_EQ(held(PLAYER, GEAR), 1u);
    EXPECT_EQ(held(PLAYER, PLATE), 0u);
    EXPECT_EQ(held(PLAYER, ORE), 1u);
    EXPECT_EQ(statManager->vec_itemsCreatedByPlayers[2], 1);
    // An empty queue gives false, just as a missing character does.
    EXPECT_FALSE(nativeCraftingQueue_populatePollingData(PLAYER, &polling));
}

TEST_F(HandCrafting, CancellingGivesEveryHeldItemBack) {
    startGame(4, chainRecipes());
    createCharacter(PLAYER);
    give(PLAYER, ORE, 3);
    ASSERT_EQ(push(PLAYER, GEAR_RECIPE, 1), 1u);
    ticks(60);

    // The finished plate held by the gear and the ore of the second plate come back; the
    // second plate's action is dissolved with the gear.
    EXPECT_EQ(cancel(PLAYER, 1, 1), 1u);
    EXPECT_TRUE(queue(PLAYER).list_subActions.empty());
    const ItemSet& owed = queue(PLAYER).itemsToReturnToCharacter;
    // The count is of kinds, not of items. It is asserted first because findEntry gives -1 for a
    // kind that is absent, which must not be used as an index.
    ASSERT_EQ(owed.count, 2);
    EXPECT_EQ(owed.templates[owed.findEntry(PLATE)]->id, PLATE);
    EXPECT_EQ(owed.counts[owed.findEntry(PLATE)], 1);
    EXPECT_EQ(owed.counts[owed.findEntry(ORE)], 1);
    tick();
    // 1 ore was left after planning and 1 comes back from the second plate. The first plate's ore
    // is used up and returns as a plate.
    EXPECT_EQ(held(PLAYER, ORE), 2u);
    EXPECT_EQ(held(PLAYER, PLATE), 1u);
    EXPECT_EQ(queue(PLAYER).itemsToReturnToCharacter.count, 0);
}

TEST_F(HandCrafting, RefusalsReachTheLocalPlayerAsMessageCodes) {
    struct Case {
        const char* name;
        int32_t ore;
        int32_t count;
        bool localPlayer;
        uint32_t queued;
        std::vector<int32_t> messages;
        uint32_t oreLeft;
    };
    // A gear costs 2 ore, so 5 ore allow 2 gears and leave 1. Asking for 3 then queues 2 and sends
    // 1017, while asking for as many as possible queues the same 2 without a message. With no gear
    // possible the code is 1003. A character that is not the local player gets the same queue but
    // no message.
    const Case cases[] = {
        {"nothing asked", 3, 0, true, 0, {}, 3},
        {"nothing obtainable", 0, 1, true, 0, {1003}, 0},
        {"fewer than asked", 5, 3, true, 2, {1017}, 1},
        {"as many as possible", 5, static_cast<int32_t>(CRAFTING_COUNT_ALL), true, 2, {}, 1},
        {"not the local player", 0, 1, false, 0, {}, 0},
        {"not the local player, fewer", 4, 3, false, 2, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startGame(4, chainRecipes());
        createCharacter(PLAYER);
        if (c.localPlayer) {
            characterManager_setClientCharacter(PLAYER);
        }
        if (c.ore > 0) {
            give(PLAYER, ORE, c.ore);
        }
        EXPECT_EQ(push(PLAYER, GEAR_RECIPE, c.count), c.queued);
        EXPECT_EQ(messages(), c.messages);
        EXPECT_EQ(held(PLAYER, ORE), c.oreLeft);
        cleanupNativePlugin();
        started_ = false;
        // The list outlives the game, so it is emptied or the next case would see these codes too.
        messages().clear();
    }
}

TEST_F(HandCrafting, SurplusOfASubCraftServesTheNextCraftBeforeTheInventory) {
    constexpr uint64_t FRAME = itemId(4);
    std::vector<Recipe> recipes = chainRecipes();
    recipes.push_back({recipeId(3), 3, {{ROD, 1}}, {{FRAME, 1}}, 3000});
    startGame(5, recipes);
    createCharacter(PLAYER);
    give(PLAYER, ORE, 2);

    // One ore makes two rods: the second frame takes the spare rod, not the inventory.
    EXPECT_EQ(push(PLAYER, recipeId(3), 1), 1u);
    // The list is indexed by item, and 3 is the rod. Its one entry is the rod craft, which makes
    // two rods of which the first frame needs one.
    EXPECT_EQ(queue(PLAYER).list_subActionsWithOverhead[3].size(), 1u);
    EXPECT_EQ(push(PLAYER, recipeId(3), 1), 1u);
    EXPECT_EQ(held(PLAYER, ORE), 1u);
    EXPECT_EQ(queue(PLAYER).list_subActions.size(), 1u);
    // With its spare rod promised, the craft must leave the list, or a third frame could be
    // promised the same rod.
    EXPECT_TRUE(queue(PLAYER).list_subActionsWithOverhead[3].empty());
    // Enough for the rod craft, two frames of 60 ticks and the delivery.
    ticks(200);
    EXPECT_EQ(held(PLAYER, FRAME), 2u);
    EXPECT_EQ(held(PLAYER, ROD), 0u);

    // A spare rod nobody takes reaches the inventory when its craft completes.
    EXPECT_EQ(push(PLAYER, recipeId(3), 1), 1u);
    ticks(200);
    EXPECT_EQ(held(PLAYER, FRAME), 3u);
    EXPECT_EQ(held(PLAYER, ROD), 1u);
    EXPECT_EQ(held(PLAYER, ORE), 0u);
}

TEST_F(HandCrafting, CancellingOneConsumerKeepsTheSubCraftServingAnother) {
    constexpr uint64_t FRAME = itemId(4);
    std::vector<Recipe> recipes = chainRecipes();
    recipes.push_back({recipeId(3), 3, {{ROD, 1}}, {{FRAME, 1}}, 3000});
    startGame(5, recipes);
    createCharacter(PLAYER);
    give(PLAYER, ORE, 1);
    // One ore makes two rods, so a single sub-action serves both frames.
    ASSERT_EQ(push(PLAYER, recipeId(3), 2), 2u);
    ASSERT_EQ(queue(PLAYER).list_subActions.size(), 1u);

    EXPECT_EQ(cancel(PLAYER, 1, 1), 1u);
    EXPECT_EQ(queue(PLAYER).list_subActions.size(), 1u);
    // The rod freed by the cancelled frame counts as spare again, so a later push can take it.
    EXPECT_EQ(queue(PLAYER).list_subActionsWithOverhead[3].size(), 1u);
    // Nothing is owed yet: the ore is still tied up in the rod craft, which the first frame needs.
    EXPECT_EQ(queue(PLAYER).itemsToReturnToCharacter.count, 0);

    // The run of both frames is cancelled from its end: the second frame went first.
    ASSERT_EQ(queue(PLAYER).list_playerActions.size(), 1u);
    EXPECT_EQ(queue(PLAYER).list_playerActions.front()->id, 1u);
    EXPECT_EQ(cancel(PLAYER, 1, 1), 1u);
    EXPECT_TRUE(queue(PLAYER).list_subActions.empty());
    // The dissolved craft has to leave the search list too, or a later push could be promised a
    // rod from an action that is gone.
    EXPECT_TRUE(queue(PLAYER).list_subActionsWithOverhead[3].empty());
    tick();
    EXPECT_EQ(held(PLAYER, ORE), 1u);
}

TEST_F(HandCrafting, CancelTakesTheRunFromItsEnd) {
    startGame(4, chainRecipes());
    createCharacter(PLAYER);
    give(PLAYER, ORE, 4);
    ASSERT_EQ(push(PLAYER, PLATE_RECIPE, 3), 3u);
    ASSERT_EQ(push(PLAYER, ROD_RECIPE, 1), 1u);
    uint64_t lastCancelledId = 0;
    // An id that is not in the queue cancels nothing.
    EXPECT_EQ(queue(PLAYER).cancelCraftingAction(99, 1, lastCancelledId), 0u);
    // The plates have ids 1 to 3 and the rod 4. Naming id 1 selects its run, and the last plate of
    // that run, 3, goes first.
    EXPECT_EQ(queue(PLAYER).cancelCraftingAction(1, 1, lastCancelledId), 1u);
    EXPECT_EQ(lastCancelledId, 3u);
    // The run of plates ends at the rod.
    EXPECT_EQ(queue(PLAYER).cancelCraftingAction(1, 5, lastCancelledId), 2u);
    // Five were asked for and two plates were left, so 2 and then 1 are cancelled, and the last id
    // reported is 1.
    EXPECT_EQ(lastCancelledId, 1u);
    ASSERT_EQ(queue(PLAYER).list_playerActions.size(), 1u);
    EXPECT_EQ(queue(PLAYER).list_playerActions.front()->id, 4u);
    // A negative count cancels nothing, even for an id that exists.
    EXPECT_EQ(queue(PLAYER).cancelCraftingAction(4, -1, lastCancelledId), 0u);
}

TEST_F(HandCrafting, AFullInventoryBlocksTheQueueUntilTheItemsFit) {
    std::vector<Recipe> recipes = chainRecipes();
    recipes[2].time = 60;  // one tick
    startGame(4, recipes);
    createCharacter(PLAYER);
    // Fills the inventory with stacks of 100. The rod craft takes 1 ore out of a stack that stays
    // in its slot, so no room opens for rods.
    give(PLAYER, ORE, 30 * 100);
    ASSERT_EQ(push(PLAYER, ROD_RECIPE, 1), 1u);
    // The first tick finishes the craft and the second tries to deliver it.
    tick();
    tick();
    CraftingQueuePollingData polling{};
    nativeCraftingQueue_populatePollingData(PLAYER, &polling);
    EXPECT_TRUE(queue(PLAYER).isBlockedByFullInventory);
    EXPECT_EQ(polling.isBlocked, 1);
    // The two rods stay in the owed set while the queue is blocked, so nothing is lost.
    EXPECT_EQ(queue(PLAYER).itemsToReturnToCharacter.counts[0], 2);

    // Taking out 100 ore empties a slot, and the next tick delivers the rods and lifts the block.
    ASSERT_TRUE(inventoryManager_tryRemoveItem(character(PLAYER).inventory.entityId, ORE, 100, 0));
    tick();
    EXPECT_FALSE(queue(PLAYER).isBlockedByFullInventory);
    EXPECT_EQ(held(PLAYER, ROD), 2u);
}

TEST_F(HandCrafting, PushesTheCharacterMayNotMakeAreRefused) {
    std::vector<Recipe> recipes = chainRecipes();
    recipes[2].handCraftable = false;
    startGame(4, recipes);
    createCharacter(PLAYER);
    give(PLAYER, ORE, 3);
    // Each call below has one bad argument: a recipe that is not hand craftable, an unknown
    // recipe, an unknown interaction type, a character that does not exist and a negative count.
    CraftingQueueInteractionResult result{};
    character_craftingQueueInteraction(PLAYER, 0, ROD_RECIPE, 1, 0, 0, &result);
    character_craftingQueueInteraction(PLAYER, 0, 4242, 1, 0, 0, &result);
    character_craftingQueueInteraction(PLAYER, 2, PLATE_RECIPE, 1, 0, 0, &result);
    character_craftingQueueInteraction(OTHER, 0, PLATE_RECIPE, 1, 0, 0, &result);
    // A count of -1 is refused, so it does not stand for "as many as possible"; that is asked for
    // with CRAFTING_COUNT_ALL.
    character_craftingQueueInteraction(PLAYER, 0, PLATE_RECIPE, -1, 0, 0, &result);
    EXPECT_EQ(log.count("character_craftingQueueInteraction: crafting recipe not allowed for character, id: " +
                            std::to_string(ROD_RECIPE),
                        2),
              1u);
    EXPECT_EQ(log.count("character_craftingQueueInteraction: invalid craftingRecipe id: 4242", 2), 1u);
    EXPECT_EQ(log.count("character_craftingQueueInteraction: invalid interactionTye: 2", 2), 1u);
    EXPECT_EQ(log.count("character_craftingQueueInteraction: invalid characterHash: " + std::to_string(OTHER), 2),
              1u);
    EXPECT_EQ(log.count("character_craftingQueueInteraction: invalid count: -1", 2), 1u);
    EXPECT_TRUE(queue(PLAYER).list_playerActions.empty());
    EXPECT_EQ(held(PLAYER, ORE), 3u);
}

// Content that would make the planner recurse without end or overrun an action's
// arrays is left out of hand crafting, with one error per recipe or item.
TEST_F(HandCrafting, RecipesBeyondThePlannersBoundsAreSkippedWithOneError) {
    constexpr uint64_t A = itemId(4);
    constexpr uint64_t B = itemId(5);
    constexpr uint64_t C = itemId(6);
    std::vector<Recipe> recipes = chainRecipes();
    recipes.push_back({recipeId(3), 3, {{B, 1}}, {{A, 1}}});  // A from B ...
    recipes.push_back({recipeId(4), 4, {{A, 1}}, {{B, 1}}});  // ... and B from A
    Recipe wide{recipeId(5), 5, {}, {{C, 1}}};
    // Nine entries of the same item still exceed the limit of 8, which counts entries and not
    // different items.
    for (int32_t i = 0; i < 9; ++i) {
        wide.inputs.push_back({ORE, 1});
    }
    recipes.push_back(wide);
    recipes.push_back({recipeId(6), 6, {}, {{ROD, 1}}, 60});  // nothing needed
    startGame(7, recipes);
    createCharacter(PLAYER);
    give(PLAYER, ORE, 20);
    // One B is enough to make an A directly, so the refusal below comes from the cycle and not
    // from a lack of items.
    give(PLAYER, B, 1);

    EXPECT_EQ(push(PLAYER, recipeId(3), 1), 0u);
    // Pushed a second time because the error must still be in the log just once.
    EXPECT_EQ(push(PLAYER, recipeId(3), 1), 0u);
    EXPECT_EQ(push(PLAYER, recipeId(5), 1), 0u);
    EXPECT_EQ(held(PLAYER, B), 1u);
    EXPECT_EQ(held(PLAYER, ORE), 20u);
    EXPECT_EQ(log.count("hand crafting skips recipe _test_recipe_3: it needs, through its sub-recipes, an item it makes",
                        2),
              1u);
    EXPECT_EQ(log.count("hand crafting skips recipe _test_recipe_4: it needs, through its sub-recipes, an item it makes",
                        2),
              1u);
    EXPECT_EQ(log.count("hand crafting skips recipe _test_recipe_5: more than 8 item inputs or outputs", 2), 1u);
    // Recipes outside the cycle still plan.
    EXPECT_EQ(push(PLAYER, GEAR_RECIPE, 1), 1u);

    // A recipe that needs nothing can always be planned: "as many as possible" is bounded.
    EXPECT_EQ(push(PLAYER, recipeId(6), static_cast<int32_t>(CRAFTING_COUNT_ALL)), CRAFTING_MAX_PUSH_WITHOUT_INPUTS);
}

TEST_F(HandCrafting, OnlyTheFirst128ProducingRecipesOfAnItemAreCandidates) {
    constexpr uint64_t PART = itemId(4);
    constexpr uint64_t WIDGET = itemId(5);
    std::vector<Recipe> recipes;
    // Producers of PART by descending priority: recipe 0 comes first, 129 last.
    for (int32_t r = 0; r < 130; ++r) {
        // Only recipe 129 starts unlocked, and its priority of 1000 - 129 = 871 is the lowest.
        recipes.push_back({recipeId(r), r, {{ORE, 1}}, {{PART, 1}}, 3000, true, r == 129, 1000 - r});
    }
    recipes.push_back({recipeId(130), 130, {{PART, 1}}, {{WIDGET, 1}}});
    startGame(6, recipes);
    createCharacter(PLAYER);
    give(PLAYER, ORE, 1);
    // Candidates are cut off by priority before locks matter: the locked recipes 0 to 127 fill the
    // 128 places, so the unlocked recipe 129 is not considered.
    EXPECT_EQ(push(PLAYER, recipeId(130), 1), 0u);
    EXPECT_EQ(log.count("hand crafting uses only the first 128 of the 130 recipes producing item _test_item_4", 2), 1u);
    // Recipe 127 is the last one within the limit, so unlocking it makes the same push succeed.
    templateManager_setCraftingRecipeUnlockedState(recipeId(127), 1);
    EXPECT_EQ(push(PLAYER, recipeId(130), 1), 1u);
}

TEST_F(HandCrafting, ACancelTheOwedItemsCannotHoldWaits) {
    startGame(300, chainRecipes());
    createCharacter(PLAYER);
    give(PLAYER, ORE, 1);
    ASSERT_EQ(push(PLAYER, PLATE_RECIPE, 1), 1u);
    // 256 kinds already owed (the inventory being full, say): ore would be a 257th.
    ItemSet& owed = queue(PLAYER).itemsToReturnToCharacter;
    // Starting at 10 keeps ore out of the set. The ids run up to 265, which is why the game was
    // started with 300 items.
    for (int32_t r = 10; r < 10 + ITEM_SET_MAX_ENTRIES; ++r) {
        ItemSets::addItem(owed, templateManager_getItemTemplate(itemId(r)), 1);
    }
    // The cancel is refused and the action stays queued with its ore, because the ore would have
    // nowhere to go.
    EXPECT_EQ(cancel(PLAYER, 1, 1), 0u);
    EXPECT_EQ(queue(PLAYER).list_playerActions.size(), 1u);
    EXPECT_EQ(owed.findEntry(ORE), -1);

    // Removing the single item of one kind frees its entry, and the same cancel now goes through.
    ItemSets::removeItem(owed, templateManager_getItemTemplate(itemId(10)), 1);
    EXPECT_EQ(cancel(PLAYER, 1, 1), 1u);
    EXPECT_EQ(owed.counts[owed.findEntry(ORE)], 1);
}

TEST_F(HandCrafting, ThePredictionIsRepairedAndItemsAreCountedOnce) {
    startGame(4, chainRecipes(), {.visualInventories = true});
    const uint64_t inventoryId = createCharacter(PLAYER);
    inventoryManager_enableVisualInventory(inventoryId);
    characterManager_setClientCharacter(PLAYER);
    give(PLAYER, ORE, 2);

    CraftingQueueInteractionResult prediction{};
    // With the last two arguments 0 and 1 the push goes to the visual queue alone; the real queue
    // stays empty.
    character_craftingQueueInteraction(PLAYER, 0, GEAR_RECIPE, 1, 0, 1, &prediction);
    EXPECT_EQ(prediction.count, 1u);
    EXPECT_EQ(character(PLAYER).visualCraftingQueue->list_playerActions.size(), 1u);
    EXPECT_TRUE(queue(PLAYER).list_playerActions.empty());
    // With 1 and 0 the push goes to the real queue, and the earlier result is passed in to be
    // compared. Both counts are 1, so no error is logged.
    character_craftingQueueInteraction(PLAYER, 0, GEAR_RECIPE, 1, 1, 0, &prediction);
    EXPECT_EQ(log.count("CraftingQueueLagCompPredictionError (push) c:1, r:1", 1), 0u);
    EXPECT_EQ(character(PLAYER).visualCraftingQueue->calculateHash(), queue(PLAYER).calculateHash());

    // A wrong prediction is replaced by the real queue.
    CraftingQueueInteractionResult wrong{2, 0};
    // The gear has taken both ore, so this push really queues 0 while the prediction says 2.
    character_craftingQueueInteraction(PLAYER, 0, PLATE_RECIPE, 1, 1, 0, &wrong);
    EXPECT_EQ(log.count("CraftingQueueLagCompPredictionError (push) c:2, r:0", 1), 1u);
    EXPECT_EQ(character(PLAYER).visualCraftingQueue->calculateHash(), queue(PLAYER).calculateHash());

    ticks(300);
    EXPECT_EQ(held(PLAYER, GEAR), 1u);
    // The last argument of 1 asks for the visual count, which has to agree with the real one.
    EXPECT_EQ(inventoryManager_countByItemTemplateById(inventoryId, GEAR, 1), 1u);
    // The gear stood in both the real and the visual queue, yet the statistic may rise by just 1.
    EXPECT_EQ(statManager->vec_itemsCreatedByPlayers[2], 1);
}

}  // namespace
}  // namespace craftingtest
