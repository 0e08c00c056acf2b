// Crafting recipes, crafting tags and blast-furnace modes.
#include "foundation/Log.h"
#include "templates/TemplateTestSupport.h"

namespace {

using namespace templatetest;
using CraftingRecipeTest = RegistryTest;
using BlastFurnaceModeTest = RegistryTest;

// Tag hash that turns a recipe into a hand-craftable one. The hash ignores case, so "CHARACTER"
// gives the same value, while a near miss such as "characters" or HAND + 1 leaves the flag off.
const uint64_t HAND = caseInsensitiveStringHash("character");

// The id (5), secondary id (6) and running index (9) all differ, so a mix-up between them shows.
// The last check proves that the running-index table holds the same object that the lookup by id
// returns, not a second copy.
TEST_F(CraftingRecipeTest, RegistrationStoresHeaderTimePriorityAndIndex) {
    templateManager_registerCraftingRecipe(5, "_base_gears", 6, "Gears", "third", 120, -3, 9);
    const CraftingRecipe* recipe = templateManager_getCraftingRecipe(5);
    ASSERT_NE(recipe, nullptr);
    EXPECT_EQ(recipe->identifier, "_base_gears");
    EXPECT_EQ(recipe->secondaryId, 6u);
    EXPECT_EQ(recipe->name, "Gears");
    EXPECT_EQ(recipe->thirdName, "third");
    EXPECT_EQ(recipe->craftingTime, 120u);
    EXPECT_EQ(recipe->sortPriority, -3);
    EXPECT_EQ(recipe->runningIdx, 9);
    // Neither flag is a registration argument. Both start false and change only through the later
    // calls that add a tag or set the unlocked state.
    EXPECT_FALSE(recipe->isHandCraftable);
    EXPECT_FALSE(recipe->isUnlocked.load());
    EXPECT_EQ(registry().craftingRecipesByRunningIdx[9], recipe);
}

// Items and elements are registered before the recipe's inputs and outputs are added, because each
// IO call looks its template up at once and stores the pointer.
TEST_F(CraftingRecipeTest, ItemAndElementIOAppendInCallOrder) {
    registerItem(1, "ore", 0);
    registerItem(2, "plate", 1);
    registerItem(3, "slag", 2);
    registerElement(10, "water");
    registerRecipe(20, "smelt", 0, 0);
    templateManager_addCraftingRecipeItemTemplateIO(20, 1, 1, 2, 99);  // inputs ignore the value
    templateManager_addCraftingRecipeItemTemplateIO(20, 0, 2, 1, 7);
    templateManager_addCraftingRecipeItemTemplateIO(20, 0, 3, 4, 8);
    // A host boolean is true only when its low byte is 1, so 2 counts as false and item 1 becomes
    // the third output, with value 0.
    templateManager_addCraftingRecipeItemTemplateIO(20, 2, 1, 5, 0);  // 2 is not true: an output
    templateManager_addCraftingRecipeElementTemplateIO(20, 1, 10, 500);
    templateManager_addCraftingRecipeElementTemplateIO(20, 0, 10, 250);
    const CraftingRecipe* recipe = templateManager_getCraftingRecipe(20);
    ASSERT_EQ(recipe->vec_itemInputs.size(), 1u);
    EXPECT_EQ(recipe->vec_itemInputs[0].itemTemplate, templateManager_getItemTemplate(1));
    EXPECT_EQ(recipe->vec_itemInputs[0].count, 2);
    ASSERT_EQ(recipe->vec_itemOutputs.size(), 3u);
    EXPECT_EQ(recipe->vec_itemOutputs[1].itemTemplate, templateManager_getItemTemplate(3));
    EXPECT_EQ(recipe->vec_itemOutputs[1].count, 4);
    // The values run parallel to vec_itemOutputs, one per output: 7 for the plate, 8 for the slag,
    // 0 for the ore. The 99 passed with the input must not appear here, or every later value would
    // shift by one place.
    EXPECT_EQ(recipe->vec_outputValues, (std::vector<uint32_t>{7, 8, 0}));
    ASSERT_EQ(recipe->vec_elementInputs.size(), 1u);
    EXPECT_EQ(recipe->vec_elementInputs[0].elementTemplate, templateManager_getElementTemplate(10));
    EXPECT_EQ(recipe->vec_elementInputs[0].amount, 500u);
    ASSERT_EQ(recipe->vec_elementOutputs.size(), 1u);
    EXPECT_EQ(recipe->vec_elementOutputs[0].amount, 250u);
    EXPECT_TRUE(log.lines.empty());
}

// A failed lookup doesn't drop the entry: the list still grows by one, with a null template. Code
// that walks a recipe's inputs or outputs therefore has to expect null pointers.
TEST_F(CraftingRecipeTest, AMissingItemOrElementIsLoggedAndKeptAsNull) {
    registerRecipe(20, "smelt", 0, 0);
    templateManager_addCraftingRecipeItemTemplateIO(20, 1, 77, 1, 0);
    templateManager_addCraftingRecipeElementTemplateIO(20, 0, 78, 1);
    EXPECT_EQ(log.count("templateManager_addCraftingRecipeItemTemplateIO: missing item template 77 in recipe smelt", 2),
              1u);
    EXPECT_EQ(
        log.count("templateManager_addCraftingRecipeElementTemplateIO: missing element template 78 in recipe smelt", 2),
        1u);
    const CraftingRecipe* recipe = templateManager_getCraftingRecipe(20);
    ASSERT_EQ(recipe->vec_itemInputs.size(), 1u);
    EXPECT_EQ(recipe->vec_itemInputs[0].itemTemplate, nullptr);
    ASSERT_EQ(recipe->vec_elementOutputs.size(), 1u);
    EXPECT_EQ(recipe->vec_elementOutputs[0].elementTemplate, nullptr);
}

// The flag is sticky. It is set when the matching tag arrives and no later tag clears it, so the
// order in which tags are added doesn't matter.
TEST_F(CraftingRecipeTest, TheCharacterTagMakesARecipeHandCraftableForGood) {
    registerRecipe(1, "later", 0, 0);
    registerRecipe(2, "never", 0, 1);
    templateManager_addCraftingRecipeTagHash(1, caseInsensitiveStringHash("assembler"));
    EXPECT_FALSE(templateManager_getCraftingRecipe(1)->isHandCraftable);
    templateManager_addCraftingRecipeTagHash(1, caseInsensitiveStringHash("CHARACTER"));
    EXPECT_TRUE(templateManager_getCraftingRecipe(1)->isHandCraftable);
    // An unrelated tag after the matching one: this would fail if the flag were recomputed from
    // the latest tag alone.
    templateManager_addCraftingRecipeTagHash(1, 12345);
    EXPECT_TRUE(templateManager_getCraftingRecipe(1)->isHandCraftable);
    // Each tag is stored, whether or not it affects the flag.
    EXPECT_EQ(templateManager_getCraftingRecipe(1)->vec_tagHashes.size(), 3u);

    templateManager_addCraftingRecipeTagHash(2, caseInsensitiveStringHash("characters"));
    templateManager_addCraftingRecipeTagHash(2, HAND + 1);
    EXPECT_FALSE(templateManager_getCraftingRecipe(2)->isHandCraftable);
}

TEST_F(CraftingRecipeTest, UnlockedStateFollowsTheHostBoolean) {
    registerRecipe(1, "r", 0, 0);
    CraftingRecipe* recipe = templateManager_getCraftingRecipe(1);
    struct Case {
        HostBool value;
        bool expected;
    };
    // Only the low byte counts: 0x101 and 0xFF01 end in 01 and are true, 2 is false although it
    // isn't zero. Expected results alternate, so a call that left the state unchanged would fail
    // its check.
    for (Case c : {Case{1, true}, Case{0, false}, Case{0x101, true}, Case{2, false}, Case{0xFF01, true}}) {
        templateManager_setCraftingRecipeUnlockedState(1, c.value);
        EXPECT_EQ(recipe->isUnlocked.load(), c.expected) << c.value;
    }
}

// Recipes that produce item 1, registered so that neither id order nor registration
// order matches the expected priority order.
class RecipesProducingItemTest : public RegistryTest {
protected:
    // Items come before recipes because outputs are resolved when they are added. By priority, the
    // recipes for item 1 are 40 (9), 50 (5), 70 (3) and 60 (1). Recipe 30 makes only item 2 and
    // must stay out of that list.
    void SetUp() override {
        RegistryTest::SetUp();
        registerItem(1, "gear", 0);
        registerItem(2, "other", 1);
        addRecipe(50, 5, {1}, true);
        addRecipe(40, 9, {1}, false);
        addRecipe(60, 1, {1}, true);
        addRecipe(30, 7, {2}, true);
        addRecipe(70, 3, {2, 1, 1}, true);  // names the item twice
    }
    // The id also serves as the running index, which keeps the indices unique. Outputs are added
    // in the given order, and a repeated item id gives a repeated output.
    void addRecipe(uint64_t id, int32_t priority, std::vector<uint64_t> outputs, bool handCraftable) {
        registerRecipe(id, "r" + std::to_string(id), priority, static_cast<int32_t>(id));
        for (uint64_t item : outputs) {
            templateManager_addCraftingRecipeItemTemplateIO(id, 0, item, 1, 0);
        }
        // Each recipe gets exactly one tag. 99 merely stands for a tag other than HAND.
        templateManager_addCraftingRecipeTagHash(id, handCraftable ? HAND : 99);
    }
    // Reduces the pointers to ids, so that a whole list, with its order and duplicates, can be
    // compared at once.
    static std::vector<uint64_t> ids(const std::vector<CraftingRecipe*>& recipes) {
        std::vector<uint64_t> result;
        for (const CraftingRecipe* recipe : recipes) {
            result.push_back(recipe->id);
        }
        return result;
    }
};

TEST_F(RecipesProducingItemTest, HigherPriorityFirstAndHandCraftFilter) {
    const ItemTemplate& gear = *templateManager_getItemTemplate(1);
    // Recipe 70 appears twice because it has two outputs of item 1: the result has one entry per
    // matching output, not per recipe.
    EXPECT_EQ(ids(templateManager_getRecipesProducingItem(gear, false)), (std::vector<uint64_t>{40, 50, 70, 70, 60}));
    // The filter removes recipe 40, the only producer of item 1 without the HAND tag, and keeps
    // the order and the duplicate.
    EXPECT_EQ(ids(templateManager_getRecipesProducingItem(gear, true)), (std::vector<uint64_t>{50, 70, 70, 60}));
}

// Post-processing stores on each item the same lists that the direct query returns, one unfiltered
// and one for hand crafting.
TEST_F(RecipesProducingItemTest, PostProcessFillsTheItemsRecipeLists) {
    templateManager_postProcess();
    const ItemTemplate* gear = templateManager_getItemTemplate(1);
    EXPECT_EQ(ids(gear->vec_recipesProducingItem), (std::vector<uint64_t>{40, 50, 70, 70, 60}));
    EXPECT_EQ(ids(gear->vec_handCraftRecipesProducingItem), (std::vector<uint64_t>{50, 70, 70, 60}));
    // Recipe 30 (priority 7) comes before 70 (priority 3). Here 70 is listed once, since it names
    // item 2 only once.
    EXPECT_EQ(ids(templateManager_getItemTemplate(2)->vec_recipesProducingItem), (std::vector<uint64_t>{30, 70}));
    // A second pass gives the same lists, not longer ones.
    templateManager_postProcess();
    EXPECT_EQ(gear->vec_recipesProducingItem.size(), 5u);
}

TEST_F(CraftingRecipeTest, EqualPrioritiesComeInAscendingIdWhateverTheRegistrationOrder) {
    registerItem(1, "plate", 0);
    const std::vector<std::vector<uint64_t>> orders = {{9, 3, 7, 5}, {3, 5, 7, 9}, {7, 9, 5, 3}};
    for (const std::vector<uint64_t>& order : orders) {
        // Starts each round from an empty registry, so the four ids can be registered again in
        // another order. The item goes too and has to be registered again before the recipes refer
        // to it.
        templateManager_initialize_gameStart();
        registerItem(1, "plate", 0);
        int32_t index = 0;
        for (uint64_t id : order) {
            // All recipes share priority 4, while the running index follows registration order. In
            // the first round id 9 gets index 0 and id 3 gets index 1, so breaking ties by index
            // would list 9, 3, 7, 5 and fail.
            registerRecipe(id, "r", 4, index++);
            templateManager_addCraftingRecipeItemTemplateIO(id, 0, 1, 1, 0);
        }
        std::vector<uint64_t> listed;
        for (const CraftingRecipe* recipe : templateManager_getRecipesProducingItem(*templateManager_getItemTemplate(1),
                                                                                    false)) {
            listed.push_back(recipe->id);
        }
        EXPECT_EQ(listed, (std::vector<uint64_t>{3, 5, 7, 9}));
    }
}

TEST_F(CraftingRecipeTest, CraftingTagsAreRegisteredByIdAndRunningIndex) {
    templateManager_registerCraftingTag(HAND, "character", 3, "Character", 0);
    templateManager_registerCraftingTag(8, "smelter", 0, "Smelter", 511);
    const CraftingTag* tag = templateManager_getCraftingTag(HAND);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->identifier, "character");
    EXPECT_EQ(tag->secondaryId, 3u);
    EXPECT_EQ(tag->name, "Character");
    EXPECT_EQ(registry().craftingTagsByRunningIdx[0], tag);
    EXPECT_EQ(registry().craftingTagsByRunningIdx[511], templateManager_getCraftingTag(8));
    // The maximum tracks the highest running index registered, here 511 from the second tag, and
    // not the number of tags, which is 2.
    EXPECT_EQ(registry().maxCraftingTagRunningIdx, 511);
}

TEST_F(BlastFurnaceModeTest, RegistrationResolvesItsElementsAndEveryIOCallAppendsAnInput) {
    registerElement(1, "flue_gas");
    registerElement(2, "slag");
    registerElement(3, "oxygen");
    registerItem(4, "ore", 0);
    // The last three arguments are the waste gas element (1), its amount (20) and the slag element
    // (2). Both elements are resolved during this call, so they must already be registered.
    templateManager_registerBlastFurnaceMode(10, "_base_bf", 11, "Mode", "third", 1, 20, 2);
    templateManager_addBlastFurnaceModeItemTemplateIO(10, 1, 4, 3);
    // For a furnace mode, a 0 in the second argument still adds the item to the inputs, whereas
    // the same value on a recipe would make it an output.
    templateManager_addBlastFurnaceModeItemTemplateIO(10, 0, 4, 1);
    templateManager_addBlastFurnaceModeElementTemplateIO(10, 0, 3, 50);
    const BlastFurnaceMode* mode = templateManager_getBlastFurnaceMode(10);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->thirdName, "third");
    EXPECT_EQ(mode->secondaryId, 11u);
    EXPECT_EQ(mode->wasteGasData.first, templateManager_getElementTemplate(1));
    EXPECT_EQ(mode->wasteGasData.second, 20u);
    EXPECT_EQ(mode->slagTemplateForShutdown, templateManager_getElementTemplate(2));
    ASSERT_EQ(mode->vec_itemInputs.size(), 2u);
    EXPECT_EQ(mode->vec_itemInputs[1].count, 1);
    ASSERT_EQ(mode->vec_elementOutputs.size(), 1u);
    EXPECT_EQ(mode->vec_elementOutputs[0].elementTemplate, templateManager_getElementTemplate(3));
    EXPECT_TRUE(log.lines.empty());
}

// Content from a mod must not end the game: the failed check is logged and the mode refused.
TEST_F(BlastFurnaceModeTest, AMissingSlagOrWasteGasElementIsLoggedAndTheModeRefused) {
    registerElement(1, "flue_gas");
    registerElement(2, "slag");
    // Slag is checked first, so a mode missing both names the slag.
    templateManager_registerBlastFurnaceMode(10, "bf", 0, "", "", 98, 1, 99);
    // Slag element 2 exists this time, so the check passes and the missing waste gas element 98 is
    // reached.
    templateManager_registerBlastFurnaceMode(10, "bf", 0, "", "", 98, 1, 2);
    // One message per call: the first failed check ends the registration, so the first call never
    // reports its missing waste gas.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"quor_assert failed: bfmt->slagTemplateForShutdown != nullptr",
                                                        "quor_assert failed: bfmt->wasteGasData.first != nullptr"}));
    // Neither refused call leaves a partly filled mode behind under id 10.
    EXPECT_EQ(templateManager_getBlastFurnaceMode(10), nullptr);
}

}  // namespace
