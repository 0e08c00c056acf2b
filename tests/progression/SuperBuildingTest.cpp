// Super buildings and research labs through the exports: the stages and their timer, hand
// and loader deliveries with the player's messages, the refund of a demolition, the lab's
// science packs, the polling records, the hash, the records and what bad input changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "entities/EntityFactory.h"

#include "exports/SuperBuildingExports.h"
#include "exports/WorldFeatureExports.h"
#include "foundation/HashFold.h"
#include "items/DroppedItem.h"
#include "items/InventoryRegistry.h"
#include "progression/GenericSuperBuildingEntity.h"
#include "progression/ProgressionRecords.h"
#include "progression/ResearchLabEntity.h"
#include "support/LogCapture.h"
#include "tests/production/ProductionTestSupport.h"

namespace {

// Plays super buildings and labs in a small production world the way the game does, through events
// that name a building by id, loader calls and ticks, and compares the results with values worked
// out by hand. The fixture makes the items and a three-level template and points two host
// callbacks at a shared recorder. A stage runs in a fixed order: deliver all items, send the start
// event, tick while the building is in its simulation list, send the same event again to finish.
// The helpers wrap these steps, and raiseStage chains them.
constexpr int32_t SUPER_BUILDING_TYPE = 25;
constexpr int32_t RESEARCH_LAB_TYPE = 22;

// What the two host callbacks were called with, in call order, so tests can check the number of
// calls as well as their arguments.
struct SuperHostCalls {
    std::vector<uint64_t> finishedTemplates;
    std::vector<int32_t> staticMethods;
};

// A function static, because the callbacks are lambdas without captures and cannot reach the
// fixture. It outlives each test, so SetUp has to empty it.
SuperHostCalls& superHostCalls() {
    static SuperHostCalls calls;
    return calls;
}

// One level as the tests write it down; superTemplate copies it into the template. With 0 seconds
// the stage has no timer and ends at the start event.
struct LevelSpec {
    std::vector<ItemAmount> requirements;
    int32_t seconds;
};

class SuperBuildings : public ProductionWorld {
protected:
    // The base SetUp has to come first: items, templates and the callback table belong to the
    // world it builds. Tests also call this by hand after TearDown to get a fresh world.
    void SetUp() override {
        ProductionWorld::SetUp();
        plate = &stackedItem(9861, "item_sb_plate", 100, 31);
        gear = &stackedItem(9862, "item_sb_gear", 100, 32);
        bolt = &stackedItem(9863, "item_sb_bolt", 100, 33);
        // Stacks of 5, unlike the 100 of the others; the lab test fills its slot with exactly that
        // many.
        pack = &stackedItem(9864, "item_sb_pack", 5, 34);
        superHostCalls() = {};
        managedCallbacks.superBuildingConstructionFinished = [](uint64_t templateId) {
            superHostCalls().finishedTemplates.push_back(templateId);
        };
        managedCallbacks.invokeStaticMethod = [](int32_t method) { superHostCalls().staticMethods.push_back(method); };
        // Level 0 needs 500 plates and 10 gears and runs 1 second, level 1 needs 10 gears and 20
        // plates and runs 2, level 2 needs 5 gears and has no timer. The refund and timer numbers
        // below all follow from this list.
        monument = &superTemplate(9870, "bot_sb_monument", SUPER_BUILDING_TYPE,
                                  {{{{plate, 500}, {gear, 10}}, 1}, {{{gear, 10}, {plate, 20}}, 2}, {{{gear, 5}}, 0}});
        // Its own refund: one bolt.
        monument->itemTemplate = bolt;
        // Drops whatever the set-up logged, so a test can compare the whole log with what it
        // expects.
        log.lines.clear();
    }
    // The callbacks go before the world does, so nothing that happens while it is torn down lands
    // in the recorder.
    void TearDown() override {
        managedCallbacks.superBuildingConstructionFinished = nullptr;
        managedCallbacks.invokeStaticMethod = nullptr;
        ProductionWorld::TearDown();
    }

    // A 3 x 1 x 3 super building of the levels, ticked while its stage time runs.
    static BuildableObjectTemplate& superTemplate(uint64_t id, const char* identifier, int32_t typeCode,
                                                  const std::vector<LevelSpec>& levels) {
        BuildableObjectTemplate& tmpl = machineTemplate(id, identifier);
        tmpl.typeCode = typeCode;
        tmpl.size = {3, 1, 3};
        tmpl.hasFluidBoxManager = false;
        tmpl.hasLoaderInterface = true;
        tmpl.isSuperBuilding = true;
        // Together with the mask below, this keeps the building in the simulation list only while
        // it has work, which is the condition tickWhileSimulated loops on.
        tmpl.simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
        tmpl.sleepStateMask = SleepBit::HAS_WORK;
        for (const LevelSpec& level : levels) {
            tmpl.typeSpecificData.superBuildingData.vec_levels.push_back({level.requirements, level.seconds});
        }
        return tmpl;
    }
    // Two levels of 5 plates and no timer, so raiseStage finishes each without a tick. A null pack
    // is allowed and gives a lab that stores nothing.
    BuildableObjectTemplate& labTemplate(ItemTemplate* sciencePack) {
        BuildableObjectTemplate& tmpl =
            superTemplate(9871, "bot_sb_lab", RESEARCH_LAB_TYPE, {{{{plate, 5}}, 0}, {{{plate, 5}}, 0}});
        tmpl.typeSpecificData.researchLabData.sciencePackItem = sciencePack;
        return tmpl;
    }

    // The default corner matters to the demolition test, which derives the drop position from it.
    // A second building in the same world needs another corner.
    template <typename Building = GenericSuperBuildingEntity>
    Building& place(BuildableObjectTemplate& tmpl, Int3 at = {8, 20, 3}) {
        return placed<Building>(tmpl, at);
    }

    static void quickInsert(const SuperBuildingEntity& building) {
        SuperBuildingQuickInsertEvent_processEvent(building.id, LOCAL_PLAYER);
    }
    // One event for both ends of a stage: in DELIVERED it starts the construction, in TIME_RUN_OUT
    // it raises the level. In COLLECTING and FINISHED it changes nothing.
    static void startOrFinish(const SuperBuildingEntity& building) {
        SuperBuildingStartOrFinishConstructionEvent_processEvent(building.id);
    }
    // As the building manager ticks it: while it is in its simulation list.
    static int tickWhileSimulated(SuperBuildingEntity& building, int limit) {
        // The result is the number of ticks run, which lets a test check the length of a stage.
        // The limit ends the loop if the building does not leave the list. Tick numbers start at 0
        // again with each call.
        int ticks = 0;
        while (building.isInSimulationIterationList == 1 && ticks < limit) {
            building.tickUpdate(static_cast<uint64_t>(ticks), nullptr, nullptr);
            ++ticks;
        }
        return ticks;
    }
    // Delivers level level + 1 from the player's stock and finishes its stage.
    void raiseStage(SuperBuildingEntity& building) {
        // A building without a level stands at -1, so level + 1 is the index of the stage under
        // way. The building must have a level left, as the index is not checked here.
        for (const ItemAmount& requirement : building.buildableObjectTemplate->typeSpecificData.superBuildingData
                                                 .vec_levels[static_cast<size_t>(building.level + 1)]
                                                 .vec_requirements) {
            giveToPlayer(requirement.itemTemplate, static_cast<uint32_t>(requirement.count));
        }
        quickInsert(building);
        // In a helper a failed ASSERT returns from the helper only; the test is marked as failed
        // but runs on with the stage not raised.
        ASSERT_EQ(building.currentState, SuperBuildingState::DELIVERED);
        startOrFinish(building);
        // Skipped for a stage of 0 seconds, which the start event has already finished. The limit
        // is far above need: the 2 second stage takes 121 ticks, since 120 * 166666 leaves 80 of
        // 20000000.
        if (building.currentState == SuperBuildingState::CONSTRUCTING) {
            tickWhileSimulated(building, 100000);
        }
        if (building.currentState == SuperBuildingState::TIME_RUN_OUT) {
            startOrFinish(building);
        }
    }

    // Item id and count of each dropped stack, in the order of the chunk's map. The expected lists
    // rely on that order.
    static std::vector<std::pair<uint64_t, uint32_t>> dropped(const chunk_t& chunk) {
        std::vector<std::pair<uint64_t, uint32_t>> items;
        for (const auto& [id, item] : chunk.map_droppedItems) {
            items.emplace_back(item->itemTemplateId, item->itemCount);
        }
        return items;
    }

    // SetUp assigns these again, so code that rebuilds the world by hand must read them afresh
    // instead of keeping copies.
    ItemTemplate* plate = nullptr;
    ItemTemplate* gear = nullptr;
    ItemTemplate* bolt = nullptr;
    ItemTemplate* pack = nullptr;
    BuildableObjectTemplate* monument = nullptr;
    LogCapture log;
};

TEST_F(SuperBuildings, StagesRunTheirTimeAndEachFinishedOneTellsTheHost) {
    auto& building = place(*monument);
    // Level -1 means no stage is finished yet; state 0 is COLLECTING, and 1 lets the input loaders
    // run.
    EXPECT_EQ(std::tuple(building.level, building.currentState, building.loaderInterface.inputLoaderState),
              std::tuple(-1, 0, uint8_t{1}));
    giveToPlayer(plate, 500);
    giveToPlayer(gear, 10);
    quickInsert(building);
    EXPECT_EQ(building.currentState, SuperBuildingState::DELIVERED);
    EXPECT_EQ(building.loaderInterface.inputLoaderState, 0);

    // One second: 61 ticks, 40 of its 10000000 left after 60.
    startOrFinish(building);
    EXPECT_EQ(building.currentState, SuperBuildingState::CONSTRUCTING);
    // The start event uses the delivered items up, so the next stage begins with an empty
    // inventory.
    EXPECT_TRUE(building.map_inventory.empty());
    // A second is 10000000 and a tick takes 166666 off: 60 ticks make 9999960 and leave 40, so a
    // 61st is needed.
    EXPECT_EQ(building.constructionTimeRemainingMs_fpm, 10000000);
    EXPECT_EQ(tickWhileSimulated(building, 60), 60);
    EXPECT_EQ(building.constructionTimeRemainingMs_fpm, 40);
    // The limit of 1000 is not reached: the one tick that uses up the last 40 also takes the
    // building out of the list.
    EXPECT_EQ(tickWhileSimulated(building, 1000), 1);
    EXPECT_EQ(building.currentState, SuperBuildingState::TIME_RUN_OUT);
    EXPECT_EQ(building.isInSimulationIterationList, 0);
    // The end of the timer alone raises no level. The host is told when the second event finishes
    // the stage, just below.
    EXPECT_TRUE(superHostCalls().finishedTemplates.empty());
    startOrFinish(building);
    EXPECT_EQ(std::tuple(building.level, building.currentState, building.loaderInterface.inputLoaderState),
              std::tuple(0, 0, uint8_t{1}));
    EXPECT_EQ(superHostCalls().finishedTemplates, std::vector<uint64_t>{monument->id});
    EXPECT_FALSE(superBuildingEntity_isConstructionFinished(building.id));

    // Stage two, 2 seconds long, through all its states; it brings the host's count to two.
    raiseStage(building);
    // A stage of 0 seconds ends at the start event, the last one finishes the building.
    giveToPlayer(gear, 5);
    quickInsert(building);
    startOrFinish(building);
    EXPECT_EQ(std::tuple(building.level, building.currentState), std::tuple(2, SuperBuildingState::FINISHED));
    // One call for each of the three levels, all with the template's id and not the building's.
    EXPECT_EQ(superHostCalls().finishedTemplates, std::vector<uint64_t>(3, monument->id));
    EXPECT_TRUE(superBuildingEntity_isConstructionFinished(building.id));
    EXPECT_FALSE(building.loaderInterface.loader_tryAddItem(gear));
    // Finished: the events do nothing more.
    startOrFinish(building);
    quickInsert(building);
    EXPECT_EQ(std::tuple(building.level, building.currentState), std::tuple(2, SuperBuildingState::FINISHED));
    EXPECT_EQ(heldByPlayer(gear), 0u);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
}

TEST_F(SuperBuildings, HandAndLoaderDeliveriesTakeWhatIsMissingAndTellThePlayerWhyNot) {
    auto& building = place(*monument);
    const auto add = [&](const ItemTemplate* item) {
        SuperBuildingAddResourcesEvent_processEvent(building.id, LOCAL_PLAYER, item->id);
    };
    const auto takeBack = [&](const ItemTemplate* item) {
        SuperBuildingRemoveResourcesEvent_processEvent(building.id, LOCAL_PLAYER, item->id);
    };
    // Nothing held: 1011.
    add(plate);
    // sentMessages keeps growing during the test, so each later check lists the earlier messages
    // again.
    EXPECT_EQ(sentMessages(), std::vector<int32_t>{1011});
    // A stack an event.
    giveToPlayer(plate, 500);
    add(plate);
    // 500 are missing and 500 are held, yet one event moves only a stack of 100.
    EXPECT_EQ(building.deliveredCount(plate->id), 100u);
    EXPECT_EQ(heldByPlayer(plate), 400u);
    // Unlisted items: ignored by the events, refused by the loaders.
    giveToPlayer(bolt, 10);
    add(bolt);
    EXPECT_FALSE(building.loaderInterface.loader_tryAddItem(bolt));
    EXPECT_FALSE(building.map_inventory.contains(bolt->id));
    EXPECT_EQ(heldByPlayer(bolt), 10u);
    // A loader brings one at a time.
    EXPECT_TRUE(building.loaderInterface.loader_tryAddItem(plate));
    EXPECT_EQ(building.deliveredCount(plate->id), 101u);
    // Taking back into a full inventory: 1005, nothing moves.
    QuorInventory& inventory = localPlayer().inventory;
    // The 400 plates left are four full stacks, so once bolts fill all other room no plate fits,
    // which the next line makes sure of.
    giveToPlayer(bolt, inventory.getFreeCapacityForItem(bolt));
    ASSERT_EQ(inventory.getFreeCapacityForItem(plate), 0u);
    takeBack(plate);
    EXPECT_EQ(sentMessages(), (std::vector<int32_t>{1011, 1005}));
    EXPECT_EQ(building.deliveredCount(plate->id), 101u);
    // With room, a stack at most comes back.
    inventory.tryRemoveItem(bolt, static_cast<uint32_t>(heldByPlayer(bolt)));
    takeBack(plate);
    // 101 were delivered and a stack of 100 comes back, so 1 stays in the building and the player
    // is at 400 + 100.
    EXPECT_EQ(building.deliveredCount(plate->id), 1u);
    EXPECT_EQ(heldByPlayer(plate), 500u);
    // Quick insert: everything missing it holds at once, no stack limit.
    quickInsert(building);
    // 499 are missing and 500 are held: all 499 go in with one event and one plate stays with the
    // player.
    EXPECT_EQ(building.deliveredCount(plate->id), 500u);
    EXPECT_EQ(heldByPlayer(plate), 1u);
    // The 10 gears are still missing, so one complete item is not enough to leave COLLECTING.
    EXPECT_EQ(building.currentState, SuperBuildingState::COLLECTING);
    // The plates complete: 1200; loaders refuse them.
    add(plate);
    EXPECT_EQ(sentMessages(), (std::vector<int32_t>{1011, 1005, 1200}));
    EXPECT_FALSE(building.loaderInterface.loader_tryAddItem(plate));
    // All delivered: the input loaders stop; taking one back collects again.
    giveToPlayer(gear, 10);
    quickInsert(building);
    EXPECT_EQ(std::tuple(building.currentState, building.loaderInterface.inputLoaderState),
              std::tuple(SuperBuildingState::DELIVERED, uint8_t{0}));
    // Takes a stack of 100 from the 500 plates. The requirement is open again, so the loaders have
    // to be let in again too.
    takeBack(plate);
    EXPECT_EQ(std::tuple(building.currentState, building.loaderInterface.inputLoaderState),
              std::tuple(SuperBuildingState::COLLECTING, uint8_t{1}));
    // Only the local player hears the messages.
    characterManager->createCharacter(0x7202, "partner");
    // The partner tries an unlisted item and a plate it does not hold. For the local player the
    // second would send 1011; here the count of messages stays at three.
    SuperBuildingAddResourcesEvent_processEvent(building.id, 0x7202, bolt->id);
    SuperBuildingAddResourcesEvent_processEvent(building.id, 0x7202, plate->id);
    EXPECT_EQ(sentMessages().size(), 3u);

    // A start value that none of the queries should give back, so a call that writes nothing would
    // show.
    uint32_t count = 7;
    SuperBuildingConstructionPollingData record;
    ASSERT_TRUE(superBuildingEntity_queryConstructionPollingData(building.id, &record));
    // The entry is looked up by the address from the polling record, not by the building's id, so
    // the record has to be queried first.
    superBuildingEntity_tryGetInventoryEntry(reinterpret_cast<const void*>(record.entityAddress), plate->id, &count);
    EXPECT_EQ(count, 400u);
    superBuildingEntity_tryGetInventoryEntry(reinterpret_cast<const void*>(record.entityAddress), gear->id, &count);
    EXPECT_EQ(count, 10u);
    superBuildingEntity_tryGetInventoryEntry(reinterpret_cast<const void*>(record.entityAddress), bolt->id, &count);
    // An item that was not delivered writes 0 over the 10 of the call before; the out value is not
    // left alone.
    EXPECT_EQ(count, 0u);
    // Starting at 0, the hash folds in id and count of each entry by rising id: plate 9861 with
    // 400, then gear 9862 with 10.
    EXPECT_EQ(record.inventoryHash, hashFold(hashFold(hashFold(hashFold(0, plate->id), 400), gear->id), 10));
    EXPECT_EQ(std::tuple(record.level, record.currentState, record.header[0]), std::tuple(-1, 0, uint8_t{1}));
}

TEST_F(SuperBuildings, ADemolitionRefundsTheLevelsReachedAndDropsWhatDoesNotFit) {
    // toPlayer holds what the player has in total after the demolition, not what the refund added;
    // droppedItems is the complete list for the chunk.
    struct Case {
        const char* what;
        int stagesFinished;
        uint32_t deliveredGears;
        bool inventoryFull;
        std::vector<std::pair<uint64_t, uint32_t>> toPlayer;
        std::vector<std::pair<uint64_t, uint32_t>> droppedItems;
    };
    // Plain ids instead of the fixture's pointers, because the table is built before the loop
    // tears the world down and sets it up again.
    const uint64_t p = 9861;
    const uint64_t g = 9862;
    const Case cases[] = {
        {"before any stage: only what was delivered", 0, 0, false, {{p, 120}}, {}},
        {"a stage finished: its items and what was delivered", 1, 4, false, {{p, 620}, {g, 14}}, {}},
        // The plates' two part stacks take 100; the empty slot is the building's.
        {"one slot left: the building's own refund keeps it, the rest is dropped at the box centre", 1, 4, true,
         {{p, 200}, {g, 0}}, {{p, 420}, {g, 14}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh world for each case. The order keeps the pairs intact: the test framework has
        // already run SetUp once and runs TearDown once more at the end.
        TearDown();
        SetUp();
        auto& building = place(*monument);
        for (int i = 0; i < c.stagesFinished; ++i) {
            raiseStage(building);
        }
        giveToPlayer(plate, 120);
        giveToPlayer(gear, c.deliveredGears);
        // Two events, because one moves a stack at most. Level 0 takes 100 and then 20; level 1 is
        // complete after the first 20, and the second event moves nothing.
        SuperBuildingAddResourcesEvent_processEvent(building.id, LOCAL_PLAYER, plate->id);
        SuperBuildingAddResourcesEvent_processEvent(building.id, LOCAL_PLAYER, plate->id);
        SuperBuildingAddResourcesEvent_processEvent(building.id, LOCAL_PLAYER, gear->id);
        QuorInventory& inventory = localPlayer().inventory;
        if (c.inventoryFull) {
            // One empty slot, which the building's own refund needs.
            giveToPlayer(bolt, inventory.getFreeCapacityForItem(bolt) - 100);
        }
        const uint64_t boltsBefore = heldByPlayer(bolt);
        // Raising stages and delivering are not under test here; only calls made by the demolition
        // should count.
        superHostCalls().staticMethods.clear();
        ASSERT_TRUE(buildingManager->demolishBuildable(&building, &localPlayer(), nullptr, true));
        for (const auto& [item, count] : c.toPlayer) {
            EXPECT_EQ(heldByPlayer(templateManager_getItemTemplate(item)), count) << item;
        }
        // The bolt is the monument's own itemTemplate. It arrives in each case, even when the
        // levels' items have to be dropped.
        EXPECT_EQ(heldByPlayer(bolt), boltsBefore + 1);
        EXPECT_EQ(dropped(*eastChunk), c.droppedItems);
        // The box covers x 8 to 10 and z 3 to 5, so its middle cell is 9 and 4. It is one high, so
        // y stays at 20.
        for (const auto& [id, item] : eastChunk->map_droppedItems) {
            // The centre of the 3 x 3 box at (8, 20, 3).
            EXPECT_EQ(std::tuple(item->x_fpm, item->y_fpm, item->z_fpm),
                      std::tuple(9 * QZ_FPM_BASE, 20 * QZ_FPM_BASE, 4 * QZ_FPM_BASE));
        }
        // One call for the whole demolition, not one for each stack: the last case drops plates
        // and gears and still expects a single 4.
        EXPECT_EQ(superHostCalls().staticMethods,
                  c.droppedItems.empty() ? std::vector<int32_t>{} : std::vector<int32_t>{4});
    }

    // Without a character all of it is dropped.
    TearDown();
    SetUp();
    auto& alone = place(*monument);
    giveToPlayer(plate, 30);
    quickInsert(alone);
    demolishAndDelete(&alone);
    // The list is complete: only the delivered plates are on the ground, not the building's own
    // bolt.
    EXPECT_EQ(dropped(*eastChunk), (std::vector<std::pair<uint64_t, uint32_t>>{{p, 30}}));
    EXPECT_EQ(superHostCalls().staticMethods, std::vector<int32_t>{4});

    // Without the switch nothing of the levels comes back.
    TearDown();
    SetUp();
    // Changed on the template of this fresh world, before the building is placed. It holds back
    // the delivered items too, not only those of finished levels.
    monument->typeSpecificData.superBuildingData.refundsLevelItems = false;
    auto& kept = place(*monument);
    giveToPlayer(plate, 50);
    quickInsert(kept);
    ASSERT_TRUE(buildingManager->demolishBuildable(&kept, &localPlayer(), nullptr, true));
    EXPECT_EQ(heldByPlayer(plate), 0u);

    // Demolished into an inventory (an upgrade): logged, the building still goes.
    monument->typeSpecificData.superBuildingData.refundsLevelItems = true;
    auto& upgraded = place(*monument);
    // Kept aside because the building is gone after the demolition and must not be read then.
    const uint64_t id = upgraded.id;
    giveToPlayer(plate, 50);
    quickInsert(upgraded);
    QuorInventory upgradeInventory;
    // Four empty slots are ample for 50 plates, so a count of 0 at the end does not come from
    // missing room.
    upgradeInventory.addSlots(4);
    log.lines.clear();
    ASSERT_TRUE(buildingManager->demolishBuildable(&upgraded, nullptr, &upgradeInventory, false));
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"SuperBuildingEntity.demolish called with upgradeInventory: NOT SUPPORTED!"});
    EXPECT_EQ(buildingManager->getEntityById(id), nullptr);
    EXPECT_EQ(upgradeInventory.countItemsOfTemplate(plate), 0u);
}

TEST_F(SuperBuildings, ALevelListTooShortIsNeverReadPast) {
    BuildableObjectTemplate& bare = superTemplate(9872, "bot_sb_bare", SUPER_BUILDING_TYPE, {});
    auto& building = place(bare);
    // There is no level left to raise, so it counts as finished although its level stays at -1.
    EXPECT_TRUE(superBuildingEntity_isConstructionFinished(building.id));
    giveToPlayer(plate, 10);
    SuperBuildingAddResourcesEvent_processEvent(building.id, LOCAL_PLAYER, plate->id);
    quickInsert(building);
    EXPECT_FALSE(building.loaderInterface.loader_tryAddItem(plate));
    // Set by hand, since without requirements no delivery leads here. The start event would now
    // need level 0, which does not exist; it has to leave level and state alone.
    building.currentState = SuperBuildingState::DELIVERED;
    startOrFinish(building);
    EXPECT_EQ(std::tuple(building.level, building.currentState), std::tuple(-1, SuperBuildingState::DELIVERED));
    EXPECT_EQ(heldByPlayer(plate), 10u);
    EXPECT_TRUE(building.map_inventory.empty());
    for (const std::string& line : log.messages()) {
        EXPECT_NE(line.find("bot_sb_bare has no level 0 (0 levels)"), std::string::npos) << line;
    }
    // Without this check the loop above would also pass on an empty log.
    EXPECT_FALSE(log.lines.empty());
}

TEST_F(SuperBuildings, ALabStoresSciencePacksOnceFinishedAndTellsTheHost) {
    auto& lab = place<ResearchLabEntity>(labTemplate(pack));
    // The lab's inventory has an id of its own in the registry, and index 0 is the only one the
    // accessor answers.
    ASSERT_NE(lab.inventory.entityId, 0u);
    EXPECT_EQ(inventoryRegistry->findInventory(lab.inventory.entityId), &lab.inventory);
    uint64_t inventoryId = 0;
    QuorInventory* found = nullptr;
    EXPECT_TRUE(lab.getInventoryAccessors(0, &inventoryId, &found));
    EXPECT_EQ(std::tuple(inventoryId, found), std::tuple(lab.inventory.entityId, &lab.inventory));
    EXPECT_FALSE(lab.getInventoryAccessors(1, &inventoryId, &found));
    // Before it stands, packs are no requirement.
    EXPECT_FALSE(lab.loaderInterface.loader_tryAddItem(pack));

    raiseStage(lab);
    // Method 5 is called for each finished lab stage, on top of the template callback that the
    // monument uses.
    EXPECT_EQ(superHostCalls().staticMethods, std::vector<int32_t>{5});
    raiseStage(lab);
    EXPECT_EQ(lab.currentState, SuperBuildingState::FINISHED);
    // Unlike the monument, a finished lab opens its input again, because now the loaders bring
    // packs.
    EXPECT_EQ(lab.loaderInterface.inputLoaderState, 1);
    EXPECT_EQ(superHostCalls().staticMethods, (std::vector<int32_t>{5, 5}));
    // One pack a call till the slot is full; nothing else.
    EXPECT_FALSE(lab.loaderInterface.loader_tryAddItem(plate));
    int taken = 0;
    // The bound of 10 ends the loop if the lab should not refuse. The pack's stack size of 5 is
    // where it has to stop.
    while (taken < 10 && lab.loaderInterface.loader_tryAddItem(pack)) {
        ++taken;
    }
    EXPECT_EQ(taken, 5);

    // The tick is kept, though the lockstep never walks labs.
    EXPECT_EQ(lab.state, 0);
    log.lines.clear();
    lab.tickUpdate(0, nullptr, nullptr);
    // The second tick shows that the message comes with each tick and that state stays at 4.
    lab.tickUpdate(1, nullptr, nullptr);
    EXPECT_EQ(log.messages(), (std::vector<std::string>(2, "this building is deprecated.")));
    EXPECT_EQ(lab.state, 4);
    ResearchLabPollingData record;
    ASSERT_TRUE(researchLabEntity_queryPollingData(lab.id, &record));
    EXPECT_EQ(std::tuple(record.header[0], record.state, record.itemCount), std::tuple(uint8_t{1}, 4, 5u));

    // Its hash: the super building's and the inventory's, with the state.
    const uint64_t d = lab.SuperBuildingEntity::calculateHash_entitySpecific();
    const uint64_t e = lab.inventory.calculateHash();
    // The sum of both hashes is folded with the state, 4 after the ticks, and added to the sum
    // itself. The addition is unsigned and may wrap.
    EXPECT_EQ(lab.calculateHash_entitySpecific(), (d + e) + hashFold(d + e, 4));

    // Demolished: the packs come back, the host hears of it once, after the refund.
    superHostCalls().staticMethods.clear();
    ASSERT_TRUE(buildingManager->demolishBuildable(&lab, &localPlayer(), nullptr, true));
    // Only the lab's 5 and no 4, because everything fitted into the player's inventory and nothing
    // was dropped.
    EXPECT_EQ(superHostCalls().staticMethods, std::vector<int32_t>{5});
    EXPECT_EQ(heldByPlayer(pack), 5u);
    // Both finished levels come back, 5 plates each.
    EXPECT_EQ(heldByPlayer(plate), 10u);
}

TEST_F(SuperBuildings, ALabWithoutASciencePackIsAPlainSuperBuilding) {
    auto& lab = place<ResearchLabEntity>(labTemplate(nullptr));
    // The missing pack is reported when the lab is placed, but it is placed all the same and its
    // stages run as usual.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ResearchLabEntity::initializeNew: missing science pack."});
    raiseStage(lab);
    raiseStage(lab);
    EXPECT_EQ(lab.currentState, SuperBuildingState::FINISHED);
    EXPECT_FALSE(lab.loaderInterface.loader_tryAddItem(pack));
    EXPECT_FALSE(lab.loaderInterface.loader_tryAddItem(plate));
}

TEST_F(SuperBuildings, RecordsKeepAStageUnderWayAndAFilledLabThatHashOnAsBefore) {
    // A pointer and not a reference, because it is set to the restored building further down.
    SuperBuildingEntity* building = &place(*monument);
    raiseStage(*building);
    giveToPlayer(gear, 10);
    giveToPlayer(plate, 20);
    quickInsert(*building);
    startOrFinish(*building);
    // Stops in the middle of the second stage: 7 ticks of 166666 leave 18833338 of 20000000.
    tickWhileSimulated(*building, 7);
    GenericSuperBuildingEntityData record;
    static_cast<GenericSuperBuildingEntity*>(building)->fillSavegameRecord(record);
    const std::vector<uint8_t> bytes = packSavegameRecord(record);
    GenericSuperBuildingEntityData read;
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), read, error)) << error;
    // Packing what was read must give the same bytes, so no key is lost or changed on the way
    // through the reader.
    EXPECT_EQ(packSavegameRecord(read), bytes);
    // Plays three ticks and keeps the hash after each. It changes the building, so the record has
    // to be taken before the first run for both runs to start at the same point.
    const auto playOn = [](SuperBuildingEntity& played) {
        std::vector<uint64_t> hashes;
        for (int i = 0; i < 3; ++i) {
            tickWhileSimulated(played, 1);
            hashes.push_back(played.calculateHash(nullptr));
        }
        return hashes;
    };
    const std::vector<uint64_t> before = playOn(*building);
    // The original must be gone before the restored one is created at the same place.
    demolishAndDelete(building);
    // The check that a load makes before the factory; the factory is called only with an accepted
    // record.
    ASSERT_TRUE(GenericSuperBuildingEntity::acceptsSavegameRecord(read));
    building = dynamic_cast<SuperBuildingEntity*>(EntityFactory::createEntityFromSavegame(read, SUPER_BUILDING_TYPE));
    ASSERT_NE(building, nullptr);
    EXPECT_EQ(std::tuple(building->level, building->currentState, building->constructionTimeRemainingMs_fpm),
              std::tuple(0, SuperBuildingState::CONSTRUCTING, 20000000 - 7 * 166666));
    EXPECT_EQ(playOn(*building), before);
    demolishAndDelete(building);

    auto* lab = &place<ResearchLabEntity>(labTemplate(pack), {8, 20, 0});
    raiseStage(*lab);
    raiseStage(*lab);
    lab->loaderInterface.loader_tryAddItem(pack);
    lab->loaderInterface.loader_tryAddItem(pack);
    ResearchLabEntityData labRecord;
    lab->fillSavegameRecord(labRecord);
    const std::vector<uint8_t> labBytes = packSavegameRecord(labRecord);
    ResearchLabEntityData labRead;
    ASSERT_TRUE(unpackSavegameRecord(labBytes.data(), labBytes.size(), labRead, error)) << error;
    EXPECT_EQ(packSavegameRecord(labRead), labBytes);
    const uint64_t labHash = lab->calculateHash(nullptr);
    const uint64_t inventoryId = lab->inventory.entityId;
    demolishAndDelete(lab);
    // The demolition has to take the inventory out of the registry. Only then does finding the
    // same id again below prove that the load registered it.
    EXPECT_EQ(inventoryRegistry->findInventory(inventoryId), nullptr);
    ASSERT_TRUE(ResearchLabEntity::acceptsSavegameRecord(labRead));
    lab = dynamic_cast<ResearchLabEntity*>(EntityFactory::createEntityFromSavegame(labRead, RESEARCH_LAB_TYPE));
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(inventoryRegistry->findInventory(inventoryId), &lab->inventory);
    EXPECT_EQ(lab->inventory.slots[0].itemCount, 2u);
    EXPECT_EQ(lab->calculateHash(nullptr), labHash);
    // The restored lab must still take packs, so the loader side works again and not just the
    // stored values.
    EXPECT_TRUE(lab->loaderInterface.loader_tryAddItem(pack));
    demolishAndDelete(lab);

    // Outside input: a time the tick would take below the range, a level no stage can raise,
    // more slots than a lab has.
    GenericSuperBuildingEntityData farTime;
    // A tick subtracts 166666, which from the smallest 64-bit value would overflow.
    farTime.constructionTimeRemainingMs_fpm = std::numeric_limits<int64_t>::min();
    EXPECT_FALSE(GenericSuperBuildingEntity::acceptsSavegameRecord(farTime));
    GenericSuperBuildingEntityData lastLevel;
    // The code looks up level + 1, which overflows at the largest value.
    lastLevel.level = std::numeric_limits<int32_t>::max();
    EXPECT_FALSE(GenericSuperBuildingEntity::acceptsSavegameRecord(lastLevel));
    // This record was accepted above, so the slot count alone causes the refusal.
    labRead.inventoryData.slotCount = 2;
    EXPECT_FALSE(ResearchLabEntity::acceptsSavegameRecord(labRead));
}

TEST_F(SuperBuildings, RecordsWithoutTheirOwnKeysReadTheDefaults) {
    // A lab record of only its state; the reader keeps the inventory's defaults.
    SavegameBuffer buffer;
    msgpack::packer<SavegameBuffer> packer(buffer);
    // The number of pairs has to match what is packed after it, or the reader would meet a broken
    // map.
    packer.pack_map(1);
    packer.pack(std::string("state"));
    packer.pack(4);
    ResearchLabEntityData lab;
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size(), lab, error))
        << error;
    EXPECT_EQ(lab.state, 4);
    EXPECT_EQ(std::tuple(lab.inventoryData.entityId, lab.inventoryData.slotCount, lab.inventoryData.vec_items.size()),
              std::tuple(uint64_t{0}, 0u, size_t{0}));
    // The level is the record's default of 0, not the -1 of a newly placed building.
    EXPECT_EQ(std::tuple(lab.level, lab.currentState, lab.map_inventory.size()), std::tuple(0, 0, size_t{0}));

    // map_inventory: the later of a repeated key; a count past 32 bits is refused.
    for (const bool tooLarge : {false, true}) {
        SavegameBuffer bytes;
        msgpack::packer<SavegameBuffer> inventory(bytes);
        inventory.pack_map(1);
        inventory.pack(std::string("map_inventory"));
        // Two pairs with the same key 5, packed by hand because a std::map could not hold them. 10
        // comes first and 12 replaces it.
        inventory.pack_map(2);
        inventory.pack(5);
        inventory.pack(10);
        inventory.pack(5);
        // 4294967296 is 2 to the power of 32, one more than a 32-bit count can hold. Cut to 32
        // bits it would be 0, so the whole read has to fail.
        inventory.pack(tooLarge ? uint64_t{4294967296} : uint64_t{12});
        SuperBuildingData read;
        const bool ok =
            unpackSavegameRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read, error);
        EXPECT_EQ(ok, !tooLarge);
        if (ok) {
            EXPECT_EQ(read.map_inventory, (std::map<uint64_t, uint32_t>{{5, 12}}));
        }
    }
}

TEST_F(SuperBuildings, BadIdsPointersAndStatesChangeNothing) {
    auto& building = place(*monument);
    // This lab covers z 0 to 2 and the monument 3 to 5, so both fit side by side.
    auto& lab = place<ResearchLabEntity>(labTemplate(pack), {8, 20, 0});
    giveToPlayer(plate, 100);
    // Taken before the bad calls and compared after them, which covers the building's state
    // without listing its fields.
    const uint64_t hash = building.calculateHash_entitySpecific();
    const uint64_t missing = 0x2b00000000999999ULL;
    SuperBuildingAddResourcesEvent_processEvent(missing, LOCAL_PLAYER, plate->id);
    // The player 0x9999 does not exist. The log check at the end looks for it in decimal, 39321.
    SuperBuildingAddResourcesEvent_processEvent(building.id, 0x9999, plate->id);
    SuperBuildingAddResourcesEvent_processEvent(building.id, LOCAL_PLAYER, 0x4242);
    SuperBuildingRemoveResourcesEvent_processEvent(building.id, LOCAL_PLAYER, plate->id);
    SuperBuildingQuickInsertEvent_processEvent(missing, LOCAL_PLAYER);
    SuperBuildingQuickInsertEvent_processEvent(building.id, 0x9999);
    // Nothing is delivered yet, so the start event meets a building that is still collecting.
    SuperBuildingStartOrFinishConstructionEvent_processEvent(building.id);
    // A real id, but of an inventory and not a building: finding something under the id is not
    // enough.
    SuperBuildingStartOrFinishConstructionEvent_processEvent(lab.inventory.entityId);
    EXPECT_FALSE(superBuildingEntity_isConstructionFinished(missing));
    SuperBuildingConstructionPollingData construction;
    EXPECT_FALSE(superBuildingEntity_queryConstructionPollingData(missing, &construction));
    EXPECT_FALSE(superBuildingEntity_queryConstructionPollingData(building.id, nullptr));
    ResearchLabPollingData labRecord;
    // The monument is a super building but no lab, so a valid id of a related kind must be refused
    // as well.
    EXPECT_FALSE(researchLabEntity_queryPollingData(building.id, &labRecord));
    EXPECT_FALSE(researchLabEntity_queryPollingData(lab.id, nullptr));
    RadioTowerPollingData towerRecord;
    EXPECT_FALSE(radioTowerEntity_queryPollingData(lab.id, &towerRecord));
    // Foreign pointers: 0 and an error; a missing out: nothing.
    uint32_t count = 9;
    // A live object of another kind. Setting count to 9 before each call shows that the 0 was
    // written and not left over.
    superBuildingEntity_tryGetInventoryEntry(&lab.inventory, plate->id, &count);
    EXPECT_EQ(count, 0u);
    count = 9;
    superBuildingEntity_tryGetInventoryEntry(nullptr, plate->id, &count);
    EXPECT_EQ(count, 0u);
    superBuildingEntity_tryGetInventoryEntry(&building, plate->id, nullptr);
    // Taking back what was never delivered, taking back while constructing.
    EXPECT_EQ(building.calculateHash_entitySpecific(), hash);
    EXPECT_EQ(heldByPlayer(plate), 100u);
    EXPECT_TRUE(sentMessages().empty());
    // Kept in a variable so that begin and end belong to the same vector.
    const std::vector<std::string> lines = log.messages();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("SuperBuildingAddResourcesEvent_processEvent: missing character, hash: 39321");
    }));
}

}  // namespace
