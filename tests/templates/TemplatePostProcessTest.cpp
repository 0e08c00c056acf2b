// Post-processing: the links of building templates, what it logs for links it cannot
// make, that a second run changes nothing, and the building manager's tables that
// follow the content.
#include "buildings/BuildingManager.h"
#include "exports/TemplateExports.h"
#include "support/LibrarySettings.h"
#include "templates/TemplateTestSupport.h"

namespace {

using namespace templatetest;

class TemplatePostProcessTest : public RegistryTest {
protected:
    // Dereferences the lookup without a null check, so the id must already be registered. The
    // reference points into the registry itself, which is why its address can be compared with the
    // links that post-processing makes.
    BuildableObjectTemplate& bot(uint64_t id) { return *templateManager_getBuildableObjectTemplate(id); }
};

TEST_F(TemplatePostProcessTest, BuildingLinksAreMadeOnceEverythingIsRegistered) {
    // Registered in the order a host may choose: the named templates after the namers.
    registerBot({.id = 1, .identifier = "producer", .typeCode = 1, .runningIdx_all = 1});
    // Bot 1 receives data of several kinds at once, whatever its type code. The ids 50, 60, 70, 2
    // and 3 name nothing yet, so these calls can only store them; the pointers have to come from
    // post-processing.
    templateManager_botTypeSpecific_producerEntity(1, 1, 10000, 50, 0);
    templateManager_botTypeSpecific_lvgGenerator(1, 60, 0, 10000);
    templateManager_botTypeSpecific_terrainBlock(1, 70);
    templateManager_botTypeSpecific_conveyor(1, 0, 2, 4);
    templateManager_botTypeSpecific_elevatorStation(1, 2);
    templateManager_botTypeSpecific_resourceConverter_addSpeedBonusModule(1, 2, 0, 0);
    templateManager_registerModularBuildingLimit(1, 2, 0, 1);
    templateManager_registerModularItemCost(1, 60, 3);
    // Item 61 is never registered. It is the one reference in this test that cannot be linked.
    templateManager_registerModularItemCost(1, 61, 3);
    templateManager_registerModularDemolishRubble(1, 60, 1);
    templateManager_enableComponent_StrutManager(1, 3);
    registerBot({.id = 2, .identifier = "module", .runningIdx_all = 2});
    // Type code 33 is what lets this bot pass as a strut pillar without a message; the next test
    // uses a pillar of type code 8 and gets one.
    registerBot({.id = 3, .identifier = "pillar", .typeCode = 33, .runningIdx_all = 3});
    registerRecipe(50, "recipe", 0, 0);
    registerItem(60, "fuel", 0);
    templateManager_addTerrainBlockType(70, "stone", 0, "n", "", 4, 1, 0, 0, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0, 1, 0, 0, 0,
                                        0);
    // Drops whatever the registrations logged, so the counts below belong to post-processing
    // alone.
    log.lines.clear();
    templateManager_postProcess();
    EXPECT_EQ(log.count("templateManager_postProcess: modular item cost of producer names no item template: 61", 2),
              1u);
    // One line in total means that every other link was made silently, including the links to
    // templates registered after the bot that names them.
    EXPECT_EQ(log.lines.size(), 1u);

    // A reference, not a copy, so the checks after the second run read the state that run leaves
    // behind.
    const BuildingTypeSpecificData& d = bot(1).typeSpecificData;
    BuildableObjectTemplate* module = &bot(2);
    EXPECT_EQ(d.producerData.fixedRecipe, templateManager_getCraftingRecipe(50));
    EXPECT_EQ(d.lvgGeneratorData.fuelItem, templateManager_getItemTemplate(60));
    EXPECT_EQ(d.terrainBlockData.terrainBlockType, templateManager_getTerrainBlockType(70));
    EXPECT_EQ(d.conveyorData.upgradeTemplate, module);
    EXPECT_EQ(d.elevatorStationData.segmentTemplate, module);
    EXPECT_EQ(d.resourceConverterData.vec_speedBonusModules[0].moduleTemplate, module);
    EXPECT_EQ(d.modularBuildingData.vec_moduleLimits[0].moduleTemplate, module);
    // The cost naming no item is gone; the other keeps its item.
    ASSERT_EQ(d.modularBuildingData.vec_itemCosts.size(), 1u);
    EXPECT_EQ(d.modularBuildingData.vec_itemCosts[0].itemTemplate, templateManager_getItemTemplate(60));
    EXPECT_EQ(d.modularBuildingData.vec_demolishRubble[0].itemTemplate, templateManager_getItemTemplate(60));
    EXPECT_EQ(bot(1).strutPillarTemplate, &bot(3));

    // A second run finds every link made and drops nothing more.
    log.lines.clear();
    // Costs are the entries a run may erase, so a repeat must neither report item 61 again nor
    // remove the cost of item 60.
    templateManager_postProcess();
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(d.conveyorData.upgradeTemplate, module);
    EXPECT_EQ(d.modularBuildingData.vec_itemCosts.size(), 1u);
}

TEST_F(TemplatePostProcessTest, UnlinkableBuildingReferencesAreLoggedAndLeftNull) {
    registerBot({.id = 1, .identifier = "no_upgrade", .runningIdx_all = 1});
    // An upgrade id of 0 means no upgrade: the link stays null and no message is expected for this
    // bot, unlike id 99 on bot 2.
    templateManager_botTypeSpecific_conveyor(1, 0, 0, 4);
    registerBot({.id = 2, .identifier = "lost_upgrade", .runningIdx_all = 2});
    templateManager_botTypeSpecific_conveyor(2, 0, 99, 4);
    registerBot({.id = 3, .identifier = "generic_pillar", .typeCode = 8, .runningIdx_all = 3});
    registerBot({.id = 4, .identifier = "wrong_struts", .runningIdx_all = 4});
    // Pillar 3 exists but has type code 8, so this covers the wrong-kind message, while id 98 on
    // bot 5 covers the missing one.
    templateManager_enableComponent_StrutManager(4, 3);
    registerBot({.id = 5, .identifier = "no_struts", .runningIdx_all = 5});
    templateManager_enableComponent_StrutManager(5, 98);
    log.lines.clear();
    templateManager_postProcess();
    // The list is compared whole and in order. The missing upgrade is reported by the bot lookup
    // itself, whereas the missing pillar 98 gives only the strut message and no lookup line.
    const std::vector<std::string> expected = {
        "templateManager_getBuildableObjectTemplate: could not get bot 99 (level 1)",
        "bot strutManager wrong_struts invalid strut pillar bot is not managed generic entity",
        "bot strutManager no_struts invalid strut pillar bot",
    };
    EXPECT_EQ(log.messages(), expected);
    EXPECT_EQ(bot(1).typeSpecificData.conveyorData.upgradeTemplate, nullptr);
    EXPECT_EQ(bot(2).typeSpecificData.conveyorData.upgradeTemplate, nullptr);
    // Linked all the same: the strut code refuses a pillar of another kind itself.
    EXPECT_EQ(bot(4).strutPillarTemplate, &bot(3));
    EXPECT_EQ(bot(5).strutPillarTemplate, nullptr);
}

// Host content, so the three checks log instead of trapping.
TEST_F(TemplatePostProcessTest, ABlastFurnaceMissingItsLinksIsLoggedWithoutATrap) {
    registerElement(40, "hot_air");
    registerBot({.id = 1, .identifier = "furnace", .typeCode = 35, .runningIdx_all = 1});
    // The sixth, eleventh and twelfth arguments (41, 42 and 43) name the hot-air element, the
    // tower module and the gas exhaust drain module. None of them is registered, so each of the
    // three checks must fail once.
    templateManager_botTypeSpecific_blastFurnace(1, 0, 0, 0, 0, 41, 0, 0, 0, 0, 42, 43, 0, 0, 0, 0, 0);
    registerBot({.id = 2, .identifier = "tower", .runningIdx_all = 2});
    registerBot({.id = 3, .identifier = "drain", .runningIdx_all = 3});
    registerBot({.id = 4, .identifier = "good_furnace", .typeCode = 35, .runningIdx_all = 4});
    // The same call with ids that exist: element 40, tower bot 2 and drain bot 3. This furnace
    // must add no line to the log, so all three expected messages come from bot 1.
    templateManager_botTypeSpecific_blastFurnace(4, 0, 0, 0, 0, 40, 0, 0, 0, 0, 2, 3, 0, 0, 0, 0, 0);
    log.lines.clear();
    templateManager_postProcess();
    // The messages spell out the checked expressions, so rewording a check or renaming one of
    // these members changes the text this test compares.
    const std::vector<std::string> expected = {
        "quor_assert failed: itr.second->typeSpecificData.blastFurnaceData.elementTemplate_hotAir != nullptr",
        "quor_assert failed: itr.second->typeSpecificData.blastFurnaceData.towerModuleBOT != nullptr",
        "quor_assert failed: itr.second->typeSpecificData.blastFurnaceData.gasExhaustDrainModuleBOT != nullptr",
    };
    EXPECT_EQ(log.messages(), expected);
    const auto& bad = bot(1).typeSpecificData.blastFurnaceData;
    EXPECT_EQ(bad.elementTemplate_hotAir, nullptr);
    EXPECT_EQ(bad.towerModuleBOT, nullptr);
    const auto& good = bot(4).typeSpecificData.blastFurnaceData;
    EXPECT_EQ(good.elementTemplate_hotAir, templateManager_getElementTemplate(40));
    EXPECT_EQ(good.towerModuleBOT, &bot(2));
    EXPECT_EQ(good.gasExhaustDrainModuleBOT, &bot(3));
}

// With the plugin initialised, post-processing also gives the building manager its
// tables: one collider container per assembly-line object in ascending id order and one
// belt-item render list per item render index.
class ContentTablesTest : public RegistryTest {
protected:
    void SetUp() override {
        // The plugin is initialised before the registry is emptied, because these tests read
        // tables owned by the building manager. Clearing the log last keeps start-up lines out of
        // the empty-log check.
        initializeLinkedLibrary({.seed = 1, .workerThreads = 1});
        RegistryTest::SetUp();
        log.lines.clear();
    }
    // Pairs with the initialisation in SetUp, so each test starts with a plugin of its own.
    void TearDown() override { cleanupNativePlugin(); }

    // Items get ids 100, 101 and so on, with running indices from 0, and both restart on each
    // call. A second call therefore needs a game start in between, or it would reuse the ids of
    // the first. Objects are registered in the order given, which lets a test pass them unsorted.
    void registerContent(std::initializer_list<uint32_t> renderIndices, std::initializer_list<uint64_t> objectIds) {
        int32_t runningIdx = 0;
        for (uint32_t renderIdx : renderIndices) {
            registerItem({.id = 100u + static_cast<uint64_t>(runningIdx),
                          .identifier = "item" + std::to_string(runningIdx),
                          .runningIdx = runningIdx,
                          .renderIdx = renderIdx});
            ++runningIdx;
        }
        for (uint64_t id : objectIds) {
            templateManager_registerAssemblyLineObjectTemplate(id, ("object" + std::to_string(id)).c_str(), 0, "n",
                                                               100);
        }
    }
    // Returns the template ids in table order and, on the way, checks that each template's
    // alotDataIdx is its container's position. For 10, 20, 30 the second pass has two ids
    // collected, so object 20 must carry index 1.
    std::vector<uint64_t> containerIds() const {
        std::vector<uint64_t> ids;
        for (const AssemblyLineObjectColliderContainer& container :
             buildingManager->vec_assemblyLineObjectColliderContainers) {
            ids.push_back(container.alotTemplate->id);
            // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
            // returns a value.
            EXPECT_EQ(container.alotTemplate->alotDataIdx, static_cast<int32_t>(ids.size() - 1));
            EXPECT_EQ(container.entryCount, 0u);
        }
        return ids;
    }
};

TEST_F(ContentTablesTest, ObjectsAreNumberedInIdOrderAndRenderListsCoverEveryRenderIndex) {
    // The highest render index is 5, so six lists are expected, with the unused indices 1, 2 and 4
    // getting one too. The object ids are out of order to show the sorting.
    registerContent({0, 3, 5}, {30, 10, 20});
    templateManager_postProcess();
    EXPECT_EQ(containerIds(), (std::vector<uint64_t>{10, 20, 30}));
    ASSERT_EQ(buildingManager->conveyorItemRenderLists.size(), 6u);
    for (const RenderInstanceBlockList& list : buildingManager->conveyorItemRenderLists) {
        // Each list must already own one empty block, and this has to be fatal because the next
        // line reads blocks[0].
        ASSERT_EQ(list.blocks.size(), 1u);
        EXPECT_EQ(list.blocks[0]->count, 0u);
        EXPECT_EQ(list.currentBlock, 0);
    }
    const RenderInstanceBlock* firstBlock = buildingManager->conveyorItemRenderLists[0].blocks[0];

    templateManager_postProcess();
    EXPECT_EQ(containerIds(), (std::vector<uint64_t>{10, 20, 30}));
    EXPECT_EQ(buildingManager->conveyorItemRenderLists.size(), 6u);
    // The same block address after the second run shows that existing lists are kept and not built
    // anew.
    EXPECT_EQ(buildingManager->conveyorItemRenderLists[0].blocks[0], firstBlock);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ContentTablesTest, ANewGameStartRebuildsTheTablesForItsContent) {
    registerContent({0, 7}, {30, 10, 20});
    templateManager_postProcess();
    // Empties the registry, so the next content may use item id 100 and running index 0 again.
    templateManager_initialize_gameStart();
    registerContent({2}, {40});
    templateManager_postProcess();
    EXPECT_EQ(containerIds(), (std::vector<uint64_t>{40}));
    // The tables must shrink as well as grow: render index 7 needed eight lists, and the new
    // highest index 2 needs three.
    EXPECT_EQ(buildingManager->conveyorItemRenderLists.size(), 3u);
}

}  // namespace
