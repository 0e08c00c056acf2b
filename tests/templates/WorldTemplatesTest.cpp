// World content the registry holds: terrain block types, liquids, ore-vein templates,
// special world objects and critters, registered through the exports with the
// library's code linked in.
#include <gtest/gtest.h>

#include "exports/WorldExports.h"
#include "support/LibrarySettings.h"
#include "templates/TemplateTestSupport.h"
#include "world/ChunkManager.h"

namespace {

using namespace templatetest;

using WorldTemplates = RegistryTest;

// An item id left at 0 means the block type has no such item, so tests that are not about items
// can leave the last four arguments out.
void addTerrainBlockType(uint64_t id, const std::string& identifier, uint8_t blockIdx, uint64_t dropItemId = 0,
                         uint64_t oreItemId = 0, uint64_t railYieldItemId = 0, uint64_t extraItemId = 0) {
    // The three 99s stand where nothing is expected to be stored. Being non-zero, they would show
    // up if one reached the reserved member checked below.
    templateManager_addTerrainBlockType(id, identifier.c_str(), 3, "name", "third", blockIdx, 1, dropItemId, oreItemId,
                                        0.25f, 0.5f, 0.75f, 1, 99, 99, 99, 4, 12, railYieldItemId, 3, extraItemId);
}

TEST_F(WorldTemplates, TerrainBlockTypesStoreTheirArgumentsAndItems) {
    // The items come first because the block type looks them up as it is registered. Four
    // different ones are used so that two links swapped with each other would be noticed.
    registerItem(1, "_base_rock", 0);
    registerItem(2, "_base_ore", 1);
    registerItem(3, "_base_gravel", 2);
    registerItem(4, "_base_dust", 3);
    addTerrainBlockType(50, "_base_ore_block", 9, 1, 2, 3, 4);

    TerrainBlockType* type = templateManager_getTerrainBlockType(50);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->identifier, "_base_ore_block");
    EXPECT_EQ(type->secondaryId, 3u);
    EXPECT_EQ(type->name, "name");
    EXPECT_EQ(type->thirdName, "third");
    EXPECT_EQ(type->blockIdx, 9);
    EXPECT_TRUE(type->isRemovable);
    EXPECT_EQ(type->blockDropItem, templateManager_getItemTemplate(1));
    EXPECT_EQ(type->oreItem, templateManager_getItemTemplate(2));
    EXPECT_EQ(type->railMiningYieldItem, templateManager_getItemTemplate(3));
    EXPECT_EQ(type->extraItem, templateManager_getItemTemplate(4));
    EXPECT_EQ(type->mapColorRed, 0.25f);
    EXPECT_EQ(type->mapColorBlue, 0.75f);
    EXPECT_TRUE(type->blockFlag);
    EXPECT_EQ(type->miningHardness, 4);
    EXPECT_EQ(type->railMiningTime, 12);
    EXPECT_EQ(type->railMiningPasses, 3);
    // The unread arguments leave the reserved members at 0.
    EXPECT_EQ(type->reserved32, 0);
    // The array slot and the lookup by id must lead to the same object, not to two copies.
    EXPECT_EQ(registry().terrainBlockTypesByIdx[9], type);
    EXPECT_TRUE(log.lines.empty());

    // Flags are ORed in.
    templateManager_setTerrainBlockTypeFlag(50, 0x1);
    // Adds to the earlier flag instead of replacing it: 0x1 | 0x8 = 0x9. The decor flags are a
    // separate value, so setting 0x1 there leaves this one alone.
    templateManager_setTerrainBlockTypeFlag(50, 0x8);
    templateManager_setTerrainBlockTypeDecorFlag(50, 0x1);
    EXPECT_EQ(type->flags, 0x9u);
    EXPECT_EQ(type->decorFlags, 0x1u);
    templateManager_setTerrainBlockTypeFlag(51, 0x1);
    EXPECT_EQ(log.count("templateManager_setTerrainBlockTypeFlag: unknown template id 51", 2), 1u);
}

TEST_F(WorldTemplates, TerrainBlockTypesLogEveryMissingItemAndKeepItNull) {
    // The drop item is 0 and the ore item is 7, which is not registered, so only the second may be
    // logged. The block type is registered all the same.
    addTerrainBlockType(60, "_base_dirt", 3, 0, 7);
    TerrainBlockType* type = templateManager_getTerrainBlockType(60);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->blockDropItem, nullptr);
    EXPECT_EQ(type->oreItem, nullptr);
    // 0 names no item and is not logged.
    EXPECT_EQ(log.count("templateManager_addTerrainBlockType: missing item template 7 in terrain block type "
                        "_base_dirt",
                        2),
              1u);
    EXPECT_EQ(log.lines.size(), 1u);

    // The same byte again: the array names the later type.
    addTerrainBlockType(61, "_base_dirt_2", 3);
    EXPECT_EQ(registry().terrainBlockTypesByIdx[3], templateManager_getTerrainBlockType(61));
    // Sharing a block index only changes the array slot. The earlier type stays registered under
    // its id, at the same address.
    EXPECT_EQ(templateManager_getTerrainBlockType(60), type);
}

TEST_F(WorldTemplates, LiquidsAreIndexedByTheLowByteOfTheirIndex) {
    // The liquid resolves its element while it is being added, so the element has to exist by
    // then.
    registerElement(20, "_base_water");
    // The index 0x101 is 257, and its low byte is 1. Both liquidIdx and the slot in
    // liquidTemplatesByIdx must therefore be 1.
    templateManager_addLiquidTemplate(30, "_base_water", 1, "Water", "third", 20, 0x101, -1, 2, 3, 4);
    LiquidTemplate* water = templateManager_getLiquidTemplate(30);
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->liquidIdx, 1);
    EXPECT_EQ(water->element, templateManager_getElementTemplate(20));
    EXPECT_EQ(water->thirdName, "third");
    EXPECT_EQ(water->liquidValue1, -1);
    EXPECT_EQ(water->liquidValue4, 4);
    EXPECT_EQ(registry().liquidTemplatesByIdx[1], water);
    EXPECT_TRUE(log.lines.empty());

    // Element 21 is unknown. That is logged, but the liquid is still added with a null element, so
    // readers of the element must allow for null.
    templateManager_addLiquidTemplate(31, "_base_lava", 0, "", "", 21, 2, 0, 0, 0, 0);
    EXPECT_EQ(log.count("templateManager_addLiquidTemplate: missing element template 21 in liquid _base_lava", 2), 1u);
    EXPECT_EQ(templateManager_getLiquidTemplate(31)->element, nullptr);
}

TEST_F(WorldTemplates, OreVeinTemplatesResolveTheirLinksAtOnce) {
    addTerrainBlockType(1, "_base_outer", 10);
    addTerrainBlockType(2, "_base_mineable", 11);
    addTerrainBlockType(3, "_base_core", 12);
    registerElement(4, "_base_acid");
    log.lines.clear();
    // The ids 1, 2, 3 and 4 are the outer, mineable and core block types and the mining fluid
    // element, in that order. All four were registered above, because these links are not left to
    // post-processing.
    templateManager_registerOreVeinTemplate(70, "_base_vein", 5, "Vein", 1, 2, 3, 4, 12.5f, 0x336699, 7, 1, 8, 9, 10,
                                            11);
    OreVeinTemplate* vein = templateManager_getOreVeinTemplate(70);
    ASSERT_NE(vein, nullptr);
    EXPECT_EQ(vein->outerLayerBlockType, templateManager_getTerrainBlockType(1));
    EXPECT_EQ(vein->mineableBlockType, templateManager_getTerrainBlockType(2));
    EXPECT_EQ(vein->coreBlockType, templateManager_getTerrainBlockType(3));
    EXPECT_EQ(vein->requiredMiningFluidElementTemplate, templateManager_getElementTemplate(4));
    EXPECT_EQ(vein->oreVeinFloat, 12.5f);
    EXPECT_EQ(vein->mapColorRgb, 0x336699);
    EXPECT_EQ(vein->oreVeinValue2, 7);
    EXPECT_TRUE(vein->oreVeinFlag);
    EXPECT_EQ(vein->oreVeinValue5, 10);
    EXPECT_EQ(vein->oreVeinValue6, 11u);
    EXPECT_TRUE(log.lines.empty());

    // Every missing link is logged, in this order, and the template replaces the first.
    templateManager_registerOreVeinTemplate(70, "_base_vein_2", 0, "", 91, 92, 93, 94, 25.0f, 0, 0, 0, 0, 0, 0, 0);
    // The order differs from that of the arguments: core, mineable, outer, then the fluid. The
    // comparison is exact, so moving one of the checks breaks it.
    const std::vector<std::string> expected = {
        "templateManager_registerOreVeinTemplate: coreBlockType is null",
        "templateManager_registerOreVeinTemplate: mineableBlockType is null",
        "templateManager_registerOreVeinTemplate: outerLayerBlockType is null",
        "templateManager_registerOreVeinTemplate: requiredMiningFluidElementTemplate is null",
    };
    EXPECT_EQ(log.messages(), expected);
    // Looks the template up again rather than reading through vein, since the second registration
    // under id 70 took the place of the first.
    EXPECT_EQ(templateManager_getOreVeinTemplate(70)->identifier, "_base_vein_2");
    EXPECT_EQ(templateManager_getOreVeinTemplate(70)->coreBlockType, nullptr);
    // The size of 1 confirms a replacement under the same id and not a second entry.
    EXPECT_EQ(registry().map_oreVeinTemplates.size(), 1u);
}

TEST_F(WorldTemplates, CrittersStoreTheirRenderKind) {
    templateManager_registerCritterTemplate(80, "_base_crab", 1, "Crab", "x", "y", 6);
    CritterTemplate* crab = templateManager_getCritterTemplate(80);
    ASSERT_NE(crab, nullptr);
    EXPECT_EQ(crab->identifier, "_base_crab");
    EXPECT_EQ(crab->critterValue, 6);
    // Stays empty although every string passed in has text, so none of the arguments ends up in
    // this member.
    EXPECT_TRUE(crab->secondName.empty());
    EXPECT_EQ(templateManager_getCritterTemplate(81), nullptr);
}

class SpecialWorldObjects : public RegistryTest {
protected:
    void SetUp() override {
        // The biome calls below go through the chunk manager, so the plugin is initialised before
        // the registry is emptied. The log is cleared last because the test counts its lines in
        // total.
        initializeLinkedLibrary({.workerThreads = 1});
        RegistryTest::SetUp();
        log.lines.clear();
    }
    // Undoes the initialisation made in SetUp.
    void TearDown() override { cleanupNativePlugin(); }
};

TEST_F(SpecialWorldObjects, TemplatesKeepTheirBiomesAndBiomesTheirTemplates) {
    // The last three arguments are the flags 1, 0, 1, so a middle flag swapped with a neighbour
    // would fail the checks below.
    templateManager_registerSpecialWorldObjectTemplate(90, "_base_wreck", 2, "Wreck", 500, 100, 900, 250, 1, 0, 1);
    SpecialWorldObjectTemplate* wreck = templateManager_getSpecialWorldObjectTemplate(90);
    ASSERT_NE(wreck, nullptr);
    EXPECT_EQ(wreck->placedTemplateId, 500u);
    EXPECT_EQ(wreck->minDistance, 100);
    EXPECT_EQ(wreck->maxDistance, 900);
    EXPECT_EQ(wreck->spawnChancePerMillion, 250u);
    EXPECT_TRUE(wreck->allowedOnLand);
    EXPECT_FALSE(wreck->allowedInLiquid);
    EXPECT_TRUE(wreck->swoFlag3);

    // Only biome 7 is registered; biome 8 stays unknown on purpose.
    chunks_registerBiome(7, 1, 1);
    templateManager_registerBiomeIdWithSpecialWorldObjectTemplate(90, 7);
    templateManager_registerBiomeIdWithSpecialWorldObjectTemplate(90, 8);
    // The template keeps an unknown biome's id; the biome list is logged.
    EXPECT_EQ(wreck->vec_biomeIds, (std::vector<uint64_t>{7, 8}));
    // The link is kept on both sides: the template lists biome ids, and the biome lists template
    // ids.
    EXPECT_EQ(chunkManager->findBiome(7)->specialWorldObjectIds, (std::vector<uint64_t>{90}));
    EXPECT_EQ(log.count("templateManager_registerBiomeIdWithSpecialWorldObjectTemplate(): Could not find biome with "
                        "id 8",
                        2),
              1u);

    // The opposite case, an unknown template with a known biome. The biome must not take the id
    // 91, so its list keeps the single entry made for template 90.
    templateManager_registerBiomeIdWithSpecialWorldObjectTemplate(91, 7);
    EXPECT_EQ(log.count("Special World Object Template not found! id: 91", 2), 1u);
    EXPECT_EQ(chunkManager->findBiome(7)->specialWorldObjectIds.size(), 1u);
    // One line for the unknown biome and one for the unknown template; the successful link logs
    // nothing.
    EXPECT_EQ(log.lines.size(), 2u);
}

}  // namespace
