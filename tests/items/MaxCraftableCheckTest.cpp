// The max-craftable check: the solver's cases run by the local player's job on a
// worker, the polling event when results are ready, the tooltip statuses and the
// profiling export.
#include <array>

#include "items/CraftingTestSupport.h"

namespace craftingtest {
namespace {

// Checks how many crafts an inventory allows, counting intermediates that can be made on the way.
// Each test starts a game with a small recipe list, creates a character, gives it items and then
// asks in one of two ways. The worker path needs a local player and ticks until results are ready,
// after which they are copied out as an array by recipe running index. The direct path solves one
// recipe at once on the calling thread and works without a local player.
constexpr uint64_t A = itemId(0);
constexpr uint64_t B = itemId(1);
constexpr uint64_t OUT = itemId(2);
constexpr uint64_t C = itemId(3);
constexpr uint64_t D = itemId(4);

struct SolverCase {
    const char* name;
    // A recipe's position here must equal its running index, because the test looks up
    // recipes[runningIdx] for the expected pairs.
    std::vector<Recipe> recipes;
    std::vector<Amount> held;
    // Expected result by recipe running index.
    std::vector<std::pair<int32_t, int32_t>> results;
};

// The variants are copies of aFromB and twoA, so they keep id and running index and differ in one
// property; a case uses either the original or its variant, not both.
std::vector<SolverCase> solverCases() {
    const Recipe twoA{recipeId(0), 0, {{A, 2}}, {{OUT, 1}}};
    const Recipe aFromB{recipeId(1), 1, {{B, 1}}, {{A, 1}}};
    Recipe threeAFromB = aFromB;
    threeAFromB.outputs = {{A, 3}};
    Recipe lockedAFromB = aFromB;
    lockedAFromB.unlocked = false;
    Recipe smeltedAFromB = aFromB;
    smeltedAFromB.handCraftable = false;
    Recipe lockedTwoA = twoA;
    lockedTwoA.unlocked = false;
    // Recipes are solved separately, each against the full inventory. With 5 A and 1 B, the
    // sub-craft brings A to 6, enough for 3 crafts of two. With 2 B at three A apiece, 6 A again
    // give 3. A recipe without item inputs yields -1, not a count. In the shared case one craft
    // costs 2 B, so 5 B allow 2. In the chain, 5 D become 5 A, plus 1 held, giving 3. In the cycle
    // both looping recipes yield 0 although their inputs are held, and recipe 0 can use just the
    // held A.
    return {
        {"sub-craft fills the gap", {twoA, aFromB}, {{A, 5}}, {{0, 2}, {1, 0}}},
        {"sub-craft fills the gap, one B", {twoA, aFromB}, {{A, 5}, {B, 1}}, {{0, 3}, {1, 1}}},
        {"surplus of one craft serves the next", {twoA, threeAFromB}, {{B, 2}}, {{0, 3}, {1, 2}}},
        {"no item inputs", {{recipeId(0), 0, {}, {{OUT, 1}}}}, {}, {{0, -1}}},
        {"locked sub-recipe", {twoA, lockedAFromB}, {{B, 5}}, {{0, 0}, {1, 0}}},
        {"sub-recipe not for characters", {twoA, smeltedAFromB}, {{B, 5}}, {{0, 0}, {1, 0}}},
        {"locked recipe is not solved", {lockedTwoA, aFromB}, {{A, 4}}, {{0, 0}, {1, 0}}},
        {"shared intermediate",
         {{recipeId(0), 0, {{A, 1}, {C, 1}}, {{OUT, 1}}}, aFromB, {recipeId(2), 2, {{B, 1}}, {{C, 1}}}},
         {{B, 5}},
         {{0, 2}, {1, 5}, {2, 5}}},
        {"chain of three",
         {twoA, aFromB, {recipeId(2), 2, {{D, 1}}, {{B, 1}}}},
         {{D, 5}, {A, 1}},
         {{0, 3}, {1, 5}, {2, 5}}},
        {"a cycle is left out",
         {{recipeId(0), 0, {{A, 1}}, {{OUT, 1}}}, aFromB, {recipeId(2), 2, {{A, 1}}, {{B, 1}}}},
         {{B, 3}, {A, 1}},
         {{0, 1}, {1, 0}, {2, 0}}},
    };
}

class MaxCraftable : public CraftingTest {
protected:
    std::array<int32_t, 512> results() {
        // Zero-filled first, so the array is defined even if the call refuses. The size must be
        // 512; a shorter one is rejected without writing.
        std::array<int32_t, 512> counts{};
        character_populateMaxCraftableArray(PLAYER, counts.data(), 512);
        return counts;
    }
};

TEST_F(MaxCraftable, SolverCasesRunOnAWorkerAndAnnounceTheirResults) {
    for (const SolverCase& c : solverCases()) {
        SCOPED_TRACE(c.name);
        startGame(5, c.recipes);
        createCharacter(PLAYER);
        characterManager_setClientCharacter(PLAYER);
        for (const Amount& amount : c.held) {
            give(PLAYER, amount.item, amount.count);
        }
        // The array holds this case's numbers only after the job has reported. A timeout here ends
        // the whole test, so later cases do not run.
        ASSERT_TRUE(tickUntilMaxCraftableReady(PLAYER));
        const std::array<int32_t, 512> counts = results();
        for (const auto& [runningIdx, expected] : c.results) {
            EXPECT_EQ(counts[runningIdx], expected) << "recipe " << runningIdx;
            // The simulation thread's own solve agrees with the worker's.
            if (c.recipes[runningIdx].unlocked && c.recipes[runningIdx].handCraftable) {
                EXPECT_EQ(character_getMaxCraftableAmount(PLAYER, recipeId(runningIdx), 0, 2147483647), expected);
            }
        }
        cleanupNativePlugin();
        started_ = false;
    }
}

TEST_F(MaxCraftable, TheQueuesSurplusCountsOnce) {
    // A sub-craft making 3 A and 2 B where the queued craft needs 1 A: 2 A and 2 B are
    // surplus, each counted once although the action stands in two search lists.
    const std::vector<Recipe> recipes = {
        {recipeId(0), 0, {{A, 1}}, {{OUT, 1}}},
        {recipeId(1), 1, {{D, 1}}, {{A, 3}, {B, 2}}},
        {recipeId(2), 2, {{A, 1}, {B, 1}}, {{C, 1}}},
    };
    startGame(5, recipes);
    createCharacter(PLAYER);
    give(PLAYER, D, 1);
    ASSERT_EQ(push(PLAYER, recipeId(0), 1), 1u);
    // The one D is needed by the queued craft, so nothing more can be made from it. The surplus of
    // 2 A and 2 B allows 2 crafts; counted twice it would allow 4.
    EXPECT_EQ(character_getMaxCraftableAmount(PLAYER, recipeId(2), 0, 100), 2);
    // The queue agrees.
    EXPECT_EQ(push(PLAYER, recipeId(2), 100), 2u);
}

TEST_F(MaxCraftable, TooltipTellsEachInputsState) {
    const std::vector<Recipe> recipes = {
        {recipeId(0), 0, {{A, 1}, {B, 1}, {C, 1}}, {{OUT, 1}}},
        {recipeId(1), 1, {{D, 1}}, {{B, 1}}},
    };
    startGame(5, recipes);
    createCharacter(PLAYER);
    give(PLAYER, A, 1);
    give(PLAYER, D, 1);
    std::array<uint8_t, 4> bytes{9, 9, 9, 9};
    character_getDataForCraftableTooltip(PLAYER, recipeId(0), 0, bytes.data(), 4);
    // A is held (2), B can be made from D (1), C is neither (0). The fourth byte lies past the
    // three inputs and is cleared from 9 to 0.
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{2, 1, 0, 0}));
    EXPECT_EQ(character_getMaxCraftableAmount(PLAYER, recipeId(0), 0, 5), 0);
    // A buffer shorter than the inputs gets what fits.
    std::array<uint8_t, 2> shortBytes{9, 9};
    character_getDataForCraftableTooltip(PLAYER, recipeId(0), 0, shortBytes.data(), 2);
    EXPECT_EQ(shortBytes, (std::array<uint8_t, 2>{2, 1}));
    // Nothing of the inventory moved.
    EXPECT_EQ(held(PLAYER, A), 1u);
    EXPECT_EQ(held(PLAYER, D), 1u);
}

TEST_F(MaxCraftable, AJobStartsOnlyWhenTheInventoryChangedOrOnRequest) {
    startGame(5, {{recipeId(0), 0, {{A, 2}}, {{OUT, 1}}}});
    createCharacter(PLAYER);
    createCharacter(OTHER);
    characterManager_setClientCharacter(PLAYER);
    give(PLAYER, A, 4);
    ASSERT_TRUE(tickUntilMaxCraftableReady(PLAYER));
    EXPECT_EQ(results()[0], 2);

    // Counts over the whole event list, which ticking does not drain, so the checks compare totals
    // before and after. The kind is tested first, so the payload is read from SIMPLE events alone.
    auto readyEvents = [&] {
        size_t count = 0;
        for (const PollingEvent& event : *pollingEvents) {
            count += event.kind == PollingEventKind::SIMPLE && event.get<uint64_t>(8) == 1;
        }
        return count;
    };
    const size_t before = readyEvents();
    // The inventory is unchanged, so no job may start. The short sleeps give a worker time to
    // finish one that did, which would show up as an extra event.
    for (int32_t i = 0; i < 20; ++i) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(readyEvents(), before);
    EXPECT_EQ(character(PLAYER).maxCraftableJobState.load(), MaxCraftableJobState::IDLE);

    character_triggerManualMaxCraftableRefresh(PLAYER);
    ASSERT_TRUE(tickUntilMaxCraftableReady(PLAYER));
    for (int32_t i = 0; i < 20; ++i) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One request yields exactly one event: it is used up by the job it starts and does not repeat
    // over the following 20 ticks.
    EXPECT_EQ(readyEvents(), before + 1);

    // Only the local player's character runs jobs.
    give(OTHER, A, 4);
    ticks(5);
    EXPECT_EQ(character(OTHER).maxCraftableJobState.load(), MaxCraftableJobState::IDLE);
    EXPECT_EQ(character(OTHER).lastMaxCraftableUpdateCounter, -1);

    std::array<int32_t, 512> untouched;
    untouched.fill(-7);
    character_populateMaxCraftableArray(PLAYER, untouched.data(), 511);
    EXPECT_EQ(untouched[0], -7);
    EXPECT_EQ(log.count("character_populateMaxCraftableArray: invalid array size", 2), 1u);
}

TEST_F(MaxCraftable, ProfilingSolvesTheLocalPlayersRecipes) {
    startGame(5, {{recipeId(0), 0, {{A, 2}}, {{OUT, 1}}}, {recipeId(1), 1, {{B, 1}}, {{A, 1}}}});
    createCharacter(PLAYER);
    // Without a local player only the time is told.
    EXPECT_EQ(_dbg_profileCraftingCheck(3), 0u);

    characterManager_setClientCharacter(PLAYER);
    give(PLAYER, A, 4);
    give(PLAYER, B, 2);
    // Per execution: 3 of the recipe needing two A (four A and two more from B), 2 A from B.
    EXPECT_EQ(_dbg_profileCraftingCheck(10), 50u);
    bool timed = false;
    for (const auto& line : log.lines) {
        // The measured time varies from run to run, so only the text on either side of it is
        // matched.
        timed = timed || (line.level == 1 && line.message.rfind("time: ", 0) == 0 &&
                          line.message.find("ms for 10 executions, reinits: 0") != std::string::npos);
    }
    EXPECT_TRUE(timed);
}

}  // namespace
}  // namespace craftingtest
