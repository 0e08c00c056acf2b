// Fuel generators: burning to their store, offering into their grid, booking what it
// used; their loaders, polling records and savegame records.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/EnergySystemExports.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "power/BurnerGeneratorEntity.h"
#include "power/LvgGeneratorEntity.h"
#include "power/PoleGrid.h"
#include "progression/StatManager.h"
#include "power/PowerRecords.h"
#include "entities/records/SavegameRecord.h"
#include "support/LogCapture.h"
#include "templates/TemplateManager.h"
#include "tests/power/EnergyGridTestSupport.h"

namespace {

// One kJ in fixed-point form, with four decimal digits. The figures below are whole multiples of
// it, so 25 * GEN_KJ is 250000 and reads as 25 kJ.
constexpr fpm GEN_KJ = 10000;
// 600 kJ/s: 10 kJ a tick.
constexpr uint64_t GEN_OUTPUT_PER_SECOND = 600 * GEN_KJ;
constexpr int32_t BURNER_TYPE_IDX = 14;
// The LVG generator books its output under this index in its system's per-type table. The table
// has fewer than 33 entries: the test further down expects index 32 to fail the range assertion.
constexpr int32_t LVG_PRODUCER_IDX = 5;

// Both generator kinds burn the same biomass of 25 kJ and put out 10 kJ a tick, so one burnt item
// covers two and a half ticks. The tests change the templates in place, and a building already
// placed sees those changes.
class Generators : public EnergyGridWorld {
protected:
    void SetUp() override {
        EnergyGridWorld::SetUp();
        biomass = &addItem(9601, "it__test_biomass");
        biomass->stackSize = 50;
        biomass->flags = ItemFlag::SOLID_FUEL;
        biomass->fuelEnergy_kj_fpm = 25 * GEN_KJ;
        ash = &addItem(9602, "it__test_ash");
        // Two ash fill the residual slot, which is what the row with a full residual slot relies
        // on to stop the burning.
        ash->stackSize = 2;
        stone = &addItem(9603, "it__test_stone");
        stone->stackSize = 50;
        // The insert statistic counts growth of the fuel slot only for the item registered here,
        // so stone used as fuel leaves the counter alone. TearDown takes the pointer out again.
        templateManager->item_biomass = biomass;

        burner = &addTemplate(7901, "bot__test_burner");
        burner->typeCode = BuildableTypeCode::BURNER_GENERATOR;
        burner->itemTemplate = stone;
        burner->size = {1, 1, 1};
        burner->hasPoleGridManager = true;
        burner->maxPowerLineConnections = 4;
        burner->hasFuelManagerSolid = true;
        burner->runningIdx_all = BURNER_TYPE_IDX;
        burner->producerPriorityIdx = 2;
        // Positions map to slot kinds: 1 is the fuel slot and 2 the residual slot, so position 0
        // is fuel and position 1 residue. A kind of 0 gives a position without a slot.
        burner->vec_itemBufferMap = {1, 2};
        burner->typeSpecificData.burnerGeneratorData = {GEN_OUTPUT_PER_SECOND, QZ_FPM_BASE};

        lvg = &addTemplate(7902, "bot__test_lvg");
        lvg->typeCode = BuildableTypeCode::LVG_GENERATOR;
        lvg->itemTemplate = stone;
        lvg->size = {1, 1, 1};
        lvg->hasEnergyGridManager = true;
        lvg->energyGridConnectorSide = 3;
        lvg->hasFuelManagerSolid = true;
        lvg->powerRole = POWER_ROLE_ENERGY_PRODUCER;
        lvg->_runningTypeIdx_energyProducer = LVG_PRODUCER_IDX;
        lvg->producerPriorityIdx = 1;
        lvg->vec_itemBufferMap = {1, 2};
        lvg->typeSpecificData.lvgGeneratorData = {0, nullptr, GEN_OUTPUT_PER_SECOND, QZ_FPM_BASE};
    }
    // The generators leave their energy systems before the base class tears the world down.
    // Reversing the two steps would take the world apart while generators are still attached to a
    // system.
    void TearDown() override {
        for (LvgGeneratorEntity* generator : lvgs) {
            generator->energyGridManager.deRegisterFromNativeEnergySystem();
        }
        templateManager->item_biomass = nullptr;
        EnergyGridWorld::TearDown();
    }

    // The cast gives null when nothing was placed or when the building is of another class, so
    // callers that assert on the result check both at once.
    BurnerGeneratorEntity* placeBurner(const Int3& p = {2, 21, 2}) {
        return dynamic_cast<BurnerGeneratorEntity*>(place(*burner, p));
    }
    // On a building part, which its energy-grid consumer attaches to.
    LvgGeneratorEntity* placeLvg(const Int3& p = {2, 21, 2}) {
        // The part goes into the cell directly below. With the default position that is {2, 20,
        // 2}, the key the tests use to find the system this generator feeds.
        placePart({p.x, p.y - 1, p.z});
        auto* generator = dynamic_cast<LvgGeneratorEntity*>(place(*lvg, p));
        lvgs.push_back(generator);
        return generator;
    }
    static PoleGrid& gridOf(BurnerGeneratorEntity* g) { return *g->poleGridManager.poleGrid.ptr; }

    // One tick as the building manager runs it: the phases around the producer step, the
    // consumers' draw and the post-process step.
    static void tick(FuelGeneratorEntity* generator, const std::function<void()>& consume) {
        // The order matters: the producer step offers energy, consume adds the demand, the
        // settlement divides the offers, and the post-process step books what was used and takes
        // it off the store. A request added after the settlement would miss this tick.
        uint64_t hash = 0;
        energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, nullptr);
        // The same flag goes to both generator steps. A disabled generator, or one without its
        // foundation, still gets both calls but with active false, and the LVG test relies on that
        // for its insert count.
        const bool active = generator->isEnabled == 1 && generator->isMissingFoundation == 0;
        generator->tickUpdate_energyProducer(1, active);
        consume();
        energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, nullptr);
        generator->tickUpdate_postProcess(1, active);
    }

    ItemTemplate* biomass = nullptr;
    ItemTemplate* ash = nullptr;
    ItemTemplate* stone = nullptr;
    BuildableObjectTemplate* burner = nullptr;
    BuildableObjectTemplate* lvg = nullptr;
    std::vector<LvgGeneratorEntity*> lvgs;
};

// The division by sixty drops the remainder: 6000000 gives 100000, 59 gives 0 and 121 gives 2. An
// output below 60 units a second therefore yields nothing per tick.
TEST(FuelGeneratorEntity, EnergyPerTickIsTheOutputOverSixtyTruncated) {
    // Alone in its process no initialisation has set the working constants yet.
    setWorkingFixedPointConstants();
    EXPECT_EQ(FuelGeneratorEntity::energyPerTick(6000000), 100000);
    EXPECT_EQ(FuelGeneratorEntity::energyPerTick(59), 0);
    EXPECT_EQ(FuelGeneratorEntity::energyPerTick(121), 2);
    // The product passes 64 bits.
    EXPECT_EQ(FuelGeneratorEntity::energyPerTick(60ULL << 57), static_cast<fpm>(1ULL << 57));
}

// One row is one tick of a freshly placed burner: the state before it, the demand put on the grid,
// and the expected offer, use and remains. Energies are fixed-point, item counts are plain
// numbers.
struct BurnerTickCase {
    const char* name;
    // Energy already burnt out of fuel and not yet used. Burning starts only when this is below
    // one tick's output of 10 kJ.
    fpm store;
    uint16_t fuelItems;
    uint16_t residualItems;
    bool enabled;
    fpm asked;
    // The offer is the smaller of the store after burning and one tick's output. A store stuck at
    // 5 kJ offers 5 kJ rather than nothing.
    fpm offered;
    fpm used;
    fpm storeAfter;
    uint16_t fuelAfter;
};

// In the first row the store is 0, so one of two items burns and adds 25 kJ. The generator offers
// 10, the grid takes 10, and 15 kJ and one item remain. In the fourth row 9 kJ is below the 10
// needed, so an item burns and 34 kJ stay because nothing is asked.
TEST_F(Generators, ABurnerBurnsToOneTicksOutputOffersItAndKeepsWhatTheGridLeft) {
    // Burning biomass now yields one ash, which needs room in the residual slot. Without this link
    // the row with two ash would go on burning.
    biomass->linkedItem = ash;
    biomass->fuelResidualCount = 1;
    const BurnerTickCase cases[] = {
        {"an empty store burns one item", 0, 2, 0, true, 10 * GEN_KJ, 10 * GEN_KJ, 10 * GEN_KJ, 15 * GEN_KJ, 1},
        {"a store of 25 burns nothing", 25 * GEN_KJ, 2, 0, true, 4 * GEN_KJ, 10 * GEN_KJ, 4 * GEN_KJ, 21 * GEN_KJ, 2},
        {"an untouched offer stays", 25 * GEN_KJ, 2, 0, true, 0, 10 * GEN_KJ, 0, 25 * GEN_KJ, 2},
        {"a store below one tick burns", 9 * GEN_KJ, 2, 0, true, 0, 10 * GEN_KJ, 0, 34 * GEN_KJ, 1},
        {"disabled: nothing offered or booked", 25 * GEN_KJ, 2, 0, false, 4 * GEN_KJ, 0, 0, 25 * GEN_KJ, 2},
        {"no fuel, nothing offered", 0, 0, 0, true, 4 * GEN_KJ, 0, 0, 0, 0},
        {"a full residual slot stops burning", 5 * GEN_KJ, 2, 2, true, 10 * GEN_KJ, 5 * GEN_KJ, 5 * GEN_KJ, 0, 2},
    };
    for (const BurnerTickCase& c : cases) {
        SCOPED_TRACE(c.name);
        BurnerGeneratorEntity* g = placeBurner();
        ASSERT_NE(g, nullptr);
        FuelManagerSolid& fuel = g->fuelManagerSolid;
        fuel.itemBuffer_fuel.addItems(biomass, c.fuelItems, false);
        fuel.itemBuffer_residual.addItems(ash, c.residualItems, false);
        fuel.preGeneratedKJ_fpm = c.store;
        g->isEnabled = c.enabled ? 1 : 0;
        PoleGrid& grid = gridOf(g);
        tick(g, [&] { grid.addRequest(c.asked, 3); });
        EXPECT_EQ(g->energyOfferedThisTick, c.offered);
        EXPECT_EQ(g->energyUsedThisTick, c.used);
        EXPECT_EQ(fuel.preGeneratedKJ_fpm, c.storeAfter);
        EXPECT_EQ(fuel.itemBuffer_fuel.itemCount, c.fuelAfter);
        // The produced figure holds what was used, not what was offered: in the second row 10 kJ
        // are offered but 4 are booked. The offer itself shows up in the maximum output checked
        // below.
        EXPECT_EQ(grid.producedOfType(BURNER_TYPE_IDX), c.used);
        EXPECT_EQ(grid.energyProducedPerTick, c.used);
        EXPECT_EQ(grid.maxTotalProducerOutputPerTick_current, c.offered);
        // Offered in this tick, it covers this tick's demand; the consumers read the
        // settled satisfaction during the next.
        EXPECT_EQ(grid.energySatisfactionLevel, c.asked == 0 ? (c.offered > 0 ? 10000 : 0)
                                                             : fpm_div(c.used, c.asked));
        // Each row places its burner in the same cell, so the old one has to be gone before the
        // next row starts, and with it its grid's figures.
        demolishAndDelete(g);
    }
}

TEST_F(Generators, AnLvgGeneratorFeedsItsEnergySystemAndCountsBiomassInsertsEvenWhenInactive) {
    LvgGeneratorEntity* g = placeLvg();
    ASSERT_NE(g, nullptr);
    EnergySystem* system = systemOf(part({2, 20, 2}));
    ASSERT_EQ(g->energyGridManager.attachedEnergySystemId(), system->id);
    // The counter is read before the first insert and the checks are made against it, so a value
    // left from elsewhere does not matter.
    const int64_t counted = statManager->getStatCounter(statManager->statKey_biomassBurnerInsert);
    g->fuelManagerSolid.itemBuffer_fuel.addItems(biomass, 3, false);
    tick(g, [&] { system->addRequest(6 * GEN_KJ, 3); });
    // The count seen before this tick's burning.
    EXPECT_EQ(g->previousItemsInBuffer, 3u);
    EXPECT_EQ(g->fuelManagerSolid.itemBuffer_fuel.itemCount, 2);
    EXPECT_EQ(statManager->getStatCounter(statManager->statKey_biomassBurnerInsert), counted + 3);
    EXPECT_EQ(g->energyUsedThisTick, 6 * GEN_KJ);
    EXPECT_EQ(g->fuelManagerSolid.preGeneratedKJ_fpm, 19 * GEN_KJ);
    EXPECT_EQ(system->energyProducedPerProducerType[LVG_PRODUCER_IDX], 6 * GEN_KJ);
    EXPECT_EQ(system->energyProducedPerTick, 6 * GEN_KJ);
    EXPECT_EQ(system->gridState, 2);

    // Disabled: no offer, no booking, but the growth over the count seen still counts.
    g->fuelManagerSolid.itemBuffer_fuel.addItems(biomass, 3, false);
    g->isEnabled = 0;
    tick(g, [&] { system->addRequest(6 * GEN_KJ, 3); });
    EXPECT_EQ(g->energyOfferedThisTick, 0);
    EXPECT_EQ(system->energyProducedPerTick, 0);
    EXPECT_EQ(g->previousItemsInBuffer, 5u);
    EXPECT_EQ(statManager->getStatCounter(statManager->statKey_biomassBurnerInsert), counted + 5);

    // Another fuel item, or a burner generator, counts nothing.
    g->fuelManagerSolid.itemBuffer_fuel.removeItems(5);
    stone->flags = ItemFlag::SOLID_FUEL;
    g->fuelManagerSolid.itemBuffer_fuel.addItems(stone, 3, false);
    tick(g, [] {});
    BurnerGeneratorEntity* b = placeBurner({6, 21, 6});
    b->fuelManagerSolid.itemBuffer_fuel.addItems(biomass, 3, false);
    tick(b, [] {});
    EXPECT_EQ(statManager->getStatCounter(statManager->statKey_biomassBurnerInsert), counted + 5);
}

// Both rows run on the same generator, so the store check at the end covers them together: 25 kJ
// stay untouched under index -1, then 4 are taken under index 32 although the system books
// nothing, which leaves 21.
TEST_F(Generators, AnLvgTemplateWithoutAValidProducerIndexBooksNothing) {
    LvgGeneratorEntity* g = placeLvg();
    EnergySystem* system = systemOf(part({2, 20, 2}));
    g->fuelManagerSolid.preGeneratedKJ_fpm = 25 * GEN_KJ;
    const struct {
        int32_t idx;
        const char* message;
    } cases[] = {
        {-1, "buildableObjectTemplate._runningTypeIdx_energyProducer is -1!"},
        {32, "quor_assert failed: runningTypeIdx_energyProducer < ENERGY_PRODUCER_ARRAY_SIZE"},
    };
    for (const auto& c : cases) {
        // The index is changed on the template after the generator was placed, and the next tick
        // already answers to it.
        lvg->_runningTypeIdx_energyProducer = c.idx;
        LogCapture log;
        tick(g, [&] { system->addRequest(4 * GEN_KJ, 3); });
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(system->energyProducedPerTick, 0);
    }
    // The -1 template stops before the store is touched; the other took what was used.
    EXPECT_EQ(g->fuelManagerSolid.preGeneratedKJ_fpm, 21 * GEN_KJ);
}

// The two loader states say whether the generator can take fuel in and give residue out. They have
// to follow every change of the slots, whether it comes from a loader or from burning.
TEST_F(Generators, LoadersFeedTheFuelSlotAndTakeTheResidue) {
    BurnerGeneratorEntity* g = placeBurner();
    ILoaderInterface_Building* li = g->getLI();
    EXPECT_EQ(g->loaderInterface.inputLoaderState, 1);
    EXPECT_EQ(g->loaderInterface.outputLoaderState, 0);
    EXPECT_FALSE(li->loader_tryAddItem(stone));
    EXPECT_FALSE(li->loader_tryAddItem(nullptr));
    // Lowering the stack size to 3 makes the slot full after three inserts. The input state then
    // drops to 0 and a fourth item is refused without changing the count.
    biomass->stackSize = 3;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(li->loader_tryAddItem(biomass));
    }
    EXPECT_EQ(g->loaderInterface.inputLoaderState, 0);
    EXPECT_FALSE(li->loader_tryAddItem(biomass));
    EXPECT_EQ(g->fuelManagerSolid.itemBuffer_fuel.itemCount, 3);

    biomass->linkedItem = ash;
    biomass->fuelResidualCount = 1;
    // The empty store burns one of the three items. That opens a place in the fuel slot and puts
    // one ash in the residual slot, so this one tick turns both states to 1.
    tick(g, [] {});
    EXPECT_EQ(g->loaderInterface.inputLoaderState, 1);
    EXPECT_EQ(g->loaderInterface.outputLoaderState, 1);
    EXPECT_EQ(li->loader_getRemovableItem(), ash);
    EXPECT_TRUE(li->loader_canRemoveItem(ash));
    EXPECT_FALSE(li->loader_canRemoveItem(biomass));
    li->loader_removeItem(ash);
    EXPECT_EQ(g->loaderInterface.outputLoaderState, 0);
    EXPECT_EQ(li->loader_getRemovableItem(), nullptr);

    // An LVG template's fixed fuel item locks the slot.
    lvg->typeSpecificData.lvgGeneratorData.fuelItem = stone;
    stone->flags = ItemFlag::SOLID_FUEL;
    LvgGeneratorEntity* locked = placeLvg({6, 21, 6});
    EXPECT_FALSE(locked->getLI()->loader_tryAddItem(biomass));
    EXPECT_TRUE(locked->getLI()->loader_tryAddItem(stone));
}

TEST_F(Generators, ItemBufferPositionsAndThePlayerFollowTheTemplatesSlotKinds) {
    // Position 0 is now the residue, position 1 has no slot and position 2 is the fuel. Position 3
    // lies past the end of the map and answers null just as the gap does.
    burner->vec_itemBufferMap = {2, 0, 1};
    BurnerGeneratorEntity* g = placeBurner();
    FuelManagerSolid& fuel = g->fuelManagerSolid;
    EXPECT_EQ(g->getItemBufferSlotById(0), &fuel.itemBuffer_residual);
    EXPECT_EQ(g->getItemBufferSlotById(1), nullptr);
    EXPECT_EQ(g->getItemBufferSlotById(2), &fuel.itemBuffer_fuel);
    EXPECT_EQ(g->getItemBufferSlotById(3), nullptr);
    fuel.itemBuffer_fuel.addItems(biomass, 4, false);
    fuel.itemBuffer_residual.addItems(ash, 1, false);
    std::array<ItemBufferPollingData, 4> entries{};
    // The value 77 marks entries that must stay unwritten. With room for two entries only position
    // 0 is filled, as position 1 has no slot and position 2 is beyond the limit. With room for
    // four, position 2 gets its 4 items.
    entries[1].itemCount = 77;
    entries[2].itemCount = 77;
    g->populateItemBufferData(entries.data(), 2);
    EXPECT_EQ(entries[0].itemCount, 1);
    EXPECT_EQ(entries[1].itemCount, 77);
    EXPECT_EQ(entries[2].itemCount, 77);
    g->populateItemBufferData(entries.data(), 4);
    EXPECT_EQ(entries[2].itemCount, 4);

    // The player's quick insert fills the fuel slot; quick take empties the residue.
    Character* player = characterManager->createCharacter(0x6001, "player");
    player->inventory._addItemAtAnyPosition(biomass, 10);
    EXPECT_TRUE(g->eventHandler_quickInsert(player));
    EXPECT_EQ(fuel.itemBuffer_fuel.itemCount, 14);
    bool full = false;
    EXPECT_TRUE(g->eventHandler_quickTake(player, &full));
    EXPECT_EQ(fuel.itemBuffer_residual.itemCount, 0);
    EXPECT_EQ(player->inventory.countItemsOfTemplate(ash), 1u);

    // Without solid fuel the player's slot changes are no business of the generator.
    burner->hasFuelManagerSolid = false;
    burner->hasFuelManagerElemental = true;
    LogCapture log;
    g->itemBufferManualModificationCallback();
    EXPECT_FALSE(g->eventHandler_quickInsert(player));
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"BurnerGeneratorEntity::itemBufferManualModificationCallback: invalid call"});
    burner->hasFuelManagerSolid = true;
    burner->hasFuelManagerElemental = false;
}

TEST_F(Generators, PollingRecordsShowTheStoreAndTheGridBytes) {
    LvgGeneratorEntity* g = placeLvg();
    LvgGeneratorPollingData lvgRecord;
    ASSERT_TRUE(lvgGeneratorEntity_queryPollingData(g->id, &lvgRecord));
    EXPECT_EQ(lvgRecord.header[0], 1);
    EXPECT_EQ(lvgRecord.header[2], 1);
    // Nothing has burnt yet, so there is no last item to measure the store against and the fill
    // reads as full. After the tick it is 15 kJ left of the 25 the burnt item gave.
    EXPECT_EQ(lvgRecord.storeFill, 1.0f);
    g->fuelManagerSolid.itemBuffer_fuel.addItems(biomass, 2, false);
    tick(g, [&] { systemOf(part({2, 20, 2}))->addRequest(10 * GEN_KJ, 3); });
    ASSERT_TRUE(lvgGeneratorEntity_queryPollingData(g->id, &lvgRecord));
    EXPECT_EQ(lvgRecord.energyUsedThisTick, 10 * GEN_KJ);
    EXPECT_EQ(lvgRecord.storeFill, 15.0f / 25.0f);
    FuelManagerSolidPollingData block;
    // The record carries the fuel state as a raw block that holds either the solid or the
    // elemental layout. It is copied into the type matching the generator's fuel kind before its
    // fields are read.
    std::memcpy(&block, lvgRecord.fuelBlock, sizeof(block));
    EXPECT_EQ(block.preGeneratedKJ_fpm, 15 * GEN_KJ);
    EXPECT_EQ(block.fuel.itemCount, 1);

    BurnerGeneratorEntity* b = placeBurner({6, 21, 6});
    b->fuelManagerSolid.preGeneratedKJ_fpm = 25 * GEN_KJ;
    tick(b, [&] { gridOf(b).addRequest(GEN_KJ, 3); });
    BurnerGeneratorPollingData burnerRecord;
    ASSERT_TRUE(burnerGeneratorEntity_queryPollingData(b->id, &burnerRecord));
    EXPECT_EQ(burnerRecord.header[3], 0);
    EXPECT_EQ(burnerRecord.header[5], 2);
    EXPECT_EQ(burnerRecord.energyUsedThisTick, GEN_KJ);

    // Unknown ids, the other kind and null records write nothing.
    BurnerGeneratorPollingData untouched;
    // A marker value: a refused query has to leave the caller's record as it was, including a
    // query with the id of the other generator kind.
    untouched.energyUsedThisTick = 77;
    EXPECT_FALSE(burnerGeneratorEntity_queryPollingData(g->id, &untouched));
    EXPECT_FALSE(burnerGeneratorEntity_queryPollingData(0, &untouched));
    EXPECT_EQ(untouched.energyUsedThisTick, 77);
    LogCapture log;
    EXPECT_FALSE(lvgGeneratorEntity_queryPollingData(g->id, nullptr));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"lvgGeneratorEntity_queryPollingData: missing output buffer"});
}

TEST_F(Generators, AnElementalFuelStoreIsOfferedAndShownAsTheSolidOneIs) {
    lvg->hasFuelManagerSolid = false;
    lvg->hasFuelManagerElemental = true;
    LvgGeneratorEntity* g = nullptr;
    {
        // The template has no fuel box: its error belongs to the fuel manager's own test.
        LogCapture wiring;
        g = placeLvg();
    }
    ASSERT_NE(g, nullptr);
    // No fuel box feeds this store, so the energy is set by hand. It offers 10 kJ, 4 are used and
    // 21 remain, and the fill is measured against the last item's 50 kJ.
    g->fuelManagerElemental.preGeneratedKJ_fpm = 25 * GEN_KJ;
    g->fuelManagerElemental.lastBurntItemKJ_fpm = 50 * GEN_KJ;
    EnergySystem* system = systemOf(part({2, 20, 2}));
    tick(g, [&] { system->addRequest(4 * GEN_KJ, 3); });
    EXPECT_EQ(g->energyOfferedThisTick, 10 * GEN_KJ);
    EXPECT_EQ(g->fuelManagerElemental.preGeneratedKJ_fpm, 21 * GEN_KJ);
    EXPECT_EQ(system->energyProducedPerProducerType[LVG_PRODUCER_IDX], 4 * GEN_KJ);
    LvgGeneratorPollingData record;
    ASSERT_TRUE(lvgGeneratorEntity_queryPollingData(g->id, &record));
    EXPECT_EQ(record.storeFill, 21.0f / 50.0f);
    FuelManagerElementalPollingData block;
    std::memcpy(&block, record.fuelBlock, sizeof(block));
    EXPECT_EQ(block.preGeneratedKJ_fpm, 21 * GEN_KJ);
    // Loaders find nothing to give or take.
    EXPECT_FALSE(g->getLI()->loader_tryAddItem(biomass));
    EXPECT_EQ(g->getLI()->loader_getRemovableItem(), nullptr);
}

TEST_F(Generators, RecordsKeepTheLoaderStatesAndTheSeenFuelCount) {
    LvgGeneratorEntity* g = placeLvg();
    g->previousItemsInBuffer = 7;
    g->loaderInterface.outputLoaderState = 1;
    LvgGeneratorEntityData saved;
    g->fillSavegameRecord(saved);
    const std::vector<uint8_t> bytes = packSavegameRecord(saved);
    LvgGeneratorEntityData read;
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), read, error)) << error;
    EXPECT_EQ(read.previousItemsInBuffer, 7u);
    ASSERT_EQ(read.vec_lfb.size(), 1u);
    EXPECT_TRUE(read.vec_lfb[0].state_input);
    EXPECT_TRUE(read.vec_lfb[0].state_output);
    // Both fields are cleared so that the checks after loading can pass only through the record.
    // The input state was 1 from the start because the fuel slot is empty.
    g->previousItemsInBuffer = 0;
    g->loaderInterface.outputLoaderState = 0;
    g->initFromSavegame(read);
    EXPECT_EQ(g->previousItemsInBuffer, 7u);
    EXPECT_EQ(g->loaderInterface.outputLoaderState, 1);

    // A burner record without loader states keeps the states it was built with.
    BurnerGeneratorEntity* b = placeBurner({6, 21, 6});
    PlainBuildingData damaged;
    b->fillSavegameRecord(damaged);
    // An empty list is logged and skipped rather than read. The input state therefore stays at the
    // 1 it had when the burner was built.
    damaged.vec_lfb.clear();
    LogCapture log;
    b->initFromSavegame(damaged);
    EXPECT_EQ(log.messages(), std::vector<std::string>{std::string("BurnerGeneratorEntity::initFromSavegame: ") +
                                                       b->identifier() + " has no loader states"});
    EXPECT_EQ(b->loaderInterface.inputLoaderState, 1);
}

}  // namespace
