// Fracking towers over an ore vein: the mining fluid pumped into the vein with the points
// and the power it costs, the drill down to the vein past decor and blockers, the struts
// that grow under the tower, the polling record and the savegame record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "buildings/ReservedArea.h"
#include "entities/ManagedGenericEntity.h"
#include "exports/FluidExports.h"
#include "fluids/FrackingTowerEntity.h"
#include "foundation/HashFold.h"
#include "entities/parts/PowerConsumerManager.h"
#include "support/LogCapture.h"
#include "support/LoadedValueCases.h"
#include "templates/TerrainBlockType.h"
#include "templates/WorldTemplates.h"
#include "tests/fluids/SectionRoundTrip.h"
#include "tests/production/ModularProductionWorld.h"
#include "world/Chunk.h"
#include "world/OreVeinSystem.h"

namespace {

// Drives the fracking tower by calling its tick by hand with chosen tick numbers, in a world where
// SetUp lays a vein under x 4, z 4 and registers the templates of tower, modules and strut.
// placeTower stands a tower over that vein, and miningTower skips the drilling so that a test can
// begin with fluid in the boxes. A tick takes fluid from the boxes, turns it into points on the
// vein and draws power from the metered consumer, so the mining tests read all three. The drill
// and strut tests set up terrain and obstacles under the tower instead. Templates are completed
// before a tower is placed from them.
constexpr int32_t FRACKING_TYPE_CODE = 56;
constexpr uint64_t FRACKING_VEIN_ID = 0x7a01;
constexpr uint64_t FRACKING_VEIN_TEMPLATE = 7951;
constexpr uint8_t EXTERIOR_BLOCK = 42;
constexpr uint8_t SOFT_GROUND_BLOCK = 43;
// Fixed-point amounts here count 10000 as one: a multiplier of 10000 leaves this demand at 4000,
// and 15000 raises it to 6000.
constexpr fpm TOWER_DEMAND = 4000;
// Litres per hour that make a point cost 2^-10 litres: every figure below is exact.
constexpr float LITRES_PER_HOUR = 35156.25f;
// The inverse of the cost per point: half a litre gives 512 points, and a single point takes
// 1/1024 litre, a power of two that a float holds exactly.
constexpr int64_t POINTS_PER_LITRE = 1024;
// The drill begins at y 19, so the four cells 19 to 16 lie above this height and the fifth step
// meets the vein.
constexpr int32_t EXTERIOR_Y = 15;

class FrackingTowers : public ModularProductionWorld {
protected:
    void SetUp() override {
        ModularProductionWorld::SetUp();
        exterior.blockIdx = EXTERIOR_BLOCK;
        exterior.flags = TerrainBlockFlag::ORE_VEIN_EXTERIOR;
        softGround.blockIdx = SOFT_GROUND_BLOCK;
        // Removable ground is what the drill may clear on its way down; the struts are stopped by
        // the same block.
        softGround.isRemovable = true;
        // The manager keeps plain pointers to these two fixture members, so they have to live as
        // long as the world uses its terrain types.
        templateManager->terrainBlockTypesByIdx[EXTERIOR_BLOCK] = &exterior;
        templateManager->terrainBlockTypesByIdx[SOFT_GROUND_BLOCK] = &softGround;
        auto veinTemplate = std::make_unique<OreVeinTemplate>();
        veinTemplate->id = FRACKING_VEIN_TEMPLATE;
        veinTemplate->identifier = "ore_vein_test";
        veinTemplate->requiredMiningFluidElementTemplate = water;
        veinTemplate->oreVeinFloat = LITRES_PER_HOUR;
        // The template is registered before the vein is spawned, because spawnOreVein is given
        // only the template's id. The unique_ptr is empty after this line.
        templateManager->map_oreVeinTemplates.insertOrAssign(std::move(veinTemplate));
        // The vein's exterior under the drill column x 4, z 4.
        setTerrain({4, EXTERIOR_Y, 4}, EXTERIOR_BLOCK);
        veins()->spawnOreVein(FRACKING_VEIN_ID, FRACKING_VEIN_TEMPLATE, {4, EXTERIOR_Y - 1, 4});
        vein = veins()->getOreVeinById(FRACKING_VEIN_ID);
        // High enough that pumping in these tests stays below it, at 1024 points per litre, unless
        // a test raises the available points by hand. Above zero it also makes a vein without
        // available points count as exhausted.
        vein->maxMiningProgressAvailableForConsumption_fpm = 1000000;

        power = &moduleTemplate(7952, "bot_ft_power");
        // placeTower casts the module's power manager to PowerConsumerManager without a check,
        // which relies on this power type.
        power->powerType = POWER_TYPE_CONSUMER_MANAGER;
        fluid = &moduleTemplate(7953, "bot_ft_fluid", 1);
        strut = &addTemplate(7954, "bot_ft_strut");
        strut->typeCode = BuildableTypeCode::MANAGED_GENERIC;
        strut->size = {1, 1, 1};
        towerTemplate = &baseTemplate(7950, "bot_fracking_tower", FRACKING_TYPE_CODE);
        towerTemplate->energyDemand_kjPerTick_fpm = TOWER_DEMAND;
        // 30 litres per second and module: half a litre per tick.
        towerTemplate->typeSpecificData.frackingTowerData = {{0, -1, 0}, 10, 30.0f, fluid->id, 50};
    }

    static OreVeinSystem* veins() { return SystemManager::getSystem<OreVeinSystem>("OreVeinSystem"); }
    static void setTerrain(const Int3& p, uint8_t block) {
        // Chunks are 32 blocks wide, so the low five bits of x and z give the cell inside the
        // chunk; this holds for negative coordinates too, as -1 & 31 is 31. The height is used as
        // it is.
        chunk_t* chunk = chunks_getChunkByWorldCoords(p.x, p.z);
        chunks_getTerrainArray(chunk);
        chunk->setBlock(chunks_getBlockIdx(static_cast<uint32_t>(p.x & 31), static_cast<uint32_t>(p.y),
                                           static_cast<uint32_t>(p.z & 31)),
                        block);
    }
    static uint8_t terrainAt(const Int3& p) {
        return chunks_getTerrainArray(chunks_getChunkByWorldCoords(p.x, p.z))[chunks_getBlockIdx(
            static_cast<uint32_t>(p.x & 31), static_cast<uint32_t>(p.y), static_cast<uint32_t>(p.z & 31))];
    }

    // A tower with a power module at node 0 (its consumer metered) and fluid modules at
    // the next nodes.
    FrackingTowerEntity& placeTower(int32_t fluidModules, bool metered = true) {
        auto& tower = placeBase<FrackingTowerEntity>(*towerTemplate);
        ModularEntityModule& powerModule = attach(tower, *power, 0);
        if (metered) {
            // The module's manager owns the meter, while the fixture keeps only a raw pointer to
            // read what was drawn. That pointer is good only while the power module lives.
            auto made = std::make_unique<MeteredConsumer>();
            meter = made.get();
            static_cast<PowerConsumerManager*>(powerModule.powerConsumerManager.get())->powerConsumer = std::move(made);
        }
        for (int32_t i = 0; i < fluidModules; ++i) {
            // Boxes are collected in the order of their nodes, over all towers placed through this
            // helper. The pointers go stale when the world is torn down, so a test that rebuilds
            // the world has to clear the list first.
            fluidBoxes.push_back(&boxOfModule(attach(tower, *fluid, 1 + i)));
        }
        return tower;
    }
    // A tower whose drill reached the vein, switched on.
    FrackingTowerEntity& miningTower(int32_t fluidModules) {
        FrackingTowerEntity& tower = placeTower(fluidModules);
        // Set before switching on, because a tower switched on with the drill not started goes
        // into the drilling state.
        tower.drillState = FrackingTowerEntity::DRILL_VEIN_REACHED;
        // EXPECT rather than ASSERT, since a fatal googletest assertion returns without a value
        // and cannot stand in a function that returns one.
        EXPECT_EQ(setState(tower, true).changed, 1);
        return tower;
    }

    TerrainBlockType exterior;
    TerrainBlockType softGround;
    OreVeinEntity* vein = nullptr;
    BuildableObjectTemplate* power = nullptr;
    BuildableObjectTemplate* fluid = nullptr;
    BuildableObjectTemplate* strut = nullptr;
    BuildableObjectTemplate* towerTemplate = nullptr;
    // Stays null until a tower is placed with metering, so tests of unmetered towers must not read
    // it.
    MeteredConsumer* meter = nullptr;
    std::vector<IOFluidBox*> fluidBoxes;
};

TEST_F(FrackingTowers, MiningFluidRaisesTheVeinsPointsAndDrawsPowerForTheShareUsed) {
    FrackingTowerEntity& tower = miningTower(1);
    EXPECT_EQ(tower.oreVein, vein);
    // One fluid module gives 30 litres per second over 60 ticks, which is 0.5 per tick, and leaves
    // the power multiplier at one.
    EXPECT_FLOAT_EQ(tower.miningFluid_totalThroughput_perTick, 0.5f);
    EXPECT_EQ(tower.powerConsumptionMultiplier_fpm, 10000);
    IOFluidBox& box = *fluidBoxes[0];
    EXPECT_EQ(box.filter.element, water);
    box.content_l = 2.0f;
    // No points available under a maximum: reported, and pumped all the same.
    tower.tickUpdate(1, nullptr, nullptr);
    // The state is set from the points found at the start of the tick. The vein held none then, so
    // the tower reports it exhausted although the same tick adds 512.
    EXPECT_EQ(tower.frackingTowerState, FrackingTowerEntity::STATE_VEIN_EXHAUSTED);
    EXPECT_FLOAT_EQ(box.content_l, 1.5f);
    EXPECT_FLOAT_EQ(tower.usedMiningFluidLastTick, 0.5f);
    EXPECT_EQ(vein->miningProgressAvailableForConsumption_fpm, POINTS_PER_LITRE / 2);
    EXPECT_EQ(meter->drawn, std::vector<fpm>{TOWER_DEMAND});

    tower.tickUpdate(2, nullptr, nullptr);
    // Now the 512 points of the first tick are there, so the state turns to mining while another
    // half litre brings them to 1024.
    EXPECT_EQ(tower.frackingTowerState, FrackingTowerEntity::STATE_MINING);
    EXPECT_EQ(vein->miningProgressAvailableForConsumption_fpm, POINTS_PER_LITRE);

    // One point short of the maximum: a share of a tick's fluid, at least one point.
    vein->miningProgressAvailableForConsumption_fpm = vein->maxMiningProgressAvailableForConsumption_fpm - 1;
    meter->drawn.clear();
    tower.tickUpdate(3, nullptr, nullptr);
    EXPECT_EQ(vein->miningProgressAvailableForConsumption_fpm, vein->maxMiningProgressAvailableForConsumption_fpm);
    EXPECT_FLOAT_EQ(box.content_l, 1.0f - 1.0f / POINTS_PER_LITRE);
    // The one missing point needs 1/1024 litre of the 0.5 litre throughput, a share of 0.00195. In
    // fixed point that is 19.5, rounded to 20, and 4000 * 20 / 10000 draws 8. Clearing the meter
    // first leaves only this tick's draw in the list.
    EXPECT_EQ(meter->drawn, std::vector<fpm>{fpm_mulRounded(TOWER_DEMAND, 20)});

    // At the maximum nothing is pumped or drawn.
    meter->drawn.clear();
    const float held = box.content_l;
    tower.tickUpdate(4, nullptr, nullptr);
    EXPECT_EQ(tower.frackingTowerState, FrackingTowerEntity::STATE_MINING);
    // Compared exactly, not within a tolerance: a full vein must not take even a rounding
    // remainder from the box.
    EXPECT_EQ(box.content_l, held);
    EXPECT_EQ(meter->drawn, std::vector<fpm>{});

    // Without satisfaction the power state takes precedence, although the vein is still full and
    // the drill has long reached it.
    meter->satisfaction = 0;
    tower.tickUpdate(5, nullptr, nullptr);
    EXPECT_EQ(tower.frackingTowerState, FrackingTowerEntity::STATE_NO_POWER);
}

TEST_F(FrackingTowers, EveryBoxPumpsUpToTheThroughputAndATowerWithoutFluidModulePumpsNothing) {
    FrackingTowerEntity& tower = miningTower(2);
    EXPECT_FLOAT_EQ(tower.miningFluid_totalThroughput_perTick, 1.0f);
    // The second fluid module adds half of the base draw, from 10000 to 15000.
    EXPECT_EQ(tower.powerConsumptionMultiplier_fpm, 15000);
    fluidBoxes[0]->content_l = 2.0f;
    fluidBoxes[1]->content_l = 2.0f;
    tower.tickUpdate(1, nullptr, nullptr);
    // Each box may give the whole tower's throughput of 1 litre, not just its own module's half.
    // Two boxes therefore pump 2 litres in one tick, which makes 2048 points.
    EXPECT_FLOAT_EQ(fluidBoxes[0]->content_l, 1.0f);
    EXPECT_FLOAT_EQ(fluidBoxes[1]->content_l, 1.0f);
    EXPECT_EQ(vein->miningProgressAvailableForConsumption_fpm, 2 * POINTS_PER_LITRE);
    // Power is drawn once for each box that pumps, each time 4000 * 1.5 = 6000, so a tick with two
    // full boxes costs 12000.
    EXPECT_EQ(meter->drawn, (std::vector<fpm>{TOWER_DEMAND * 3 / 2, TOWER_DEMAND * 3 / 2}));

    FrackingTowerEntity& dry = placeBase<FrackingTowerEntity>(*towerTemplate, {4, 20, 20});
    attach(dry, *power, 0);
    dry.drillState = FrackingTowerEntity::DRILL_VEIN_REACHED;
    // This tower stands at z 20, away from the vein's column, so it is linked by hand. Only the
    // missing fluid module then keeps it from pumping.
    dry.oreVein = vein;
    ASSERT_EQ(setState(dry, true).changed, 1);
    EXPECT_EQ(dry.miningFluid_totalThroughput_perTick, 0.0f);
    const fpm before = vein->miningProgressAvailableForConsumption_fpm;
    // The share of power used is worked out by dividing by the throughput, which is zero here; the
    // tick has to come through that and leave the points alone.
    dry.tickUpdate(1, nullptr, nullptr);
    EXPECT_EQ(vein->miningProgressAvailableForConsumption_fpm, before);
}

TEST_F(FrackingTowers, TheDrillClearsItsColumnPastDecorAndWaitsForBlockersUntilTheVein) {
    // From top to bottom the column now holds a free cell at 19, the tree at 18, ground at 17, the
    // blocker at 16 and the vein's exterior at 15, so each step meets another case.
    setTerrain({4, 17, 4}, SOFT_GROUND_BLOCK);
    BuildableObjectTemplate& tree = addTemplate(7955, "bot_ft_tree");
    tree.typeCode = BuildableTypeCode::WORLD_DECOR;
    tree.size = {1, 1, 1};
    ASSERT_NE(place(tree, {4, 18, 4}), nullptr);
    FluidMachine& blocker = addMachine(machineTemplate(7956, "bot_ft_blocker"), {4, 16, 4});

    FrackingTowerEntity& tower = placeTower(1);
    EXPECT_EQ(tower.frackingTowerState, FrackingTowerEntity::STATE_DISABLED);
    EXPECT_EQ(tower.drillState, FrackingTowerEntity::DRILL_NOT_STARTED);
    ASSERT_EQ(setState(tower, true).changed, 1);
    EXPECT_EQ(tower.frackingTowerState, FrackingTowerEntity::STATE_DRILLING);
    uint64_t tick = 1;
    // The timer has to run down through 180 ticks without placing a drill; the tick after them
    // places the first one and sets the timer back to 180.
    for (; tick <= 180; ++tick) {
        tower.tickUpdate(tick, nullptr, nullptr);
    }
    EXPECT_EQ(tower.amountPlacedDrills, 0);
    tower.tickUpdate(tick++, nullptr, nullptr);
    EXPECT_EQ(tower.amountPlacedDrills, 1);
    EXPECT_EQ(tower.drillState, FrackingTowerEntity::DRILL_DRILLING);
    EXPECT_EQ(tower.tickTimer_drillingMode, 180);

    const auto drillStep = [&] {
        // Clearing the timer makes the very next tick a drilling step, which saves waiting another
        // 180 ticks. The tick number still moves on by one.
        tower.tickTimer_drillingMode = 0;
        tower.tickUpdate(tick++, nullptr, nullptr);
    };
    drillStep();  // the tree goes, without drops
    EXPECT_EQ(buildingManager->quadTree_buildings.findAtBlock(4, 18, 4), nullptr);
    EXPECT_EQ(tower.amountPlacedDrills, 2);
    drillStep();  // the ground
    EXPECT_EQ(terrainAt({4, 17, 4}), 0);
    ASSERT_NE(tower.drillArea, nullptr);
    // The reserved area grows downwards with the drills: three of them cover y 17 to 19, so its
    // base is 17 and its height 3.
    EXPECT_EQ(tower.drillArea->aabb.y, 17);
    EXPECT_EQ(tower.drillArea->aabb.wy, 3);
    drillStep();
    EXPECT_EQ(tower.drillState, FrackingTowerEntity::DRILL_BLOCKED_BY_BUILDING);
    // A blocked step places nothing, so the count stays at 3 and the same cell is tried again at
    // the next step.
    EXPECT_EQ(tower.amountPlacedDrills, 3);
    // Retried on the next step once the cell is free.
    demolishAndDelete(&blocker);
    // The list still holds the address of the deleted machine, so it is taken out before anything
    // walks the list. The search compares addresses and does not touch the object.
    machines.erase(std::find(machines.begin(), machines.end(), &blocker));
    drillStep();
    EXPECT_EQ(tower.amountPlacedDrills, 4);
    drillStep();
    EXPECT_EQ(tower.drillState, FrackingTowerEntity::DRILL_VEIN_REACHED);
    // Finding the exterior block ends the drilling without placing a drill in it, so the count
    // stays at the four cells above.
    EXPECT_EQ(tower.amountPlacedDrills, 4);
    tower.tickUpdate(tick++, nullptr, nullptr);
    // The drill is through, but the vein has no points yet, which is reported as exhausted rather
    // than as drilling.
    EXPECT_EQ(tower.frackingTowerState, FrackingTowerEntity::STATE_VEIN_EXHAUSTED);

    // Switched off and on again it mines on; demolished, it frees its column.
    ASSERT_EQ(setState(tower, false).changed, 1);
    EXPECT_EQ(tower.frackingTowerState, FrackingTowerEntity::STATE_DISABLED);
    ASSERT_EQ(setState(tower, true).changed, 1);
    // The drill state outlives switching off; were it lost, the tower would report drilling once
    // more.
    EXPECT_NE(tower.frackingTowerState, FrackingTowerEntity::STATE_DRILLING);
    ASSERT_EQ(setState(tower, false).changed, 1);
    demolishAndDelete(&tower);
    // The cell was part of the drill's reserved area, so finding nothing here shows that the area
    // went with its tower.
    EXPECT_EQ(buildingManager->quadTree_reservedAreas.findAtBlock(4, 17, 4), nullptr);
}

TEST_F(FrackingTowers, StrutsGrowEveryMinuteUntilTheyAreStuckAndATowerWithoutVeinIsLogged) {
    towerTemplate->hasStrutManager = true;
    // The pillar's box is relative to the tower: from (4, 20, 4) the offset (0, -1, 7) puts the
    // first strut at (4, 19, 11), away from the drill column. The ground set at y 17 leaves room
    // for two struts.
    towerTemplate->vec_strutPillarAABBs = {{{0, -1, 7}, {1, 1, 1}}};
    towerTemplate->strutPillarTemplate = strut;
    towerTemplate->strutPillarTemplateId = strut->id;
    setTerrain({4, 17, 11}, SOFT_GROUND_BLOCK);
    FrackingTowerEntity& tower = placeTower(1);
    // With the drill already through, the ticks below add no drills and only the struts grow.
    tower.drillState = FrackingTowerEntity::DRILL_VEIN_REACHED;
    ASSERT_EQ(setState(tower, true).changed, 1);
    auto& struts = *static_cast<StrutManager*>(tower.sm.component());
    // A reference into the manager, not a copy, so it shows the struts added by the ticks below.
    const std::vector<uint64_t>& column = struts.vec_strutPillars.at(0).vec_columns.at(0).vec_builtStruts;
    // Begins one tick before the first multiple of 60 and ends on 240, the one after the ground
    // was met, so a strut grown past the obstacle would show in the count.
    for (uint64_t tick = 59; tick <= 240; ++tick) {
        tower.tickUpdate(tick, nullptr, nullptr);
    }
    // Ticks 60 and 120 grew one each; at 180 the ground stopped them.
    ASSERT_EQ(column.size(), 2u);
    EXPECT_EQ(struts.lastState, 2);
    // The column stores ids, so the strut is looked up and its class checked before its fields are
    // read.
    const auto* first = dynamic_cast<ManagedGenericEntity*>(buildingManager->getEntityById(column[0]));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ownerType, 2);
    EXPECT_EQ(first->relatedEntityId, tower.id);
    EXPECT_EQ(first->aabb.y, 19);

    LogCapture log;
    placeBase<FrackingTowerEntity>(*towerTemplate, {20, 20, 20});
    // No vein lies under x 20, z 20. Placing still goes through and only leaves the message; the
    // test looks at the first one alone, so later messages do not matter.
    EXPECT_EQ(log.messages().front(), "FrackingTowerEntity::initializeNew: couldn't link with vein.");
}

TEST_F(FrackingTowers, ThePollingRecordShowsTheFirstBoxAndOtherClassesAreRefused) {
    FrackingTowerEntity& tower = miningTower(1);
    fluidBoxes[0]->content_l = 2.0f;
    tower.tickUpdate(1, nullptr, nullptr);
    FrackingTowerPollingData record;
    ASSERT_TRUE(frackingTowerEntity_queryPollingData(tower.id, &record));
    EXPECT_EQ(record.header[0], 1);
    EXPECT_EQ(record.powerModuleId, tower.pcmModule->id);
    // The record is filled after the tick, so it shows the 2 litres less the half litre pumped.
    EXPECT_FLOAT_EQ(record.inputContent_l, 1.5f);
    EXPECT_EQ(record.inputFilterRunningIdx, 0);
    EXPECT_EQ(record.hasInputBox, 1);
    EXPECT_EQ(record.frackingTowerState, FrackingTowerEntity::STATE_VEIN_EXHAUSTED);
    EXPECT_EQ(record.drillState, FrackingTowerEntity::DRILL_VEIN_REACHED);
    EXPECT_FLOAT_EQ(record.usedMiningFluidLastTick, 0.5f);
    EXPECT_FLOAT_EQ(record.miningFluidPerHour_l, 1800.0f);
    EXPECT_EQ(record.oreVeinTemplateId, FRACKING_VEIN_TEMPLATE);

    LogCapture log;
    FrackingTowerPollingData untouched;
    untouched.amountPlacedDrills = 99;
    // The power module has a valid entity id but is no fracking tower. The query must refuse it,
    // leave the 99 in the caller's record and log once; the null record below gives the second
    // message.
    EXPECT_FALSE(frackingTowerEntity_queryPollingData(tower.pcmModule->id, &untouched));
    EXPECT_FALSE(frackingTowerEntity_queryPollingData(tower.id, nullptr));
    EXPECT_EQ(untouched.amountPlacedDrills, 99);
    EXPECT_EQ(log.messages().size(), 2u);
}

TEST_F(FrackingTowers, ASavedTowerDrillsAndMinesOnTheSame) {
    // Left unmetered so that both runs use the module's own consumer: a loaded tower would not get
    // the test's meter back.
    FrackingTowerEntity& tower = placeTower(1, false);
    ASSERT_EQ(setState(tower, true).changed, 1);
    const uint64_t towerId = tower.id;
    // Places the first drill at once, so the save catches a tower in the middle of its drilling,
    // with a reserved area to restore.
    tower.tickTimer_drillingMode = 0;
    tower.tickUpdate(1, nullptr, nullptr);
    // Filled before saving, so that both runs begin with the same fluid. At half a litre per tick
    // it lasts 100 ticks, more than remain before tick 800 once the vein is reached.
    fluidBoxes[0]->content_l = 50.0f;
    const SavedBuildingSection saved = saveBuildingSection();
    // Drilled down to the vein in four more steps, then mining.
    const auto play = [](FrackingTowerEntity& playing) {
        std::vector<uint64_t> digests;
        for (uint64_t tick = 2; tick < 800; ++tick) {
            playing.tickUpdate(tick, nullptr, nullptr);
            // A digest every 20 ticks, 39 in all, also catches runs that drift apart on the way
            // and would end alike. The vein's points are folded in beside the hashes of the
            // entities and boxes.
            if (tick % 20 == 0) {
                digests.push_back(hashFold(ownHashesAndIOBoxes(), static_cast<uint64_t>(
                                                                 playing.oreVein->miningProgressAvailableForConsumption_fpm)));
            }
        }
        return digests;
    };
    const std::vector<uint64_t> before = play(tower);
    EXPECT_EQ(tower.drillState, FrackingTowerEntity::DRILL_VEIN_REACHED);

    // These lists point into the world that TearDown destroys, so they are emptied before it goes.
    fluidBoxes.clear();
    machines.clear();
    modules.clear();
    TearDown();
    // SetUp lays the terrain and spawns the vein anew under the same ids, so the loaded tower can
    // find its vein. The new vein has no points, just as the old one had none when the tower was
    // saved.
    SetUp();
    loadSavedSectionQuietly(saved);
    auto* restored = dynamic_cast<FrackingTowerEntity*>(buildingManager->getEntityById(towerId));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->oreVein, vein);
    EXPECT_NE(restored->drillArea, nullptr);
    // The second run has to begin at tick 2 like the first, since it is compared digest by digest.
    EXPECT_EQ(play(*restored), before);
}

// The tick divides by the throughput and multiplies the draw: a loaded throughput, last
// use or multiplier past what a tower reaches is refused and the tower keeps its own.
TEST_F(FrackingTowers, ALoadedRateOrMultiplierPastWhatATowerReachesIsRefused) {
    FrackingTowerEntity& tower = miningTower(1);
    fluidBoxes[0]->content_l = 2.0f;
    tower.tickUpdate(1, nullptr, nullptr);
    // NaN compares false with either bound, so a check that only asks for too small or too large
    // would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using Case = LoadedValueCase<FrackingTowerEntityData>;
    // An empty message marks a value that is accepted. The upper end differs between the messages
    // because 2147483647 has no float of its own and the nearest is 2147483648, while the integer
    // multiplier keeps the exact limit.
    expectLoadedValues<FrackingTowerEntityData>(
        tower,
        {Case{"miningFluid_totalThroughput_perTick", [&](auto& r) { r.miningFluid_totalThroughput_perTick = nan; },
              "nan lies outside [0, 2147483648]"},
         Case{"miningFluid_totalThroughput_perTick", [](auto& r) { r.miningFluid_totalThroughput_perTick = -0.5f; },
              "-0.5 lies outside [0, 2147483648]"},
         Case{"miningFluid_totalThroughput_perTick", [](auto& r) { r.miningFluid_totalThroughput_perTick = 0.25f; }, ""},
         Case{"usedMiningFluidLastTick", [&](auto& r) { r.usedMiningFluidLastTick = inf; },
              "inf lies outside [0, 2147483648]"},
         Case{"usedMiningFluidLastTick", [](auto& r) { r.usedMiningFluidLastTick = 0.125f; }, ""},
         Case{"powerConsumptionMultiplier_fpm", [](auto& r) { r.powerConsumptionMultiplier_fpm = INT64_MAX; },
              "9223372036854775807 lies outside [0, 2147483647]"},
         Case{"powerConsumptionMultiplier_fpm", [](auto& r) { r.powerConsumptionMultiplier_fpm = -1; },
              "-1 lies outside [0, 2147483647]"},
         Case{"powerConsumptionMultiplier_fpm", [](auto& r) { r.powerConsumptionMultiplier_fpm = 25000; }, ""}});
    // The accepted values stay in the tower after the refused ones around them, so 0.25 and 25000
    // are what it holds at the end.
    EXPECT_FLOAT_EQ(tower.miningFluid_totalThroughput_perTick, 0.25f);
    EXPECT_EQ(tower.powerConsumptionMultiplier_fpm, 25000);
}

}  // namespace
