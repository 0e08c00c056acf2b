// The registry as a whole: lookups, running indices, game starts, replaced templates,
// the fixed templates and what it refuses.
#include <functional>

#include "support/LibrarySettings.h"
#include "templates/TemplateTestSupport.h"

namespace {

using namespace templatetest;
using TemplateManagerTest = RegistryTest;

// Checks how the registry stores and finds templates. A registration puts a template into a map by
// id and, if it is indexed, into an array by running index, and some identifiers also fill a fixed
// pointer in the registry. Lookups answer null for unknown ids, and refused calls show up as log
// lines with the export's name. A game start replaces all of this with an empty registry, which is
// why the tests can reuse small ids. The life-cycle tests at the end manage the global registry
// themselves.
TEST_F(TemplateManagerTest, LookupsOfUnknownIdsAnswerNullAndOnlyTheBuildingLookupWarns) {
    EXPECT_EQ(templateManager_getItemTemplate(0), nullptr);
    EXPECT_EQ(templateManager_getElementTemplate(7), nullptr);
    EXPECT_EQ(templateManager_getCraftingRecipe(7), nullptr);
    EXPECT_EQ(templateManager_getCraftingTag(7), nullptr);
    EXPECT_EQ(templateManager_getBlastFurnaceMode(7), nullptr);
    EXPECT_EQ(templateManager_getTerrainBlockType(7), nullptr);
    EXPECT_EQ(templateManager_getAssemblyLineObjectTemplate(7), nullptr);
    EXPECT_TRUE(log.lines.empty());

    // A failed building lookup logs a warning at level 1, unlike the lookups above. Tests that
    // count log lines or expect a building to be absent therefore search
    // umap_buildableObjectTemplates directly.
    EXPECT_EQ(templateManager_getBuildableObjectTemplate(0), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.count("templateManager_getBuildableObjectTemplate: could not get bot 0", 1), 1u);
}

TEST_F(TemplateManagerTest, RunningIndicesAreDenseFromZeroAndTrackTheHighest) {
    registerItem(100, "a", 0);
    registerItem(101, "b", 1);
    registerItem(102, "c", 2);
    // The third value is the running index 5 and the last one marks the item as not indexed, so 5
    // must end up neither in the array nor in the maximum.
    registerItem(ItemArgs{103, "unindexed", 5, 0, 1});
    registerRecipe(200, "r0", 0, 0);
    registerRecipe(201, "r1", 0, 1);
    templateManager_registerCraftingTag(300, "t0", 0, "t0", 0);
    registerBot({.id = 400, .identifier = "b0", .runningIdx_all = 0});
    registerBot({.id = 401, .identifier = "b1", .runningIdx_all = 1});

    // Ids start at 100 and indices at 0, so slot 1 must hold the item with id 101. The pointer
    // comparison then shows that the array and the id map share one object, not two copies.
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_NE(registry().itemTemplatesByRunningIdx[i], nullptr);
        EXPECT_EQ(registry().itemTemplatesByRunningIdx[i]->id, 100u + i);
        EXPECT_EQ(registry().itemTemplatesByRunningIdx[i], templateManager_getItemTemplate(100 + i));
    }
    // The maximum is the highest index in use, not a count: three items at 0, 1 and 2 give 2. A
    // loop over the array has to include it.
    EXPECT_EQ(registry().maxItemRunningIdx, 2);
    // Not indexed: found by id, absent from the array, the maximum untouched.
    ASSERT_NE(templateManager_getItemTemplate(103), nullptr);
    EXPECT_EQ(registry().itemTemplatesByRunningIdx[5], nullptr);
    EXPECT_EQ(registry().craftingRecipesByRunningIdx[1], templateManager_getCraftingRecipe(201));
    EXPECT_EQ(registry().maxCraftingRecipeRunningIdx, 1);
    EXPECT_EQ(registry().craftingTagsByRunningIdx[0], templateManager_getCraftingTag(300));
    EXPECT_EQ(registry().buildableObjectTemplatesByRunningIdx[1], templateManager_getBuildableObjectTemplate(401));
    EXPECT_EQ(registry().maxBuildableObjectRunningIdx, 1);
    EXPECT_TRUE(log.lines.empty());
}

// Uses the non-zero indices 3, 4 and 6, because a maximum that was 0 before the restart could not
// show that it was reset.
TEST_F(TemplateManagerTest, AGameStartBeginsWithAnEmptyRegistry) {
    registerItem(1, "_base_biomass", 3);
    registerElement(2, "water");
    registerRecipe(3, "_base_xf_plates_t1", 1, 4);
    registerBot({.id = 4, .identifier = "_base_conveyor_i", .itemTemplateId = 1, .runningIdx_all = 6});
    templateManager_setItemTemplateFlag(1, 0x1000);
    // Post-processing runs too, so the restart is tested on a registry that has been through a
    // whole registration sequence and not just on a freshly filled one.
    templateManager_postProcess();

    templateManager_initialize_gameStart();
    EXPECT_EQ(templateManager_getItemTemplate(1), nullptr);
    EXPECT_EQ(templateManager_getElementTemplate(2), nullptr);
    EXPECT_EQ(templateManager_getCraftingRecipe(3), nullptr);
    // Searched in the map itself, since the building lookup would log a warning for the missing
    // id.
    EXPECT_EQ(registry().umap_buildableObjectTemplates.find(4), nullptr);
    EXPECT_EQ(registry().itemTemplatesByRunningIdx[3], nullptr);
    // A maximum of 0 does not tell an empty registry from one with a single template at index 0;
    // the null check on the array slot is what shows the difference.
    EXPECT_EQ(registry().maxItemRunningIdx, 0);
    EXPECT_EQ(registry().maxCraftingRecipeRunningIdx, 0);
    EXPECT_EQ(registry().maxBuildableObjectRunningIdx, 0);
    EXPECT_TRUE(registry().map_constructionMaterialItems.empty());
    EXPECT_EQ(registry().item_biomass, nullptr);
    EXPECT_EQ(registry().recipe_xfPlatesT1, nullptr);
    EXPECT_EQ(registry().bot_conveyorI, nullptr);
    // The largest unsigned value, so a minimum taken from here can only go down. Code reading it
    // before a conveyor speed was recorded would see this number and not 0.
    EXPECT_EQ(registry().slowestConveyorSpeed, ~0u);
    EXPECT_EQ(registry().droneMinerMaxHorizontalExtent, 1);
}

// Registering an id twice creates a new template and points the map at it. The first one is
// neither overwritten nor freed, so pointers taken earlier stay readable but show the old data.
TEST_F(TemplateManagerTest, ARegisteredIdAgainReplacesTheEntryAndTheOldTemplateStaysValid) {
    registerItem(10, "first", 3);
    ItemTemplate* first = templateManager_getItemTemplate(10);
    registerItem(10, "second", 4);
    ItemTemplate* second = templateManager_getItemTemplate(10);
    // Must be two objects: if the second registration had written into the first, both pointers
    // would be equal and the old name lost.
    ASSERT_NE(second, first);
    EXPECT_EQ(second->identifier, "second");
    // One entry for two registrations: the map follows the latest template, while the array below
    // still has both.
    EXPECT_EQ(registry().umap_itemTemplates.size(), 1u);
    // The array keeps what was stored last at each index; the replaced template is
    // still alive for whoever holds it (the sanitizer would report a freed read).
    EXPECT_EQ(registry().itemTemplatesByRunningIdx[3], first);
    EXPECT_EQ(registry().itemTemplatesByRunningIdx[4], second);
    EXPECT_EQ(first->identifier, "first");
}

// The comparison is case-sensitive, so the upper-case spelling leaves the slot null. When two ids
// carry the same identifier, the one registered later takes the slot, as item 3 does after item 2.
TEST_F(TemplateManagerTest, FixedTemplatesAreFoundByTheirExactIdentifier) {
    registerItem(1, "_BASE_BIOMASS", 0);
    EXPECT_EQ(registry().item_biomass, nullptr);
    registerItem(2, "_base_biomass", 1);
    EXPECT_EQ(registry().item_biomass, templateManager_getItemTemplate(2));
    registerItem(3, "_base_biomass", 2);
    EXPECT_EQ(registry().item_biomass, templateManager_getItemTemplate(3));

    struct ItemCase {
        const char* identifier;
        // A pointer to a member of the registry, so one loop can check a different fixed field for
        // each identifier. It is applied to the current registry object with .* below.
        ItemTemplate* TemplateManager::*slot;
    };
    const ItemCase items[] = {{"_base_power_line_i", &TemplateManager::item_powerLineI},
                              {"_base_ore_xenoferrite", &TemplateManager::item_oreXenoferrite},
                              {"_base_ore_technum", &TemplateManager::item_oreTechnum},
                              {"_base_xenoferrite_plates", &TemplateManager::item_xenoferritePlates},
                              {"_base_technum_rods", &TemplateManager::item_technumRods}};
    uint64_t id = 100;
    for (const ItemCase& c : items) {
        ++id;
        // The ids run from 101 to 105, so the remainder by 512 equals the id and gives every item
        // its own running index inside the valid range.
        registerItem(id, c.identifier, static_cast<int32_t>(id % 512));
        EXPECT_EQ(registry().*(c.slot), templateManager_getItemTemplate(id)) << c.identifier;
    }
    // The same counter goes on through recipes and buildings: recipes get 106 and 107, buildings
    // 108 to 114 and the last item 115, so no id is used twice.
    registerRecipe(++id, "_base_xf_plates_t1", 0, 0);
    EXPECT_EQ(registry().recipe_xfPlatesT1, templateManager_getCraftingRecipe(id));
    registerRecipe(++id, "_base_science_pack_ii", 0, 1);
    EXPECT_EQ(registry().recipe_sciencePackII, templateManager_getCraftingRecipe(id));

    struct BotCase {
        const char* identifier;
        BuildableObjectTemplate* TemplateManager::*slot;
    };
    const BotCase bots[] = {{"_base_building_part", &TemplateManager::bot_buildingPart},
                            {"_base_logistic_container_i", &TemplateManager::bot_logisticContainerI},
                            {"_base_logistic_container_iii", &TemplateManager::bot_logisticContainerIII},
                            {"_base_assembler_i", &TemplateManager::bot_assemblerI},
                            {"_base_loader_1st_i", &TemplateManager::bot_loader1stI},
                            {"_base_conveyor_i", &TemplateManager::bot_conveyorI},
                            {"_base_biomass_burner", &TemplateManager::bot_biomassBurner}};
    for (const BotCase& c : bots) {
        registerBot({.id = ++id, .identifier = c.identifier});
        EXPECT_EQ(registry().*(c.slot), templateManager_getBuildableObjectTemplate(id)) << c.identifier;
    }
    // An item named like a building is no building.
    registerItem(++id, "_base_conveyor_i", 9);
    // Cast to void pointers because the two template types are unrelated and could not be compared
    // directly. The item has the same identifier as the conveyor but must not land in the
    // building's slot.
    EXPECT_NE(static_cast<void*>(registry().bot_conveyorI), static_cast<void*>(templateManager_getItemTemplate(id)));
}

// The template is picked as seed modulo count, so the same seed and the same registration order
// give the same debris.
TEST_F(TemplateManagerTest, DebrisTemplateIsChosenBySeedModuloTheirCount) {
    // With an empty list the modulo would divide by zero; the call is expected to warn and answer
    // null instead.
    EXPECT_EQ(templateManager_getDebrisTemplateForSeed(7), nullptr);
    EXPECT_EQ(log.count("templateManager_getDebrisTemplateForSeed: no debris templates registered!", 1), 1u);

    // Debris templates are listed by the world-decor registration; filled directly here.
    for (uint64_t id = 1; id <= 3; ++id) {
        registerBot({.id = id, .identifier = "debris", .runningIdx_all = static_cast<int32_t>(id)});
        // The push order sets the positions: id 1 is at 0, id 2 at 1 and id 3 at 2.
        registry().vec_debrisTemplates.push_back(templateManager_getBuildableObjectTemplate(id));
    }
    // 7 modulo 3 is 1, the second entry, hence id 2. Seed 0 gives position 0 and so id 1.
    EXPECT_EQ(templateManager_getDebrisTemplateForSeed(7)->id, 2u);
    EXPECT_EQ(templateManager_getDebrisTemplateForSeed(0)->id, 1u);
    EXPECT_EQ(templateManager_getDebrisTemplateForSeed(~0ULL)->id, 1u);  // 2^64-1 is divisible by 3
}

// The bounds differ by kind: 512 for items, recipes and tags, 256 for buildings, 4096 for render
// indices, 32 for energy producers and 16 for transformers. The first value past the end and
// negative values are refused. A refused template must be missing from the id map as well, not
// just from the array.
TEST_F(TemplateManagerTest, IndicesOutsideTheirArraysRefuseTheRegistration) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since these lambdas capture nothing. A row that
        // needs a local variable would call for std::function.
        void (*registerIt)();
        uint64_t id;
        const char* message;
    };
    const Case cases[] = {
        {"item index 512", [] { registerItem(1, "i", 512); }, 1,
         "templateManager_registerItemTemplate: running index 512 of i is outside 0 to 511"},
        {"item index -1", [] { registerItem(1, "i", -1); }, 1,
         "templateManager_registerItemTemplate: running index -1 of i is outside 0 to 511"},
        {"render index", [] { registerItem(ItemArgs{1, "i", 0, 4096}); }, 1,
         "templateManager_registerItemTemplate: render index 4096 of i is outside 0 to 4095"},
        {"recipe index", [] { registerRecipe(2, "r", 0, 512); }, 2,
         "templateManager_registerCraftingRecipe: running index 512 of r is outside 0 to 511"},
        {"recipe index -1", [] { registerRecipe(2, "r", 0, -1); }, 2,
         "templateManager_registerCraftingRecipe: running index -1 of r is outside 0 to 511"},
        {"tag index", [] { templateManager_registerCraftingTag(3, "t", 0, "t", 512); }, 3,
         "templateManager_registerCraftingTag: running index 512 of t is outside 0 to 511"},
        {"building index", [] { registerBot({.id = 4, .identifier = "b", .runningIdx_all = 256}); }, 4,
         "templateManager_registerBuildableObjectTemplate: running index 256 of b is outside 0 to 255"},
        {"building index -1", [] { registerBot({.id = 4, .identifier = "b", .runningIdx_all = -1}); }, 4,
         "templateManager_registerBuildableObjectTemplate: running index -1 of b is outside 0 to 255"},
        {"energy producer", [] { registerBot({.id = 4, .identifier = "b", .powerRole = 1, .energyProducerIdx = 32}); },
         4, "templateManager_registerBuildableObjectTemplate: energy producer index 32 of b is outside 0 to 31"},
        {"transformer", [] { registerBot({.id = 4, .identifier = "b", .powerRole = 2, .transformerIdx = -3}); }, 4,
         "templateManager_registerBuildableObjectTemplate: transformer index -3 of b is outside 0 to 15"},
    };
    for (const Case& c : cases) {
        // Rows reuse the same ids, so each gets a fresh registry; otherwise a template stored by
        // one row could hide or fake the result of the next. The log is cleared afterwards so that
        // only the row's own call is counted.
        templateManager_initialize_gameStart();
        log.lines.clear();
        c.registerIt();
        EXPECT_EQ(log.count(c.message, 2), 1u) << c.what;
        // The id is looked up in four tables, whatever kind the row registers, which saves a
        // separate check per kind.
        EXPECT_EQ(templateManager_getItemTemplate(c.id), nullptr) << c.what;
        EXPECT_EQ(templateManager_getCraftingRecipe(c.id), nullptr) << c.what;
        EXPECT_EQ(templateManager_getCraftingTag(c.id), nullptr) << c.what;
        EXPECT_EQ(registry().umap_buildableObjectTemplates.find(c.id), nullptr) << c.what;
    }
}

// Render indices are the host's numbering of its rendering containers, not bounded by
// the item capacity: content with indices above 511 registers.
TEST_F(TemplateManagerTest, RenderIndicesUpToTheBoundRegister) {
    // The running index stays at 0 while the render index is 4095, the last one allowed, so a
    // check of the render index against the 512 item slots would fail here.
    registerItem(ItemArgs{1, "far", 0, 4095});
    ASSERT_NE(templateManager_getItemTemplate(1), nullptr);
    // Render indices have a maximum of their own, kept apart from the one for running indices.
    EXPECT_EQ(registry().maxItemRenderIdx, 4095);
    EXPECT_TRUE(log.lines.empty());
}

// An index is checked only when it is going to be used. The not-indexed mark switches off the
// running index check, so 100000 and 999 pass; with power role 0 the energy producer and
// transformer indices of 99 pass too, though roles 1 and 2 have them checked against 32 and 16.
TEST_F(TemplateManagerTest, IndicesThatAreNotUsedAreNotChecked) {
    registerItem(ItemArgs{1, "unindexed", 100000, 0, 1});
    registerBot({.id = 2, .identifier = "plain", .powerRole = 0, .energyProducerIdx = 99, .transformerIdx = 99});
    registerBot({.id = 3, .identifier = "unindexed", .isNotIndexed = 1, .runningIdx_all = 999});
    EXPECT_NE(templateManager_getItemTemplate(1), nullptr);
    EXPECT_NE(templateManager_getBuildableObjectTemplate(2), nullptr);
    BuildableObjectTemplate* unindexed = templateManager_getBuildableObjectTemplate(3);
    ASSERT_NE(unindexed, nullptr);
    // Walks the whole array instead of reading one slot, because 999 lies beyond it and a wrongly
    // stored template could sit under another index. Empty slots are null and compare unequal.
    for (BuildableObjectTemplate* entry : registry().buildableObjectTemplatesByRunningIdx) {
        EXPECT_NE(entry, unindexed);
    }
    EXPECT_TRUE(log.lines.empty());
}

// Id 42 is unregistered in this test, and the refusal must come before other work: exactly one
// line, naming the export and the id. A new export that takes a template id belongs in this table.
TEST_F(TemplateManagerTest, ExportsNamingAnUnknownTemplateLogAndChangeNothing) {
    // Valid arrays are passed so that the unknown id is the reason for the refusal and not a null
    // pointer, which has its own message.
    const int32_t box[6] = {0, 0, 0, 1, 1, 1};
    const uint8_t emitter[16] = {};
    struct Case {
        const char* exportName;
        // std::function is needed here because several rows capture the local arrays by reference.
        // They stay valid, as the rows run within this test.
        std::function<void()> call;
    };
    const Case cases[] = {
        {"templateManager_setItemTemplateFlag", [] { templateManager_setItemTemplateFlag(42, 0x10); }},
        {"templateManager_setBuildableObjectTemplate", [] { templateManager_setBuildableObjectTemplate(42, 1, 0); }},
        {"templateManager_itTypeSpecific_railMiner", [] { templateManager_itTypeSpecific_railMiner(42, 1, 2, 3); }},
        {"templateManager_itTypeSpecific_railMiner_addMiningTarget",
         [] { templateManager_itTypeSpecific_railMiner_addMiningTarget(42, 1); }},
        {"templateManager_itTypeSpecific_alStart_setALOT", [] { templateManager_itTypeSpecific_alStart_setALOT(42, 1, 2); }},
        {"templateManager_itTypeSpecific_registerAutoProducerRecipe",
         [] { templateManager_itTypeSpecific_registerAutoProducerRecipe(42, 1, 2); }},
        {"templateManager_itTypeSpecific_registerSalesItemData",
         [] { templateManager_itTypeSpecific_registerSalesItemData(42, 1, 2, 3); }},
        {"templateManager_itTypeSpecific_registerSalesCurrencyData",
         [] { templateManager_itTypeSpecific_registerSalesCurrencyData(42, 1); }},
        {"templateManager_setElementTemplateAsFuel", [] { templateManager_setElementTemplateAsFuel(42, 1, 0, 1, 1, 1); }},
        {"templateManager_bot_registerAdditionalAABB", [&] { templateManager_bot_registerAdditionalAABB(42, box); }},
        {"templateManager_bot_registerBlockedLoaderPosition",
         [&] { templateManager_bot_registerBlockedLoaderPosition(42, box); }},
        {"templateManager_bot_registerLightEmitter", [&] { templateManager_bot_registerLightEmitter(42, emitter); }},
        {"templateManager_bot_registerIntraBuildingWalkwayData",
         [&] { templateManager_bot_registerIntraBuildingWalkwayData(42, 1, box, 1, 1); }},
        {"templateManager_bot_registerAdjacentWalkwayOverrides",
         [&] { templateManager_bot_registerAdjacentWalkwayOverrides(42, 1, box, 1, 1); }},
        {"templateManager_bot_addItemBufferMapEntry", [] { templateManager_bot_addItemBufferMapEntry(42, 1); }},
        {"templateManager_bot_enableFuelManagerElemental",
         [] { templateManager_bot_enableFuelManagerElemental(42, 1, 0); }},
        {"templateManager_addCraftingRecipeItemTemplateIO",
         [] { templateManager_addCraftingRecipeItemTemplateIO(42, 1, 1, 1, 0); }},
        {"templateManager_addCraftingRecipeElementTemplateIO",
         [] { templateManager_addCraftingRecipeElementTemplateIO(42, 1, 1, 1); }},
        {"templateManager_addCraftingRecipeTagHash", [] { templateManager_addCraftingRecipeTagHash(42, 1); }},
        {"templateManager_setCraftingRecipeUnlockedState",
         [] { templateManager_setCraftingRecipeUnlockedState(42, 1); }},
        {"templateManager_addBlastFurnaceModeItemTemplateIO",
         [] { templateManager_addBlastFurnaceModeItemTemplateIO(42, 1, 1, 1); }},
        {"templateManager_addBlastFurnaceModeElementTemplateIO",
         [] { templateManager_addBlastFurnaceModeElementTemplateIO(42, 1, 1, 1); }},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        c.call();
        // The expected text is built from the name in the row, so an export that logs under
        // another export's name fails.
        EXPECT_EQ(log.count(std::string(c.exportName) + ": unknown template id 42", 2), 1u) << c.exportName;
        EXPECT_EQ(log.lines.size(), 1u) << c.exportName;
    }
    // The finalizing exports have no effect, known id or not.
    log.lines.clear();
    templateManager_finalizeItemTemplate(42);
    templateManager_finalizeBuildableObjectTemplate(42);
    EXPECT_TRUE(log.lines.empty());
}

// Null is treated by what it would cost. A missing item offset or string still lets the item
// register, while a missing building size refuses the building. The record exports log the null
// and append nothing.
TEST_F(TemplateManagerTest, NullRecordPointersAreRefused) {
    const uint32_t offset[3] = {};
    const int32_t size[3] = {1, 1, 1};
    // An item without its offset still registers (at offset 0, 0, 0): the recipes and
    // buildings naming it must not fail for a rendering detail.
    templateManager_registerItemTemplate(1, "i", 0, "n", "s", "f", 1, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(log.count("templateManager_registerItemTemplate: null item offset pointer", 2), 1u);
    ASSERT_NE(templateManager_getItemTemplate(1), nullptr);
    EXPECT_EQ(templateManager_getItemTemplate(1)->itemOffset, (std::array<uint32_t, 3>{0, 0, 0}));
    // Null strings read as empty.
    templateManager_registerItemTemplate(1, nullptr, 0, nullptr, nullptr, nullptr, 1, 0, 0, 0, 0, 0, 0, offset, 0, 0,
                                         0, 0);
    // Item 1 exists from the call before, so this alone proves little; the identifier changing
    // from i to an empty string shows that the second registration was stored.
    ASSERT_NE(templateManager_getItemTemplate(1), nullptr);
    EXPECT_EQ(templateManager_getItemTemplate(1)->identifier, "");

    BotArgs bot{.id = 2, .identifier = "b"};
    templateManager_registerBuildableObjectTemplate(2, "b", 0, "n", 0, 8, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                    0, 0, 0, 0, size, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                    0, 0, 255, 255, 255, -1);
    // The call passes a valid array in the other array position, so the message comes from the
    // null one alone.
    EXPECT_EQ(log.count("templateManager_registerBuildableObjectTemplate: null size pointer", 2), 1u);
    EXPECT_EQ(registry().umap_buildableObjectTemplates.find(2), nullptr);
    // The refused id 2 is now registered properly. The four calls below need an existing building,
    // or they would be logged for an unknown id and not for the null pointer. The log is then
    // cleared to count just those four.
    registerBot(bot);
    log.lines.clear();
    templateManager_bot_registerAdditionalAABB(2, nullptr);
    templateManager_bot_registerBlockedLoaderPosition(2, nullptr);
    templateManager_bot_registerLightEmitter(2, nullptr);
    templateManager_bot_registerIntraBuildingWalkwayData(2, 0, nullptr, 0, 0);
    // One line per call; the empty vectors below show that none of them left a half-filled record
    // behind.
    EXPECT_EQ(log.lines.size(), 4u);
    const BuildableObjectTemplate* stored = templateManager_getBuildableObjectTemplate(2);
    EXPECT_TRUE(stored->vec_additionalAABBs.empty());
    EXPECT_TRUE(stored->vec_blockedLoaderPositions.empty());
    EXPECT_TRUE(stored->vec_lightEmitters.empty());
    EXPECT_TRUE(stored->vec_intraBuildingWalkwayData.empty());
}

// Uses no registry fixture, because this test needs the state before a game start and has to
// create it itself.
TEST(TemplateManagerLifeCycle, ExportsBeforeTheFirstGameStartLogAndLookupsAnswerNull) {
    // Tests share one process and may already have a registry, so it is removed. Deleting null is
    // harmless if there was none, and resetting the pointer keeps the exports from using a freed
    // object.
    delete templateManager;
    templateManager = nullptr;
    LogCapture log;
    registerItem(1, "i", 0);
    templateManager_postProcess();
    EXPECT_EQ(log.count("templateManager_registerItemTemplate: no template registry "
                        "(templateManager_initialize_gameStart was not called)",
                        2),
              1u);
    EXPECT_EQ(log.count("templateManager_postProcess: no template registry "
                        "(templateManager_initialize_gameStart was not called)",
                        2),
              1u);
    EXPECT_EQ(templateManager_getItemTemplate(1), nullptr);
    // Answers null here because there is no registry at all, a different path from the empty
    // debris list.
    EXPECT_EQ(templateManager_getDebrisTemplateForSeed(1), nullptr);
    templateManager_initialize_appStart();
    // App start leaves the pointer null; the registry comes into being with the game start. This
    // also means that the last lines leave a registry in place for tests that run afterwards.
    EXPECT_EQ(templateManager, nullptr);
    templateManager_initialize_gameStart();
    EXPECT_NE(templateManager, nullptr);
}

// The registry's life is bound to game starts and not to the plugin: the item is registered before
// the library is initialized and must still be found after cleanup.
TEST(TemplateManagerLifeCycle, TheRegistrySurvivesPluginCleanup) {
    templateManager_initialize_gameStart();
    registerItem(5, "kept", 0);
    initializeLinkedLibrary({.seed = 1, .workerThreads = 1});
    cleanupNativePlugin();
    ASSERT_NE(templateManager_getItemTemplate(5), nullptr);
    // Reads the stored string too, as a pointer that is merely non-null would not show that the
    // template's contents outlived the cleanup.
    EXPECT_EQ(templateManager_getItemTemplate(5)->identifier, "kept");
}

}  // namespace
