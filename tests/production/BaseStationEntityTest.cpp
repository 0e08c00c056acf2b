// The base station's furnaces: smelting time, delivery and its counters, the player's
// interaction, polling, the constant hash and the savegame record.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "entities/EntityFactory.h"
#include "exports/ProductionExports.h"
#include "production/BaseStationEntity.h"
#include "progression/StatManager.h"
#include "support/LogCapture.h"
#include "tests/production/ProductionTestSupport.h"

namespace {

// Fixture for a base station whose template lists two recipes. A furnace smelts the recipe at its
// own index: furnace 0 turns one ore into one plate in 1000 ms, furnace 1 two ore into two plates
// in 10 ms. Ore stacks to 50 and plates to 100, and the tests fill slots up to these sizes to
// reach the limits.
class BaseStations : public ProductionWorld {
protected:
    void SetUp() override {
        ProductionWorld::SetUp();
        savedStats = statManager;
        // Deliveries are counted through the global statManager, so it points at the fixture's own
        // counters while a test runs.
        statManager = &stats;
        ore = &stackedItem(9951, "item_bs_ore", 50, 31);
        plates = &stackedItem(9952, "_base_xenoferrite_plates", 100, 32);
        templateManager->item_xenoferritePlates = plates;
        smeltSlow = &recipe(9961, {{ore, 1}}, {{plates, 1}}, 1000);
        smeltQuick = &recipe(9962, {{ore, 2}}, {{plates, 2}}, 10);
        station = &machineTemplate(8951, "bot_test_baseStation");
        station->typeCode = BuildableTypeCode::BASE_STATION;
        station->hasFluidBoxManager = false;
        // The order matters: index 0 becomes the recipe of furnace 0 and index 1 that of furnace
        // 1. A station takes its recipes when it is placed, so a test that changes this list does
        // so before placeStation.
        station->typeSpecificData.baseStationData.vec_craftingRecipeIds = {smeltSlow->id, smeltQuick->id};
    }
    void TearDown() override {
        // The global goes back first, since stats dies with the fixture and must not stay
        // reachable through it.
        statManager = savedStats;
        ProductionWorld::TearDown();
    }

    BaseStationEntity& placeStation(Int3 p = {4, 20, 4}) { return placed<BaseStationEntity>(*station, p); }

    StatManager stats;
    StatManager* savedStats = nullptr;
    ItemTemplate* ore = nullptr;
    ItemTemplate* plates = nullptr;
    CraftingRecipe* smeltSlow = nullptr;
    CraftingRecipe* smeltQuick = nullptr;
    BuildableObjectTemplate* station = nullptr;
};

TEST_F(BaseStations, AFurnaceDeliversInTheLastTickOfItsRun) {
    BaseStationEntity& base = placeStation();
    EXPECT_EQ(base.calculateHash_entitySpecific(), 0x6084000000000001ull);
    struct Case {
        uint32_t furnace;
        // Ticks counted from the start tick (1) to the delivery.
        uint64_t deliveredInTick;
        uint16_t delivered;
    };
    // 1000 ms: 60 ticks; 10 ms is less than a tick; the second recipe gives 2 at once.
    const Case cases[] = {{0, 60, 1}, {1, 1, 2}};
    for (const Case& c : cases) {
        BaseStationEntity::BaseStationFurnace& furnace = base.furnaces[c.furnace];
        const int64_t countedBefore = stats.getStatCounter(stats.statKey_baseStationXf);
        // Furnace 0 uses one of the two ore for its run, furnace 1 uses both.
        furnace.itemBuffer_input.addItems(ore, 2, false);
        uint64_t tick = 0;
        // The tick number starts at 0 and rises with each call, so after the loop it equals the
        // number of calls made: ticks 0 to 59 give 60. The bound of 200 ends the loop if nothing
        // is delivered.
        while (furnace.itemBuffer_output.itemCount == 0 && tick < 200) {
            base.tickUpdate(tick++, nullptr, nullptr);
        }
        EXPECT_EQ(tick, c.deliveredInTick) << c.furnace;
        EXPECT_EQ(furnace.itemBuffer_output.itemCount, c.delivered);
        // -1 means idle. The ore left in furnace 0 does not start the next run within the tick of
        // the delivery.
        EXPECT_EQ(furnace.ticksLeftForCurrentAction, -1);
        // A run counts once, also for furnace 1, whose run gives two plates.
        EXPECT_EQ(stats.getStatCounter(stats.statKey_baseStationXf), countedBefore + 1);
        // With its second ore left in place, furnace 0 would start another run while furnace 1 is
        // being measured.
        furnace.itemBuffer_input.removeItems(furnace.itemBuffer_input.itemCount);
        furnace.itemBuffer_output.removeItems(furnace.itemBuffer_output.itemCount);
    }
    // The hash stays the constant whatever the furnaces hold.
    EXPECT_EQ(base.calculateHash_entitySpecific(), 0x6084000000000001ull);
}

TEST_F(BaseStations, AFullOutputWaitsAtZeroUntilATakeFreesRoom) {
    BaseStationEntity& base = placeStation();
    BaseStationEntity::BaseStationFurnace& furnace = base.furnaces[0];
    // 100 plates are a whole stack, so there is no room for the one plate of this run.
    furnace.itemBuffer_output.addItems(plates, 100, false);
    furnace.itemBuffer_input.addItems(ore, 1, false);
    BaseStationPollingData record;
    for (uint64_t t = 0; t < 30; ++t) {
        base.tickUpdate(t, nullptr, nullptr);
        ASSERT_TRUE(baseStationEntity_queryPollingData(base.id, &record));
        EXPECT_EQ(record.activeFurnaces, 1);
    }
    // The run of 60 ticks ends with tick 59; ticks 60 to 69 find it finished but unable to
    // deliver.
    for (uint64_t t = 30; t < 70; ++t) {
        base.tickUpdate(t, nullptr, nullptr);
    }
    std::array<BaseStationFurnacePollingData, 2> entries{};
    ASSERT_TRUE(baseStationEntity_queryFurnacePollingData(base.id, entries.data(), 2));
    // 0 is a finished run waiting for room, unlike the -1 of an idle furnace. The ore was used at
    // the start of the run, so the input is empty, and a waiting furnace no longer counts as
    // active.
    EXPECT_EQ(entries[0].ticksLeftForCurrentAction, 0);
    EXPECT_EQ(entries[0].output.itemCount, 100);
    EXPECT_EQ(entries[0].input.itemCount, 0);
    EXPECT_EQ(entries[1].ticksLeftForCurrentAction, -1);
    ASSERT_TRUE(baseStationEntity_queryPollingData(base.id, &record));
    EXPECT_EQ(record.activeFurnaces, 0);
    EXPECT_EQ(record.isEnabled, 1);

    // The player takes what fits, and the delivery follows on the next tick.
    baseStationEntity_processFurnaceInteraction(LOCAL_PLAYER, base.id, 0, 0, 0);
    EXPECT_EQ(heldByPlayer(plates), 100u);
    base.tickUpdate(70, nullptr, nullptr);
    // The waiting plate arrives in the emptied slot, and with no ore left the furnace goes idle.
    EXPECT_EQ(furnace.itemBuffer_output.itemCount, 1);
    EXPECT_EQ(furnace.ticksLeftForCurrentAction, -1);
}

TEST_F(BaseStations, ThePlayerMovesOnlyWhatFits) {
    BaseStationEntity& base = placeStation();
    giveToPlayer(ore, 150);
    // The input slot holds one stack of 50.
    baseStationEntity_processFurnaceInteraction(LOCAL_PLAYER, base.id, 1, 1, ore->id);
    EXPECT_EQ(base.furnaces[1].itemBuffer_input.itemCount, 50);
    EXPECT_EQ(heldByPlayer(ore), 100u);
    // A wrong item for the furnace moves nothing.
    giveToPlayer(plates, 5);
    baseStationEntity_processFurnaceInteraction(LOCAL_PLAYER, base.id, 0, 1, plates->id);
    EXPECT_EQ(base.furnaces[0].itemBuffer_input.itemCount, 0);
    EXPECT_EQ(heldByPlayer(plates), 5u);

    // A take into a full inventory: message 1005, nothing moves.
    QuorInventory& inventory = localPlayer().inventory;
    // Both items are topped up. Ore alone could leave room on the stack of 5 plates, and the take
    // would then move some plates instead of being refused.
    inventory._addItemAtAnyPosition(ore, inventory.getFreeCapacityForItem(ore));
    inventory.markModified();
    base.furnaces[0].itemBuffer_output.addItems(plates, 100, false);
    inventory._addItemAtAnyPosition(plates, inventory.getFreeCapacityForItem(plates));
    inventory.markModified();
    const uint64_t platesHeld = heldByPlayer(plates);
    baseStationEntity_processFurnaceInteraction(LOCAL_PLAYER, base.id, 0, 0, 0);
    // The list holds this message alone, so neither the partial insert nor the wrong item before
    // it told the player anything.
    EXPECT_EQ(sentMessages(), std::vector<int32_t>{PlayerMessage::PICK_UP_INVENTORY_FULL});
    EXPECT_EQ(base.furnaces[0].itemBuffer_output.itemCount, 100);
    EXPECT_EQ(heldByPlayer(plates), platesHeld);
}

TEST_F(BaseStations, BadRequestsAreLoggedAndChangeNothing) {
    BaseStationEntity& base = placeStation();
    giveToPlayer(ore, 10);
    LogCapture log;
    baseStationEntity_processFurnaceInteraction(LOCAL_PLAYER, base.id, 2, 1, ore->id);
    baseStationEntity_processFurnaceInteraction(LOCAL_PLAYER + 1, base.id, 0, 1, ore->id);
    baseStationEntity_processFurnaceInteraction(LOCAL_PLAYER, base.id + 100, 0, 1, ore->id);
    baseStationEntity_processFurnaceInteraction(LOCAL_PLAYER, base.id, 0, 1, 424242);
    // A host boolean of 2 is no insert: a take from an empty output.
    baseStationEntity_processFurnaceInteraction(LOCAL_PLAYER, base.id, 0, 2, ore->id);
    // Five requests leave one message: the furnace index past 0 and 1 is logged, while the unknown
    // character, station and item and the empty take pass silently.
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "BaseStationEntity::baseStationEntity_processFurnaceInteraction: invalid furnace idx 2"});
    EXPECT_EQ(heldByPlayer(ore), 10u);
    EXPECT_EQ(base.furnaces[0].itemBuffer_input.itemCount, 0);

    std::array<BaseStationFurnacePollingData, 2> entries{};
    // 99 is a marker: if it is still there after the query, the entry was not written.
    entries[0].ticksLeftForCurrentAction = 99;
    log.lines.clear();
    // A wrong length still answers true, so the answer alone does not say that the entries were
    // filled.
    EXPECT_TRUE(baseStationEntity_queryFurnacePollingData(base.id, entries.data(), 1));
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"BaseStationEntity::populateFurnacePollingData: invalid furnace data length 1"});
    EXPECT_EQ(entries[0].ticksLeftForCurrentAction, 99);
    EXPECT_FALSE(baseStationEntity_queryFurnacePollingData(base.id + 100, entries.data(), 2));
    EXPECT_FALSE(baseStationEntity_queryPollingData(base.id, nullptr));

    // One recipe only, or a recipe without an item output: logged, the furnace never smelts.
    CraftingRecipe& nothingOut = recipe(9963, {{ore, 1}}, {}, 1000);
    station->typeSpecificData.baseStationData.vec_craftingRecipeIds = {smeltSlow->id};
    log.lines.clear();
    BaseStationEntity& bare = placeStation({6, 20, 4});
    EXPECT_EQ(log.count("BaseStationEntity::initializeNew: invalid recipe count!", 2), 1u);
    EXPECT_EQ(bare.furnaces[0].recipe, nullptr);
    // The recipe without an output comes first and falls to furnace 0. Furnace 1 gets a valid one,
    // which is why the message appears once.
    station->typeSpecificData.baseStationData.vec_craftingRecipeIds = {nothingOut.id, smeltSlow->id};
    log.lines.clear();
    BaseStationEntity& odd = placeStation({8, 20, 4});
    EXPECT_EQ(log.count("BaseStationEntity::BaseStationFurnace::initNew: invalid crafting recipe", 2), 1u);
    // Without a valid recipe the input slot accepts nothing: of the 3 ore offered, 0 arrive.
    odd.furnaces[0].itemBuffer_input.addItems(ore, 3, false);
    EXPECT_EQ(odd.furnaces[0].itemBuffer_input.itemCount, 0);
    for (uint64_t t = 0; t < 3; ++t) {
        odd.tickUpdate(t, nullptr, nullptr);
    }
    EXPECT_EQ(odd.furnaces[0].ticksLeftForCurrentAction, -1);
}

TEST_F(BaseStations, ALoadedStationGoesOnMidSmeltWithItsMaskCleared) {
    BaseStationEntity* base = &placeStation();
    base->furnaces[0].itemBuffer_input.addItems(ore, 3, false);
    // Ticks 0 to 19 use up 20 of the 60 ticks of the run, so the record carries 40.
    for (uint64_t t = 0; t < 20; ++t) {
        base->tickUpdate(t, nullptr, nullptr);
    }
    BaseStationEntityData record;
    base->fillSavegameRecord(record);
    demolishAndDelete(base);
    // The cast gives null if the factory builds another class for this type code, and the
    // assertion then stops the test before the pointer is used.
    base = dynamic_cast<BaseStationEntity*>(EntityFactory::createEntityFromSavegame(record, BuildableTypeCode::BASE_STATION));
    ASSERT_NE(base, nullptr);
    BaseStationPollingData polled;
    ASSERT_TRUE(baseStationEntity_queryPollingData(base->id, &polled));
    // The count of active furnaces is 0 right after loading, although furnace 0 is in the middle
    // of a run.
    EXPECT_EQ(polled.activeFurnaces, 0);
    EXPECT_EQ(base->furnaces[0].ticksLeftForCurrentAction, 40);
    EXPECT_EQ(base->furnaces[0].recipe, smeltSlow);
    uint64_t t = 20;
    while (base->furnaces[0].itemBuffer_output.itemCount == 0 && t < 100) {
        base->tickUpdate(t++, nullptr, nullptr);
    }
    // The loop goes on at tick 20, and the 40 ticks left end with the call for tick 59, so the
    // saved progress is neither lost nor counted twice.
    EXPECT_EQ(t, 60u);
    // This station came from the factory and not from placeStation, so the test removes it itself.
    demolishAndDelete(base);
}

}  // namespace
