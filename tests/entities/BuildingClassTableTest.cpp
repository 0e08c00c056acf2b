// The factory's class table: every type code builds its class with its tag and its
// initial values, the codes without a class build nothing, and each class's accessor
// slots hand out the parts it carries.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <vector>

#include "belts/AL_EndConsumerEntity.h"
#include "belts/AL_MergerEntity.h"
#include "belts/AL_ProducerEntity.h"
#include "belts/AL_RailEntity.h"
#include "belts/AL_SplitterEntity.h"
#include "belts/AL_StartEntity.h"
#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorEntity.h"
#include "belts/LoaderEntity.h"
#include "entities/BuildingPartEntity.h"
#include "entities/BuildingRegistry.h"
#include "entities/ComponentBasedEntity.h"
#include "entities/GenericEntity.h"
#include "entities/GenericModularBuildingEntity.h"
#include "entities/GeologicalScannerEntity.h"
#include "entities/ManagedGenericEntity.h"
#include "entities/ModularEntityModule.h"
#include "entities/StorageEntity.h"
#include "fluids/BoilerEntity.h"
#include "fluids/FrackingTowerEntity.h"
#include "fluids/ModularFluidTankEntity.h"
#include "fluids/PipeEntity.h"
#include "fluids/PipeIntakeEntity.h"
#include "fluids/PipeLoaderEntity.h"
#include "fluids/PumpEntity.h"
#include "fluids/PumpjackEntity.h"
#include "fluids/TankEntity.h"
#include "foundation/HashFold.h"
#include "logistics/ConstructionDronePortEntity.h"
#include "logistics/ConstructionWarehouseEntity.h"
#include "logistics/DroneTransportEntity.h"
#include "logistics/TransportDronePortEntity.h"
#include "power/BatteryEntity.h"
#include "power/BurnerGeneratorEntity.h"
#include "power/LvgGeneratorEntity.h"
#include "power/PowerPoleEntity.h"
#include "power/SolarPanelEntity.h"
#include "power/TransformerEntity.h"
#include "production/AutoProducerEntity.h"
#include "production/BaseStationEntity.h"
#include "production/BlastFurnaceEntity.h"
#include "production/DissolverEntity.h"
#include "production/DroneMinerEntity.h"
#include "production/GreenhouseEntity.h"
#include "production/OreVeinMinerEntity.h"
#include "production/ProducerEntity.h"
#include "production/ResourceConverterEntity.h"
#include "progression/BuddyKennelEntity.h"
#include "progression/EmergencyBeaconEntity.h"
#include "progression/GenericSuperBuildingEntity.h"
#include "progression/LightEntity.h"
#include "progression/RadioTowerEntity.h"
#include "progression/ResearchEntity.h"
#include "progression/ResearchLabEntity.h"
#include "progression/SalesCurrencyWarehouseEntity.h"
#include "progression/SalesItemWarehouseEntity.h"
#include "progression/ScanningEntity.h"
#include "progression/SignEntity.h"
#include "progression/WorldDecorEntity.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"
#include "transport/DoorEntity.h"
#include "transport/ElevatorStationEntity.h"
#include "transport/EscalatorEntity.h"
#include "transport/FreightElevatorEntity.h"
#include "transport/MinecartDepotEntity.h"
#include "transport/MinecartTracksEntity.h"
#include "transport/TrainLoadingStationEntity.h"
#include "transport/WalkwayEntity.h"

namespace {

using BuildingClasses = EntityWorld;

// One type code: its tag and what its class must look like right after construction.
struct ClassCase {
    // Written into the template of a new building and handed to the savegame factory directly. The
    // codes run from 0 to 70 with gaps; the codes left out are tried in the test of codes that
    // build nothing.
    int32_t typeCode;
    // Forms the top byte of the building's 64-bit id and is also the index of the id counter that
    // numbers the class. No two rows share a tag, so the ids made from different rows never
    // collide.
    uint8_t tag;
    // Called for a newly placed building and for one restored from a record, so it may only demand
    // values that hold after both ways of making it.
    std::function<void(BuildableEntity*)> check;
};

// The building is of class T; then the class's initial values.
template <typename T>
std::function<void(BuildableEntity*)> is(std::function<void(T&)> values = [](T&) {}) {
    // The returned function is stored in a table that outlives this call, so the value check is
    // captured by copy; a reference to the parameter would dangle as soon as the call returns.
    return [values](BuildableEntity* entity) {
        // The cast also accepts a class derived from T. What tells such classes apart is the tag,
        // which the tests compare through the id.
        T* typed = dynamic_cast<T*>(entity);
        // A fatal assertion leaves only this lambda, not the test that called it. It keeps the
        // value check from running on a null pointer, while the caller goes on with its own
        // checks.
        ASSERT_NE(typed, nullptr);
        values(*typed);
    };
}

// The codes whose classes derive from BuildableEntity directly; every other class has the
// lockstep part.
bool hasNoLockstepPart(int32_t typeCode) {
    // Holds 23 of the 65 codes in the class table. For example, 3 is listed and must not cast to
    // the lockstep class, while 0 is not listed and must. A class added without the lockstep part
    // needs its code here, or the comparison in the first test fails.
    static const std::set<int32_t> plain = {3,  4,  5,  7,  8,  12, 13, 16, 17, 18, 19, 29,
                                            31, 32, 33, 34, 36, 37, 38, 40, 44, 53, 67};
    return plain.count(typeCode) != 0;
}

// The one table behind both the new-building test and the savegame test. A row added here is
// picked up by both, but the expected row count in the first test has to be raised with it.
const std::vector<ClassCase>& classCases() {
    // Built on the first call and kept for the rest of the process, so the returned reference
    // stays valid and later calls don't rebuild the rows.
    static const std::vector<ClassCase> cases = {
        {0, 0x0b, is<DroneMinerEntity>([](DroneMinerEntity& e) {
             EXPECT_EQ(e.messageBit_itemBufferFull, 1);
             EXPECT_EQ(e.messageBit_pathSearchFailed, 2);
             // Two different ids, 7 and 0, must give the same buffer: for these ids the miner
             // answers with its single item buffer whatever is asked for.
             EXPECT_EQ(e.getItemBufferSlotById(7), &e.itemBuffer);
             EXPECT_EQ(e.getItemBufferSlotById(0), &e.itemBuffer);
         })},
        {1, 0x04, is<ProducerEntity>([](ProducerEntity& e) { EXPECT_EQ(e.currentState, -1); })},
        {2, 0x05, is<LoaderEntity>([](LoaderEntity& e) {
             // These values must survive both ways of making a loader: the first test passes 1 as
             // the last argument of createNew for this code only, and the savegame test supplies a
             // default LoaderStateData.
             EXPECT_EQ(e.isInput, 1);
             EXPECT_EQ(e.loaderType, 1);
             EXPECT_EQ(e.isFirstRefresh, 1);
             EXPECT_EQ(e.lastItemMovedRunningIdx, 0xFFFF);
             EXPECT_EQ(e.lastSentState, -1000);
             EXPECT_EQ(e.lastSentLoaderType, 255);
         })},
        {3, 0x08, is<StorageEntity>([](StorageEntity& e) { EXPECT_NE(e.getLI(), nullptr); })},
        {4, 0x06, is<ConveyorEntity>([](ConveyorEntity& e) {
             EXPECT_EQ(e.beltLineTemplate.conveyorSpeed_slotsPerTick, 1);
             // The template must point back at the very building that contains it. The same
             // self-reference is checked on the rail classes below; it holds only while the object
             // stays at the address where it was built.
             EXPECT_EQ(e.beltLineTemplate.owner, &e);
             EXPECT_EQ(e.beltLoaderInterface.side, 0u);
         })},
        {5, 0x24, is<BuildingPartEntity>()},
        {7, 0x10, is<BatteryEntity>()},
        {8, 0x11, is<GenericEntity>()},
        {10, 0x14, is<PipeIntakeEntity>([](PipeIntakeEntity& e) {
             // Registered with the liquid system at once; a dry cell gives no element.
             EXPECT_NE(e.liquidSystemRegistration, nullptr);
             EXPECT_EQ(e.element, nullptr);
         })},
        {12, 0x16, is<PipeEntity>([](PipeEntity& e) {
             EXPECT_EQ(e.lastSentFlowElementId, ~0ULL);
             EXPECT_EQ(e.lastSentFlowDirection, -1);
             EXPECT_EQ(e.lastSentFlowSpeed_fpm, -1);
         })},
        {13, 0x17, is<WorldDecorEntity>([](WorldDecorEntity& e) { EXPECT_EQ(e.ticksGrown, -1); })},
        {14, 0x18, is<SolarPanelEntity>([](SolarPanelEntity& e) {
             EXPECT_EQ(e.sunPathRefreshInterval_s, 5);
             // Comparing arrays checks five fields in one expectation. The full-output range
             // 600000 to 1200000 lies inside the window 150000 to 1650000, with 450000 left over
             // on either side.
             EXPECT_EQ((std::array<fpm, 5>{e.sunAngleWindowStart_fpm, e.sunAngleWindowEnd_fpm,
                                           e.sunPathRayLengthSquaredLimit, e.sunAngleFullOutputStart_fpm,
                                           e.sunAngleFullOutputEnd_fpm}),
                       (std::array<fpm, 5>{150000, 1650000, 400000000, 600000, 1200000}));
             // A new panel starts as blocked. The solar panel's expected hash in the first test
             // builds on this, folding in 1 for the blocked state before two zeros.
             EXPECT_TRUE(e.isPathToSunBlocked);
         })},
        {15, 0x19, is<PipeLoaderEntity>([](PipeLoaderEntity& e) {
             EXPECT_FALSE(e.isInput);
             EXPECT_TRUE(e.isFirstRefresh);
             EXPECT_EQ(e.lastSentState, -1000);
         })},
        {16, 0x1a, is<TankEntity>()},
        {17, 0x1c, is<PowerPoleEntity>()},
        {18, 0x21, is<TransformerEntity>()},
        {19, 0x23, is<LightEntity>()},
        {20, 0x25, is<LvgGeneratorEntity>()},
        {21, 0x0c, is<ConveyorBalancerEntity>([](ConveyorBalancerEntity& e) {
             EXPECT_EQ(e.inputPriority, 2);
             EXPECT_EQ(e.outputPriority, 2);
             EXPECT_EQ(e.balancedInputPriority_nextSide + e.balancedOutputPriority_nextSide +
                           e.interactableObject_input_nextNotBalanced + e.interactableObject_output_nextNotBalanced,
                       0);
             for (const BeltLineTemplate* belt : {&e.beltLineTemplate_outLeft, &e.beltLineTemplate_outRight,
                                                  &e.beltLineTemplate_inLeft, &e.beltLineTemplate_inRight}) {
                 EXPECT_EQ(belt->conveyorSpeed_slotsPerTick, 1);
             }
             // Each interface has to carry its own array index as its side. The belt side test
             // depends on that order, since it expects getLI_B(side) to return the element at the
             // same index.
             for (uint32_t side = 0; side < 4; ++side) {
                 EXPECT_EQ(e.beltLoaderInterfaces[side].side, side);
             }
         })},
        {22, 0x28, is<ResearchLabEntity>([](ResearchLabEntity& e) {
             // Its inventory: a new lab's one slot, a restored one's from its record.
             EXPECT_EQ(e.level, -1);
         })},
        {23, 0x29, is<PumpjackEntity>([](PumpjackEntity& e) { EXPECT_EQ(e.currentState, -1); })},
        {24, 0x2a, is<BurnerGeneratorEntity>()},
        {25, 0x2b, is<GenericSuperBuildingEntity>([](GenericSuperBuildingEntity& e) { EXPECT_EQ(e.level, -1); })},
        {28, 0x2e, is<MinecartDepotEntity>()},
        {29, 0x31, is<MinecartTracksEntity>()},
        {30, 0x33, is<FreightElevatorEntity>([](FreightElevatorEntity& e) {
             EXPECT_EQ((std::array<int32_t, 5>{e.segmentSlotsPerBlock, e.containerSlotLength, e.itemSetCapacity,
                                               e.maxItemsPerContainer, e.miningTicksPerBlock}),
                       (std::array<int32_t, 5>{90, 90, 32, 16, 120}));
             EXPECT_EQ(e.lastRenderedTick, -1);
         })},
        {31, 0x34, is<DoorEntity>()},
        {32, 0x36, is<ElevatorStationEntity>([](ElevatorStationEntity& e) {
             EXPECT_EQ(e.stationDoorOpenPosition, 1000);
             EXPECT_EQ(e.stationDoorSpeed, 11);
         })},
        {33, 0x35, is<ManagedGenericEntity>()},
        {34, 0x38, is<GeologicalScannerEntity>()},
        {35, 0x3a, is<BlastFurnaceEntity>()},
        {36, 0x3b, is<ModularEntityModule>([](ModularEntityModule& e) {
             // A module starts without a base and is not one itself; the generic modular building,
             // code 68, is the counterpart and must start with isBase at 1.
             EXPECT_EQ(e.baseEntity, nullptr);
             EXPECT_EQ(e.modularEntityData.isBase, 0);
         })},
        {37, 0x3c, is<WalkwayEntity>([](WalkwayEntity& e) {
             EXPECT_EQ(e.railingsFlags, 15);
             EXPECT_EQ(e.previousRailingsFlags, 15);
         })},
        {38, 0x3f, is<SignEntity>([](SignEntity& e) {
             EXPECT_TRUE(e.useAutoTextSize);
             EXPECT_EQ(e.textMinSize, 5.0f);
             EXPECT_EQ(e.textMaxSize, 31.0f);
         })},
        {39, 0x40, is<ResourceConverterEntity>()},
        {40, 0x43, is<ComponentBasedEntity>()},
        {41, 0x44, is<ConstructionDronePortEntity>([](ConstructionDronePortEntity& e) {
             // The four flags are 1, 2, 4 and 8, one separate bit each, so any combination of them
             // stays unambiguous; all four together give 15.
             EXPECT_EQ((std::array<uint16_t, 4>{e.managedGOFlag_1, e.managedGOFlag_2, e.managedGOFlag_4,
                                                e.managedGOFlag_8}),
                       (std::array<uint16_t, 4>{1, 2, 4, 8}));
             EXPECT_EQ(e.managedGO_additionalData01, 8);
             EXPECT_EQ(e.reservedAreaHeight, -1);
             // Only w is compared here; 1 is the w part of a quaternion that rotates nothing.
             EXPECT_EQ(e.constructionShipData.orientation.w, 1.0f);
             EXPECT_TRUE(e.constructionShipData.isDockedAtHome);
             EXPECT_FALSE(e.managedObject.isAssigned());
         })},
        {42, 0x4d, is<TrainLoadingStationEntity>()},
        {43, 0x4e, is<AL_StartEntity>([](AL_StartEntity& e) { EXPECT_EQ(e.railLineTemplate.owner, &e); })},
        {44, 0x4f, is<AL_RailEntity>([](AL_RailEntity& e) { EXPECT_EQ(e.railLineTemplate.owner, &e); })},
        {45, 0x50, is<AL_ProducerEntity>([](AL_ProducerEntity& e) {
             EXPECT_EQ(e.railLineTemplate_input.owner, &e);
             EXPECT_EQ(e.railLineTemplate_output.owner, &e);
             EXPECT_EQ(e.actionTemplate, nullptr);
         })},
        {46, 0x55, is<AL_EndConsumerEntity>([](AL_EndConsumerEntity& e) {
             EXPECT_EQ(e.railLineTemplate.owner, &e);
             EXPECT_EQ(e.configuredItemTemplate, nullptr);
             EXPECT_EQ(e.takeOffArea, nullptr);
         })},
        {47, 0x57, is<AL_SplitterEntity>([](AL_SplitterEntity& e) {
             EXPECT_EQ(e.lanes.priorityByLane, (std::array<int32_t, 3>{1, 1, 1}));
             // All three lanes start with priority 1, and entry 1 is the only one here that is not
             // -1. The merger starts from the same two arrays.
             EXPECT_EQ(e.lanes.nextLaneByPriority, (std::array<int32_t, 3>{-1, 1, -1}));
             for (const RailLineTemplate* rail : {&e.railLineTemplate_input, &e.railLineTemplate_output01,
                                                  &e.railLineTemplate_output02, &e.railLineTemplate_output03}) {
                 EXPECT_EQ(rail->owner, &e);
             }
         })},
        {48, 0x56, is<AL_MergerEntity>([](AL_MergerEntity& e) {
             EXPECT_EQ(e.lanes.priorityByLane, (std::array<int32_t, 3>{1, 1, 1}));
             EXPECT_EQ(e.lanes.nextLaneByPriority, (std::array<int32_t, 3>{-1, 1, -1}));
             // Seven rails in all: one output, three inputs and three internal inputs. Each must
             // name this merger as its owner, so a rail added to the class belongs in this list
             // too.
             for (const RailLineTemplate* rail :
                  {&e.railLineTemplate_output, &e.railLineTemplate_input01, &e.railLineTemplate_input02,
                   &e.railLineTemplate_input03, &e.railLineTemplate_input01_internal,
                   &e.railLineTemplate_input02_internal, &e.railLineTemplate_input03_internal}) {
                 EXPECT_EQ(rail->owner, &e);
             }
         })},
        {49, 0x22, is<BaseStationEntity>([](BaseStationEntity& e) {
             // Every furnace of the station is checked, however many the class holds: no recipe,
             // no action running and not active.
             for (const BaseStationEntity::BaseStationFurnace& furnace : e.furnaces) {
                 EXPECT_EQ(furnace.recipe, nullptr);
                 EXPECT_EQ(furnace.ticksLeftForCurrentAction, -1);
                 EXPECT_FALSE(furnace.isActive);
             }
         })},
        {50, 0x58, is<PumpEntity>()},
        {52, 0x5b, is<ResearchEntity>([](ResearchEntity& e) {
             EXPECT_EQ(e.currentState, 0);
             EXPECT_EQ(e.lastSeenCompletedResearchCounter, 2147483647);
         })},
        {53, 0x5c, is<EscalatorEntity>([](EscalatorEntity& e) {
             // The starting state 200 is none of the three listed values 0, 1 and 2, so a new
             // escalator begins outside that set.
             EXPECT_EQ(e.connectionStateValues, (std::array<uint8_t, 3>{0, 1, 2}));
             EXPECT_EQ(e.connectionState, 200);
         })},
        {54, 0x5d, is<AutoProducerEntity>()},
        {55, 0x5e, is<OreVeinMinerEntity>([](OreVeinMinerEntity& e) {
             EXPECT_EQ(e.reservedMiningAreaLength, 0);
             EXPECT_EQ(e.idleTickTimer_blockedMining, -1);
             EXPECT_EQ(e.idleTickTimer_railPlacementAllowed, 120);
             EXPECT_EQ(e.idleTickTimer_nextOreGeneration_fpm, 0);
             EXPECT_EQ(e.lastRenderedTick, -1);
         })},
        {56, 0x5f, is<FrackingTowerEntity>([](FrackingTowerEntity& e) {
             EXPECT_EQ(e.drillingTimerReload, 180);
             EXPECT_EQ(e.frackingTowerState, 3);
             // The running timer starts at the same 180 as drillingTimerReload, so the first
             // countdown is as long as a reloaded one.
             EXPECT_EQ(e.tickTimer_drillingMode, 180);
             EXPECT_EQ(e.amountPlacedDrills, 0);
             EXPECT_EQ(e.drillState, 5);
         })},
        {57, 0x60, is<ModularFluidTankEntity>()},
        {58, 0x61, is<BoilerEntity>()},
        {59, 0x62, is<DroneTransportEntity>([](DroneTransportEntity& e) {
             EXPECT_EQ(e.stationState, 1);
             EXPECT_EQ(e.droneShipOrientation.w, 1.0f);
             EXPECT_FALSE(e.shipRenderSlot.isAssigned());
             EXPECT_EQ(e.loadConditionFlags, 1);
             EXPECT_EQ(e.loadCondition_fillRatePercentage, 100);
             EXPECT_EQ(e.previousFlightLengthInTicks, 3600);
             EXPECT_EQ(e.lastTargetDockingPosition, (Float3{0.0f, -1000.0f, 0.0f}));
         })},
        {60, 0x63, is<DissolverEntity>()},
        {61, 0x66, is<RadioTowerEntity>()},
        {62, 0x67, is<ConstructionWarehouseEntity>([](ConstructionWarehouseEntity& e) {
             // Both parts inside the warehouse keep a pointer back to it, and a restored warehouse
             // must have them set just as a new one does.
             EXPECT_EQ(e.loaderInterface.owner, &e);
             EXPECT_EQ(e.logisticsEntityManager.ownerEntity, &e);
         })},
        {63, 0x6e, is<GreenhouseEntity>([](GreenhouseEntity& e) { EXPECT_EQ(e.doubleOutputRandomNumber, -1); })},
        {64, 0x6d, is<TransportDronePortEntity>([](TransportDronePortEntity& e) {
             EXPECT_EQ(e.reservedAreaHeight, -1);
             EXPECT_TRUE(e.vec_transportDrones.empty());
         })},
        // The take-off column above the roof is measured when the warehouse is made new; a
        // restored one waits for its record's (-1 until then).
        {65, 0x70, is<SalesItemWarehouseEntity>([](SalesItemWarehouseEntity& e) {
             // The check is shared by new and restored warehouses, so it accepts either outcome:
             // -1 for not yet measured, or a height above 0. A height of 0 fails, and the streamed
             // value shows what was found.
             EXPECT_TRUE(e.reservedAreaHeight == -1 || e.reservedAreaHeight > 0) << e.reservedAreaHeight;
         })},
        {66, 0x71, is<SalesCurrencyWarehouseEntity>([](SalesCurrencyWarehouseEntity& e) {
             EXPECT_TRUE(e.reservedAreaHeight == -1 || e.reservedAreaHeight > 0) << e.reservedAreaHeight;
         })},
        {67, 0x72, is<BuddyKennelEntity>()},
        {68, 0x73, is<GenericModularBuildingEntity>([](GenericModularBuildingEntity& e) {
             // The base side of the modular pair: isBase is 1 here and 0 for the module of code
             // 36. The building must also hand out a logistics manager straight after
             // construction.
             EXPECT_EQ(e.modularEntityData.isBase, 1);
             EXPECT_NE(e.getLEM(), nullptr);
         })},
        {69, 0x74, is<EmergencyBeaconEntity>([](EmergencyBeaconEntity& e) {
             EXPECT_EQ(e.lastVoxelYProcessed, 1000000);
             EXPECT_FALSE(e.managedObject.isAssigned());
         })},
        {70, 0x77, is<ScanningEntity>([](ScanningEntity& e) {
             EXPECT_EQ(e.scanSpeedMultiplier_fpm, 10000);
             EXPECT_EQ(e.powerCostMultiplier_fpm, 10000);
             EXPECT_EQ(e.currentScanRingIdx + e.totalScanRange, 0);
             EXPECT_EQ(e.scanProgress_fpm, 0);
         })},
    };
    return cases;
}

std::vector<uint64_t> idCounters() {
    // Copies every counter, so the result is a fixed snapshot that later id draws can't change,
    // and two snapshots compare element by element with one EXPECT_EQ.
    return std::vector<uint64_t>(std::begin(entityIdCounters), std::end(entityIdCounters));
}

// Places one building per table row, compares its id, class and initial values, then runs it
// through enabling, surroundings refresh, hashing and, for lockstep classes, one tick. Reaching
// the end of a row matters as much as the comparisons, because many of those calls have no
// expected result of their own.
TEST_F(BuildingClasses, EveryTypeCodeBuildsItsClassWithItsTagAndInitialValues) {
    // Guards against a row being dropped or added unnoticed. The codes 0 to 70 are 71 values, and
    // the six gaps 6, 9, 11, 26, 27 and 51 leave 65.
    ASSERT_EQ(classCases().size(), 65u);
    for (const ClassCase& c : classCases()) {
        // Adds the type code to every failure in this pass, including those raised inside the
        // check function, where the row would otherwise not be visible.
        SCOPED_TRACE(c.typeCode);
        // Adding the type code to 9000 gives each row its own template id, from 9000 to 9070, so
        // the templates of one run don't share an id.
        BuildableObjectTemplate& tmpl = addTemplate(9000 + static_cast<uint64_t>(c.typeCode), "bot__test_class");
        tmpl.typeCode = c.typeCode;
        // A building part is written as a block of the parts' range.
        tmpl.buildingPartBlockType = c.typeCode == BuildableTypeCode::BUILDING_PART ? 140 : 0;
        // Has to be read before the building is made, because making it draws the number. The
        // counter holds the last number given out for this tag, so the next building gets one
        // more.
        const uint64_t serial = entityIdCounters[c.tag] + 1;
        // A loader placed as automatic keeps the values it was made with.
        BuildableEntity* entity = createNew(tmpl, {4, 20, 4}, {1, 1, 1}, c.typeCode == 2 ? 1 : 0);
        // Fatal, unlike most checks here: everything after it dereferences the pointer, so a null
        // ends the whole test and not just this row.
        ASSERT_NE(entity, nullptr);
        // The tag sits in bits 56 to 63 and the serial below it. For code 0 with tag 0x0b and a
        // serial of 1 the id is 0x0b00000000000001.
        EXPECT_EQ(entity->id, (static_cast<uint64_t>(c.tag) << 56) | serial);
        // Runs before the building is switched, refreshed or ticked, since those calls may change
        // the very fields whose starting values are compared.
        c.check(entity);
        // Compares both directions at once: a class that gains the lockstep part while still
        // listed fails, and so does one that lacks it without being listed.
        EXPECT_EQ(dynamic_cast<BuildableEntityWithLockstepUpdate*>(entity) == nullptr, hasNoLockstepPart(c.typeCode));
        // Nothing of the class reaches a debug break: every operation a placed building
        // meets answers.
        entity->setEnabled(false);
        // Switched off and on again, so the building is enabled when the refresh, hash and tick
        // calls follow.
        entity->setEnabled(true);
        entity->refreshAfterSurroundingsChanged();
        entity->onSurroundingsChanged_sendUpdates();
        // The inert classes hash to 0, the generic building, the scanner, the power pole and
        // the battery to a constant, a new solar panel to its starting state;
        // the conveyor's, the balancer's, the loader's and the generic modular building's,
        // the assembly-line start's and rail's, the storage's, the building part's, the
        // producer's, the ore-vein miner's, the blast furnace's, the resource converter's,
        // the managed generic building's, the transport and construction drone ports', the
        // construction warehouse's, the drone-ship station's and the elevator station's own
        // code hash their state.
        if (dynamic_cast<GenericEntity*>(entity) != nullptr) {
            // The branches are tried in order and the first matching cast wins, so a class derived
            // from one tested earlier is held to that earlier constant.
            EXPECT_EQ(entity->calculateHash_entitySpecific(), 0x42FF42FFu);
        } else if (dynamic_cast<GeologicalScannerEntity*>(entity) != nullptr) {
            EXPECT_EQ(entity->calculateHash_entitySpecific(), 0x19920711u);
        } else if (dynamic_cast<PowerPoleEntity*>(entity) != nullptr) {
            EXPECT_EQ(entity->calculateHash_entitySpecific(), 291u);
        } else if (dynamic_cast<BatteryEntity*>(entity) != nullptr) {
            EXPECT_EQ(entity->calculateHash_entitySpecific(), 22804u);
        } else if (dynamic_cast<SolarPanelEntity*>(entity) != nullptr) {
            // Blocked, no countdown, no output.
            EXPECT_EQ(entity->calculateHash_entitySpecific(), hashFold(hashFold(hashFold(0, 1), 0), 0));
        } else if (dynamic_cast<BaseStationEntity*>(entity) != nullptr) {
            EXPECT_EQ(entity->calculateHash_entitySpecific(), 0x6084000000000001u);
        } else if (dynamic_cast<AutoProducerEntity*>(entity) == nullptr &&
                   dynamic_cast<GreenhouseEntity*>(entity) == nullptr &&
                   dynamic_cast<DissolverEntity*>(entity) == nullptr &&
                   dynamic_cast<ConveyorEntity*>(entity) == nullptr &&
                   dynamic_cast<LoaderEntity*>(entity) == nullptr &&
                   dynamic_cast<ConveyorBalancerEntity*>(entity) == nullptr &&
                   dynamic_cast<GenericModularBuildingEntity*>(entity) == nullptr &&
                                      dynamic_cast<StorageEntity*>(entity) == nullptr &&
                   dynamic_cast<BuildingPartEntity*>(entity) == nullptr &&
                   dynamic_cast<ManagedGenericEntity*>(entity) == nullptr &&
                   dynamic_cast<ProducerEntity*>(entity) == nullptr &&
                   dynamic_cast<OreVeinMinerEntity*>(entity) == nullptr &&
                   dynamic_cast<BlastFurnaceEntity*>(entity) == nullptr &&
                   dynamic_cast<ResourceConverterEntity*>(entity) == nullptr &&
                   dynamic_cast<PumpjackEntity*>(entity) == nullptr &&
                   dynamic_cast<FrackingTowerEntity*>(entity) == nullptr &&
                   dynamic_cast<TransportDronePortEntity*>(entity) == nullptr &&
                   dynamic_cast<ConstructionDronePortEntity*>(entity) == nullptr &&
                   dynamic_cast<ConstructionWarehouseEntity*>(entity) == nullptr &&
                   dynamic_cast<DroneTransportEntity*>(entity) == nullptr &&
                   dynamic_cast<ElevatorStationEntity*>(entity) == nullptr &&
                   dynamic_cast<FreightElevatorEntity*>(entity) == nullptr &&
                   dynamic_cast<ResearchEntity*>(entity) == nullptr &&
                   dynamic_cast<SalesWarehouseEntity*>(entity) == nullptr &&
                   dynamic_cast<BuddyKennelEntity*>(entity) == nullptr &&
                   dynamic_cast<WorldDecorEntity*>(entity) == nullptr && dynamic_cast<LightEntity*>(entity) == nullptr &&
                   dynamic_cast<SignEntity*>(entity) == nullptr &&
                   dynamic_cast<EmergencyBeaconEntity*>(entity) == nullptr &&
                   dynamic_cast<ScanningEntity*>(entity) == nullptr &&
                   dynamic_cast<WalkwayEntity*>(entity) == nullptr &&
                   dynamic_cast<EscalatorEntity*>(entity) == nullptr && dynamic_cast<DoorEntity*>(entity) == nullptr &&
                   dynamic_cast<SuperBuildingEntity*>(entity) == nullptr &&
                   dynamic_cast<RadioTowerEntity*>(entity) == nullptr &&
                   dynamic_cast<MinecartDepotEntity*>(entity) == nullptr &&
                   dynamic_cast<MinecartTracksEntity*>(entity) == nullptr &&
                   (c.typeCode < 43 || c.typeCode > 48) &&
                   c.typeCode != BuildableTypeCode::PIPE && c.typeCode != BuildableTypeCode::PIPE_LOADER &&
                   c.typeCode != BuildableTypeCode::MODULAR_FLUID_TANK) {
            // Reached only by classes that none of the conditions above name; they must hash to 0.
            // A class that gets a hash of its own has to be added to the exclusions, or this
            // fails. For the excluded classes this chain compares no value.
            EXPECT_EQ(entity->calculateHash_entitySpecific(), 0u);
        }
        if (auto* lockstep = dynamic_cast<BuildableEntityWithLockstepUpdate*>(entity)) {
            // The hash starts at 0 and its result is not compared. The three calls only have to
            // run through for a building that has just been made, with a null last argument to the
            // first of them.
            uint64_t hash = 0;
            lockstep->tickUpdateAndHash(1, &hash, nullptr);
            lockstep->tickUpdate_energyProducer(1, true);
            lockstep->tickUpdate_postProcess(1, true);
        }
        // Every row builds at cell 4, 20, 4, so the building is taken away before the next row
        // places its own there.
        demolishAndDelete(entity);
    }
}

// The savegame constructor gives the same initial values as a new building; the saved id
// and, for lockstep classes, the saved sleep state are kept, and no counter moves.
TEST_F(BuildingClasses, EveryTypeCodeRestoresItsClassWithItsSavedIdAndTheSameInitialValues) {
    for (const ClassCase& c : classCases()) {
        SCOPED_TRACE(c.typeCode);
        BuildableObjectTemplate& tmpl = addTemplate(9000 + static_cast<uint64_t>(c.typeCode), "bot__test_class");
        tmpl.typeCode = c.typeCode;
        BuildableEntityData record;
        // Uses the same layout as a drawn id, with 500 as the serial. For tag 0x0b that is
        // 0x0b000000000001f4. The distinct tags keep the ids of all rows apart although the serial
        // never changes.
        record.id = (static_cast<uint64_t>(c.tag) << 56) | 500;
        // Nine numbers for one box: the corner 4, 20, 4, the size 1, 1, 1 and the far corner 5,
        // 21, 5, which must stay the sum of the first two. It is the same box the first test
        // passes to createNew.
        record.aabb.push_back(AABBData{4, 20, 4, 1, 1, 1, 5, 21, 5});
        // The factory call gets only the record and the type code, so this id is the record's one
        // link to the template prepared above.
        record.buildableObjectTemplateId = tmpl.id;
        record.isEnabled = 1;
        // Written for every class, but compared only for those with the lockstep part, where the
        // same 6 must come back.
        record.runtimeSleepFlags = 6;
        // Classes with a logistics record find theirs (the warning for a missing one is
        // once per process and belongs to the factory's own test).
        record.vec_lem.push_back(LogisticsEntityManagerData{{4.5f, 20.5f, 4.5f}, 10.0f, 0, {}, {}, {}, {}, {}});
        // Classes with loaders find their two states, as the writer always writes them.
        record.vec_lfb.push_back(LoaderStateData{});
        // Taken after the template is added and right before the restore, so any difference
        // afterwards comes from the factory call.
        const std::vector<uint64_t> before = idCounters();
        // Created anew in each pass and before the factory call, so it holds the messages of this
        // one restore.
        LogCapture log;
        BuildableEntity* entity = EntityFactory::createEntityFromSavegame(record, c.typeCode);
        ASSERT_NE(entity, nullptr);
        // A pump's, pumpjack's or boiler's template without its boxes is named, and the
        // building made anyway.
        std::vector<std::string> expectedLog;
        if (c.typeCode == BuildableTypeCode::PUMP) {
            expectedLog = {"PumpEntity bot__test_class has wrongly configured iofb0!",
                           "PumpEntity bot__test_class has wrongly configured iofb1!"};
        } else if (c.typeCode == BuildableTypeCode::PUMPJACK) {
            expectedLog = {"PumpjackEntity bot__test_class has wrongly configured iofb!"};
        } else if (c.typeCode == BuildableTypeCode::BOILER) {
            expectedLog = {"BoilerEntity bot__test_class has wrongly configured iofb!",
                           "BoilerEntity bot__test_class has wrongly configured fb, should only have a single fb!"};
        }
        // The whole list is compared, in order. For the other codes it is empty, so an unexpected
        // message from any restore fails the row.
        EXPECT_EQ(log.messages(), expectedLog);
        EXPECT_EQ(entity->id, record.id);
        // A restored building takes its id from the record, so it must not use up a number. The
        // comparison covers all counters, not just the one of its own tag.
        EXPECT_EQ(idCounters(), before);
        // The restore itself has to enter the building in the registry under its saved id; the
        // count after demolition shows that the entry is removed again.
        EXPECT_EQ(buildingRegistry.count(record.id), 1u);
        c.check(entity);
        if (auto* lockstep = dynamic_cast<BuildableEntityWithLockstepUpdate*>(entity)) {
            EXPECT_EQ(lockstep->runtimeSleepFlags, 6);
            // A building restored with sleep flags set must not already be in the simulation's
            // iteration list when the factory returns.
            EXPECT_EQ(lockstep->isInSimulationIterationList, 0);
        }
        demolishAndDelete(entity);
        EXPECT_EQ(buildingRegistry.count(record.id), 0u);
    }
}

// Tries the six gaps in the class table, the first code past its end, 71, and a negative code.
// Each must be refused by both ways of making a building, leaving the registry as it was.
TEST_F(BuildingClasses, CodesWithoutAClassBuildNothingAndDrawNoId) {
    LogCapture log;
    for (const int32_t code : {6, 9, 11, 26, 27, 51, 71, -1}) {
        SCOPED_TRACE(code);
        BuildableObjectTemplate& tmpl = addTemplate(9100, "bot__test_no_class");
        tmpl.typeCode = code;
        const std::vector<uint64_t> before = idCounters();
        const size_t buildings = buildingRegistry.size();
        // The capture spans the whole loop, so it is emptied before each attempt. This also drops
        // what the previous pass's restore may have logged.
        log.lines.clear();
        EXPECT_EQ(createNew(tmpl), nullptr);
        EXPECT_EQ(idCounters(), before);
        EXPECT_EQ(buildingRegistry.size(), buildings);
        // Exactly one message is expected, with the refused code filled in: code 6 gives "no
        // building class for type code 6 (bot__test_no_class)".
        EXPECT_EQ(log.messages(), std::vector<std::string>{fmt::format(
                                      "EntityFactory::createNewEntity: no building class for type code {} "
                                      "(bot__test_no_class)",
                                      code)});
        BuildableEntityData record;
        // The top byte 0x11 is the tag that code 8 uses in the class table, so the id has a known
        // tag and the refusal has to come from the type code.
        record.id = 0x1100000000000001ULL;
        record.aabb.push_back(AABBData{4, 20, 4, 1, 1, 1, 5, 21, 5});
        record.buildableObjectTemplateId = tmpl.id;
        // Only the null result and the unchanged registry are checked for the restore; its
        // messages are not compared.
        EXPECT_EQ(EntityFactory::createEntityFromSavegame(record, code), nullptr);
        EXPECT_EQ(buildingRegistry.size(), buildings);
    }
}

// What one accessor slot answers for a class: the part it hands out, or null, and the
// error or warning it logs.
struct AccessorCase {
    int32_t typeCode;
    // Must match one of the names in the test's if chain. An unknown name calls no accessor and
    // counts as no answer.
    const char* slot;
    bool answers;
    // The complete text of the one expected message. Empty means that the call must log nothing at
    // all, not that the log is ignored.
    std::string logged;
};

// Slot 0 to 4, 11, 13 to 16 of the classes that hand out a part, with the power consumer
// a grid-powered template (powerConsumerMode 2, energy grid) gives the manager.
TEST_F(BuildingClasses, AccessorSlotsHandOutTheClassesParts) {
    // Two kinds of refusal appear. For code 1 the message comes from PowerConsumerManager, whose
    // cast to the requested part fails; for the others it is the "virtual ... called!" message
    // with the template's name. Asking hasLEM is silent even when the answer is no.
    const std::vector<AccessorCase> cases = {
        {1, "PCM", true, ""},
        {1, "EGM", true, ""},
        {1, "PGM", false, "PowerConsumerManager::getPGM(): cast failed! (level 1)"},
        {1, "FMS", false, "PowerConsumerManager::getFMS(): cast failed! (level 1)"},
        {1, "FME", false, "PowerConsumerManager::getFME(): cast failed! (level 1)"},
        {1, "LI", true, ""},
        {1, "hasLEM", false, ""},
        {46, "hasLEM", true, ""},
        {46, "LEM", true, ""},
        {46, "FMS", false, "virtual getFMS called! (bot__test_accessors)"},
        {59, "PGM", false, "virtual getPGM called! (bot__test_accessors)"},
        {59, "LI", true, ""},
        {2, "EGM", true, ""},
        {2, "PCM", false, "virtual getPCM called! (bot__test_accessors)"},
        {2, "LI", false, "virtual getLI called! (bot__test_accessors)"},
        {20, "FMS", true, ""},
        {20, "FME", true, ""},
        {24, "PGM", true, ""},
        {24, "EGM", false, "virtual getEGM called! (bot__test_accessors)"},
        {18, "EGM", true, ""},
        {18, "PGM", true, ""},
        {42, "PLI", true, ""},
        {3, "PLI", false, "virtual getPLI called! (bot__test_accessors)"},
        {36, "PCM", true, ""},
        {36, "EGM", true, ""},
        {36, "FME", false, "virtual getFME called! (bot__test_accessors)"},
        {36, "MED", true, ""},
        {35, "MED", true, ""},
        {35, "hasLEM", true, ""},
        {35, "LEM", true, ""},
        {8, "MED", false, "virtual getMED called! (bot__test_accessors)"},
    };
    for (const AccessorCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.typeCode) + " " + c.slot);
        BuildableObjectTemplate& tmpl = addTemplate(9200, "bot__test_accessors");
        tmpl.typeCode = c.typeCode;
        // The power settings are applied to every row, including classes that hand out no power
        // consumer, so that the rows differ only in type code and slot.
        tmpl.powerType = 2;
        tmpl.hasEnergyGridManager = true;
        BuildableEntity* entity = createNew(tmpl);
        ASSERT_NE(entity, nullptr);
        // Started after the building is made, so messages from construction don't mix with the
        // accessor's own.
        LogCapture log;
        const std::string slot = c.slot;
        // Stays false unless an accessor returns a part, or hasLEM returns true, so a null and a
        // plain no are compared in the same way.
        bool answered = false;
        if (slot == "PCM") {
            answered = entity->getPCM() != nullptr;
        } else if (slot == "EGM") {
            answered = entity->getEGM() != nullptr;
        } else if (slot == "PGM") {
            answered = entity->getPGM() != nullptr;
        } else if (slot == "FMS") {
            answered = entity->getFMS() != nullptr;
        } else if (slot == "FME") {
            answered = entity->getFME() != nullptr;
        } else if (slot == "LI") {
            answered = entity->getLI() != nullptr;
        } else if (slot == "PLI") {
            answered = entity->getPLI() != nullptr;
        } else if (slot == "MED") {
            answered = entity->getMED() != nullptr;
        } else if (slot == "hasLEM") {
            answered = entity->hasLEM();
        } else if (slot == "LEM") {
            answered = entity->getLEM() != nullptr;
        }
        EXPECT_EQ(answered, c.answers);
        EXPECT_EQ(log.messages(), c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
        demolishAndDelete(entity);
    }
}

TEST_F(BuildingClasses, BeltSidesAndFiltersFollowTheClassAndItsTemplate) {
    BuildableObjectTemplate& conveyorTemplate = addTemplate(9300, "bot__test_conveyor");
    conveyorTemplate.typeCode = 4;
    // The static cast relies on type code 4 building a ConveyorEntity, which the class table test
    // checks with a dynamic cast.
    auto* conveyor = static_cast<ConveyorEntity*>(createNew(conveyorTemplate));
    EXPECT_EQ(conveyor->getLI_B(0), &conveyor->beltLoaderInterface);
    // A conveyor has a single loader interface, so sides 0 and 3 must give the same address,
    // unlike the balancer below with one per side.
    EXPECT_EQ(conveyor->getLI_B(3), &conveyor->beltLoaderInterface);

    BuildableObjectTemplate& balancerTemplate = addTemplate(9301, "bot__test_balancer");
    balancerTemplate.typeCode = 21;
    // All four buildings of this test stand at the same time, so each gets its own place. The
    // balancer covers two cells along x and z, 8 and 9, and the loaders start at 12 and 14.
    auto* balancer = static_cast<ConveyorBalancerEntity*>(createNew(balancerTemplate, {8, 20, 8}, {2, 1, 2}));
    for (int32_t side = 0; side < 4; ++side) {
        EXPECT_EQ(balancer->getLI_B(side), &balancer->beltLoaderInterfaces[static_cast<size_t>(side)]);
    }
    // The valid sides are 0 to 3. One past the end and one below the start must both give null
    // instead of an element outside the array.
    EXPECT_EQ(balancer->getLI_B(4), nullptr);
    EXPECT_EQ(balancer->getLI_B(-1), nullptr);

    // Only a filter loader has an item filter.
    BuildableObjectTemplate& loaderTemplate = addTemplate(9302, "bot__test_loader");
    loaderTemplate.typeCode = 2;
    auto* loader = static_cast<LoaderEntity*>(createNew(loaderTemplate, {12, 20, 12}));
    EXPECT_FALSE(loader->hasItemTemplateFilterInterface());
    EXPECT_EQ(loader->getItemTemplateFilterInterface(0), nullptr);
    // The flag is changed on the template after the loader was built, and the same loader must
    // answer differently at once. It therefore has to look at its template on each call and not
    // keep a copy from construction.
    loaderTemplate.typeSpecificData.loaderData.isFilterLoader = true;
    EXPECT_TRUE(loader->hasItemTemplateFilterInterface());
    EXPECT_EQ(loader->getItemTemplateFilterInterface(0), &loader->filterInterface);

    BuildableObjectTemplate& pipeLoaderTemplate = addTemplate(9303, "bot__test_pipe_loader");
    pipeLoaderTemplate.typeCode = 15;
    auto* pipeLoader = static_cast<PipeLoaderEntity*>(createNew(pipeLoaderTemplate, {14, 20, 14}));
    // No template flag is set for this one: a pipe loader has its element filter from the start,
    // where the item loader needs isFilterLoader.
    EXPECT_TRUE(pipeLoader->hasElementTemplateFilterInterface());
    EXPECT_EQ(pipeLoader->getElementTemplateFilterInterface(0), &pipeLoader->elementFilter);

    // The list type is spelled out because the four pointers have different classes, from which no
    // common element type could be deduced.
    for (BuildableEntity* entity : std::initializer_list<BuildableEntity*>{conveyor, balancer, loader, pipeLoader}) {
        demolishAndDelete(entity);
    }
}

}  // namespace
