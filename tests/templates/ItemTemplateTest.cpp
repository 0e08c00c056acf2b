// Item and element templates: registration, flags, related buildings and the links
// that post-processing resolves.
#include "templates/TemplateTestSupport.h"

namespace {

using namespace templatetest;
using ItemTemplateTest = RegistryTest;
using ElementTemplateTest = RegistryTest;

// Apart from the two 2s (fuelResidualCount and removalRule), the larger arguments have values of
// their own, so that swapped arguments show up as a mismatch.
TEST_F(ItemTemplateTest, RegistrationStoresEveryArgument) {
    // The middle element has all 32 bits set, which shows that the offsets are kept at full
    // unsigned width.
    const uint32_t offset[3] = {7, 0xFFFFFFFFu, 9};
    templateManager_registerItemTemplate(11, "_base_thing", 22, "Thing", "thing sort", "fourth", 64, 1, 0, 5, 12345,
                                         33, 2, offset, 6, 2, 77, 44);
    const ItemTemplate* item = templateManager_getItemTemplate(11);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->id, 11u);
    EXPECT_EQ(item->identifier, "_base_thing");
    EXPECT_EQ(item->secondaryId, 22u);
    EXPECT_EQ(item->name, "Thing");
    EXPECT_EQ(item->sortName, "thing sort");
    EXPECT_EQ(item->fourthName, "fourth");
    EXPECT_EQ(item->stackSize, 64);
    EXPECT_EQ(item->relatedBuildingSelection, 1);
    EXPECT_FALSE(item->isNotIndexed);
    EXPECT_EQ(item->runningIdx, 5);
    EXPECT_EQ(item->fuelEnergy_kj_fpm, 12345u);
    EXPECT_EQ(item->linkedItemId, 33u);
    EXPECT_EQ(item->fuelResidualCount, 2);
    EXPECT_EQ(item->itemOffset, (std::array<uint32_t, 3>{7, 0xFFFFFFFFu, 9}));
    EXPECT_EQ(item->renderIdx, 6u);
    EXPECT_EQ(item->removalRule, 2);
    EXPECT_EQ(item->itemValue4, 77);
    EXPECT_EQ(item->rubbleRecyclingResultId, 44u);
    // Flags and related buildings aren't registration arguments. They start at zero and are filled
    // by separate calls.
    EXPECT_EQ(item->flags, 0u);
    EXPECT_EQ(item->relatedBuildingCount, 0);
    EXPECT_EQ(registry().maxItemRenderIdx, 6);

    // Host booleans count only with low byte 1.
    templateManager_registerItemTemplate(12, "x", 0, "", "", "", 1, 0, 2, 7, 0, 0, 0, offset, 0, 0, 0, 0);
    EXPECT_FALSE(templateManager_getItemTemplate(12)->isNotIndexed);
    templateManager_registerItemTemplate(13, "y", 0, "", "", "", 1, 0, 0x101, 8, 0, 0, 0, offset, 0, 0, 0, 0);
    EXPECT_TRUE(templateManager_getItemTemplate(13)->isNotIndexed);
    // An item marked as not indexed can still be found by id, but its slot in the running-index
    // table stays null. Code that walks that table must allow for such gaps.
    EXPECT_EQ(registry().itemTemplatesByRunningIdx[8], nullptr);
}

// The fourth field of ItemArgs is the render index. Item 1 sets the maximum to 7, and item 2 with
// 3 must not pull it down again.
TEST_F(ItemTemplateTest, RenderIndexRaisesTheRegistryMaximumOnly) {
    registerItem(ItemArgs{1, "a", 0, 7});
    registerItem(ItemArgs{2, "b", 1, 3});
    EXPECT_EQ(registry().maxItemRenderIdx, 7);
}

TEST_F(ItemTemplateTest, FlagsAreOredInAndFillTheOrderedFlagMaps) {
    registerItem(5, "rubble", 0);
    registerItem(3, "currency", 1);
    registerItem(4, "sales", 2);
    registerItem(6, "sales2", 3);
    // 0x3000 combines the bits 0x1000 and 0x2000, so this single call has to enter the item in
    // both maps.
    templateManager_setItemTemplateFlag(5, 0x3000);
    ItemTemplate* rubble = templateManager_getItemTemplate(5);
    EXPECT_EQ(registry().map_constructionMaterialItems.at(5), rubble);
    EXPECT_EQ(registry().map_rubbleItems.at(5), rubble);
    // Setting a bit that is already there changes nothing: the flags stay 0x3000 and the map keeps
    // one entry for the item.
    templateManager_setItemTemplateFlag(5, 0x1000);
    EXPECT_EQ(registry().map_constructionMaterialItems.size(), 1u);
    EXPECT_EQ(rubble->flags, 0x3000u);
    // Flags accumulate: 0x3000 | 0x10 gives 0x3010, so a call can add bits but doesn't clear the
    // earlier ones.
    templateManager_setItemTemplateFlag(5, 0x10);
    EXPECT_EQ(rubble->flags, 0x3010u);

    templateManager_setItemTemplateFlag(3, 0x8000);
    templateManager_setItemTemplateFlag(4, 0x10000);
    // Both 0x10000 (item 4) and 0x20000 (item 6) lead to map_salesItems, hence two entries there,
    // while 0x8000 puts item 3 in the currency map alone.
    templateManager_setItemTemplateFlag(6, 0x20000);
    EXPECT_EQ(registry().map_salesCurrencyItems.size(), 1u);
    EXPECT_EQ(registry().map_salesCurrencyItems.count(3), 1u);
    ASSERT_EQ(registry().map_salesItems.size(), 2u);
    EXPECT_EQ(registry().map_salesItems.begin()->first, 4u);  // ordered by id
    EXPECT_TRUE(registry().map_rubbleItems.count(4) == 0);
    EXPECT_TRUE(log.lines.empty());
}

// Modes 0 and 31 are the first and last valid slots. The mode is used directly as the array index,
// so with buildings in slots 0 and 31 the count is 2. The count is therefore not an upper bound
// for the index, and a loop from 0 up to it would miss slot 31.
TEST_F(ItemTemplateTest, RelatedBuildingsAreStoredByItemModeAndCounted) {
    registerItem(1, "item", 0);
    registerBot({.id = 50, .identifier = "mode0", .runningIdx_all = 0});
    registerBot({.id = 51, .identifier = "mode31", .runningIdx_all = 1});
    templateManager_setBuildableObjectTemplate(1, 50, 0);
    templateManager_setBuildableObjectTemplate(1, 51, 31);
    const ItemTemplate* item = templateManager_getItemTemplate(1);
    EXPECT_EQ(item->relatedBuildings[0], templateManager_getBuildableObjectTemplate(50));
    EXPECT_EQ(item->relatedBuildings[31], templateManager_getBuildableObjectTemplate(51));
    EXPECT_EQ(item->relatedBuildingCount, 2);
    // A building that is not registered: the lookup warns, null is stored and counted.
    log.lines.clear();
    templateManager_setBuildableObjectTemplate(1, 99, 2);
    EXPECT_EQ(log.count("templateManager_getBuildableObjectTemplate: could not get bot 99", 1), 1u);
    EXPECT_EQ(item->relatedBuildings[2], nullptr);
    // The count rises even when the stored pointer is null, so it doesn't tell how many usable
    // buildings the item has.
    EXPECT_EQ(item->relatedBuildingCount, 3);
}

// Covers the nearest invalid index on each side of the range 0 to 31.
TEST_F(ItemTemplateTest, ItemModeIndexOutsideTheArrayIsLoggedAndRefused) {
    registerItem(1, "item", 0);
    registerBot({.id = 50, .identifier = "b"});
    log.lines.clear();
    templateManager_setBuildableObjectTemplate(1, 50, 32);
    templateManager_setBuildableObjectTemplate(1, 50, -1);
    // The upper bound is checked first. 32 fails there, while -1 passes it as a signed value and
    // is caught by the second check, so each call logs one message.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"quor_assert failed: itemModeIdx < ITEM_TEMPLATE_MAX_RELATED_BOT_COUNT",
                                        "quor_assert failed: itemModeIdx >= 0"}));
    // The refusal comes before anything is stored, so the count isn't touched.
    EXPECT_EQ(templateManager_getItemTemplate(1)->relatedBuildingCount, 0);
}

// These exports write to fields of an item that must already be registered. Ids are stored as
// given, without a lookup, so the unregistered ids used here are accepted.
TEST_F(ItemTemplateTest, TypeSpecificExportsStoreTheirValues) {
    registerItem(1, "miner", 0);
    templateManager_itTypeSpecific_railMiner(1, 10, 20, 30);
    templateManager_itTypeSpecific_alStart_setALOT(1, 40, 41);
    templateManager_itTypeSpecific_registerAutoProducerRecipe(1, 50, 51);
    templateManager_itTypeSpecific_registerSalesItemData(1, 60, 61, 62);
    templateManager_itTypeSpecific_registerSalesCurrencyData(1, 70);
    const ItemTemplate* item = templateManager_getItemTemplate(1);
    EXPECT_EQ(item->minecartSpeed, 10);
    EXPECT_EQ(item->railMinerSpeed, 20);
    EXPECT_EQ(item->railMinerSlotLength, 30);
    EXPECT_EQ(item->alotId, 40u);
    EXPECT_EQ(item->al_sellItemTemplateId, 41u);
    ASSERT_EQ(item->vec_autoProducerRecipes.size(), 1u);
    EXPECT_EQ(item->vec_autoProducerRecipes[0].craftingTagId, 50u);
    EXPECT_EQ(item->vec_autoProducerRecipes[0].recipeId, 51u);
    // Only the ids are known at this point. The recipe pointer stays null until post-processing
    // resolves it.
    EXPECT_EQ(item->vec_autoProducerRecipes[0].recipe, nullptr);
    EXPECT_EQ(item->currencyTemplateId, 60u);
    EXPECT_EQ(item->salesValue, 61);
    EXPECT_EQ(item->salesParam, 62u);
    EXPECT_EQ(item->salesCurrencyParam, 70u);

    // Mining targets are looked up at once; an unknown one is logged and kept as null.
    templateManager_itTypeSpecific_railMiner_addMiningTarget(1, 999);
    EXPECT_EQ(log.count("templateManager_itTypeSpecific_railMiner_addMiningTarget: invalid tbt!", 2), 1u);
    ASSERT_EQ(item->vec_railMinerMiningTargets.size(), 1u);
    EXPECT_EQ(item->vec_railMinerMiningTargets[0], nullptr);
}

// Links are stored as ids first and resolved in one pass, so templates can be registered in any
// order before it. Item 1 is the valid target for several links; the other items each cover one
// good or bad case.
TEST_F(ItemTemplateTest, PostProcessResolvesLinksAndLogsEachMissingOne) {
    registerItem(ItemArgs{1, "residue", 0});
    registerItem(ItemArgs{2, "fuel", 1, 0, 0, /*linkedItemId*/ 1});
    registerItem(ItemArgs{3, "rubble_ok", 2, 0, 0, 0, /*rubbleRecyclingResultId*/ 1});
    registerItem(ItemArgs{4, "rubble_bad", 3, 0, 0, 0, 999});
    // Has the same unknown result id as item 4 but never gets flag 0x2000, so post-processing must
    // not report it.
    registerItem(ItemArgs{5, "not_rubble", 4, 0, 0, 0, 999});
    registerItem(ItemArgs{6, "sales_bad", 5});
    registerItem(ItemArgs{7, "starter", 6});
    registerItem(ItemArgs{8, "auto", 7});
    registerItem(ItemArgs{9, "dangling_link", 8, 0, 0, 12345});
    templateManager_setItemTemplateFlag(3, 0x2000);
    templateManager_setItemTemplateFlag(4, 0x2000);
    // Flag 0x20000 is what makes post-processing check the currency, and 777 is not a registered
    // item.
    templateManager_setItemTemplateFlag(6, 0x20000);
    templateManager_itTypeSpecific_registerSalesItemData(6, 777, 1, 1);
    templateManager_setItemTemplateFlag(7, 0x200);
    // ALOT 888 doesn't exist, but the item to sell, 1, does. One broken link must not keep the
    // other from being resolved.
    templateManager_itTypeSpecific_alStart_setALOT(7, 888, 1);
    templateManager_registerCraftingTag(20, "tag", 0, "tag", 0);
    registerRecipe(21, "recipe", 0, 0);
    templateManager_itTypeSpecific_registerAutoProducerRecipe(8, 20, 21);
    // Neither id exists, so this second entry gives two lines, one for the recipe and one for the
    // tag. The first entry resolves fully and gives none.
    templateManager_itTypeSpecific_registerAutoProducerRecipe(8, 666, 555);
    // Drops what the setup may have logged, since the whole log is compared below.
    log.lines.clear();

    templateManager_postProcess();

    const ItemTemplate* residue = templateManager_getItemTemplate(1);
    EXPECT_EQ(templateManager_getItemTemplate(2)->linkedItem, residue);
    EXPECT_EQ(templateManager_getItemTemplate(9)->linkedItem, nullptr);  // silent
    EXPECT_EQ(templateManager_getItemTemplate(3)->rubble_recyclingResultTemplate, residue);
    EXPECT_EQ(templateManager_getItemTemplate(7)->al_sellItemTemplate, residue);
    const ItemTemplate* autoItem = templateManager_getItemTemplate(8);
    EXPECT_EQ(autoItem->vec_autoProducerRecipes[0].recipe, templateManager_getCraftingRecipe(21));
    EXPECT_EQ(autoItem->vec_autoProducerRecipes[0].craftingTag, templateManager_getCraftingTag(20));

    // Five lines from items 4, 6, 7 and 8, with the recipe reported before the tag for item 8.
    // Item 9 adds none, because an unresolved linkedItemId is not reported.
    const std::vector<std::string> expected = {
        "ItemTemplate::postProcess (rubble_bad) "
        "typeSpecificData.constructionSystemData.rubble_recyclingResultTemplate is invalid.",
        "ItemTemplate::postProcess (sales_bad) salesItemData.currencyTemplate is invalid.",
        "ItemTemplate::postProcess (starter) AL_STARTER is missing its ALOT.",
        "ItemTemplate::postProcess(auto) auto producer recipe is invalid!",
        "ItemTemplate::postProcess(auto) auto producer crafting tag is invalid!",
    };
    std::vector<std::string> logged;
    for (const CapturedLogLine& line : log.lines) {
        EXPECT_EQ(line.level, 2) << line.message;
        logged.push_back(line.message);
    }
    // Items are visited by ascending id: the order of the lines is fixed.
    EXPECT_EQ(logged, expected);
}

TEST_F(ElementTemplateTest, RegistrationAndFuelData) {
    templateManager_registerElementTemplate(1, "gas", 2, "Gas", "third", 4);
    // Zero energy and residue id 0. 0.5 and 10.0 have exact float representations, so the checks
    // below can compare for equality.
    templateManager_setElementTemplateAsFuel(1, 0, 0, 0.5f, 3, 10.0f);
    const ElementTemplate* gas = templateManager_getElementTemplate(1);
    ASSERT_NE(gas, nullptr);
    EXPECT_EQ(gas->secondaryId, 2u);
    EXPECT_EQ(gas->thirdName, "third");
    EXPECT_EQ(gas->runningIdx, 4);
    // The fuel bit is set even for zero energy.
    EXPECT_EQ(gas->flags, 1u);
    EXPECT_EQ(gas->residualLitresPerBurntLitre, 0.5f);
    EXPECT_EQ(gas->fuelCategoryBits, 3);
    EXPECT_EQ(gas->litresPerBatch, 10.0f);
}

// The residue id is stored with the fuel data and resolved only in post-processing. Oil points to
// smoke (1), and tar to an id that isn't registered (99).
TEST_F(ElementTemplateTest, PostProcessResolvesResiduesAndLogsMissingOnes) {
    registerElement(1, "smoke");
    registerElement(2, "oil");
    registerElement(3, "tar");
    templateManager_setElementTemplateAsFuel(2, 400000, 1, 1.0f, 1, 5.0f);
    templateManager_setElementTemplateAsFuel(3, 400000, 99, 1.0f, 1, 5.0f);
    log.lines.clear();
    templateManager_postProcess();
    EXPECT_EQ(templateManager_getElementTemplate(2)->residualElement, templateManager_getElementTemplate(1));
    EXPECT_EQ(templateManager_getElementTemplate(3)->residualElement, nullptr);
    // Smoke has no fuel data, so its residue stays null without a message.
    EXPECT_EQ(templateManager_getElementTemplate(1)->residualElement, nullptr);
    // Only tar may log. The exact count also shows that neither oil nor the plain element causes a
    // line.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.count("tar element template couldn't set burnable template with id 99", 2), 1u);
}

}  // namespace
