/*
 * Declares the calls that attach type-specific data to a building template, grouped by building
 * type. The calls of a group are tied together by the building template id alone: a main call
 * carries the fixed values, and the add, push and register calls beside it carry one list entry
 * each. They return void, so the return tells a caller nothing about whether a value was accepted.
 * Offsets, positions and directions arrive as bare int32_t pointers without a length, so both
 * sides must agree on how many elements are read. Arguments are positional and many neighbours
 * share a type, so a swapped pair still compiles.
 */
#pragma once
// Per-type building data (see TemplateExports.h for what every registration checks).
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"

// Per-type building data, keyed by the building template id
NATIVE_EXPORT void templateManager_botTypeSpecific_terrainBlock(uint64_t id, uint64_t terrainBlockTypeId);
// usesFixedRecipe travels as a 32-bit integer and not as HostBool, so the host's declaration has
// to use that width. finishSoundClip is unsigned here but signed for the auto producer and the
// greenhouse: a host value of -1 reads as 4294967295 in this call.
NATIVE_EXPORT void templateManager_botTypeSpecific_producerEntity(uint64_t id, int32_t usesFixedRecipe,
                                                                  uint64_t craftingSpeed_fpm, uint64_t fixedRecipeId,
                                                                  uint32_t finishSoundClip);
// Takes one hash per call, so a producer with three tags needs three calls with the same id.
NATIVE_EXPORT void templateManager_botTypeSpecific_producerEntity_pushTagHash(uint64_t id, uint64_t tagHash);
// The crafting tag is a single argument here, where the plain producer gets its tag hashes through
// separate push calls.
NATIVE_EXPORT void templateManager_botTypeSpecific_autoProducerEntity(uint64_t id, uint64_t craftingTagId,
                                                                      uint64_t craftingSpeed_fpm,
                                                                      int32_t finishSoundClip);
// The two rates of work use different number forms: the fluid rate is a float per second, the item
// time a 64-bit integer. Passing one in the form of the other converts silently in C++ and changes
// the value.
NATIVE_EXPORT void templateManager_botTypeSpecific_dissolver(uint64_t id, float fluidDissolveRatePerSecond,
                                                             uint64_t itemDissolveTime_fpm, HostBool dissolvesFluid);
NATIVE_EXPORT void templateManager_botTypeSpecific_storageEntity(uint64_t id, int32_t slotCount);
// The fuel item is fixed by this call, unlike the burner generator, which takes the same output
// and multiplier pair but no item id. The multiplier is signed while the output is not.
NATIVE_EXPORT void templateManager_botTypeSpecific_lvgGenerator(uint64_t id, uint64_t fuelItemId,
                                                                uint64_t outputPerSecond_kj_fpm,
                                                                int64_t fuelEnergyMultiplier_fpm);
// Three floats surround an integer object kind near the end of the list. C++ converts between the
// two without an error, so a shifted argument there goes unnoticed by the compiler.
NATIVE_EXPORT void templateManager_botTypeSpecific_droneTransport(uint64_t id, HostBool inputByDefault,
                                                                  uint64_t tripEnergyFactor_fpm,
                                                                  uint64_t chargeRatePerSecond_fpm,
                                                                  float verticalSpeedPerSecond,
                                                                  float turnRatePerSecond, int32_t droneObjectKind,
                                                                  float droneHeightOffset);
// Speed is unsigned here and signed for the balancer below, so a value shared by both has to stay
// between 0 and 2147483647 to mean the same in each call.
NATIVE_EXPORT void templateManager_botTypeSpecific_conveyor(uint64_t id, HostBool isSlopeConveyor,
                                                            uint64_t upgradeTemplateId, uint32_t speed);
NATIVE_EXPORT void templateManager_botTypeSpecific_conveyorBalancer(uint64_t id, int32_t speed);
// connectionOffset has no count beside it, so the caller must supply at least as many integers as
// the implementation reads. The pace is given as ticks for one item, so a larger number means a
// slower loader.
NATIVE_EXPORT void templateManager_botTypeSpecific_loader(uint64_t id, const int32_t* connectionOffset,
                                                          int32_t ticksPerItem, uint64_t idlePowerPerSecond_kj_fpm,
                                                          HostBool isFilterLoader);
// The three offsets have the same pointer type and differ by position alone, so their order has to
// be kept exactly on both sides.
NATIVE_EXPORT void templateManager_botTypeSpecific_pipeLoader(uint64_t id, uint64_t pipeLoaderParam1,
                                                              uint64_t idlePowerPerSecond_kj_fpm,
                                                              const int32_t* pipeLoaderOffset1,
                                                              const int32_t* pipeLoaderOffset2,
                                                              const int32_t* pipeLoaderOffset3);
// Allows one pipe group per call; a pipe loader that accepts two groups needs two calls with the
// same id.
NATIVE_EXPORT void templateManager_botTypeSpecific_pipeLoader_registerAllowedPipeGroup(uint64_t id,
                                                                                       uint64_t pipeGroup);
// Capacity is a signed 64-bit value, as is the transformer's rate below, whereas the solar panel's
// outputs are unsigned. A negative number can therefore be expressed here but not there.
NATIVE_EXPORT void templateManager_botTypeSpecific_battery(uint64_t id, int64_t capacity_kj_fpm);
NATIVE_EXPORT void templateManager_botTypeSpecific_transformer(uint64_t id, int64_t transmissionPerSecond_kj_fpm);
// The peak comes before the minimum. Both are uint64_t, so reversing them compiles and gives the
// panel a floor above its peak.
NATIVE_EXPORT void templateManager_botTypeSpecific_solarPanel(uint64_t id, uint64_t peakOutputPerSecond_kj_fpm,
                                                              uint64_t minOutputPerSecond_kj_fpm,
                                                              HostBool constantOutput);
// The fluid box is chosen by a signed index, separate from the flag that says whether there is a
// flow animation at all.
NATIVE_EXPORT void templateManager_botTypeSpecific_pipe(uint64_t id, HostBool hasFlowAnimation,
                                                        int32_t flowAnimationFluidBoxIdx);
// The drill offset is a pointer without a length, while the depth limit that follows it is a plain
// signed integer.
NATIVE_EXPORT void templateManager_botTypeSpecific_pumpjack(uint64_t id, uint64_t yieldPerSecond_fpm,
                                                            const int32_t* drillOffset, int32_t maxDrillDepth);
NATIVE_EXPORT void templateManager_botTypeSpecific_burnerGenerator(uint64_t id, uint64_t outputPerSecond_kj_fpm,
                                                                   int64_t fuelEnergyMultiplier_fpm);
// Carries a single flag. Loader positions, levels and the items a level needs arrive through the
// three calls that follow, each tied to this building by the same id.
NATIVE_EXPORT void templateManager_botTypeSpecific_superBuilding(uint64_t id, HostBool refundsLevelItems);
NATIVE_EXPORT void templateManager_botTypeSpecific_superBuilding_addAllowedLoaderPosition(uint64_t id,
                                                                                          const int32_t* position);
// No index is passed in or returned, yet addLevelRequirement names its level by levelIdx. A caller
// therefore has to keep track of the order in which it added the levels.
NATIVE_EXPORT void templateManager_botTypeSpecific_superBuilding_addLevel(uint64_t id, int32_t levelValue);
// Adds one item and its count to one level, so a level that needs four different items takes four
// calls with the same levelIdx. The level is unsigned, while the count is signed.
NATIVE_EXPORT void templateManager_botTypeSpecific_superBuilding_addLevelRequirement(uint64_t id, uint32_t levelIdx,
                                                                                     uint64_t itemId,
                                                                                     int32_t count);
NATIVE_EXPORT void templateManager_botTypeSpecific_researchLab(uint64_t id, uint64_t sciencePackItemId);
// Sets the power figure only; the science items follow one at a time through addScienceItem. The
// research lab above instead receives its single science pack item in its main call.
NATIVE_EXPORT void templateManager_botTypeSpecific_researchEntity(uint64_t id, uint64_t powerPerSecond_kj_fpm);
NATIVE_EXPORT void templateManager_botTypeSpecific_researchEntity_addScienceItem(uint64_t id, uint64_t itemId);
// Three flags of the same type stand side by side, so their order is the only thing that tells
// them apart. Growth time is in whole seconds, so a fraction of a second cannot be passed.
NATIVE_EXPORT void templateManager_botTypeSpecific_worldDecor(uint64_t id, HostBool isDebris,
                                                              HostBool spawnsVisualWhenBlownUp,
                                                              HostBool needsPlantableGround,
                                                              int32_t growthTimeSeconds, float growthScaleOffset,
                                                              uint64_t decorItemId);
// One item and count per call. Yields that come with a chance use addSpecialDrop instead.
NATIVE_EXPORT void templateManager_botTypeSpecific_worldDecor_addMiningYield(uint64_t id, uint64_t itemId,
                                                                             int32_t count);
// Has the same item and count as a mining yield plus a chance. The chance is a signed 64-bit
// integer whose name gives no scale, so take the scale from the code that reads it and not from
// the _fpm values nearby.
NATIVE_EXPORT void templateManager_botTypeSpecific_worldDecor_addSpecialDrop(uint64_t id, uint64_t itemId,
                                                                             int32_t count, int64_t chance);
// Adds one terrain block type per call, so a decor that can grow on several types is built up by
// repeated calls.
NATIVE_EXPORT void templateManager_botTypeSpecific_worldDecor_addGrowableTerrainBlockType(
    uint64_t id, uint64_t terrainBlockTypeId);
// Range, ore per trip and drone count are all int32_t, but two 64-bit values separate the drone
// count from the others. Keep that layout when adding a value, since the host passes arguments by
// position.
NATIVE_EXPORT void templateManager_botTypeSpecific_droneMiner(uint64_t id, int32_t miningRange, int32_t orePerTrip,
                                                              uint64_t miningSpeedPerSecond_fpm,
                                                              uint64_t tripEnergy_kj_fpm, int32_t droneCount,
                                                              const int32_t* droneMinerOffset1,
                                                              const int32_t* droneMinerOffset2);
// Despite the name, the entry is passed as a pointer to integers called position, not as a block
// type id like the terrain entries of worldDecor.
NATIVE_EXPORT void templateManager_botTypeSpecific_droneMiner_addAllowedBlock(uint64_t id, const int32_t* position);
// Speed is a whole number per tick, so the slowest non-zero speed that can be expressed is 1 unit
// per tick.
NATIVE_EXPORT void templateManager_botTypeSpecific_freightElevator(uint64_t id, int32_t travelSpeedPerTick,
                                                                   uint64_t pairingKey);
// Of the three trailing values the first two are signed and the last is unsigned; the host's
// declaration has to follow that split.
NATIVE_EXPORT void templateManager_botTypeSpecific_minecartTracks(uint64_t id, const int32_t* trackOffset1,
                                                                  const int32_t* trackOffset2, int32_t trackValue1,
                                                                  int32_t trackValue2, uint32_t trackValue3);
NATIVE_EXPORT void templateManager_botTypeSpecific_minecartTrackDepot(uint64_t id, const int32_t* depotOffset,
                                                                      int32_t depotValue1, int32_t depotValue2,
                                                                      int32_t depotValue3, uint64_t cartItemId);
NATIVE_EXPORT void templateManager_botTypeSpecific_elevatorStation(uint64_t id, uint64_t segmentTemplateId);
// Sixteen values after the id.
NATIVE_EXPORT void templateManager_botTypeSpecific_blastFurnace(
    uint64_t id, uint64_t baseConversionSpeed_fpm, uint64_t outputBufferFactor_fpm, uint64_t maximumTemperature_fpm, uint64_t minimumWorkingTemperature_fpm, uint64_t hotAirElementId,
    int32_t shutdownBaseSeconds, int32_t shutdownSecondsAtMaximumTemperature, uint64_t contentPerTower_fpm, uint64_t speedBonusPerExtraTower_fpm, uint64_t towerModuleBOTId,
    uint64_t gasExhaustDrainModuleBOTId, uint64_t hotAirIncreasePerExtraTower_fpm, uint64_t hotAirPerTick_l_fpm, uint64_t temperatureLossWithoutHotAir_fpm, uint64_t temperatureGainPerTick_fpm,
    uint64_t minimumConversionSpeed_fpm);
// The adjacency settings are an on/off flag, a 64-bit bonus and a uint8_t for the Z choice. That
// last one is a raw byte and not a HostBool, so the two are not interchangeable in the host's
// declaration.
NATIVE_EXPORT void templateManager_botTypeSpecific_resourceConverter(uint64_t id, HostBool converterAdjacencyEnabled,
                                                                     uint64_t converterAdjacencyBonus_fpm, uint8_t converterAdjacencyAlongZ,
                                                                     uint64_t converterPowerPerTick_fpm);
// The input flag comes before the template id.
NATIVE_EXPORT void templateManager_botTypeSpecific_resourceConverter_addElemental(HostBool isInput, uint64_t id,
                                                                                  uint64_t elementId,
                                                                                  uint64_t amount);
// Ties one module template to its bonus and free count; a converter with several kinds of bonus
// module needs one call for each kind.
NATIVE_EXPORT void templateManager_botTypeSpecific_resourceConverter_addSpeedBonusModule(uint64_t id,
                                                                                         uint64_t moduleTemplateId,
                                                                                         uint64_t bonus_fpm,
                                                                                         int32_t freeCount);
// Compatible tracks are not part of this call. They follow one at a time, and their orientations
// after that.
NATIVE_EXPORT void templateManager_botTypeSpecific_trainLoadingStation(uint64_t id, uint32_t stationKind,
                                                                       const int32_t* stationOffset1,
                                                                       const int32_t* stationOffset2);
// Returns no index, although the orientation call refers to a track by trackIdx. The caller has to
// remember the order in which it added the tracks.
NATIVE_EXPORT void templateManager_botTypeSpecific_trainLoadingStation_addCompatibleTrackTemplate(
    uint64_t id, uint64_t trackTemplateId);
// Addresses the track by its index and not by its template id, so adding tracks in another order
// changes which one a given trackIdx stands for. One variant and orientation pair goes in per
// call.
NATIVE_EXPORT void templateManager_botTypeSpecific_trainLoadingStation_addCompatibleTrackTemplateOrientation(
    uint64_t id, uint32_t trackIdx, uint32_t variant, uint32_t orientation);
// escalatorByte crosses as a full int32_t whatever its name suggests, so the host must pass four
// bytes for it.
NATIVE_EXPORT void templateManager_botTypeSpecific_escalator(uint64_t id, int32_t escalatorByte,
                                                             int32_t escalatorValue);
// The only call in this header for this building type: it has no main call, just recipes added one
// by one.
NATIVE_EXPORT void templateManager_botTypeSpecific_baseStationEntity_addCraftingRecipe(uint64_t id,
                                                                                       uint64_t recipeId);
// unreadValue still holds the second position. Dropping it on one side alone would shift the rest,
// so that railMinerWaitingDistance would receive the value meant for the unread slot and
// railMinerSpeed the waiting distance.
NATIVE_EXPORT void templateManager_botTypeSpecific_oreVeinMiner(
    uint64_t id, int32_t unreadValue, int32_t railMinerWaitingDistance, int32_t railMinerSpeed,
    uint64_t miningWorkPerBlock_fpm, int32_t minecartCapacity, int32_t minecartSpeed, int32_t loadedMinecartSpacing,
    int32_t emptyMinecartSpacing, int32_t depotDeadZone, int32_t minerDeadZone, float loadedTrackOffset,
    float emptyTrackOffset, uint64_t permanentPowerDemand_fpm, uint64_t energyPerMiningTick_kj_fpm);
// The rate per module is a float, while the power cost per module is a whole unsigned percentage:
// 12 can be passed, 12.5 cannot.
NATIVE_EXPORT void templateManager_botTypeSpecific_frackingTower(uint64_t id, const int32_t* drillOffset,
                                                                 float ratePerModulePerSecond, int32_t maxSearchDepth,
                                                                 uint64_t pumpModuleTemplateId,
                                                                 uint32_t powerCostPercentPerModule);
// The two template ids are neighbours of the same type, with the capacity module first and the
// required module second. The capacities on either side are floats in litres.
NATIVE_EXPORT void templateManager_botTypeSpecific_modularFluidTank(uint64_t id, float baseCapacityLitres,
                                                                    uint64_t capacityModuleTemplateId,
                                                                    uint64_t requiredModuleTemplateId,
                                                                    float capacityPerModuleLitres);
NATIVE_EXPORT void templateManager_botTypeSpecific_boilerEntity(uint64_t id, uint64_t boilerParam1,
                                                                uint64_t boilerParam2, float boilerRate,
                                                                float boilerValue);
// Floats and integers are interleaved: after the first integers come four floats, then three
// 64-bit values. A float moved next to an integer would convert silently.
NATIVE_EXPORT void templateManager_botTypeSpecific_constructionDronePort(uint64_t id, uint64_t portParam1,
                                                                         int32_t portValue1, float portValue2,
                                                                         float portValue3, float portValue4,
                                                                         float portValue5, uint64_t portParam2,
                                                                         uint64_t portParam3, uint64_t portParam4);
// The parking offsets of the drones are not included; each one is pushed separately with
// pushDroneOffset.
NATIVE_EXPORT void templateManager_botTypeSpecific_transportDronePort(uint64_t id, int32_t droneManagedGoType,
                                                                      int32_t droneItemCapacity,
                                                                      float droneTravelHeight,
                                                                      float droneTravelSpeed_mPerSec,
                                                                      float droneRotationSpeedDegreePerSec);
NATIVE_EXPORT void templateManager_botTypeSpecific_transportDronePort_pushDroneOffset(uint64_t id,
                                                                                      const int32_t* offset);
NATIVE_EXPORT void templateManager_botTypeSpecific_constructionWarehouse(uint64_t id, int32_t warehouseValue,
                                                                         uint64_t powerPerSecond_kj_fpm);
// The float sits between the two pointers, which keeps position and direction apart. The three
// sales warehouse versions take the same arguments, so a change to this signature has to be
// weighed against those as well.
NATIVE_EXPORT void templateManager_botTypeSpecific_constructionWarehouse_pushInteractionPoint(
    uint64_t id, const int32_t* position, float value, const int32_t* direction, uint32_t kind);
NATIVE_EXPORT void templateManager_botTypeSpecific_salesItemWarehouse(uint64_t id, int32_t slotCapacity);
NATIVE_EXPORT void templateManager_botTypeSpecific_salesItemWarehouse_pushInteractionPoint(
    uint64_t id, const int32_t* position, float value, const int32_t* direction, uint32_t kind);
NATIVE_EXPORT void templateManager_botTypeSpecific_salesCurrencyWarehouse(uint64_t id, int32_t slotCapacity);
NATIVE_EXPORT void templateManager_botTypeSpecific_salesCurrencyWarehouse_pushInteractionPoint(
    uint64_t id, const int32_t* position, float value, const int32_t* direction, uint32_t kind);
NATIVE_EXPORT void templateManager_botTypeSpecific_greenhouse(uint64_t id, int32_t growthTime,
                                                              int32_t doubleYieldChancePercent,
                                                              int32_t finishSoundClip);
// Adds one input per call. isElement travels with templateId, because the number alone does not
// tell an element from an item.
NATIVE_EXPORT void templateManager_botTypeSpecific_greenhouseInput(uint64_t id, uint64_t templateId, uint32_t amount,
                                                                   HostBool isElement);
NATIVE_EXPORT void templateManager_botTypeSpecific_emergencyBeacon(uint64_t id, int32_t objectKind,
                                                                   uint64_t deployedDemolitionItemId);
NATIVE_EXPORT void templateManager_botTypeSpecific_buddyKennel(uint64_t id, uint64_t critterTemplateId,
                                                               const int32_t* critterOffset);
// The order flips halfway: the per-module values give range first and speed second, but the two
// module ids give speed first and range second. Both pairs share a type, so following one order
// throughout would swap the modules without a compile error.
NATIVE_EXPORT void templateManager_botTypeSpecific_scanningEntity(uint64_t id, int32_t baseScanRange,
                                                                  int32_t scanTimeSeconds,
                                                                  int32_t rangePerRangeModule,
                                                                  int32_t speedPercentPerSpeedModule,
                                                                  uint64_t speedModuleTemplateId,
                                                                  uint64_t rangeModuleTemplateId,
                                                                  uint32_t powerCostPercentPerModule);
// This warehouse type has no main call in this header, unlike the item and currency warehouses,
// which also take a slot capacity.
NATIVE_EXPORT void templateManager_botTypeSpecific_salesALItemWarehouse_pushInteractionPoint(
    uint64_t id, const int32_t* position, float value, const int32_t* direction, uint32_t kind);
