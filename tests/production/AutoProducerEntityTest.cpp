// Auto producers: the recipe their input item picks, their error states, the tag lock,
// quick insert, polling, upgrade and savegame record.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "entities/EntityFactory.h"
#include "exports/EntityExports.h"
#include "exports/ProductionExports.h"
#include "production/AutoProducerEntity.h"
#include "production/ProductionRecords.h"
#include "support/LogCapture.h"
#include "tests/production/ProductionTestSupport.h"

namespace {

// Runs auto producers tick by tick, from the first item put in to a finished craft, and checks
// what stops them on the way. A producer has no recipe of its own: its template names a crafting
// tag, and the item in the input slot lists the recipe it stands for under that tag. The fixture
// registers the tag, the items and the recipes first, since placing a building reads the tag.
// Items reach the input either through the loader, which applies the category lock, or directly
// into the buffer followed by the modification callback, which tells the producer about the
// change.
constexpr uint64_t SMELTER_TAG = 0xA100;

class AutoProducers : public ProductionWorld {
protected:
    void SetUp() override {
        ProductionWorld::SetUp();
        auto tag = std::make_unique<CraftingTag>();
        tag->id = SMELTER_TAG;
        tag->identifier = "smelter";
        // This index turns up again as the input slot's lock value and in the first polling entry.
        tag->runningIdx = 7;
        // The raw pointer is taken before the move, since the local owner is empty afterwards.
        smelterTag = tag.get();
        templateManager->registerCraftingTag(std::move(tag));
        ore = &stackedItem(9701, "item_ap_ore", 50, 3);
        plate = &stackedItem(9702, "item_ap_plate", 100, 4);
        sand = &stackedItem(9703, "item_ap_sand", 50, 5);
        glass = &stackedItem(9704, "item_ap_glass", 50, 6);
        alloy = &stackedItem(9705, "item_ap_alloy", 50, 7);
        smelt = &recipe(9711, {{ore, 1}}, {{plate, 1}}, 1000);
        melt = &recipe(9712, {{sand, 2}}, {{glass, 1}}, 500);
        // Has two item inputs, which an auto producer with its single input slot refuses. It is
        // registered under alloy so that the refusal can be provoked.
        mix = &recipe(9713, {{alloy, 1}, {ore, 1}}, {{plate, 1}}, 1000);
        // The link runs from the item to the recipe, one entry per item. Ore leads to smelt
        // although mix uses ore as well, because mix is entered under alloy.
        for (auto [item, made] : {std::pair{ore, smelt}, std::pair{sand, melt}, std::pair{alloy, mix}}) {
            item->vec_autoProducerRecipes.push_back({SMELTER_TAG, made->id, made, smelterTag});
        }
        smelter = &poweredTemplate(8711, "bot_auto_smelter", BuildableTypeCode::AUTO_PRODUCER);
        smelter->typeSpecificData.autoProducerData = {10000, -1, SMELTER_TAG};
    }

    AutoProducerEntity& placeSmelter(Int3 p = {4, 20, 4}) { return placed<AutoProducerEntity>(*smelter, p); }

    // Ticks from t until the producer's first output slot holds count items (at most limit ticks).
    static uint64_t tickUntilMade(AutoProducerEntity& producer, uint64_t t, uint16_t count, uint64_t limit = 400) {
        // Returns the first tick that has not run yet, so the result can be passed on as the next
        // start. It looks at output slot 0 and stops quietly at the limit, so callers must check
        // the tick or the count themselves.
        for (uint64_t end = t + limit; t < end && producer.itemBuffer_output[0].itemCount < count; ++t) {
            tickOnce(producer, t);
        }
        return t;
    }

    CraftingTag* smelterTag = nullptr;
    ItemTemplate* ore = nullptr;
    ItemTemplate* plate = nullptr;
    ItemTemplate* sand = nullptr;
    ItemTemplate* glass = nullptr;
    ItemTemplate* alloy = nullptr;
    CraftingRecipe* smelt = nullptr;
    CraftingRecipe* melt = nullptr;
    CraftingRecipe* mix = nullptr;
    BuildableObjectTemplate* smelter = nullptr;
};

TEST_F(AutoProducers, TheFirstUsableItemPicksTheRecipeAndCraftsIt) {
    AutoProducerEntity& producer = placeSmelter();
    EXPECT_EQ(producer.loaderInterface.inputLoaderState, 1);
    EXPECT_EQ(producer.itemBuffer_input.lockedCategory, CategoryLockKind::AUTO_PRODUCER_TAG);
    EXPECT_EQ(producer.itemBuffer_input.genericData01, 7);
    // Plates belong to no recipe of the tag: the category lock refuses them.
    EXPECT_FALSE(producer.loader_tryAddItem(plate));
    ASSERT_TRUE(producer.loader_tryAddItem(ore));
    ASSERT_TRUE(producer.loader_tryAddItem(ore));
    // The slot holds one kind only.
    EXPECT_FALSE(producer.loader_tryAddItem(sand));

    // This tick does the whole start: it picks the recipe from the ore, locks the output slot to
    // plates and begins the craft. Progress follows from tick 11 on.
    tickOnce(producer, 10);
    EXPECT_EQ(producer.craftingRecipe, smelt);
    EXPECT_TRUE(producer.isInternallyProducing);
    EXPECT_EQ(producer.tickIdActionStarted, 10u);
    // A tick at full power adds 10000, so 60 ticks reach 600000 and fall 2 short; the 61st
    // finishes the craft.
    EXPECT_EQ(producer.tickProgressTotal, 600002);
    EXPECT_EQ(producer.itemBuffer_output[0].lockedTemplate, plate);
    EXPECT_EQ(producer.itemBuffer_output[0].maxItemCount, 100);
    EXPECT_EQ(producer.itemBuffer_output[1].flags, 0x81);
    // 61 ticks of progress; the excess carries into the second craft, which takes 60.
    EXPECT_EQ(tickUntilMade(producer, 11, 1), 72u);
    // The first craft ends at 610000, which leaves 9998 over. With that start, 59 ticks give
    // 599998 and the 60th passes 600002, so ticks 72 to 131 are needed.
    EXPECT_EQ(tickUntilMade(producer, 72, 2), 132u);
    EXPECT_EQ(producer.loaderInterface.outputLoaderState, 1);
    EXPECT_EQ(producer.loader_getRemovableItem(), plate);
    EXPECT_TRUE(producer.loader_canRemoveItem(plate));
    producer.loader_removeItem(plate);
    EXPECT_EQ(producer.itemBuffer_output[0].itemCount, 1);

    // With the input gone it sleeps, errorState 1.
    tickOnce(producer, 132);
    EXPECT_EQ(producer.errorState, AutoProducerError::NO_USABLE_INPUT);
    EXPECT_EQ(producer.isInSimulationIterationList, 0);
}

// Provokes one start failure per row and repeats the tick to show that the error stays and that
// neither items nor progress are lost. Each row gets its own producer, two cells along, so the
// earlier ones do not disturb it.
TEST_F(AutoProducers, EachFailedStartShowsItsErrorAndLosesNothing) {
    struct Case {
        const char* what;
        ItemTemplate* firstItem;
        // Put in after the first item's recipe was chosen (null: none).
        ItemTemplate* secondItem;
        fpm satisfaction;
        uint8_t errorState;
    };
    const Case cases[] = {
        {"empty", nullptr, nullptr, 10000, AutoProducerError::NO_USABLE_INPUT},
        {"two item inputs", alloy, nullptr, 10000, AutoProducerError::NO_USABLE_INPUT},
        {"outputs not empty", ore, sand, 10000, AutoProducerError::OUTPUTS_NOT_EMPTY},
        {"no power", ore, nullptr, 0, AutoProducerError::NO_POWER},
    };
    int32_t column = 0;
    for (const Case& c : cases) {
        AutoProducerEntity& producer = placeSmelter({4 + 2 * column++, 20, 4});
        LogCapture log;
        if (c.firstItem != nullptr) {
            producer.itemBuffer_input.addItems(c.firstItem, 2, false);
            producer.itemBufferManualModificationCallback();
        }
        if (c.secondItem != nullptr) {
            // Picks smelt and takes one ore for the craft. The rest of the ore is removed next, so
            // exactly this craft finishes and the slot is free for the second item.
            tickOnce(producer, 0);
            // The craft of the first item finishes; its output sits in slot 0 and another
            // item's leftovers in slot 3.
            producer.itemBuffer_input.removeItems(producer.itemBuffer_input.itemCount);
            tickUntilMade(producer, 1, 1);
            producer.itemBuffer_output[0].removeItems(1);
            // The plate is gone, but four glass in another slot are enough to block a change of
            // recipe: the outputs must be empty before sand can replace smelt with melt.
            producer.itemBuffer_output[3].addItems(glass, 4, false);
            producer.itemBuffer_input.addItems(c.secondItem, 4, false);
            producer.itemBufferManualModificationCallback();
        }
        if (c.satisfaction == 0) {
            tickOnce(producer, 0);
            // Puts the grid's satisfaction at 0 after the producer has had a tick at full power.
            // The closing settleGrid at the end of the loop body restores full power for the next
            // row.
            settleGrid(0);
        }
        // Read after the preparation, so progress made there does not count; the two ticks below
        // must add nothing.
        const int64_t progress = producer.tickProgress;
        for (uint64_t t = 100; t < 102; ++t) {
            // A failed start can put the producer to sleep, so it is woken before both ticks to
            // make it try again.
            producer.setEntitySimulationState(SleepBit::HAS_WORK, true);
            tickOnce(producer, t);
            EXPECT_EQ(producer.errorState, c.errorState) << c.what;
        }
        EXPECT_EQ(producer.tickProgress, progress) << c.what;
        if (c.firstItem == alloy) {
            // Two ticks, two attempts, two warnings: the refusal is reported again at each try,
            // and both alloys stay in the slot.
            EXPECT_EQ(log.count("AutoProducerEntity::tryStartProduction: item item_ap_alloy is not allowed!", 1), 2u);
            EXPECT_EQ(producer.craftingRecipe, nullptr);
            EXPECT_EQ(producer.itemBuffer_input.itemCount, 2);
        }
        if (c.secondItem != nullptr) {
            // The old recipe stays selected and the four sand stay in the slot while the glass is
            // in the way.
            EXPECT_EQ(producer.craftingRecipe, smelt);
            EXPECT_EQ(producer.itemBuffer_input.itemCount, 4);
            EXPECT_EQ(producer.itemBuffer_output[3].itemCount, 4);
            // Emptied, the outputs let the new item switch the recipe.
            producer.itemBuffer_output[3].removeItems(4);
            producer.itemBufferManualModificationCallback();
            tickOnce(producer, 102);
            EXPECT_EQ(producer.craftingRecipe, melt);
            // Melt takes two sand per craft, so starting it leaves two of the four.
            EXPECT_EQ(producer.itemBuffer_input.itemCount, 2);
            EXPECT_EQ(producer.itemBuffer_output[0].lockedTemplate, glass);
        }
        settleGrid(QZ_FPM_BASE);
    }
}

TEST_F(AutoProducers, TheTagIndexLocksTheInputUpTo255) {
    struct Case {
        int32_t runningIdx;
        bool registered;
        uint8_t locked;
        const char* error;
    };
    // The lock value is a single byte, so 255 is the highest index it can hold. For 256 the
    // expected lock is 0, the same value a plain cut to eight bits would give, so the logged error
    // is what shows that the index was refused.
    const Case cases[] = {
        {255, true, 255, nullptr},
        {256, true, 0,
         "AutoProducerEntity::initializeNew: bot_auto_smelter has crafting tag which has a too high running idx, game "
         "lacks support for more than 256 crafting tags!"},
        {0, false, 0, "AutoProducerEntity::initializeNew: bot_auto_smelter has crafting tag which is invalid!"},
    };
    int32_t column = 0;
    for (const Case& c : cases) {
        smelter->typeSpecificData.autoProducerData.craftingTagId = c.registered ? SMELTER_TAG : 0xDEAD;
        if (c.registered) {
            auto tag = std::make_unique<CraftingTag>();
            tag->id = SMELTER_TAG;
            tag->identifier = "smelter";
            tag->runningIdx = c.runningIdx;
            // Replaces the tag under the same id with one that has the row's index. This has to
            // happen before the smelter is placed, because the lock is set up when the building is
            // made.
            smelterTag = templateManager->umap_craftingTags.insertOrAssign(std::move(tag));
        }
        LogCapture log;
        AutoProducerEntity& producer = placeSmelter({4 + 2 * column++, 20, 4});
        EXPECT_EQ(producer.itemBuffer_input.genericData01, c.locked) << c.runningIdx;
        EXPECT_EQ(log.count(c.error != nullptr ? c.error : "none", 2), c.error != nullptr ? 1u : 0u) << c.runningIdx;
        if (!c.registered) {
            // Without its tag no item finds a recipe.
            producer.itemBuffer_input.addItems(ore, 1, false);
            producer.itemBufferManualModificationCallback();
            tickOnce(producer, 0);
            EXPECT_EQ(producer.errorState, AutoProducerError::NO_USABLE_INPUT);
            EXPECT_EQ(producer.craftingRecipe, nullptr);
        }
    }
}

// Quick insert depends on a chosen recipe, so the test runs it once before and once after the
// first ore has picked one. The second half goes through the exported handlers, which take ids,
// and also covers quick take.
TEST_F(AutoProducers, QuickInsertTakesOnlyTheRecipeInput) {
    AutoProducerEntity& producer = placeSmelter();
    giveToPlayer(ore, 120);
    // No recipe yet: nothing moves, the local player hears 1029.
    EXPECT_FALSE(producer.eventHandler_quickInsert(&localPlayer()));
    EXPECT_EQ(sentMessages(), std::vector<int32_t>{PlayerMessage::AUTO_PRODUCER_WITHOUT_RECIPE});
    EXPECT_EQ(heldByPlayer(ore), 120u);

    // This ore picks the recipe and is used up by the craft that starts in the same tick. The slot
    // is therefore empty when the player inserts: 120 minus a full stack of 50 leaves 70.
    producer.itemBuffer_input.addItems(ore, 1, false);
    producer.itemBufferManualModificationCallback();
    tickOnce(producer, 0);
    ASSERT_EQ(producer.craftingRecipe, smelt);
    buildableEntity_quickInsertHandler(producer.id, LOCAL_PLAYER);
    // One stack of 50 fits.
    EXPECT_EQ(producer.itemBuffer_input.itemCount, 50);
    EXPECT_EQ(heldByPlayer(ore), 70u);

    tickUntilMade(producer, 1, 1);
    buildableEntity_quickTakeHandler(producer.id, LOCAL_PLAYER);
    EXPECT_EQ(heldByPlayer(plate), 1u);
    EXPECT_EQ(producer.itemBuffer_output[0].itemCount, 0);
}

TEST_F(AutoProducers, PollingShowsTheInputFirstEvenWhenEmpty) {
    AutoProducerEntity& producer = placeSmelter();
    AutoProducerPollingData record;
    // Nine entries are one for the input and eight for the outputs. Entry 0 is the input, so
    // output slot 0 is found in entry 1.
    std::array<ItemBufferPollingData, 9> entries{};
    ASSERT_TRUE(autoProducerEntity_queryPollingData(producer.id, &record, entries.data(), 9, nullptr, 0));
    EXPECT_EQ(record.recipeId, 0u);
    // An empty slot reports item index -1, yet its category lock and tag index are still filled
    // in.
    EXPECT_EQ(entries[0].itemRunningIdx, -1);
    EXPECT_EQ(entries[0].itemCount, 0);
    EXPECT_EQ(entries[0].lockedRunningIdx, 7);
    EXPECT_EQ(entries[0].lockedCategory, CategoryLockKind::AUTO_PRODUCER_TAG);
    EXPECT_EQ(entries[1].flags, 0x01);
    EXPECT_EQ(entries[8].flags, 0x81);

    producer.itemBuffer_input.addItems(ore, 3, false);
    producer.itemBufferManualModificationCallback();
    // Tick 0 takes one of the three ores and starts the craft; the other 30 ticks add 10000 each.
    // That gives the 300000 of 600002 and the two ores checked below.
    for (uint64_t t = 0; t < 31; ++t) {
        tickOnce(producer, t);
    }
    ASSERT_TRUE(autoProducerEntity_queryPollingData(producer.id, &record, entries.data(), 9, nullptr, 0));
    EXPECT_EQ(record.recipeId, smelt->id);
    EXPECT_EQ(record.isInternallyProducing, 1);
    EXPECT_EQ(record.errorState, 0);
    EXPECT_FLOAT_EQ(record.progress, 300000.0f / 600002.0f);
    EXPECT_EQ(entries[0].itemCount, 2);
    EXPECT_EQ(entries[1].lockedRunningIdx, plate->runningIdx);

    // Five entries where nine are due: logged, five written (ASan watches).
    auto few = std::make_unique<ItemBufferPollingData[]>(5);
    LogCapture log;
    // A short array does not make the query fail: it still answers true and fills the entries that
    // fit, the input first.
    ASSERT_TRUE(autoProducerEntity_queryPollingData(producer.id, &record, few.get(), 5, nullptr, 0));
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "AutoProducerEntity::populatePollingData: invalid item buffer array size, needs to "
                                  "be 9!"});
    EXPECT_EQ(few[0].itemCount, 2);

    // Unknown id, another building's id, a null record: false, nothing written.
    BuildableEntity* pipeCell = place(*pipe, {8, 20, 4});
    ASSERT_NE(pipeCell, nullptr);
    log.lines.clear();
    EXPECT_FALSE(autoProducerEntity_queryPollingData(producer.id + 100, &record, nullptr, 0, nullptr, 0));
    EXPECT_FALSE(autoProducerEntity_queryPollingData(pipeCell->id, &record, nullptr, 0, nullptr, 0));
    EXPECT_FALSE(autoProducerEntity_queryPollingData(producer.id, nullptr, entries.data(), 9, nullptr, 0));
    // Of the three refused calls, the one with the pipe's id is the one that logs this text, so
    // the count must be 1.
    EXPECT_EQ(log.count("autoProducerEntity_queryPollingData: entity " + std::to_string(pipeCell->id) +
                            " is not an auto producer",
                        2),
              1u);
}

TEST_F(AutoProducers, AnUpgradeKeepsRecipeInputOutputsAndFuel) {
    BuildableObjectTemplate& burner = poweredTemplate(8712, "bot_auto_burner", BuildableTypeCode::AUTO_PRODUCER);
    burner.typeSpecificData.autoProducerData = {10000, -1, SMELTER_TAG};
    // Switched off because the energy grid would win over solid fuel if both flags were set, and
    // the producer would have no fuel slot to carry over.
    burner.hasEnergyGridManager = false;
    burner.hasFuelManagerSolid = true;
    ItemTemplate& coal = stackedItem(9706, "item_ap_coal", 50, 8, ItemFlag::SOLID_FUEL);
    AutoProducerEntity& old = placed<AutoProducerEntity>(burner, {4, 20, 4});
    old.itemBuffer_input.addItems(ore, 1, false);
    old.itemBufferManualModificationCallback();
    tickOnce(old, 0);
    ASSERT_EQ(old.craftingRecipe, smelt);
    // The first ore is already inside the running craft, so these six are the whole input. The
    // upgraded producer must then show 6, not 7.
    old.itemBuffer_input.addItems(ore, 6, false);
    old.itemBuffer_output[0].addItems(plate, 9, false);
    ASSERT_TRUE(old.loader_tryAddItem(&coal));
    // Takes its copy here, so everything to be carried over must be in the old producer by now.
    AutoProducerEntity::UpgradeData data(old);

    AutoProducerEntity& made = placed<AutoProducerEntity>(burner, {6, 20, 4});
    data.applyTo(made);
    EXPECT_EQ(made.craftingRecipe, smelt);
    EXPECT_EQ(made.itemBuffer_input.itemCount, 6);
    EXPECT_EQ(made.itemBuffer_output[0].itemCount, 9);
    EXPECT_EQ(made.powerConsumerManager.getFMS() != nullptr, true);
    EXPECT_EQ(static_cast<FuelManagerSolid*>(made.powerConsumerManager.getFMS())->itemBuffer_fuel.itemCount, 1);
    EXPECT_EQ(made.loaderInterface.outputLoaderState, 1);
    // The slots and the recipe come across, but not the craft in progress: the new producer has to
    // start one itself.
    EXPECT_FALSE(made.isInternallyProducing);
}

TEST_F(AutoProducers, ASavedAutoProducerGoesOnWithTheSameHashes) {
    AutoProducerEntity* producer = &placeSmelter();
    producer->itemBuffer_input.addItems(ore, 5, false);
    producer->itemBufferManualModificationCallback();
    uint64_t t = 0;
    // With five ores and a start at tick 0, the first craft ends at tick 61, so after 90 ticks the
    // record catches the second craft partway, with a plate already in the output.
    for (; t < 90; ++t) {
        tickOnce(*producer, t);
    }
    AutoProducerEntityData record;
    producer->fillSavegameRecord(record);
    // Recorded at the same tick as the producer, because the 200 ticks that follow go on changing
    // the grid.
    const BuildingPartChunkGroupData grid = recordGrid();
    const std::vector<uint8_t> bytes = packSavegameRecord(record);
    AutoProducerEntityData read;
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), read, error)) << error;
    EXPECT_EQ(read.itemBuffer_output.vec_slots.size(), 8u);
    EXPECT_EQ(read.craftingRecipeId, smelt->id);

    std::vector<uint64_t> before;
    // Runs on a separate counter and leaves t alone, so that the restored producer can repeat
    // exactly the same tick numbers; saved tick ids such as the start of the action would
    // otherwise no longer match. The 200 ticks span the end of more than one craft.
    for (uint64_t u = t; u < t + 200; ++u) {
        tickOnce(*producer, u);
        before.push_back(producer->calculateHash(nullptr));
    }
    // The original has to go before the restore, since the loaded producer takes over its id and
    // its cells.
    demolishAndDelete(producer);
    restoreGrid(grid);
    producer = dynamic_cast<AutoProducerEntity*>(EntityFactory::createEntityFromSavegame(read, BuildableTypeCode::AUTO_PRODUCER));
    ASSERT_NE(producer, nullptr);
    std::vector<uint64_t> after;
    for (uint64_t u = t; u < t + 200; ++u) {
        tickOnce(*producer, u);
        after.push_back(producer->calculateHash(nullptr));
    }
    // Comparing the hash of each tick, not just the last, shows the first tick at which the
    // restored producer drifts away.
    EXPECT_EQ(after, before);
    demolishAndDelete(producer);
}

}  // namespace
