// The fuel managers' burning: solid fuel items and fuel fluids for the tick's demand and
// for a generator's store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/EntityIdTags.h"
#include "fluids/FluidBox.h"
#include "fluids/IOFluidBox.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "support/LogCapture.h"
#include "templates/ElementTemplate.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

// Exercises the solid and the elemental fuel manager directly, without running a whole building.
// The base fixture supplies a building whose template accepts fuel category 0x02, three item
// templates and a solid manager; a derived fixture adds two elements and the fluid boxes an
// elemental manager burns from and into. Both managers turn fuel into a store of energy, kept in
// preGeneratedKJ_fpm between calls, and either spend it on the tick's demand or fill it up to a
// target. Tests that reuse a manager therefore reset the store or rely on what the last call left.
class FuelManagers : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        tmpl = &addTemplate(311, "bot__test_fuel");
        tmpl->fuelCategoryMask = 0x02;
        building = build<PartsBuilding>(*tmpl, EntityIdTag::PRODUCER, {0, 20, 0}, {1, 1, 1});
        wood.id = 9001;
        wood.stackSize = 50;
        wood.flags = ItemFlag::SOLID_FUEL;
        wood.fuelEnergy_kj_fpm = 50;
        ash.id = 9002;
        ash.stackSize = 2;
        stone.id = 9003;
        stone.stackSize = 50;
        solid.initializeNew(building.get());
    }

    // A fuel manager ready to burn count items of fuel with store already in it.
    void loadSolid(ItemTemplate& fuel, uint32_t count, fpm store) {
        solid.itemBuffer_fuel.addItems(&fuel, count, false);
        solid.preGeneratedKJ_fpm = store;
    }

    BuildableObjectTemplate* tmpl = nullptr;
    std::unique_ptr<PartsBuilding> building;
    ItemTemplate wood;
    ItemTemplate ash;
    ItemTemplate stone;
    // Declared last, so it is destroyed before the item templates its buffers point to and before
    // the building it was initialized with.
    FuelManagerSolid solid;
};

TEST_F(FuelManagers, SolidFuelBurnsForTheTicksDemandAndSetsTheSatisfaction) {
    struct Case {
        const char* what;
        fpm permanent, drawn, store;
        uint32_t items;
        bool foreignResidual;
        fpm satisfaction, storeAfter;
        uint32_t itemsAfter;
    };
    // Demand is the permanent and the drawn part together. With 20 stored and two items of 50,
    // only 120 of 300 can be met: the satisfaction is 0.4 and the store ends at 0. A stone in the
    // residual slot keeps the ash out, so nothing burns and the 30 stored cover 0.3 of the demand.
    // Zero demand counts as satisfied only if a store or an item is there, whereas a negative
    // demand needs neither.
    const Case cases[] = {
        {"no demand, no fuel", 0, 0, 0, 0, false, 0, 0, 0},
        {"no demand, a stored remainder", 0, 0, 7, 0, false, 10000, 7, 0},
        {"no demand, a fuel item", 0, 0, 0, 1, false, 10000, 0, 1},
        {"a negative demand", -20, 0, 0, 0, false, 10000, 0, 0},
        // 30 + 50 < 100, 30 + 100 covers it: two burnt, 30 kept.
        {"demand 100 from store 30", 60, 40, 30, 3, false, 10000, 30, 1},
        {"the last item cannot cover it", 0, 300, 20, 2, false, fpm_div(120, 300), 0, 0},
        {"the residual does not fit", 100, 0, 30, 3, true, fpm_div(30, 100), 0, 3},
    };
    // SetUp gives wood no residual; from here each burnt wood leaves one ash.
    wood.linkedItem = &ash;
    wood.fuelResidualCount = 1;
    for (const Case& c : cases) {
        // Must come before loading, since it empties the buffers and the store that the previous
        // case left.
        solid.initializeNew(building.get());
        loadSolid(wood, c.items, c.store);
        if (c.foreignResidual) {
            solid.itemBuffer_residual.addItems(&stone, 1, false);
        }
        solid.setPermanentPowerDemand(c.permanent);
        solid.consumeEnergy(c.drawn);
        solid.lockstep_tickUpdate();
        EXPECT_EQ(solid.energySatisfactionLevel, c.satisfaction) << c.what;
        EXPECT_EQ(solid.preGeneratedKJ_fpm, c.storeAfter) << c.what;
        EXPECT_EQ(solid.itemBuffer_fuel.itemCount, c.itemsAfter) << c.what;
        // The drawn demand lasts for one tick only and has to be booked again for the next.
        EXPECT_EQ(solid.tickDemand, 0) << c.what;
        // An emptied fuel slot also forgets its item template. Cases that load zero items depend
        // on this as well.
        if (c.itemsAfter == 0) {
            EXPECT_EQ(solid.itemBuffer_fuel.itemTemplate, nullptr) << c.what;
        }
        if (!c.foreignResidual) {
            EXPECT_EQ(solid.itemBuffer_residual.itemCount, c.items - c.itemsAfter) << c.what;
        }
    }
    // The residual slot holds two: the third item stays.
    solid.initializeNew(building.get());
    loadSolid(wood, 3, 0);
    // A demand far above the fuel's worth makes the residual slot the limit: two items give 100 of
    // 1000, a satisfaction of 0.1.
    solid.setPermanentPowerDemand(1000);
    solid.lockstep_tickUpdate();
    EXPECT_EQ(solid.itemBuffer_fuel.itemCount, 1);
    EXPECT_EQ(solid.itemBuffer_residual.itemCount, 2);
    EXPECT_EQ(solid.lastBurnItemKJ_fpm, 50);
    EXPECT_EQ(solid.energySatisfactionLevel, fpm_div(100, 1000));
}

TEST_F(FuelManagers, SolidFuelBurnsToAGeneratorsStoreAtLeastOneUnitAnItem) {
    // 1 x 0.4 rounds to 0: each item still adds 1.
    wood.fuelEnergy_kj_fpm = 1;
    loadSolid(wood, 5, 0);
    bool burned = false;
    // The arguments are the target store and an efficiency, here 0.4. The result is the store
    // reached: three items raise it from 0 to 3 and two stay. The store persists, so the same call
    // below finds its target already met.
    EXPECT_EQ(solid.burnFuelToStore(3, 4000, &burned), 3);
    EXPECT_TRUE(burned);
    EXPECT_EQ(solid.itemBuffer_fuel.itemCount, 2);
    EXPECT_EQ(solid.lastBurnItemKJ_fpm, 1);
    // A store at the target burns nothing.
    burned = false;
    EXPECT_EQ(solid.burnFuelToStore(3, 4000, &burned), 3);
    EXPECT_FALSE(burned);

    // A full residual slot ends the loop before the item burns.
    wood.fuelEnergy_kj_fpm = 50;
    wood.linkedItem = &ash;
    wood.fuelResidualCount = 1;
    solid.initializeNew(building.get());
    loadSolid(wood, 5, 0);
    // Ash stacks to two, so the slot is full from the start and the first wood already has no room
    // for its residual.
    solid.itemBuffer_residual.addItems(&ash, 2, false);
    burned = false;
    EXPECT_EQ(solid.burnFuelToStore(1000, 20000, &burned), 0);
    EXPECT_FALSE(burned);
    EXPECT_EQ(solid.itemBuffer_fuel.itemCount, 5);
}

TEST_F(FuelManagers, ResidualItemsLeaveOneAtATimeAndAWrongTemplateIsLogged) {
    solid.itemBuffer_residual.addItems(&ash, 2, false);
    LogCapture log;
    // A wrong template logs twice, once for the mismatch and once because no item was taken, and
    // the slot keeps both ash.
    solid.removeResidualItems(&stone);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"FuelManagerSolid::removeResidualItems: mismatch, error.",
                                                        "FuelManagerSolid::removeResidualItems: item count error!"}));
    EXPECT_EQ(solid.itemBuffer_residual.itemCount, 2);
    log.lines.clear();
    solid.removeResidualItems(&ash);
    solid.removeResidualItems(&ash);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
    EXPECT_EQ(solid.itemBuffer_residual.itemTemplate, nullptr);
    // The empty slot's template is null too, so null passes as a match and only the count error is
    // logged.
    solid.removeResidualItems(nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"FuelManagerSolid::removeResidualItems: item count error!"});
}

// An elemental fuel manager whose fuel and residual boxes the test holds.
class ElementalFuel : public FuelManagers {
protected:
    // The base set-up has to run first because it creates the building assigned as the parent
    // below.
    void SetUp() override {
        FuelManagers::SetUp();
        gas.id = 9101;
        gas.flags = 1;
        gas.fuelCategoryBits = 0x02;
        // 2 kJ a litre and 2 litres a batch make 40000 per batch, and half a litre of residue per
        // litre makes 1 litre per batch. The expected values in the tests below follow from these
        // figures.
        gas.energyPerLitre_kj_fpm = 20000;
        gas.litresPerBatch = 2.0f;
        gas.residualElement = &smoke;
        gas.residualLitresPerBurntLitre = 0.5f;
        smoke.id = 9102;
        fuelBox.capacity_l = 20.0f;
        residualBox.capacity_l = 20.0f;
        elemental.parentEntity = building.get();
        elemental.fuelBox = &fuelBox;
        elemental.residualBox = &residualBox;
    }

    // Overwrites the content instead of adding to it, so each call sets an exact level whatever
    // was burnt before.
    void fill(float litres) {
        fuelBox.filter.setFilter(&gas, true);
        fuelBox.content_l = litres;
    }

    ElementTemplate gas;
    ElementTemplate smoke;
    IOFluidBox fuelBox{nullptr};
    IOFluidBox residualBox{nullptr};
    FuelManagerElemental elemental;
};

TEST_F(ElementalFuel, ABatchBurnsWhenTheBoxHoldsItForTheTickAndOnlyBeyondItForTheStore) {
    // Exactly one batch: the tick's burning takes it, with its residue.
    fill(2.0f);
    EXPECT_EQ(elemental.burnFuel(30000), 10000);
    EXPECT_EQ(fuelBox.content_l, 0.0f);
    EXPECT_EQ(residualBox.filter.element, &smoke);
    EXPECT_EQ(residualBox.content_l, 1.0f);
    // 2 l x 2 kJ = 4 kJ, of which 3 were used.
    EXPECT_EQ(elemental.preGeneratedKJ_fpm, 10000);
    EXPECT_EQ(elemental.lastBurntItemKJ_fpm, 40000);

    // The store's burning leaves it.
    fill(2.0f);
    // Without this the 10000 left over from the tick's burning would show up in the result.
    elemental.preGeneratedKJ_fpm = 0;
    EXPECT_EQ(elemental.burnFuelToStore(30000, 10000), 0);
    EXPECT_EQ(fuelBox.content_l, 2.0f);
    fill(2.5f);
    // 2.5 litres exceed one batch, so one burns. The store ends at 40000, above the target of
    // 30000, because batches are not split.
    EXPECT_EQ(elemental.burnFuelToStore(30000, 10000), 40000);
    EXPECT_FLOAT_EQ(fuelBox.content_l, 0.5f);
}

TEST_F(ElementalFuel, TheResidueGoesOnlyWhereItMay) {
    // No residual box: the batch burns without residue, in both burnings.
    elemental.residualBox = nullptr;
    fill(10.0f);
    EXPECT_EQ(elemental.burnFuel(40000), 10000);
    EXPECT_EQ(elemental.burnFuelToStore(40000, 10000), 40000);
    EXPECT_FLOAT_EQ(fuelBox.content_l, 6.0f);

    // Discarding the residue: only the tick's burning.
    elemental.residualBox = &residualBox;
    elemental.discardResidual = 1;
    // The store was just filled to 40000, which would cover the demand without burning; emptying
    // it forces a new batch.
    elemental.preGeneratedKJ_fpm = 0;
    EXPECT_EQ(elemental.burnFuel(40000), 10000);
    EXPECT_EQ(residualBox.content_l, 0.0f);
    // The discard setting has no effect here: this batch adds its litre of residue, and the fuel
    // drops from 4 litres to 2.
    EXPECT_EQ(elemental.burnFuelToStore(40000, 10000), 40000);
    EXPECT_EQ(residualBox.content_l, 1.0f);

    // A residual box holding another element stops the burning: the fuel stays.
    elemental.discardResidual = 0;
    elemental.preGeneratedKJ_fpm = 0;
    residualBox.filter.setFilter(&gas, true);
    residualBox.content_l = 1.0f;
    // Exactly one batch is left, which the tick's burning would otherwise take, so the foreign
    // element in the residual box is the only thing that stops it.
    EXPECT_EQ(elemental.burnFuel(40000), 0);
    EXPECT_FLOAT_EQ(fuelBox.content_l, 2.0f);
}

TEST_F(ElementalFuel, AnEmptyFuelBoxTakesAPipedFuelOfItsCategoriesEverySixtyTicks) {
    FluidBox pipeCell(nullptr, 0, 100.0f);
    pipeCell.addContent(&gas, 5.0f);
    fuelBox.vec_connections.resize(1);
    fuelBox.vec_connections[0].fluidBox = &pipeCell;
    // The first tick refreshes nothing; the 61st does.
    for (int tick = 0; tick < 60; ++tick) {
        elemental.lockstep_tickUpdate();
    }
    EXPECT_EQ(fuelBox.filter.element, nullptr);
    elemental.lockstep_tickUpdate();
    EXPECT_EQ(fuelBox.filter.element, &gas);
    // The refresh restarts the count and the same tick is then counted, which gives 1 and not 0.
    EXPECT_EQ(elemental.ticksSinceLastFilterLockRefresh, 1u);

    // Another building's IO box at the connection offers its filter's element.
    IOFluidBox pipeEnd{nullptr};
    pipeEnd.content_l = 5.0f;
    // Clearing the pipe cell leaves the IO box as the connection's only source.
    fuelBox.vec_connections[0].fluidBox = nullptr;
    fuelBox.vec_connections[0].ioFluidBox = &pipeEnd;

    struct Case {
        const char* what;
        uint32_t flags;
        uint8_t categories;
        float fuelContent;
        ElementTemplate* expected;
    };
    ElementTemplate water;
    water.id = 9103;
    const Case cases[] = {
        {"a matching fuel", 1, 0x02, 0.0f, &water},
        {"not a fuel", 0, 0x02, 0.0f, nullptr},
        {"a category outside the mask", 1, 0x01, 0.0f, nullptr},
        {"a box still holding fuel keeps its filter", 1, 0x02, 0.5f, &gas},
    };
    for (const Case& c : cases) {
        water.flags = c.flags;
        water.fuelCategoryBits = c.categories;
        // Starting from a filter set to gas shows that an unsuitable element clears the filter of
        // an empty box, instead of leaving the old one in place.
        fuelBox.filter.setFilter(&gas, true);
        fuelBox.content_l = c.fuelContent;
        pipeEnd.filter.setFilter(&water, true);
        // Called directly, so the cases do not have to wait for the tick counter.
        elemental.refreshFilterLock();
        EXPECT_EQ(fuelBox.filter.element, c.expected) << c.what;
    }

    // Without a fuel box (the template's error logged when it was wired) nothing burns and
    // no filter is refreshed.
    elemental.fuelBox = nullptr;
    // At 60 the next tick would refresh. The count staying at 60 shows that without a fuel box the
    // tick neither refreshes nor counts.
    elemental.ticksSinceLastFilterLockRefresh = 60;
    elemental.setPermanentPowerDemand(100);
    elemental.lockstep_tickUpdate();
    EXPECT_EQ(elemental.energySatisfactionLevel, 0);
    EXPECT_EQ(elemental.ticksSinceLastFilterLockRefresh, 60u);
}

}  // namespace
