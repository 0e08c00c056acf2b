/*
 * Test content is plain data, Recipe values and running indexes, which startGame turns into
 * registered templates before a test creates characters. From then on a test gives items, pushes
 * or cancels crafts and advances ticks, with a character hash as the key for each of these steps
 * except the ticks. The order matters: startGame comes first, then createCharacter, then the
 * helpers that look a character up. Error codes land in a static list that TearDown empties, while
 * the tick number and the started flag belong to the single test.
 */
#pragma once
// Hand-crafting content and characters for tests that link the library's code: content
// goes in through the template exports, characters are made and driven through the
// character exports, and ticks through lockstep_tickUpdate; the tests then look at the
// queues and the characters from inside.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "exports/CharacterExports.h"
#include "exports/FoundationExports.h"
#include "exports/ItemExports.h"
#include "exports/LockstepExports.h"
#include "exports/TemplateExports.h"
#include "foundation/PollingManager.h"
#include "foundation/StringHash.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/CraftingQueue.h"
#include "support/LibrarySettings.h"
#include "templates/TemplateManager.h"
#include "templates/TemplateTestSupport.h"

namespace craftingtest {

using templatetest::LogCapture;

// An item template id with a count, used for recipe inputs and outputs alike.
struct Amount {
    uint64_t item;
    int32_t count;
};

// chainRecipes fills this by position (id, running index, inputs, outputs, time), so a new field
// belongs after those five, or its initialisers shift.
struct Recipe {
    uint64_t id = 0;
    int32_t runningIdx = 0;
    std::vector<Amount> inputs;
    std::vector<Amount> outputs;
    // Crafting time; 3000 is 60 ticks.
    uint64_t time = 3000;
    // Chooses the recipe's one tag in registerRecipe: "character" when true, "smelter" when false.
    bool handCraftable = true;
    bool unlocked = true;
    int32_t priority = 0;
};

// Item ids are 100 + running index, recipe ids 900 + running index.
constexpr uint64_t itemId(int32_t runningIdx) {
    return 100 + static_cast<uint64_t>(runningIdx);
}
// Recipe 0 gets id 900 and recipe 2 gets 902. Item ids reach 900 at running index 800, so smaller
// item sets keep the two ranges apart.
constexpr uint64_t recipeId(int32_t runningIdx) {
    return 900 + static_cast<uint64_t>(runningIdx);
}

// Registers the items with running indexes 0 to count - 1, so count must exceed the highest index
// a recipe refers to: 4 items for the example chain, whose last item is Rod (3).
inline void registerItems(int32_t count, int32_t stackSize = 100) {
    const uint32_t offset[3] = {0, 0, 0};
    for (int32_t r = 0; r < count; ++r) {
        const std::string identifier = "_test_item_" + std::to_string(r);
        templateManager_registerItemTemplate(itemId(r), identifier.c_str(), 0, "name", identifier.c_str(), "",
                                             stackSize, 0, 0, r, 0, 0, 0, offset, 0, 0, 0, 0);
    }
}

// The recipe itself is registered first because the calls after it refer to it by id.
inline void registerRecipe(const Recipe& recipe) {
    const std::string identifier = "_test_recipe_" + std::to_string(recipe.runningIdx);
    templateManager_registerCraftingRecipe(recipe.id, identifier.c_str(), 0, "name", "", recipe.time,
                                           recipe.priority, recipe.runningIdx);
    for (const Amount& input : recipe.inputs) {
        // The second argument tells the sides apart: 1 files the item as an input, 0 in the loop
        // below as an output.
        templateManager_addCraftingRecipeItemTemplateIO(recipe.id, 1, input.item, input.count, 0);
    }
    for (const Amount& output : recipe.outputs) {
        templateManager_addCraftingRecipeItemTemplateIO(recipe.id, 0, output.item, output.count, 0);
    }
    templateManager_addCraftingRecipeTagHash(recipe.id, caseInsensitiveStringHash(recipe.handCraftable ? "character"
                                                                                                         : "smelter"));
    templateManager_setCraftingRecipeUnlockedState(recipe.id, recipe.unlocked ? 1 : 0);
}

// The chain of the examples: Ore (0) -> Plate (1) -> Gear (2), and Rod (3) from Ore.
constexpr uint64_t ORE = itemId(0);
constexpr uint64_t PLATE = itemId(1);
constexpr uint64_t GEAR = itemId(2);
constexpr uint64_t ROD = itemId(3);
// Recipes count their own running indexes: recipe 0 (id 900) makes item 1 (id 101), so an item
// index cannot stand in for a recipe index.
constexpr uint64_t PLATE_RECIPE = recipeId(0);
constexpr uint64_t GEAR_RECIPE = recipeId(1);
constexpr uint64_t ROD_RECIPE = recipeId(2);

// One Gear needs 2 Plates and so 2 Ore; at 60 ticks a Plate and 120 for the Gear, that is 240
// ticks of crafting time from raw Ore. A Rod craft yields 2 Rods from 1 Ore.
inline std::vector<Recipe> chainRecipes() {
    return {
        {PLATE_RECIPE, 0, {{ORE, 1}}, {{PLATE, 1}}, 3000},
        {GEAR_RECIPE, 1, {{PLATE, 2}}, {{GEAR, 1}}, 6000},
        {ROD_RECIPE, 2, {{ORE, 1}}, {{ROD, 2}}, 3000},
    };
}

constexpr uint64_t PLAYER = 0x5157A1;
constexpr uint64_t OTHER = 0x0BEEF2;

// A game with content and characters; the library is initialised per test and cleaned
// up after it.
class CraftingTest : public testing::Test {
protected:
    // A test that did not call startGame has no library to clean up. The callback and the code
    // list outlive the fixture, so both are reset here to keep one test's messages out of the
    // next.
    void TearDown() override {
        if (started_) {
            cleanupNativePlugin();
        }
        registerNativeErrorMessageCallback(nullptr);
        messages().clear();
    }

    // Every crafting game hashes every entity every tick.
    void startGame(int32_t itemCount, const std::vector<Recipe>& recipes, LibrarySettings settings = {}) {
        // These three override whatever the caller passed; settings is a copy, so the caller's
        // object stays as it was.
        settings.desyncHash = 1;
        settings.desyncDetection = 1;
        settings.hashAll = 1;
        initializeLinkedLibrary(settings);
        started_ = true;
        templateManager_initialize_gameStart();
        // Items go in before the recipes that name their ids, and postProcess runs once the
        // content is complete.
        registerItems(itemCount);
        for (const Recipe& recipe : recipes) {
            registerRecipe(recipe);
        }
        templateManager_postProcess();
        // Registered last, so the list starts with what happens after the content is in place. The
        // lambda captures nothing, which lets it serve as a plain function pointer; it reaches the
        // list through the static messages().
        registerNativeErrorMessageCallback([](int32_t code) { messages().push_back(code); });
    }

    // Returns the id of the new character's inventory, or 0 if the export wrote none.
    uint64_t createCharacter(uint64_t hash, const char* name = "someone") {
        uint64_t inventoryId = 0;
        characterManager_createNew(hash, name, &inventoryId);
        return inventoryId;
    }

    // Dereferences the lookup directly, so the hash must belong to a character that was already
    // created.
    Character& character(uint64_t hash) { return *characterManager->findCharacter(hash); }
    CraftingQueue& queue(uint64_t hash) { return *character(hash).craftingQueue; }

    // The final 0 addresses the simulation's inventory, not its visual mirror. A failed
    // ASSERT_TRUE leaves this helper only; the calling test runs on.
    void give(uint64_t hash, uint64_t item, int32_t count) {
        ASSERT_TRUE(inventoryManager_tryAddItemAtAnyPosition(character(hash).inventory.entityId, item, count, 0));
    }
    uint32_t held(uint64_t hash, uint64_t item) {
        return inventoryManager_countByItemTemplateById(character(hash).inventory.entityId, item, 0);
    }

    // The real queue's answer (the export answers only predictions).
    uint32_t push(uint64_t hash, uint64_t recipe, int32_t count) {
        // The answer is the growth of the action list: 2 entries before and 5 after give 3. A
        // refused push gives 0.
        const size_t before = queue(hash).list_playerActions.size();
        CraftingQueueInteractionResult result{};
        character_craftingQueueInteraction(hash, 0, recipe, count, 0, 0, &result);
        return static_cast<uint32_t>(queue(hash).list_playerActions.size() - before);
    }
    // The mirror image of push: interaction kind 1 instead of 0, and the answer is how many
    // entries left the list. The subtraction is unsigned, so it relies on a cancel not lengthening
    // the list.
    uint32_t cancel(uint64_t hash, uint64_t actionId, int32_t count) {
        const size_t before = queue(hash).list_playerActions.size();
        CraftingQueueInteractionResult result{};
        character_craftingQueueInteraction(hash, 1, actionId, count, 0, 0, &result);
        return static_cast<uint32_t>(before - queue(hash).list_playerActions.size());
    }

    // Tick numbers start at 0 for each test and rise by one per call; the returned value is the
    // hash the library wrote for that tick.
    uint64_t tick() {
        uint64_t hash = 0;
        lockstep_tickUpdate(tickNumber_++, &hash);
        return hash;
    }
    void ticks(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            tick();
        }
    }

    // Ticks until the local player's job handed in its results (the polling event), at
    // most for a few seconds.
    bool tickUntilMaxCraftableReady(uint64_t hash) {
        // The limit is 20 seconds of wall time, not a number of ticks, because the job's duration
        // does not depend on how often the loop runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // Events from before this tick are skipped, so a ready event left over from an earlier
            // job does not count as the answer.
            const size_t before = pollingEvents->size();
            tick();
            for (size_t i = before; i < pollingEvents->size(); ++i) {
                const PollingEvent& event = (*pollingEvents)[i];
                // For a simple event, offset 8 holds the event's number and offset 16 the value
                // that must equal the character's hash.
                if (event.kind == PollingEventKind::SIMPLE && event.get<uint64_t>(8) == SIMPLE_EVENT_MAX_CRAFTABLE_READY &&
                    event.get<uint64_t>(16) == hash) {
                    return true;
                }
            }
            // Gives the job time to finish between ticks instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // A function-local static, since the message callback has no way to carry a pointer to the
    // fixture.
    static std::vector<int32_t>& messages() {
        static std::vector<int32_t> codes;
        return codes;
    }

    // As a member it exists before startGame runs and until after TearDown, so it spans the
    // library's start and cleanup.
    LogCapture log;
    uint64_t tickNumber_ = 0;
    bool started_ = false;
};

}  // namespace craftingtest
