// Greenhouses: growth time and yield, the double-output roll, loaders, polling and the
// savegame record.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "entities/EntityFactory.h"
#include "exports/ProductionExports.h"
#include "production/GreenhouseEntity.h"
#include "production/ProductionRecords.h"
#include "support/LogCapture.h"
#include "tests/production/ProductionTestSupport.h"

namespace {

// Builds one greenhouse template on top of the production world, and tests that need other
// settings change that template before they place a building. The tests write to the buffers
// directly or go through the loader methods, then call tickOnce with an explicit tick number, so
// time moves only as far as a test takes it.
class Greenhouses : public ProductionWorld {
protected:
    void SetUp() override {
        ProductionWorld::SetUp();
        // The seed is the one item here created with the GREENHOUSE flag. The stone lacks it,
        // which is what gets it refused as a seed later on.
        seed = &stackedItem(9801, "item_gh_seed", 100, 11, ItemFlag::GREENHOUSE);
        soil = &stackedItem(9802, "item_gh_soil", 50, 12);
        feed = &stackedItem(9803, "item_gh_feed", 50, 13);
        stone = &stackedItem(9804, "item_gh_stone", 50, 14);
        house = &poweredTemplate(8801, "bot_greenhouse", BuildableTypeCode::GREENHOUSE);
        auto& data = house->typeSpecificData.greenhouseData;
        data.growthTime = 1000;
        data.doubleYieldChancePercent = 0;
        // Input slot 0 belongs to the seed, so the listed inputs start at slot 1: soil goes to
        // slot 1, feed to slot 2. One growth uses 2 soil and 1 feed.
        data.vec_itemInputs = {{soil, 2}, {feed, 1}};
    }

    GreenhouseEntity& placeGreenhouse(Int3 p = {4, 20, 4}) { return placed<GreenhouseEntity>(*house, p); }

    // Seeds and three growths of inputs, put in by hand.
    static void stock(GreenhouseEntity& greenhouse, ItemTemplate* seedItem, uint16_t seeds, ItemTemplate* soilItem,
                      ItemTemplate* feedItem) {
        // The amounts match the default inputs: 6 soil is 3 x 2 and 3 feed is 3 x 1. With up to
        // three seeds, the seed count therefore decides how many growths run.
        greenhouse.itemBuffer_input[0].addItems(seedItem, seeds, false);
        greenhouse.itemBuffer_input[1].addItems(soilItem, 6, false);
        greenhouse.itemBuffer_input[2].addItems(feedItem, 3, false);
        // The slots were filled behind the building's back, so it is told through the callback
        // meant for changes by hand.
        greenhouse.itemBufferManualModificationCallback();
    }

    ItemTemplate* seed = nullptr;
    ItemTemplate* soil = nullptr;
    ItemTemplate* feed = nullptr;
    ItemTemplate* stone = nullptr;
    BuildableObjectTemplate* house = nullptr;
};

// Tick 0 starts the growth without adding progress, and ticks 1 to 61 add 10000 each. After 60 of
// them 600000 is still 2 short of 600002, so the growth ends on the 61st with 610000.
TEST_F(Greenhouses, EveryGrowthTakes61TicksAndYieldsByItsChance) {
    struct Case {
        int32_t chancePercent;
        uint16_t perGrowth;
    };
    const Case cases[] = {{0, 1}, {100, 2}};
    int32_t column = 0;
    for (const Case& c : cases) {
        // The chance sits in the shared template, so changing it here would also affect the
        // greenhouse of the case before. That one is not ticked any more.
        house->typeSpecificData.greenhouseData.doubleYieldChancePercent = c.chancePercent;
        GreenhouseEntity& greenhouse = placeGreenhouse({4 + 2 * column++, 20, 4});
        stock(greenhouse, seed, 3, soil, feed);
        std::vector<uint64_t> finishes;
        uint16_t held = 0;
        for (uint64_t t = 0; t < 200; ++t) {
            tickOnce(greenhouse, t);
            // Inputs are taken when a growth starts, not when it ends: after tick 0 soil is down
            // from 6 to 4 and feed from 3 to 2.
            if (t == 0) {
                EXPECT_EQ(greenhouse.tickProgressTotal, 600002);
                EXPECT_EQ(greenhouse.seedItemTemplate, seed);
                EXPECT_EQ(greenhouse.itemBuffer_input[1].itemCount, 4);
                EXPECT_EQ(greenhouse.itemBuffer_input[2].itemCount, 2);
            }
            // Nothing takes items out during the loop, so a changed output count marks a finish,
            // and the difference is the yield of that growth.
            if (greenhouse.itemBuffer_output.itemCount != held) {
                EXPECT_EQ(greenhouse.itemBuffer_output.itemCount - held, c.perGrowth);
                held = greenhouse.itemBuffer_output.itemCount;
                finishes.push_back(t);
            }
        }
        // No carry-over: each growth restarts at 0 and takes 61 ticks.
        EXPECT_EQ(finishes, (std::vector<uint64_t>{61, 122, 183})) << c.chancePercent;
        EXPECT_EQ(greenhouse.itemBuffer_output.itemTemplate, seed);
        // The third growth used the last seed at tick 122 and finished at 183. The greenhouse then
        // reports the missing seed and leaves the simulation list, while its output is still on
        // offer to loaders.
        EXPECT_EQ(greenhouse.errorState, GreenhouseError::NO_SEED);
        EXPECT_EQ(greenhouse.isInSimulationIterationList, 0);
        EXPECT_EQ(greenhouse.loaderInterface.outputLoaderState, 1);
    }
}

TEST_F(Greenhouses, TheRollOfTheFirstFinishAttemptSurvivesABlockedOutput) {
    // ((T * 77529811) ^ 0xb0898b9) % 100, on unsigned 64 bits.
    for (uint64_t t : {0ull, 61ull, 1000ull, 0xFFFFFFFFFFFFull}) {
        // For tick 0 only the constant is left: 185112761 % 100 = 61. For the largest tick the
        // product no longer fits in 64 bits, so that case also pins the wrap-around.
        EXPECT_EQ(GreenhouseEntity::doubleOutputRoll(t),
                  static_cast<int64_t>(((t * 77529811ull) ^ 0xb0898b9ull) % 100))
            << t;
    }
    // 61 * 77529811 = 4729318471, the XOR turns it into 4612371710, and the remainder is 10. The
    // chance set below is therefore 11.
    const int64_t rollAt61 = GreenhouseEntity::doubleOutputRoll(61);
    // A chance just above the roll of tick 61 gives 2 there.
    house->typeSpecificData.greenhouseData.doubleYieldChancePercent = static_cast<int32_t>(rollAt61) + 1;
    GreenhouseEntity& greenhouse = placeGreenhouse();
    stock(greenhouse, seed, 1, soil, feed);
    // Room for one more only.
    greenhouse.itemBuffer_output.addItems(seed, 199, false);
    // Ticks 0 to 61, so the last one is the first attempt to finish. It wants to add 2 to the 199
    // already there, and 201 does not fit.
    for (uint64_t t = 0; t < 62; ++t) {
        tickOnce(greenhouse, t);
    }
    EXPECT_EQ(greenhouse.errorState, GreenhouseError::OUTPUT_BLOCKED);
    // A blocked finish keeps the growth and its seed. Only the handover of the output is tried
    // again.
    EXPECT_TRUE(greenhouse.isInternallyProducing);
    EXPECT_EQ(greenhouse.doubleOutputRandomNumber, rollAt61);
    EXPECT_EQ(greenhouse.isInSimulationIterationList, 0);
    GreenhousePollingData record;
    // With no entry arrays and sizes of 0 the call still succeeds and fills the record alone.
    ASSERT_TRUE(greenhouseEntity_queryPollingData(greenhouse.id, &record, nullptr, 0, nullptr, 0));
    EXPECT_EQ(record.errorState, GreenhouseError::OUTPUT_BLOCKED);
    EXPECT_EQ(record.isInternallyProducing, 1);
    EXPECT_EQ(record.seedItemId, seed->id);
    // Progress is reported unclamped, so a blocked growth shows slightly more than 1.
    EXPECT_FLOAT_EQ(record.progress, 610000.0f / 600002.0f);

    // A loader takes one; the retry much later keeps the roll of tick 61.
    ASSERT_TRUE(greenhouse.loader_canRemoveItem(seed));
    // Two removals bring the output from 199 to 197, and the double yield brings it back to 199.
    greenhouse.loader_removeItem(seed);
    greenhouse.loader_removeItem(seed);
    // A fresh roll at tick 500 would be 13, which is not below the chance of 11, and would give a
    // single item and a count of 198. Only the kept roll of 10 leads to 199.
    tickOnce(greenhouse, 500);
    EXPECT_EQ(greenhouse.itemBuffer_output.itemCount, 199);
    // -1 means that no roll is held, so the next growth makes its own at its first finish attempt.
    EXPECT_EQ(greenhouse.doubleOutputRandomNumber, -1);
    EXPECT_EQ(greenhouse.seedItemTemplate, nullptr);
}

TEST_F(Greenhouses, LoadersKeepThreeSeedsAndThreeGrowthsOfInputs) {
    GreenhouseEntity& greenhouse = placeGreenhouse();
    // The slot itself could hold 200 seeds. The limit of 3 tested below belongs to the loader
    // path, not to the slot.
    EXPECT_EQ(greenhouse.itemBuffer_input[0].maxItemCount, 200);
    EXPECT_EQ(greenhouse.itemBuffer_input[3].flags, 0x81);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(greenhouse.loader_tryAddItem(seed));
    }
    EXPECT_FALSE(greenhouse.loader_tryAddItem(seed));
    EXPECT_EQ(greenhouse.itemBuffer_input[0].itemCount, 3);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(greenhouse.loader_tryAddItem(soil));
    }
    // The limit is three growths' worth: 3 x 2 soil here and 3 x 1 feed below. The stone is turned
    // down for another reason, as no slot is locked to it.
    EXPECT_FALSE(greenhouse.loader_tryAddItem(soil));
    EXPECT_FALSE(greenhouse.loader_tryAddItem(stone));
    // The input side asks for items as long as one input is below its limit. Here feed is still
    // missing, and the state drops to 0 once the third feed is in.
    EXPECT_EQ(greenhouse.loaderInterface.inputLoaderState, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(greenhouse.loader_tryAddItem(feed));
    }
    EXPECT_EQ(greenhouse.loaderInterface.inputLoaderState, 0);
    // Nothing to take: logged.
    LogCapture log;
    greenhouse.loader_removeItem(seed);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"GreenhouseEntity::loader_removeItem: tryRemoveItem failed."});
}

TEST_F(Greenhouses, ANonSeedOrNoPowerStopsTheGrowth) {
    GreenhouseEntity& wrong = placeGreenhouse({4, 20, 4});
    // A stone moved into the seed slot by hand, past its lock.
    wrong.itemBuffer_input[0].itemTemplate = stone;
    wrong.itemBuffer_input[0].itemCount = 1;
    wrong.itemBufferManualModificationCallback();
    LogCapture log;
    tickOnce(wrong, 0);
    EXPECT_EQ(wrong.errorState, GreenhouseError::NO_SEED);
    EXPECT_EQ(log.count("GreenhouseEntity::tryStartProduction: item item_gh_stone is not allowed!", 1), 1u);

    GreenhouseEntity& dark = placeGreenhouse({6, 20, 4});
    // Seed and inputs are all present, so NO_POWER cannot be mistaken for a missing item.
    stock(dark, seed, 1, soil, feed);
    tickOnce(dark, 0);
    settleGrid(0);
    for (uint64_t t = 1; t < 4; ++t) {
        tickOnce(dark, t);
        EXPECT_EQ(dark.errorState, GreenhouseError::NO_POWER);
    }
    // It stays awake without power.
    EXPECT_EQ(dark.isInSimulationIterationList, 1);
    EXPECT_EQ(dark.tickProgress, 0);
}

TEST_F(Greenhouses, PollingListsTheUsedInputsThenTheOutput) {
    GreenhouseEntity& greenhouse = placeGreenhouse();
    stock(greenhouse, seed, 2, soil, feed);
    greenhouse.itemBuffer_output.addItems(seed, 5, false);
    std::array<ItemBufferPollingData, 6> entries{};
    // Marker values for the two entries behind the used ones. Three inputs and the output fill
    // entries 0 to 3, so these must come back unchanged.
    entries[4].itemCount = 777;
    entries[5].itemCount = 778;
    GreenhousePollingData record;
    ASSERT_TRUE(greenhouseEntity_queryPollingData(greenhouse.id, &record, entries.data(), 6, nullptr, 0));
    EXPECT_EQ(entries[0].itemCount, 2);
    EXPECT_EQ(entries[1].lockedRunningIdx, soil->runningIdx);
    EXPECT_EQ(entries[2].itemCount, 3);
    // The output follows the last used input directly, at index 3, and not at a fixed index 5.
    EXPECT_EQ(entries[3].itemCount, 5);
    EXPECT_EQ(entries[3].lockedCategory, CategoryLockKind::GREENHOUSE);
    EXPECT_EQ(entries[4].itemCount, 777);
    EXPECT_EQ(entries[5].itemCount, 778);
    // No tick has run yet, so the seed is still in its slot and no growth has claimed it.
    EXPECT_EQ(record.seedItemId, 0u);

    // Two entries: logged, two written (ASan watches).
    auto few = std::make_unique<ItemBufferPollingData[]>(2);
    LogCapture log;
    ASSERT_TRUE(greenhouseEntity_queryPollingData(greenhouse.id, &record, few.get(), 2, nullptr, 0));
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{
                  "GreenhouseEntity::populatePollingData: invalid item buffer array size ( 2 ), needs to be 6!"});
    EXPECT_EQ(few[1].itemCount, 6);
    EXPECT_FALSE(greenhouseEntity_queryPollingData(greenhouse.id + 100, &record, nullptr, 0, nullptr, 0));
}

TEST_F(Greenhouses, FiveItemInputsAreLoggedAndTheFifthLeftOut) {
    ItemTemplate& extra = stackedItem(9805, "item_gh_extra", 50, 15);
    house->typeSpecificData.greenhouseData.vec_itemInputs = {{soil, 1}, {feed, 1}, {stone, 1}, {&extra, 1}, {seed, 1}};
    // The capture has to exist before the greenhouse is placed, because the message is logged
    // during its initialization.
    LogCapture log;
    GreenhouseEntity& greenhouse = placeGreenhouse();
    EXPECT_EQ(log.count("GreenhouseEntity::initializeNew: invalid item buffer array size, needs to be 6!", 2), 1u);
    // The seed slot and four inputs fill all five input slots, so the fourth input ends up in slot
    // 4 and the fifth has no place. The output then moves to entry 5.
    EXPECT_EQ(greenhouse.itemBuffer_input[4].lockedTemplate, &extra);
    std::array<ItemBufferPollingData, 6> entries{};
    GreenhousePollingData record;
    ASSERT_TRUE(greenhouseEntity_queryPollingData(greenhouse.id, &record, entries.data(), 6, nullptr, 0));
    EXPECT_EQ(entries[5].lockedCategory, CategoryLockKind::GREENHOUSE);
}

TEST_F(Greenhouses, AnElementInputTakesTheFirstInputBoxAndIsConsumedAtTheStart) {
    house->hasFluidBoxManager = true;
    // Box 0 is added with false and box 1 with true. Only box 1 may receive the water filter,
    // which shows that the choice goes by the kind of box and not by its index.
    addIOBox(*house, false, 10.0f, 1.0f, {});
    addIOBox(*house, true, 10.0f, 1.0f, {});
    house->typeSpecificData.greenhouseData.vec_elementInputs = {{water, 50000}};
    GreenhouseEntity& greenhouse = placeGreenhouse();
    IOFluidBox& input = ioBoxOf(&greenhouse, 1);
    EXPECT_EQ(input.filter.element, water);
    EXPECT_EQ(ioBoxOf(&greenhouse, 0).filter.element, nullptr);
    stock(greenhouse, seed, 1, soil, feed);
    // One growth needs 5 litres, given as 50000 in the template. 4 is too little, and 6 leaves 1
    // once the growth has started.
    input.content_l = 4.0f;
    tickOnce(greenhouse, 0);
    EXPECT_FALSE(greenhouse.isInternallyProducing);
    // Waiting for fluid it sleeps; the box's transfer wakes it.
    EXPECT_EQ(greenhouse.isInSimulationIterationList, 0);
    input.content_l = 6.0f;
    // Setting content_l tells the building nothing. The callback reports box 1 and the 2 litres
    // that were added.
    greenhouse.iofbModificationCallback(1, water, 2.0f);
    tickOnce(greenhouse, 1);
    EXPECT_TRUE(greenhouse.isInternallyProducing);
    EXPECT_FLOAT_EQ(input.content_l, 1.0f);
}

TEST_F(Greenhouses, ASavedGreenhouseGoesOnWithTheSameHashes) {
    house->typeSpecificData.greenhouseData.doubleYieldChancePercent = 50;
    GreenhouseEntity* greenhouse = &placeGreenhouse();
    stock(*greenhouse, seed, 3, soil, feed);
    uint64_t t = 0;
    // After ticks 0 to 89 the first growth is done and the second, started at tick 61, is under
    // way. The record thus holds a growth in progress, not an idle building.
    for (; t < 90; ++t) {
        tickOnce(*greenhouse, t);
    }
    GreenhouseEntityData record;
    greenhouse->fillSavegameRecord(record);
    // The grid is recorded at the same tick as the building. Taken after the loop below, it would
    // belong to a later state than the record.
    const BuildingPartChunkGroupData grid = recordGrid();
    const std::vector<uint8_t> bytes = packSavegameRecord(record);
    GreenhouseEntityData read;
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), read, error)) << error;
    EXPECT_EQ(read.itemBuffer_input.vec_slots.size(), 5u);
    EXPECT_EQ(read.seedItemTemplateId, seed->id);

    std::vector<uint64_t> before;
    // The 150 ticks run from 90 to 239 and cover the finishes at 122 and 183 as well as the stop
    // afterwards. The yield roll depends on the tick number, so both runs must use the same ticks.
    for (uint64_t u = t; u < t + 150; ++u) {
        tickOnce(*greenhouse, u);
        before.push_back(greenhouse->calculateHash(nullptr));
    }
    // The original goes first, so the restored greenhouse does not meet it on the same spot. The
    // grid is put back before the building that relies on it.
    demolishAndDelete(greenhouse);
    restoreGrid(grid);
    greenhouse = dynamic_cast<GreenhouseEntity*>(EntityFactory::createEntityFromSavegame(read, BuildableTypeCode::GREENHOUSE));
    ASSERT_NE(greenhouse, nullptr);
    std::vector<uint64_t> after;
    for (uint64_t u = t; u < t + 150; ++u) {
        tickOnce(*greenhouse, u);
        after.push_back(greenhouse->calculateHash(nullptr));
    }
    EXPECT_EQ(after, before);
    demolishAndDelete(greenhouse);
}

}  // namespace
