// The per-type building data: every export stores its arguments in its type's record in
// the right order, the registry-wide values the types raise, and the refusals.
#include <limits>

#include "exports/TemplateExports.h"
#include "templates/TemplateTestSupport.h"

namespace {

using namespace templatetest;

// Gives each test a registry with one item, one element and one building, and an empty log. The
// tests call exports on that building and then read its record through data().
class BuildingTypeSpecificDataTest : public RegistryTest {
protected:
    // The base class has to set up first, because the three registrations go into the registry and
    // the log it provides. The log is emptied at the end so that tests which compare the whole log
    // see just their own messages.
    void SetUp() override {
        RegistryTest::SetUp();
        registerItem(ITEM, "item", 0);
        registerElement(ELEMENT, "element");
        // The three sides differ on purpose: the drone miner test depends on y being 2 and on z,
        // with 5, being the longer horizontal side.
        registerBot({.id = BOT, .identifier = "_base_building", .size = {3, 2, 5}});
        log.lines.clear();
    }
    // Looks the building up on each call and follows the pointer without a null check, so BOT has
    // to be registered, which SetUp does. The result is a reference into the live template, so a
    // reference taken before an export shows what that export changed.
    BuildingTypeSpecificData& data() { return templateManager_getBuildableObjectTemplate(BOT)->typeSpecificData; }

    // The ids are distinct across the three kinds, so an item id handed over as an element id
    // finds nothing and the other way round; the refusal test relies on that. Being static
    // constants, they can also be used in lambdas that capture nothing.
    static constexpr uint64_t ITEM = 11;
    static constexpr uint64_t ELEMENT = 12;
    static constexpr uint64_t BOT = 13;
    // Nine different numbers, so a swapped pointer or a swapped axis shows up in the stored
    // offsets. They are ordinary members, so a lambda that uses them has to capture this, which is
    // why some lambdas below start with [&].
    const int32_t a[3] = {1, 2, 3};
    const int32_t b[3] = {4, 5, 6};
    const int32_t c[3] = {7, 8, 9};
};

// Reads the record right after registration, before an export has touched it. These values are
// what a building keeps when content does not call the matching export.
TEST_F(BuildingTypeSpecificDataTest, DefaultsBeforeAnyExport) {
    const BuildingTypeSpecificData& d = data();
    // The same bit pattern as the -1 of the next two fields; this field is unsigned, so the
    // comparison needs the unsigned form.
    EXPECT_EQ(d.producerData.finishSoundClip, 0xFFFFFFFFu);
    EXPECT_EQ(d.autoProducerData.finishSoundClip, -1);
    EXPECT_EQ(d.greenhouseData.finishSoundClip, -1);
    EXPECT_EQ(d.lvgGeneratorData.fuelEnergyMultiplier_fpm, 10000);
    EXPECT_EQ(d.burnerGeneratorData.fuelEnergyMultiplier_fpm, 10000);
    EXPECT_EQ(d.droneTransportData.verticalSpeedPerSecond, 10.0f);
    EXPECT_EQ(d.droneTransportData.turnRatePerSecond, 6.0f);
    EXPECT_EQ(d.conveyorData.speed, 1u);
    // One of the flags that starts out true. The test of all exports therefore passes 0 for it,
    // since a 1 would look the same as a value that was not stored.
    EXPECT_TRUE(d.superBuildingData.refundsLevelItems);
    EXPECT_EQ(d.frackingTowerData.powerCostPercentPerModule, 50u);
    EXPECT_EQ(d.modularBuildingData.moduleItemCount, 1);
    // The fields are gathered into arrays and compared in one go, so a failure prints the whole
    // group next to the expected one.
    const auto& port = d.constructionDronePortData;
    EXPECT_EQ((std::array<float, 3>{port.portValue3, port.portValue4, port.portValue5}),
              (std::array<float, 3>{280.0f, 10.0f, 6.0f}));
    EXPECT_EQ((std::array<uint64_t, 3>{port.portParam2, port.portParam3, port.portParam4}),
              (std::array<uint64_t, 3>{100000000, 1000000, 100000}));
    EXPECT_EQ(d.transportDronePortData.droneItemCapacity, 25);
    EXPECT_EQ(d.transportDronePortData.droneTravelHeight, 280.0f);
    const auto& scan = d.scanningData;
    EXPECT_EQ((std::array<int32_t, 4>{scan.baseScanRange, scan.scanTimeSeconds, scan.rangePerRangeModule,
                                      scan.speedPercentPerSpeedModule}),
              (std::array<int32_t, 4>{2, 30, 2, 50}));
    EXPECT_EQ(scan.powerCostPercentPerModule, 50u);
}

// One call per export with distinct values, so that two swapped arguments show.
TEST_F(BuildingTypeSpecificDataTest, EveryExportStoresItsArgumentsInOrder) {
    templateManager_botTypeSpecific_terrainBlock(BOT, 21);
    templateManager_botTypeSpecific_producerEntity(BOT, 1, 15000, 22, 7);
    // Tag hashes are appended to a list by their own export, so a producer can accept several of
    // them. The list is checked on its own further down.
    templateManager_botTypeSpecific_producerEntity_pushTagHash(BOT, 23);
    templateManager_botTypeSpecific_autoProducerEntity(BOT, 24, 25, 26);
    templateManager_botTypeSpecific_dissolver(BOT, 1.5f, 27, 1);
    templateManager_botTypeSpecific_storageEntity(BOT, 28);
    templateManager_botTypeSpecific_lvgGenerator(BOT, 29, 30, 31);
    templateManager_botTypeSpecific_droneTransport(BOT, 1, 32, 33, 2.5f, 3.5f, 34, 4.5f);
    templateManager_botTypeSpecific_loader(BOT, a, 35, 36, 1);
    templateManager_botTypeSpecific_pipeLoader(BOT, 37, 38, a, b, c);
    templateManager_botTypeSpecific_pipeLoader_registerAllowedPipeGroup(BOT, 39);
    templateManager_botTypeSpecific_battery(BOT, 40);
    templateManager_botTypeSpecific_transformer(BOT, 41);
    templateManager_botTypeSpecific_solarPanel(BOT, 42, 43, 1);
    templateManager_botTypeSpecific_pipe(BOT, 1, 44);
    templateManager_botTypeSpecific_pumpjack(BOT, 45, a, 46);
    templateManager_botTypeSpecific_burnerGenerator(BOT, 47, 48);
    // The flag is true by default, so 0 is the value that proves the argument arrives.
    templateManager_botTypeSpecific_superBuilding(BOT, 0);
    templateManager_botTypeSpecific_superBuilding_addAllowedLoaderPosition(BOT, b);
    // The level has to be added before its requirement. The next call addresses it by position,
    // and index 0 is refused while the list is still empty.
    templateManager_botTypeSpecific_superBuilding_addLevel(BOT, 49);
    templateManager_botTypeSpecific_superBuilding_addLevelRequirement(BOT, 0, ITEM, 50);
    templateManager_botTypeSpecific_researchLab(BOT, ITEM);
    templateManager_botTypeSpecific_researchEntity(BOT, 51);
    templateManager_botTypeSpecific_researchEntity_addScienceItem(BOT, ITEM);
    // The first flag is 0, which keeps the building out of the registry's debris list; the list is
    // checked to be empty below. The two flags after it are 1 and end up in
    // spawnsVisualWhenBlownUp and needsPlantableGround.
    templateManager_botTypeSpecific_worldDecor(BOT, 0, 1, 1, 52, 5.5f, ITEM);
    templateManager_botTypeSpecific_worldDecor_addMiningYield(BOT, ITEM, 53);
    templateManager_botTypeSpecific_worldDecor_addSpecialDrop(BOT, ITEM, 54, 250000);
    templateManager_botTypeSpecific_worldDecor_addGrowableTerrainBlockType(BOT, 55);
    templateManager_botTypeSpecific_droneMiner(BOT, 10, 56, 57, 58, 59, a, b);
    templateManager_botTypeSpecific_droneMiner_addAllowedBlock(BOT, c);
    templateManager_botTypeSpecific_freightElevator(BOT, 60, 61);
    templateManager_botTypeSpecific_minecartTracks(BOT, a, b, 62, 63, 64);
    templateManager_botTypeSpecific_minecartTrackDepot(BOT, c, 65, 66, 67, ITEM);
    templateManager_botTypeSpecific_elevatorStation(BOT, 68);
    // Fifteen running numbers from 101 to 115 with the element id in fifth place. The furnace
    // keeps that id as a number, whereas the resource converter below stores a pointer to the
    // element.
    templateManager_botTypeSpecific_blastFurnace(BOT, 101, 102, 103, 104, ELEMENT, 105, 106, 107, 108, 109, 110, 111,
                                                 112, 113, 114, 115);
    templateManager_botTypeSpecific_resourceConverter(BOT, 1, 69, 70, 71);
    // The leading argument picks the list, 1 for inputs and 0 for outputs, and the building id
    // comes second here, unlike in the neighbouring calls. The amounts 72 and 73 tell the two
    // lists apart.
    templateManager_botTypeSpecific_resourceConverter_addElemental(1, BOT, ELEMENT, 72);
    templateManager_botTypeSpecific_resourceConverter_addElemental(0, BOT, ELEMENT, 73);
    templateManager_botTypeSpecific_resourceConverter_addSpeedBonusModule(BOT, 74, 75, 76);
    // The station kind is kept in one byte, so 0x1FF is stored as 0xFF.
    templateManager_botTypeSpecific_trainLoadingStation(BOT, 0x1FF, a, b);
    // The track has to come before its orientation, because the next call names it by its position
    // in the list. That call reads as track 0, variant 3, orientation 78.
    templateManager_botTypeSpecific_trainLoadingStation_addCompatibleTrackTemplate(BOT, 77);
    templateManager_botTypeSpecific_trainLoadingStation_addCompatibleTrackTemplateOrientation(BOT, 0, 3, 78);
    // The first value is appended to a list of bytes, so 0x1AB arrives as 0xAB, while 79 goes into
    // a plain field.
    templateManager_botTypeSpecific_escalator(BOT, 0x1AB, 79);
    templateManager_botTypeSpecific_baseStationEntity_addCraftingRecipe(BOT, 80);
    // The two floats sit between the integers and are the track offsets. The last two integers, 91
    // and 92, are the permanent power demand and the energy per mining tick.
    templateManager_botTypeSpecific_oreVeinMiner(BOT, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 6.5f, 7.5f, 91, 92);
    templateManager_botTypeSpecific_frackingTower(BOT, a, 8.5f, 93, 94, 95);
    templateManager_botTypeSpecific_modularFluidTank(BOT, 9.5f, 96, 97, 10.5f);
    templateManager_botTypeSpecific_boilerEntity(BOT, 98, 99, 11.5f, 12.5f);
    templateManager_botTypeSpecific_constructionDronePort(BOT, 116, 117, 13.5f, 14.5f, 15.5f, 16.5f, 118, 119, 120);
    templateManager_botTypeSpecific_transportDronePort(BOT, 121, 122, 17.5f, 18.5f, 19.5f);
    templateManager_botTypeSpecific_transportDronePort_pushDroneOffset(BOT, a);
    templateManager_botTypeSpecific_constructionWarehouse(BOT, 123, 124);
    templateManager_botTypeSpecific_constructionWarehouse_pushInteractionPoint(BOT, a, 20.5f, b, 125);
    templateManager_botTypeSpecific_salesItemWarehouse(BOT, 126);
    templateManager_botTypeSpecific_salesItemWarehouse_pushInteractionPoint(BOT, b, 21.5f, c, 127);
    templateManager_botTypeSpecific_salesCurrencyWarehouse(BOT, 128);
    templateManager_botTypeSpecific_salesCurrencyWarehouse_pushInteractionPoint(BOT, c, 22.5f, a, 129);
    // This call fills the list in alEndConsumerData, the record that
    // templateManager_botTypeSpecific_AL_EndConsumer also writes to. The other three interaction
    // point exports each use the record of their own warehouse type.
    templateManager_botTypeSpecific_salesALItemWarehouse_pushInteractionPoint(BOT, a, 23.5f, c, 130);
    templateManager_botTypeSpecific_greenhouse(BOT, 131, 132, 7);
    // The last argument decides how the id is read: 1 looks it up as an element and 0 as an item.
    // It also decides the unit: the element amount 3 is stored as 30000, while the item count 4
    // stays 4.
    templateManager_botTypeSpecific_greenhouseInput(BOT, ELEMENT, 3, 1);
    templateManager_botTypeSpecific_greenhouseInput(BOT, ITEM, 4, 0);
    templateManager_botTypeSpecific_emergencyBeacon(BOT, 133, 134);
    templateManager_botTypeSpecific_buddyKennel(BOT, 135, b);
    templateManager_botTypeSpecific_scanningEntity(BOT, 136, 137, 138, 139, 140, 141, 142);
    // None of the calls above may log anything. A message here means that one of them was refused
    // or that an id it names was not found.
    EXPECT_TRUE(log.lines.empty());

    // The records hold pointers to the registered templates, so these are fetched for comparing
    // addresses rather than ids.
    ItemTemplate* item = templateManager_getItemTemplate(ITEM);
    ElementTemplate* element = templateManager_getElementTemplate(ELEMENT);
    const Int3 A{1, 2, 3};
    const Int3 B{4, 5, 6};
    const Int3 C{7, 8, 9};
    const BuildingTypeSpecificData& d = data();
    EXPECT_EQ(d.terrainBlockData.terrainBlockTypeId, 21u);
    EXPECT_EQ(d.producerData.usesFixedRecipe, 1);
    EXPECT_EQ(d.producerData.craftingSpeed_fpm, 15000u);
    EXPECT_EQ(d.producerData.fixedRecipeId, 22u);
    EXPECT_EQ(d.producerData.finishSoundClip, 7u);
    EXPECT_EQ(d.producerData.vec_acceptedTagHashes, std::vector<uint64_t>{23});
    EXPECT_EQ(d.autoProducerData.craftingTagId, 24u);
    EXPECT_EQ(d.autoProducerData.craftingSpeed_fpm, 25u);
    EXPECT_EQ(d.autoProducerData.finishSoundClip, 26);
    EXPECT_EQ(d.dissolverData.fluidDissolveRatePerSecond, 1.5f);
    EXPECT_EQ(d.dissolverData.itemDissolveTime_fpm, 27u);
    EXPECT_TRUE(d.dissolverData.dissolvesFluid);
    EXPECT_EQ(d.storageData.slotCount, 28);
    EXPECT_EQ(d.lvgGeneratorData.fuelItemId, 29u);
    EXPECT_EQ(d.lvgGeneratorData.outputPerSecond_kj_fpm, 30u);
    EXPECT_EQ(d.lvgGeneratorData.fuelEnergyMultiplier_fpm, 31);
    const auto& drone = d.droneTransportData;
    EXPECT_TRUE(drone.inputByDefault);
    EXPECT_EQ(drone.tripEnergyFactor_fpm, 32u);
    EXPECT_EQ(drone.chargeRatePerSecond_fpm, 33u);
    EXPECT_EQ(drone.verticalSpeedPerSecond, 2.5f);
    EXPECT_EQ(drone.turnRatePerSecond, 3.5f);
    EXPECT_EQ(drone.droneObjectKind, 34);
    EXPECT_EQ(drone.droneHeightOffset, 4.5f);
    EXPECT_EQ(d.loaderData.connectionOffset, A);
    EXPECT_EQ(d.loaderData.ticksPerItem, 35);
    EXPECT_EQ(d.loaderData.idlePowerPerSecond_kj_fpm, 36u);
    EXPECT_TRUE(d.loaderData.isFilterLoader);
    const auto& pipeLoader = d.pipeLoaderData;
    EXPECT_EQ(pipeLoader.pipeLoaderParam1, 37u);
    EXPECT_EQ(pipeLoader.idlePowerPerSecond_kj_fpm, 38u);
    EXPECT_EQ((std::array<Int3, 3>{pipeLoader.pipeLoaderOffset1, pipeLoader.pipeLoaderOffset2,
                                   pipeLoader.pipeLoaderOffset3}),
              (std::array<Int3, 3>{A, B, C}));
    EXPECT_EQ(pipeLoader.vec_allowedPipeGroups, std::vector<uint64_t>{39});
    EXPECT_EQ(d.batteryData.capacity_kj_fpm, 40);
    EXPECT_EQ(d.transformerData.transmissionPerSecond_kj_fpm, 41);
    EXPECT_EQ(d.solarPanelData.peakOutputPerSecond_kj_fpm, 42u);
    EXPECT_EQ(d.solarPanelData.minOutputPerSecond_kj_fpm, 43u);
    EXPECT_TRUE(d.solarPanelData.constantOutput);
    EXPECT_TRUE(d.pipeData.hasFlowAnimation);
    EXPECT_EQ(d.pipeData.flowAnimationFluidBoxIdx, 44);
    EXPECT_EQ(d.pumpjackData.yieldPerSecond_fpm, 45u);
    EXPECT_EQ(d.pumpjackData.drillOffset, A);
    EXPECT_EQ(d.pumpjackData.maxDrillDepth, 46);
    EXPECT_EQ(d.burnerGeneratorData.outputPerSecond_kj_fpm, 47u);
    EXPECT_EQ(d.burnerGeneratorData.fuelEnergyMultiplier_fpm, 48);
    const auto& super = d.superBuildingData;
    EXPECT_FALSE(super.refundsLevelItems);
    EXPECT_EQ(super.vec_allowedLoaderPositions, std::vector<Int3>{B});
    // A fatal check on the length, because the next lines index into the list and then into the
    // requirements of its first entry.
    ASSERT_EQ(super.vec_levels.size(), 1u);
    EXPECT_EQ(super.vec_levels[0].levelValue, 49);
    ASSERT_EQ(super.vec_levels[0].vec_requirements.size(), 1u);
    EXPECT_EQ(super.vec_levels[0].vec_requirements[0].itemTemplate, item);
    EXPECT_EQ(super.vec_levels[0].vec_requirements[0].count, 50);
    EXPECT_EQ(d.researchLabData.sciencePackItem, item);
    EXPECT_EQ(d.researchEntityData.powerPerSecond_kj_fpm, 51u);
    EXPECT_EQ(d.researchEntityData.vec_scienceItems, std::vector<ItemTemplate*>{item});
    const auto& decor = d.worldDecorData;
    EXPECT_TRUE(decor.spawnsVisualWhenBlownUp);
    EXPECT_TRUE(decor.needsPlantableGround);
    EXPECT_EQ(decor.growthTimeSeconds, 52);
    EXPECT_EQ(decor.growthScaleOffset, 5.5f);
    EXPECT_EQ(decor.decorItem, item);
    ASSERT_EQ(decor.vec_miningYields.size(), 1u);
    // The count of a mining yield goes in unscaled, and so do the count and the chance of the
    // special drop checked next.
    EXPECT_EQ(decor.vec_miningYields[0].count, 53);
    ASSERT_EQ(decor.vec_specialDrops.size(), 1u);
    EXPECT_EQ(decor.vec_specialDrops[0].itemTemplate, item);
    EXPECT_EQ(decor.vec_specialDrops[0].count, 54);
    EXPECT_EQ(decor.vec_specialDrops[0].chance, 250000);
    EXPECT_EQ(decor.vec_growableTerrainBlockTypes, std::vector<uint64_t>{55});
    // The debris flag of the world decor call was 0, so the building must not show up in this
    // registry-wide list.
    EXPECT_TRUE(registry().vec_debrisTemplates.empty());
    const auto& miner = d.droneMinerData;
    EXPECT_EQ(miner.miningRange, 10);
    EXPECT_EQ(miner.orePerTrip, 56);
    EXPECT_EQ(miner.miningSpeedPerSecond_fpm, 57u);
    EXPECT_EQ(miner.tripEnergy_kj_fpm, 58u);
    EXPECT_EQ(miner.droneCount, 59);
    EXPECT_EQ(miner.droneMinerOffset1, A);
    EXPECT_EQ(miner.droneMinerOffset2, B);
    EXPECT_EQ(miner.vec_allowedBlocks, std::vector<Int3>{C});
    EXPECT_EQ(d.freightElevatorData.travelSpeedPerTick, 60);
    EXPECT_EQ(d.freightElevatorData.pairingKey, 61u);
    const auto& tracks = d.minecartTracksData;
    EXPECT_EQ(tracks.row0Block, A);
    EXPECT_EQ(tracks.row1Block, B);
    // The fields are brought to one 64-bit type so that they fit into a single array and can be
    // compared together.
    EXPECT_EQ((std::array<int64_t, 3>{tracks.row0Direction, tracks.row1Direction, tracks.trackSlotLength}),
              (std::array<int64_t, 3>{62, 63, 64}));
    const auto& depot = d.minecartDepotData;
    EXPECT_EQ(depot.connectionBlock, C);
    EXPECT_EQ((std::array<int32_t, 3>{depot.connectionDirection, depot.outputSlotCount, depot.depotValue3}),
              (std::array<int32_t, 3>{65, 66, 67}));
    EXPECT_EQ(depot.trackItem, item);
    EXPECT_EQ(d.elevatorStationData.segmentTemplateId, 68u);
    const auto& furnace = d.blastFurnaceData;
    // The vector holds unsigned 64-bit values. The two shutdown times need an explicit cast
    // because a braced list does not accept a signed variable where an unsigned value is wanted.
    EXPECT_EQ((std::vector<uint64_t>{furnace.baseConversionSpeed_fpm, furnace.outputBufferFactor_fpm, furnace.maximumTemperature_fpm, furnace.minimumWorkingTemperature_fpm,
                                     furnace.hotAirElementId, static_cast<uint64_t>(furnace.shutdownBaseSeconds),
                                     static_cast<uint64_t>(furnace.shutdownSecondsAtMaximumTemperature), furnace.contentPerTower_fpm, furnace.speedBonusPerExtraTower_fpm,
                                     furnace.towerModuleBOTId, furnace.gasExhaustDrainModuleBOTId, furnace.hotAirIncreasePerExtraTower_fpm,
                                     furnace.hotAirPerTick_l_fpm, furnace.temperatureLossWithoutHotAir_fpm, furnace.temperatureGainPerTick_fpm, furnace.minimumConversionSpeed_fpm}),
              (std::vector<uint64_t>{101, 102, 103, 104, ELEMENT, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
                                     115}));
    const auto& converter = d.resourceConverterData;
    EXPECT_TRUE(converter.converterAdjacencyEnabled);
    EXPECT_EQ(converter.converterAdjacencyBonus_fpm, 69u);
    EXPECT_EQ(converter.converterAdjacencyAlongZ, 70);
    EXPECT_EQ(converter.converterPowerPerTick_fpm, 71u);
    ASSERT_EQ(converter.vec_elementInputs.size(), 1u);
    EXPECT_EQ(converter.vec_elementInputs[0].elementTemplate, element);
    EXPECT_EQ(converter.vec_elementInputs[0].amount, 72u);
    // Just one entry is expected in each list. A call that ignored the leading argument would
    // leave two entries in one list and none in the other.
    ASSERT_EQ(converter.vec_elementOutputs.size(), 1u);
    EXPECT_EQ(converter.vec_elementOutputs[0].amount, 73u);
    ASSERT_EQ(converter.vec_speedBonusModules.size(), 1u);
    EXPECT_EQ(converter.vec_speedBonusModules[0].moduleTemplateId, 74u);
    EXPECT_EQ(converter.vec_speedBonusModules[0].bonus_fpm, 75u);
    EXPECT_EQ(converter.vec_speedBonusModules[0].freeCount, 76);
    const auto& station = d.trainLoadingStationData;
    EXPECT_EQ(station.stationKind, 0xFF);
    EXPECT_EQ(station.stationOffset1, A);
    EXPECT_EQ(station.stationOffset2, B);
    ASSERT_EQ(station.vec_compatibleTracks.size(), 1u);
    EXPECT_EQ(station.vec_compatibleTracks[0].trackTemplateId, 77u);
    // The orientations are kept in one list per variant, and variant 3 is the last of the four.
    // The value must be in that list alone as its single entry.
    EXPECT_EQ(station.vec_compatibleTracks[0].vec_orientationsByVariant[3], std::vector<uint32_t>{78});
    EXPECT_EQ(d.escalatorData.vec_escalatorBytes, std::vector<uint8_t>{0xAB});
    EXPECT_EQ(d.escalatorData.escalatorValue, 79);
    EXPECT_EQ(d.baseStationData.vec_craftingRecipeIds, std::vector<uint64_t>{80});
    const auto& vein = d.oreVeinMinerData;
    // Same approach as for the furnace, this time with signed 64-bit values, so the unsigned
    // fields are the ones that need the cast. The two float offsets are compared separately after
    // it.
    EXPECT_EQ((std::vector<int64_t>{vein.unreadValue, vein.railMinerWaitingDistance, vein.railMinerSpeed,
                                    static_cast<int64_t>(vein.miningWorkPerBlock_fpm), vein.minecartCapacity,
                                    vein.minecartSpeed, vein.loadedMinecartSpacing, vein.emptyMinecartSpacing,
                                    vein.depotDeadZone, vein.minerDeadZone,
                                    static_cast<int64_t>(vein.permanentPowerDemand_fpm),
                                    static_cast<int64_t>(vein.energyPerMiningTick_kj_fpm)}),
              (std::vector<int64_t>{81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92}));
    EXPECT_EQ(vein.loadedTrackOffset, 6.5f);
    EXPECT_EQ(vein.emptyTrackOffset, 7.5f);
    const auto& fracking = d.frackingTowerData;
    EXPECT_EQ(fracking.drillOffset, A);
    EXPECT_EQ(fracking.ratePerModulePerSecond, 8.5f);
    EXPECT_EQ(fracking.maxSearchDepth, 93);
    EXPECT_EQ(fracking.pumpModuleTemplateId, 94u);
    EXPECT_EQ(fracking.powerCostPercentPerModule, 95u);
    const auto& tank = d.modularFluidTankData;
    EXPECT_EQ(tank.baseCapacityLitres, 9.5f);
    EXPECT_EQ(tank.capacityModuleTemplateId, 96u);
    EXPECT_EQ(tank.requiredModuleTemplateId, 97u);
    EXPECT_EQ(tank.capacityPerModuleLitres, 10.5f);
    EXPECT_EQ(d.boilerData.boilerParam1, 98u);
    EXPECT_EQ(d.boilerData.boilerParam2, 99u);
    EXPECT_EQ(d.boilerData.boilerRate, 11.5f);
    EXPECT_EQ(d.boilerData.boilerValue, 12.5f);
    const auto& port = d.constructionDronePortData;
    EXPECT_EQ(port.portParam1, 116u);
    EXPECT_EQ(port.portValue1, 117);
    EXPECT_EQ((std::array<float, 4>{port.portValue2, port.portValue3, port.portValue4, port.portValue5}),
              (std::array<float, 4>{13.5f, 14.5f, 15.5f, 16.5f}));
    EXPECT_EQ((std::array<uint64_t, 3>{port.portParam2, port.portParam3, port.portParam4}),
              (std::array<uint64_t, 3>{118, 119, 120}));
    const auto& transport = d.transportDronePortData;
    EXPECT_EQ(transport.droneManagedGoType, 121);
    EXPECT_EQ(transport.droneItemCapacity, 122);
    EXPECT_EQ((std::array<float, 3>{transport.droneTravelHeight, transport.droneTravelSpeed_mPerSec,
                                    transport.droneRotationSpeedDegreePerSec}),
              (std::array<float, 3>{17.5f, 18.5f, 19.5f}));
    EXPECT_EQ(transport.vec_droneOffsets, std::vector<Int3>{A});
    EXPECT_EQ(d.constructionWarehouseData.warehouseValue, 123);
    EXPECT_EQ(d.constructionWarehouseData.powerPerSecond_kj_fpm, 124u);
    // Ties one interaction point list to the values its call passed. The list is held by
    // reference, which is valid because the record it belongs to outlives the loop.
    struct PointCase {
        const std::vector<InteractionPoint>& list;
        Int3 position;
        float value;
        Int3 direction;
        uint32_t kind;
    };
    // The vectors rotate through A, B and C and the floats differ from row to row, so a point that
    // was filed under the wrong building type does not match its row.
    for (const PointCase& expected : {PointCase{d.constructionWarehouseData.vec_interactionPoints, A, 20.5f, B, 125},
                                      PointCase{d.salesItemWarehouseData.vec_interactionPoints, B, 21.5f, C, 127},
                                      PointCase{d.salesCurrencyWarehouseData.vec_interactionPoints, C, 22.5f, A, 129},
                                      PointCase{d.alEndConsumerData.vec_interactionPoints, A, 23.5f, C, 130}}) {
        // The kind is different in the four rows and is printed with a failure, so it names the
        // row. As a fatal check this leaves the whole test and not just the current round, and
        // nothing after the loop is checked then.
        ASSERT_EQ(expected.list.size(), 1u) << expected.kind;
        EXPECT_EQ(expected.list[0].position, expected.position) << expected.kind;
        EXPECT_EQ(expected.list[0].value, expected.value) << expected.kind;
        EXPECT_EQ(expected.list[0].direction, expected.direction) << expected.kind;
        EXPECT_EQ(expected.list[0].kind, expected.kind);
    }
    EXPECT_EQ(d.salesItemWarehouseData.slotCapacity, 126);
    EXPECT_EQ(d.salesCurrencyWarehouseData.slotCapacity, 128);
    const auto& greenhouse = d.greenhouseData;
    EXPECT_EQ(greenhouse.growthTime, 131);
    EXPECT_EQ(greenhouse.doubleYieldChancePercent, 132);
    EXPECT_EQ(greenhouse.finishSoundClip, 7);
    // Checked a second time on purpose: the greenhouse has a finish sound of its own, and setting
    // it to 7 must leave the 26 of the auto producer alone.
    EXPECT_EQ(d.autoProducerData.finishSoundClip, 26);
    ASSERT_EQ(greenhouse.vec_elementInputs.size(), 1u);
    EXPECT_EQ(greenhouse.vec_elementInputs[0].elementTemplate, element);
    // The call passed 3, so an element amount is multiplied by 10000 on the way in. Item counts
    // are not scaled, as the 4 below shows.
    EXPECT_EQ(greenhouse.vec_elementInputs[0].amount, 30000);
    ASSERT_EQ(greenhouse.vec_itemInputs.size(), 1u);
    EXPECT_EQ(greenhouse.vec_itemInputs[0].itemTemplate, item);
    EXPECT_EQ(greenhouse.vec_itemInputs[0].count, 4);
    EXPECT_EQ(d.emergencyBeaconData.objectKind, 133);
    EXPECT_EQ(d.emergencyBeaconData.deployedDemolitionItemId, 134u);
    EXPECT_EQ(d.buddyKennelData.critterTemplateId, 135u);
    EXPECT_EQ(d.buddyKennelData.critterOffset, B);
    const auto& scan = d.scanningData;
    EXPECT_EQ((std::array<int32_t, 4>{scan.baseScanRange, scan.scanTimeSeconds, scan.rangePerRangeModule,
                                      scan.speedPercentPerSpeedModule}),
              (std::array<int32_t, 4>{136, 137, 138, 139}));
    EXPECT_EQ(scan.speedModuleTemplateId, 140u);
    EXPECT_EQ(scan.rangeModuleTemplateId, 141u);
    EXPECT_EQ(scan.powerCostPercentPerModule, 142u);
}

// Recipe id 0 means that no recipe is given, not that the stored one is to be cleared. The second
// call passes 0 and the recipe stays 22, while the crafting speed is overwritten from 10000 to
// 20000 by the same call.
TEST_F(BuildingTypeSpecificDataTest, AProducerKeepsItsFixedRecipeWhenGivenNone) {
    templateManager_botTypeSpecific_producerEntity(BOT, 1, 10000, 22, 0);
    templateManager_botTypeSpecific_producerEntity(BOT, 0, 20000, 0, 0);
    EXPECT_EQ(data().producerData.fixedRecipeId, 22u);
    EXPECT_EQ(data().producerData.craftingSpeed_fpm, 20000u);
}

TEST_F(BuildingTypeSpecificDataTest, ConveyorsLowerTheSlowestSpeedAndBalancersDoNot) {
    // The value starts at the largest unsigned number, so the first conveyor to be registered
    // lowers it whatever its speed is.
    EXPECT_EQ(registry().slowestConveyorSpeed, 0xFFFFFFFFu);
    registerBot({.id = 20, .identifier = "fast"});
    templateManager_botTypeSpecific_conveyor(20, 0, 0, 5);
    // Speeds 5 and then 3 leave the minimum at 3. The slower conveyor comes second, so a version
    // that kept the first speed it saw would fail here.
    templateManager_botTypeSpecific_conveyor(BOT, 1, 77, 3);
    EXPECT_EQ(registry().slowestConveyorSpeed, 3u);
    // The balancer's speed 1 is lower than 3 but leaves the registry-wide minimum as it is.
    templateManager_botTypeSpecific_conveyorBalancer(20, 1);
    EXPECT_EQ(registry().slowestConveyorSpeed, 3u);
    // The balancer writes to the same conveyorData record as the conveyor export: building 20 had
    // speed 5 from the earlier call and now has 1.
    EXPECT_EQ(templateManager_getBuildableObjectTemplate(20)->typeSpecificData.conveyorData.speed, 1u);
    EXPECT_TRUE(data().conveyorData.isSlopeConveyor);
    EXPECT_EQ(data().conveyorData.upgradeTemplateId, 77u);
}

// Both extents are running maxima over the drone miners. One miner reaches twice its range plus
// its own size: with range 10 and size 3 by 2 by 5 that is 2 * 10 + 5 = 25 horizontally, taken
// from the longer side, and 2 * 10 + 2 = 22 vertically.
TEST_F(BuildingTypeSpecificDataTest, DroneMinersWidenTheConstructionSearchBox) {
    templateManager_botTypeSpecific_droneMiner(BOT, 10, 0, 0, 0, 0, a, b);
    EXPECT_EQ(registry().droneMinerMaxHorizontalExtent, 25);
    EXPECT_EQ(registry().droneMinerMaxVerticalExtent, 22);
    registerBot({.id = 20, .identifier = "small"});
    // A range of 1 gives a much smaller box, and the stored extent stays at 25. The maximum does
    // not depend on which miner is registered last.
    templateManager_botTypeSpecific_droneMiner(20, 1, 0, 0, 0, 0, a, b);
    EXPECT_EQ(registry().droneMinerMaxHorizontalExtent, 25);
    // A range no building could have must not overflow the extent.
    templateManager_botTypeSpecific_droneMiner(20, INT32_MAX, 0, 0, 0, 0, a, b);
    // Doubling this range no longer fits into 32 bits, so both extents stop at the largest value
    // the field can hold instead of wrapping round to a negative one.
    EXPECT_EQ(registry().droneMinerMaxHorizontalExtent, INT32_MAX);
    EXPECT_EQ(registry().droneMinerMaxVerticalExtent, INT32_MAX);
}

// The debris list is appended to without a check for duplicates: two calls with the value 1 for
// the same building give two entries. Code that walks the list has to expect a template more than
// once.
TEST_F(BuildingTypeSpecificDataTest, EveryTrueDebrisCallAppendsTheTemplate) {
    templateManager_botTypeSpecific_worldDecor(BOT, 1, 0, 0, 0, 0.0f, 0);
    templateManager_botTypeSpecific_worldDecor(BOT, 1, 0, 0, 0, 0.0f, 0);
    // Just the value 1 counts as true here. With 2 the building is not appended, so the list stays
    // at two entries.
    templateManager_botTypeSpecific_worldDecor(BOT, 2, 0, 0, 0, 0.0f, 0);
    EXPECT_EQ(registry().vec_debrisTemplates.size(), 2u);
    // Item id 0 stands for no item. The pointer is null and nothing is logged, whereas an unknown
    // id such as 98 is reported by other exports.
    EXPECT_EQ(data().worldDecorData.decorItem, nullptr);
    EXPECT_TRUE(log.lines.empty());
}

// What the exports refuse: the message and that the record did not change.
TEST_F(BuildingTypeSpecificDataTest, BadInputIsLoggedAndChangesNothing) {
    // Gives the building one level and one track, so that index 1 in the rows below is the first
    // one past the end and the messages can speak of 1 entries.
    templateManager_botTypeSpecific_superBuilding_addLevel(BOT, 1);
    templateManager_botTypeSpecific_trainLoadingStation_addCompatibleTrackTemplate(BOT, 77);
    log.lines.clear();
    const auto& d = data();
    const auto& decor = d.worldDecorData;
    // A reference into a vector, which becomes invalid if the vector grows. The rows below must
    // not add another track to this building.
    const auto& track = d.trainLoadingStationData.vec_compatibleTracks[0];
    // Each row holds a call, the message it is expected to log and a check that the record is as
    // before. Ids 98 and 99 are not registered at all, while ITEM and ELEMENT are swapped in some
    // rows to show that an id of the wrong kind is refused as well. With a null pointer or an
    // unknown id, the other arguments of the call are dropped too.
    expectEachLogsItsError(log, {
        {[] { templateManager_botTypeSpecific_storageEntity(99, 5); },
         "templateManager_botTypeSpecific_storageEntity: unknown template id 99",
         [&] { return d.storageData.slotCount == 0; }},
        {[] { templateManager_botTypeSpecific_loader(BOT, nullptr, 5, 0, 0); },
         "templateManager_botTypeSpecific_loader: null connection offset pointer",
         [&] { return d.loaderData.ticksPerItem == 0; }},
        {[&] { templateManager_botTypeSpecific_pipeLoader(BOT, 5, 0, a, nullptr, c); },
         "templateManager_botTypeSpecific_pipeLoader: null offset pointer",
         [&] { return d.pipeLoaderData.pipeLoaderParam1 == 0; }},
        {[] { templateManager_botTypeSpecific_superBuilding_addLevelRequirement(BOT, 1, ITEM, 3); },
         "templateManager_botTypeSpecific_superBuilding_addLevelRequirement: level index 1 of _base_building names "
         "none of its 1 entries",
         [&] { return d.superBuildingData.vec_levels[0].vec_requirements.empty(); }},
        {[] { templateManager_botTypeSpecific_superBuilding_addLevelRequirement(BOT, 0, 98, 3); },
         "templateManager_botTypeSpecific_superBuilding_addLevelRequirement: invalid item template id: 98",
         [&] { return d.superBuildingData.vec_levels[0].vec_requirements.empty(); }},
        {[] { templateManager_botTypeSpecific_worldDecor_addMiningYield(BOT, 98, 3); },
         "WorldDecorMiningYield: invalid item template ptr!", [&] { return decor.vec_miningYields.empty(); }},
        {[] { templateManager_botTypeSpecific_worldDecor_addSpecialDrop(BOT, 98, 3, 5); },
         "SpecialDrop: invalid item template ptr!", [&] { return decor.vec_specialDrops.empty(); }},
        {[] { templateManager_botTypeSpecific_researchEntity_addScienceItem(BOT, 98); },
         "templateManager_botTypeSpecific_researchEntity_addScienceItem: invalid item template id: 98",
         [&] { return d.researchEntityData.vec_scienceItems.empty(); }},
        {[] { templateManager_botTypeSpecific_researchLab(BOT, 98); },
         "templateManager_botTypeSpecific_researchLab: invalid item template id: 98 for _base_building",
         [&] { return d.researchLabData.sciencePackItem == nullptr; }},
        {[] { templateManager_botTypeSpecific_greenhouseInput(BOT, ITEM, 3, 1); },
         "templateManager_botTypeSpecific_greenhouseInput: invalid element template id: 11",
         [&] { return d.greenhouseData.vec_elementInputs.empty() && d.greenhouseData.vec_itemInputs.empty(); }},
        {[] { templateManager_botTypeSpecific_greenhouseInput(BOT, ELEMENT, 3, 0); },
         "templateManager_botTypeSpecific_greenhouseInput: invalid item template id: 12",
         [&] { return d.greenhouseData.vec_itemInputs.empty(); }},
        {[] { templateManager_botTypeSpecific_resourceConverter_addElemental(1, BOT, ITEM, 3); },
         "templateManager_botTypeSpecific_resourceConverter_addElemental: invalid element template id: 11",
         [&] { return d.resourceConverterData.vec_elementInputs.empty(); }},
        {[] { templateManager_botTypeSpecific_trainLoadingStation_addCompatibleTrackTemplateOrientation(BOT, 1, 0, 5); },
         "templateManager_botTypeSpecific_trainLoadingStation_addCompatibleTrackTemplateOrientation: track record "
         "index 1 of _base_building names none of its 1 entries",
         [&] { return track.vec_orientationsByVariant[0].empty(); }},
        {[] { templateManager_botTypeSpecific_trainLoadingStation_addCompatibleTrackTemplateOrientation(BOT, 0, 4, 5); },
         "templateManager_botTypeSpecific_trainLoadingStation_addCompatibleTrackTemplateOrientation: orientation "
         "variant 4 of _base_building is outside 0 to 3",
         [&] {
             // Looks through the lists of all variants, not just one, because a bad variant number
             // might be clamped or wrapped into a valid slot. Variant 4 is the first one outside
             // the range 0 to 3.
             for (const auto& list : track.vec_orientationsByVariant) {
                 if (!list.empty()) {
                     return false;
                 }
             }
             return true;
         }},
    });
}

// NaN and both infinities are refused, and the message names the parameter and the value. The
// checks look at another field of the same call or at the list it would extend: the dissolver's
// item time stays 0 although the call passed 5, so the float is tested before anything is stored.
TEST_F(BuildingTypeSpecificDataTest, ContentFloatsThatAreNotFiniteAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto& d = data();
    // These two references are for rows that are not about type-specific data. The fluid box row
    // looks at the building's own list and the fuel row at the flags of the element.
    const BuildableObjectTemplate& bot = *templateManager_getBuildableObjectTemplate(BOT);
    const ElementTemplate& element = *templateManager_getElementTemplate(ELEMENT);
    // The last three rows show that the rule reaches beyond the building data. The fluid box
    // export reports the refusal through its return value NO_TEMPLATE_INDEX as well, and for the
    // terrain block no template is created at all.
    expectEachLogsItsError(log, {
        {[&] { templateManager_botTypeSpecific_dissolver(BOT, nan, 5, 1); },
         "templateManager_botTypeSpecific_dissolver: fluidDissolveRatePerSecond is nan, not a finite number",
         [&] { return d.dissolverData.itemDissolveTime_fpm == 0; }},
        {[&] { templateManager_botTypeSpecific_constructionWarehouse_pushInteractionPoint(BOT, a, inf, b, 1); },
         "templateManager_botTypeSpecific_constructionWarehouse_pushInteractionPoint: value is inf, not a finite "
         "number",
         [&] { return d.constructionWarehouseData.vec_interactionPoints.empty(); }},
        {[&] { EXPECT_EQ(templateManager_component_FluidBoxManager_registerFluidBox(BOT, -inf), NO_TEMPLATE_INDEX); },
         "templateManager_component_FluidBoxManager_registerFluidBox: capacity_l is -inf, not a finite number",
         [&] { return bot.vec_fluidBoxes.empty(); }},
        {[&] { templateManager_setElementTemplateAsFuel(ELEMENT, 10000, 0, 1.0f, 1, nan); },
         "templateManager_setElementTemplateAsFuel: litresPerBatch is nan, not a finite number",
         [&] { return element.flags == 0; }},
        {[&] {
             // Red and blue are finite and just the green part is infinite, so the check has to
             // cover the middle colour value on its own. Id 21 must be missing from the map
             // afterwards.
             templateManager_addTerrainBlockType(21, "_base_rock", 0, "Rock", "", 9, 1, 0, 0, 0.5f, inf, 0.5f, 0, 0, 0,
                                                 0, 0, 0, 0, 0, 0);
         },
         "templateManager_addTerrainBlockType: mapColorGreen is inf, not a finite number",
         [&] { return templateManager->umap_terrainBlockTypes.find(21) == nullptr; }},
    });
}

// Container 30 is registered and 31 is not, so the calls below mix splines that are found with
// splines that are not. A missing one is logged and leaves a null pointer, but the rest of the
// call is stored, unlike in the refusals above.
TEST_F(BuildingTypeSpecificDataTest, AssemblyLineBuildingsLookTheirSplinesUpAtOnce) {
    templateManager_registerSplineDataContainerTemplate(30, "sdc", 0, "n", 0);
    // The complete log is compared further down, so it has to hold nothing but the messages of the
    // calls that follow.
    log.lines.clear();
    // The one call here whose spline exists, which is why the expected list has no message for it.
    templateManager_botTypeSpecific_AL_Start(BOT, 1, 2, a, b, 3, 30);
    templateManager_botTypeSpecific_AL_Rail(BOT, 4, 5, a, b, b, c, 31);
    // Triggers two messages in one call: machine type 2 is not accepted, and output container 31
    // is missing. The input container is 30 and is found.
    templateManager_botTypeSpecific_AL_ProducerEntity(BOT, 2, 6, 7, 8, a, b, b, c, 30, 31);
    // The eight points form four pairs: input 1 is a and a, input 2 is a and b, input 3 is b and
    // b, and the output is c and c. Of the seven containers just the second and the fifth are 30,
    // so input 2 is found in both its forms and the other five are reported.
    templateManager_botTypeSpecific_AL_MergerEntity(BOT, 1, 2, 3, 4, 5, 6, 7, 8, a, a, a, b, b, b, c, c, 31, 30, 31,
                                                    31, 30, 31, 31);
    // The spline ids are given as output 1, output 2, output 3 and then the input. Just the third
    // is 30, so three messages follow and sdc_output3 is the pointer that gets set.
    templateManager_botTypeSpecific_AL_SplitterEntity(BOT, 1, 2, 3, 4, 5, a, b, b, c, c, a, a, c, 31, 31, 30, 31);
    templateManager_botTypeSpecific_AL_EndConsumer(BOT, 9, 10, 11, c, a, 31);
    const std::vector<std::string> expected = {
        "templateManager_botTypeSpecific_AL_Rail: invalid SDC for _base_building",
        "templateManager_botTypeSpecific_AL_ProducerEntity: invalid machine type",
        "templateManager_botTypeSpecific_AL_ProducerEntity: invalid SDC_output for _base_building",
        "templateManager_botTypeSpecific_AL_MergerEntity: invalid SDC_input1 for _base_building",
        "templateManager_botTypeSpecific_AL_MergerEntity: invalid SDC_input3 for _base_building",
        "templateManager_botTypeSpecific_AL_MergerEntity: invalid SDC_input1_internal for _base_building",
        "templateManager_botTypeSpecific_AL_MergerEntity: invalid SDC_input3_internal for _base_building",
        "templateManager_botTypeSpecific_AL_MergerEntity: invalid SDC_output for _base_building",
        "templateManager_botTypeSpecific_AL_SplitterEntity: invalid SDC_output1 for _base_building",
        "templateManager_botTypeSpecific_AL_SplitterEntity: invalid SDC_output2 for _base_building",
        "templateManager_botTypeSpecific_AL_SplitterEntity: invalid SDC_input for _base_building",
        "templateManager_botTypeSpecific_AL_EndConsumer: invalid SDC for _base_building",
    };
    // Compares the full list and not single messages, so the order of the lookups counts too, and
    // an extra message for a spline that was found would fail the test.
    EXPECT_EQ(log.messages(), expected);

    // The registered container 30. Fields that were given 30 must point to this very object, which
    // shows that the lookup happens during the call and not at a later stage.
    SplineDataContainerTemplate* sdc = templateManager_getSplineDataContainerTemplate(30);
    const BuildingTypeSpecificData& d = data();
    EXPECT_EQ(d.alStartData.alValue1, 1);
    EXPECT_EQ(d.alStartData.alValue2, 2);
    EXPECT_EQ(d.alStartData.output.pointA, (Int3{1, 2, 3}));
    EXPECT_EQ(d.alStartData.output.pointB, (Int3{4, 5, 6}));
    EXPECT_EQ(d.alStartData.alStartParam, 3u);
    EXPECT_EQ(d.alStartData.sdc, sdc);
    // The rail was given the points a, b, b and c. The first two form its input and the last two
    // its output, so the second points are 4, 5, 6 and 7, 8, 9.
    EXPECT_EQ(d.alRailData.input.pointB, (Int3{4, 5, 6}));
    EXPECT_EQ(d.alRailData.output.pointB, (Int3{7, 8, 9}));
    // Container 31 does not exist, so the pointer is null. Code that uses an assembly line record
    // has to expect this, because the building itself stays registered.
    EXPECT_EQ(d.alRailData.sdc, nullptr);
    // Stored all the same.
    EXPECT_EQ(d.alProducerData.machineType, 2u);
    EXPECT_EQ(d.alProducerData.alValue3, 8);
    EXPECT_EQ(d.alProducerData.sdc_input, sdc);
    EXPECT_EQ(d.alProducerData.sdc_output, nullptr);
    // The eight leading numbers of the merger fill an array in order, so the last slot holds 8.
    // The splitter does the same with five numbers.
    EXPECT_EQ(d.alMergerData.alValues[7], 8);
    EXPECT_EQ(d.alMergerData.input2.pointB, (Int3{4, 5, 6}));
    // Fits the third pair, b and b. If the points were stored as all first points followed by all
    // second points, input 3 would start at a, that is 1, 2, 3.
    EXPECT_EQ(d.alMergerData.input3.pointA, (Int3{4, 5, 6}));
    EXPECT_EQ(d.alMergerData.output.pointB, (Int3{7, 8, 9}));
    EXPECT_EQ(d.alMergerData.sdc_input2, sdc);
    EXPECT_EQ(d.alMergerData.sdc_input2_internal, sdc);
    EXPECT_EQ(d.alSplitterData.alValues[4], 5);
    EXPECT_EQ(d.alSplitterData.output3.pointA, (Int3{1, 2, 3}));
    EXPECT_EQ(d.alSplitterData.sdc_output3, sdc);
    EXPECT_EQ(d.alEndConsumerData.alValue1, 9);
    EXPECT_EQ(d.alEndConsumerData.alValue3, 11);
    // The end consumer gets c before a, so its first point is 7, 8, 9. Reversing the usual order
    // shows that the points are taken by position.
    EXPECT_EQ(d.alEndConsumerData.input.pointA, (Int3{7, 8, 9}));
}

}  // namespace
