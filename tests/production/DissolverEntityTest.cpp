// Dissolvers: destroying items, draining fluid, their loaders, polling and record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/EntityFactory.h"
#include "exports/ProductionExports.h"
#include "production/DissolverEntity.h"
#include "production/ProductionRecords.h"
#include "support/LogCapture.h"
#include "tests/production/ProductionTestSupport.h"

namespace {

// Runs dissolvers one tick at a time and checks what each tick leaves in the item buffer, the
// fluid box, the state and the polling record. The fixture registers one template that destroys
// items and one that drains fluid; a test places an entity, fills it directly or through the
// loader calls, then ticks it. Power comes from the grid, which a test can settle at a given
// satisfaction, or from a fuel manager.
class Dissolvers : public ProductionWorld {
protected:
    void SetUp() override {
        ProductionWorld::SetUp();
        junk = &stackedItem(9901, "item_ds_junk", 50, 21);
        coal = &stackedItem(9902, "item_ds_coal", 50, 22, ItemFlag::SOLID_FUEL);
        coal->fuelEnergy_kj_fpm = 60 * 50000;
        shredder = &poweredTemplate(8901, "bot_item_dissolver", BuildableTypeCode::DISSOLVER);
        shredder->typeSpecificData.dissolverData = {60.0f, 10000, false};
        drain = &poweredTemplate(8902, "bot_fluid_dissolver", BuildableTypeCode::DISSOLVER);
        // The third value chooses the mode: true drains fluid and refuses items, false destroys
        // items.
        drain->typeSpecificData.dissolverData = {60.0f, 10000, true};
        drain->hasFluidBoxManager = true;
        // The box opens towards the next cell along x, so a dissolver at (4, 20, 4) connects to a
        // pipe at (5, 20, 4).
        addIOBox(*drain, true, 10.0f, 60.0f, {{1, 0, 0}});
    }

    DissolverEntity& placeDissolver(BuildableObjectTemplate& tmpl, Int3 p = {4, 20, 4}) {
        return placed<DissolverEntity>(tmpl, p);
    }

    ItemTemplate* junk = nullptr;
    ItemTemplate* coal = nullptr;
    BuildableObjectTemplate* shredder = nullptr;
    BuildableObjectTemplate* drain = nullptr;
};

// Progress per tick is the satisfaction divided by 60, cut to a whole number, and an item is gone
// once the sum reaches 10000. At full power 60 ticks give only 60 * 166 = 9960, so a 61st is
// needed; at half power 120 * 83 = 9960, so it takes 121.
TEST_F(Dissolvers, AnItemIsDestroyed61TicksAfterItWasTakenAndTheNextTakenAtOnce) {
    struct Case {
        fpm satisfaction;
        int64_t perTick;
        uint64_t destroyedAfter;
    };
    const Case cases[] = {{10000, 166, 61}, {5000, 83, 121}};
    int32_t column = 0;
    for (const Case& c : cases) {
        settleGrid(c.satisfaction);
        DissolverEntity& dissolver = placeDissolver(*shredder, {4 + 2 * column++, 20, 4});
        EXPECT_TRUE(dissolver.loader_tryAddItem(junk));
        EXPECT_TRUE(dissolver.loader_tryAddItem(junk));
        // This tick only takes the first item out of the buffer. The shown item is set at the
        // taking, while the state stays IDLE and progress starts on tick 11.
        dissolver.tickUpdate(10, nullptr, nullptr);
        EXPECT_EQ(dissolver.lastDestroyedItemTemplate, junk);
        EXPECT_EQ(dissolver.itemBuffer.itemCount, 1);
        EXPECT_EQ(dissolver.state, DissolverState::IDLE);
        dissolver.tickUpdate(11, nullptr, nullptr);
        EXPECT_EQ(dissolver.tickProgress, c.perTick);
        EXPECT_EQ(dissolver.state, DissolverState::WORKING);
        uint64_t t = 12;
        // The count drops from 1 to 0 when the second item is taken, which marks the end of the
        // first.
        while (dissolver.itemBuffer.itemCount == 1 && t < 400) {
            dissolver.tickUpdate(t++, nullptr, nullptr);
        }
        // The tick that destroys the first takes the second.
        EXPECT_EQ(t - 1, 10 + c.destroyedAfter) << c.satisfaction;
        // The excess is dropped, not carried over: 61 * 166 = 10126, yet the second item starts
        // from 0.
        EXPECT_EQ(dissolver.tickProgress, 0);
        EXPECT_EQ(dissolver.lastDestroyedItemTemplate, junk);
        DissolverPollingData record;
        ASSERT_TRUE(dissolverEntity_queryPollingData(dissolver.id, &record));
        EXPECT_EQ(record.state, DissolverState::WORKING);
        EXPECT_EQ(record.destroyedRunningIdx, junk->runningIdx);
        EXPECT_EQ(record.item.itemCount, 0);
        EXPECT_EQ(record.progress, 0.0f);
    }
}

// The burner runs on solid fuel instead of the grid and starts with an empty fuel slot, so its
// ticks must leave both items in the buffer.
TEST_F(Dissolvers, WithoutPowerNothingIsDestroyedOrDrawn) {
    BuildableObjectTemplate& burner = poweredTemplate(8903, "bot_fuel_dissolver", BuildableTypeCode::DISSOLVER);
    burner.typeSpecificData.dissolverData = {60.0f, 10000, false};
    burner.hasEnergyGridManager = false;
    burner.hasFuelManagerSolid = true;
    DissolverEntity& dissolver = placeDissolver(burner);
    auto* fuel = static_cast<FuelManagerSolid*>(dissolver.powerConsumerManager.getFMS());
    ASSERT_NE(fuel, nullptr);
    dissolver.itemBuffer.addItems(junk, 2, false);
    for (uint64_t t = 0; t < 5; ++t) {
        dissolver.tickUpdate(t, nullptr, nullptr);
        fuel->lockstep_tickUpdate();
        EXPECT_EQ(dissolver.state, DissolverState::NO_POWER);
    }
    EXPECT_EQ(dissolver.itemBuffer.itemCount, 2);
    EXPECT_EQ(fuel->preGeneratedKJ_fpm, 0);

    // Fuel first; with the fuel slot at 3 a fuel item is refused, not destroyed.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(dissolver.loader_tryAddItem(coal));
    }
    EXPECT_FALSE(dissolver.loader_tryAddItem(coal));
    EXPECT_EQ(dissolver.itemBuffer.itemTemplate, junk);
    // Two items are in the buffer, so the loader may add one more; the next would pass its limit
    // of three.
    EXPECT_TRUE(dissolver.loader_tryAddItem(junk));
    EXPECT_FALSE(dissolver.loader_tryAddItem(junk));
    // No residue: nothing to take.
    EXPECT_FALSE(dissolver.loader_canRemoveItem(coal));
    EXPECT_EQ(dissolver.loader_getRemovableItem(), nullptr);
}

// The box loses one litre per tick, and the last draining tick takes just the 0.5 that is left.
// The calls all pass tick 0, so the dry time comes from the entity's own counter and not from the
// tick number.
TEST_F(Dissolvers, FluidModeDrainsItsBoxAndReleasesADryElement) {
    DissolverEntity& dissolver = placeDissolver(*drain);
    IOFluidBox& box = ioBoxOf(&dissolver, 0);
    // It takes no items.
    EXPECT_FALSE(dissolver.loader_tryAddItem(junk));
    box.filter.setFilter(water, true);
    box.content_l = 2.5f;
    const float expected[] = {1.5f, 0.5f, 0.0f};
    for (float litres : expected) {
        dissolver.tickUpdate(0, nullptr, nullptr);
        EXPECT_FLOAT_EQ(box.content_l, litres);
        EXPECT_EQ(dissolver.state, DissolverState::WORKING);
    }
    EXPECT_EQ(dissolver.lastDestroyedElementTemplate, water);
    DissolverPollingData record;
    ASSERT_TRUE(dissolverEntity_queryPollingData(dissolver.id, &record));
    EXPECT_EQ(record.progress, 1.0f);
    EXPECT_EQ(record.destroyedRunningIdx, water->runningIdx);
    EXPECT_EQ(record.boxFilterRunningIdx, water->runningIdx);

    // Dry: the filter stays for 299 ticks and goes on the 300th; the shown element too.
    for (int i = 1; i < 300; ++i) {
        dissolver.tickUpdate(0, nullptr, nullptr);
    }
    EXPECT_EQ(box.filter.element, water);
    EXPECT_EQ(dissolver.ticksWithoutElementalContent, 299u);
    dissolver.tickUpdate(0, nullptr, nullptr);
    EXPECT_EQ(box.filter.element, nullptr);
    EXPECT_EQ(dissolver.lastDestroyedElementTemplate, nullptr);
    EXPECT_EQ(dissolver.state, DissolverState::IDLE);

    // The box takes on the element its pipe delivers, starting empty.
    BuildableEntity* pipeCell = place(*pipe, {5, 20, 4});
    ASSERT_NE(pipeCell, nullptr);
    ASSERT_FALSE(box.vec_connections.empty());
    ASSERT_EQ(box.vec_connections.front().fluidBox, &boxOf(pipeCell));
    boxOf(pipeCell).contentElement = oil;
    boxOf(pipeCell).content_l = 20.0f;
    // This tick only sets the filter from the connected pipe; no oil has reached the box yet.
    dissolver.tickUpdate(0, nullptr, nullptr);
    EXPECT_EQ(box.filter.element, oil);
    EXPECT_EQ(box.content_l, 0.0f);
}

// Covers a template with no fluid box and one whose single box is not an input. Each gets its own
// message, written once at placement, and the boxless one can still be ticked and stays IDLE.
TEST_F(Dissolvers, AFluidDissolverWithoutItsBoxIsLoggedAndDrainsNothing) {
    BuildableObjectTemplate& bare = poweredTemplate(8904, "bot_boxless_dissolver", BuildableTypeCode::DISSOLVER);
    bare.typeSpecificData.dissolverData = {60.0f, 10000, true};
    LogCapture log;
    DissolverEntity& dissolver = placeDissolver(bare);
    EXPECT_EQ(log.count("DissolverEntity bot_boxless_dissolver has wrongly configured iofb, should only have a single "
                        "iofb!",
                        2),
              1u);
    dissolver.tickUpdate(0, nullptr, nullptr);
    EXPECT_EQ(dissolver.state, DissolverState::IDLE);

    BuildableObjectTemplate& output = poweredTemplate(8905, "bot_output_dissolver", BuildableTypeCode::DISSOLVER);
    output.typeSpecificData.dissolverData = {60.0f, 10000, true};
    output.hasFluidBoxManager = true;
    addIOBox(output, false, 10.0f, 60.0f, {});
    log.lines.clear();
    placeDissolver(output, {6, 20, 4});
    EXPECT_EQ(log.count("DissolverEntity bot_output_dissolver has wrongly configured iofb!", 2), 1u);

    // Another building's id: logged, false.
    DissolverPollingData record;
    EXPECT_FALSE(dissolverEntity_queryPollingData(dissolver.id + 100, &record));
    EXPECT_FALSE(dissolverEntity_queryPollingData(dissolver.id, nullptr));
}

// Runs the same 150 ticks twice, on the original and on an entity made from the unpacked record,
// and compares the hashes tick by tick, so a lost value shows at the first tick where it changes
// the hash.
TEST_F(Dissolvers, ASavedDissolverGoesOnWithTheSameHashes) {
    DissolverEntity* dissolver = &placeDissolver(*shredder);
    dissolver->itemBuffer.addItems(junk, 5, false);
    uint64_t t = 0;
    // At full power the first item is taken on tick 0 and gone on tick 61. After tick 89 the
    // second is under way with 28 * 166 = 4648 of 10000, so the record is made in the middle of an
    // item.
    for (; t < 90; ++t) {
        dissolver->tickUpdate(t, nullptr, nullptr);
    }
    DissolverEntityData record;
    dissolver->fillSavegameRecord(record);
    // The grid is recorded at the same moment as the dissolver, because the second run must start
    // from the same power as the first.
    const BuildingPartChunkGroupData grid = recordGrid();
    const std::vector<uint8_t> bytes = packSavegameRecord(record);
    DissolverEntityData read;
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), read, error)) << error;
    EXPECT_EQ(read.lastDestroyedItemId, junk->id);

    std::vector<uint64_t> before;
    for (uint64_t u = t; u < t + 150; ++u) {
        dissolver->tickUpdate(u, nullptr, nullptr);
        before.push_back(dissolver->calculateHash(nullptr));
    }
    // The original must leave before the restored entity takes over its cell, and the grid goes
    // back to its recorded state before the second run ticks.
    demolishAndDelete(dissolver);
    restoreGrid(grid);
    dissolver = dynamic_cast<DissolverEntity*>(EntityFactory::createEntityFromSavegame(read, BuildableTypeCode::DISSOLVER));
    ASSERT_NE(dissolver, nullptr);
    std::vector<uint64_t> after;
    for (uint64_t u = t; u < t + 150; ++u) {
        dissolver->tickUpdate(u, nullptr, nullptr);
        after.push_back(dissolver->calculateHash(nullptr));
    }
    EXPECT_EQ(after, before);
    demolishAndDelete(dissolver);
}

}  // namespace
