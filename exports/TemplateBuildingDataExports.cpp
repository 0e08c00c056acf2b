// The per-type building data: each export finds the building template and fills its
// type's record; what needs more than storing is done by the registry.
#include "exports/ExportChecks.h"
#include "exports/TemplateBuildingDataExports.h"
#include "exports/TemplateExportSupport.h"

namespace {

using Data = BuildingTypeSpecificData;

// Finds the building and returns the address of its typeSpecificData, or null when findBuilding
// returns null. The address points into the template itself, so what an export writes through it
// lands there directly. The export name is passed in because __func__ gives the name of the
// enclosing function: used in here, it would read "dataOf" whichever export was called.
Data* dataOf(const char* exportName, uint64_t id) {
    BuildableObjectTemplate* bot = findBuilding(exportName, id);
    // The null test must come before the member is reached through bot. Callers rely on the null
    // result as their only sign that the lookup failed.
    return bot == nullptr ? nullptr : &bot->typeSpecificData;
}

// Shared body of the four pushInteractionPoint exports, which differ only in the vector they fill.
// listOf is a plain function pointer that picks that vector once the building is known, so the
// lambdas handed in must not capture anything.
void pushInteractionPoint(const char* exportName, uint64_t id, const int32_t* position, float value,
                          const int32_t* direction, uint32_t kind,
                          std::vector<InteractionPoint>& (*listOf)(Data&)) {
    // Both checks run before the lookup, so a rejected call changes no building. The || stops at
    // the first failure: with a missing pointer the float is not looked at.
    if (!pointersGiven(exportName, {position, direction}, "triple") ||
        !floatsFinite(exportName, {{"value", value}})) {
        return;
    }
    if (Data* data = dataOf(exportName, id)) {
        // listOf returns a reference, so push_back grows the building's own vector and not a copy.
        // Points stay in call order, and repeating a call adds a second, equal point.
        listOf(*data).push_back({hostInt3(position), value, hostInt3(direction), kind});
    }
}

}  // namespace

// Stores the block type as a bare id and does not resolve it here. A second call for the same
// building replaces the first id.
NATIVE_EXPORT void templateManager_botTypeSpecific_terrainBlock(uint64_t id, uint64_t terrainBlockTypeId) {
    if (Data* data = dataOf(__func__, id)) {
        data->terrainBlockData.terrainBlockTypeId = terrainBlockTypeId;
    }
}

// Sets the fields one by one because the same record also holds vec_acceptedTagHashes, filled by
// the pushTagHash export. Assigning a whole new record here would drop the tags pushed so far; as
// written, the two exports can be called in either order.
NATIVE_EXPORT void templateManager_botTypeSpecific_producerEntity(uint64_t id, int32_t usesFixedRecipe,
                                                                  uint64_t craftingSpeed_fpm, uint64_t fixedRecipeId,
                                                                  uint32_t finishSoundClip) {
    if (Data* data = dataOf(__func__, id)) {
        Data::Producer& producer = data->producerData;
        // This flag arrives as a plain int32_t and skips the hostBool conversion that HostBool
        // parameters go through in the other exports.
        producer.usesFixedRecipe = usesFixedRecipe;
        producer.craftingSpeed_fpm = craftingSpeed_fpm;
        // Zero stands for "no recipe given" and leaves the field as it was. For example, a call
        // with 42 followed by a call with 0 keeps 42, while the speed, the flag and the sound clip
        // still take the values of the second call.
        if (fixedRecipeId != 0) {
            producer.fixedRecipeId = fixedRecipeId;
        }
        producer.finishSoundClip = finishSoundClip;
    }
}

// Appends one hash per call, without looking for an equal one already in the list: pushing the
// same hash twice leaves two entries.
NATIVE_EXPORT void templateManager_botTypeSpecific_producerEntity_pushTagHash(uint64_t id, uint64_t tagHash) {
    if (Data* data = dataOf(__func__, id)) {
        data->producerData.vec_acceptedTagHashes.push_back(tagHash);
    }
}

// Replaces the whole record at once, so nothing from an earlier call survives.
NATIVE_EXPORT void templateManager_botTypeSpecific_autoProducerEntity(uint64_t id, uint64_t craftingTagId,
                                                                      uint64_t craftingSpeed_fpm,
                                                                      int32_t finishSoundClip) {
    if (Data* data = dataOf(__func__, id)) {
        // The values follow the field order of the record, not the parameter order: craftingTagId
        // is the second parameter but goes last. The list is positional, so reordering the fields
        // of the record means changing this line too.
        data->autoProducerData = {craftingSpeed_fpm, finishSoundClip, craftingTagId};
    }
}

// The float is checked before the lookup, so a rejected rate leaves the earlier dissolver record
// whole; it is never half updated. The flag is turned into a bool by hostBool on its way in.
NATIVE_EXPORT void templateManager_botTypeSpecific_dissolver(uint64_t id, float fluidDissolveRatePerSecond,
                                                             uint64_t itemDissolveTime_fpm, HostBool dissolvesFluid) {
    if (!floatsFinite(__func__, {{"fluidDissolveRatePerSecond", fluidDissolveRatePerSecond}})) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        data->dissolverData = {fluidDissolveRatePerSecond, itemDissolveTime_fpm, hostBool(dissolvesFluid)};
    }
}

// Overwrites the one count, so the last call for a building decides.
NATIVE_EXPORT void templateManager_botTypeSpecific_storageEntity(uint64_t id, int32_t slotCount) {
    if (Data* data = dataOf(__func__, id)) {
        data->storageData.slotCount = slotCount;
    }
}

// Records the fuel item by id only. The rest of the record is replaced in the same assignment.
NATIVE_EXPORT void templateManager_botTypeSpecific_lvgGenerator(uint64_t id, uint64_t fuelItemId,
                                                                uint64_t outputPerSecond_kj_fpm,
                                                                int64_t fuelEnergyMultiplier_fpm) {
    if (Data* data = dataOf(__func__, id)) {
        // The second member is a pointer and is set to null along with the new id. Calling this
        // again therefore also clears whatever pointer the record held, so it cannot go on
        // referring to the item of an earlier fuelItemId.
        data->lvgGeneratorData = {fuelItemId, nullptr, outputPerSecond_kj_fpm, fuelEnergyMultiplier_fpm};
    }
}

// Mixes integer and float settings; only the three floats need the finite check.
NATIVE_EXPORT void templateManager_botTypeSpecific_droneTransport(uint64_t id, HostBool inputByDefault,
                                                                  uint64_t tripEnergyFactor_fpm,
                                                                  uint64_t chargeRatePerSecond_fpm,
                                                                  float verticalSpeedPerSecond,
                                                                  float turnRatePerSecond, int32_t droneObjectKind,
                                                                  float droneHeightOffset) {
    // Each value is paired with its parameter name for the checker. A float parameter added to
    // this export needs its own pair here, or it will reach the record unchecked.
    if (!floatsFinite(__func__, {{"verticalSpeedPerSecond", verticalSpeedPerSecond},
                                 {"turnRatePerSecond", turnRatePerSecond},
                                 {"droneHeightOffset", droneHeightOffset}})) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        // Positional list in the same order as the parameters after id. The two uint64_t values
        // stand next to each other, as do the two float speeds, so a swap within either pair would
        // still compile.
        data->droneTransportData = {hostBool(inputByDefault), tripEnergyFactor_fpm, chargeRatePerSecond_fpm,
                                    verticalSpeedPerSecond,   turnRatePerSecond,    droneObjectKind,
                                    droneHeightOffset};
    }
}

// Fetches the whole template and not just its data, because setConveyorData takes the template by
// reference. The lookup stays here so that the manager is called only with a building that exists.
NATIVE_EXPORT void templateManager_botTypeSpecific_conveyor(uint64_t id, HostBool isSlopeConveyor,
                                                            uint64_t upgradeTemplateId, uint32_t speed) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        templateManager->setConveyorData(*bot, hostBool(isSlopeConveyor), upgradeTemplateId, speed);
    }
}

// Writes only the speed of conveyorData, the record named after conveyors; no balancer record is
// involved, and the other conveyor fields keep their values.
NATIVE_EXPORT void templateManager_botTypeSpecific_conveyorBalancer(uint64_t id, int32_t speed) {
    if (Data* data = dataOf(__func__, id)) {
        // The speed arrives signed here but unsigned in the conveyor export, hence the cast.
        // Values from 0 up pass through unchanged; a negative one would wrap, so -1 becomes
        // 4294967295.
        data->conveyorData.speed = static_cast<uint32_t>(speed);
    }
}

// Fills the loader record in one assignment, replacing any earlier offset, timing, power and
// filter flag together.
NATIVE_EXPORT void templateManager_botTypeSpecific_loader(uint64_t id, const int32_t* connectionOffset,
                                                          int32_t ticksPerItem, uint64_t idlePowerPerSecond_kj_fpm,
                                                          HostBool isFilterLoader) {
    // Has to come before hostInt3 below, which reads through the pointer. A call without an offset
    // ends here and leaves the building as it was.
    if (!pointerGiven(__func__, connectionOffset, "connection offset")) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        data->loaderData = {hostInt3(connectionOffset), ticksPerItem, idlePowerPerSecond_kj_fpm,
                            hostBool(isFilterLoader)};
    }
}

// The scalar half of the pipe loader data; the allowed pipe groups come through a separate export.
NATIVE_EXPORT void templateManager_botTypeSpecific_pipeLoader(uint64_t id, uint64_t pipeLoaderParam1,
                                                              uint64_t idlePowerPerSecond_kj_fpm,
                                                              const int32_t* pipeLoaderOffset1,
                                                              const int32_t* pipeLoaderOffset2,
                                                              const int32_t* pipeLoaderOffset3) {
    // All three offsets are required: if one is missing, the call is dropped as a whole and not
    // even the power value is stored.
    if (!pointersGiven(__func__, {pipeLoaderOffset1, pipeLoaderOffset2, pipeLoaderOffset3}, "offset")) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        // Named assignments leave vec_allowedPipeGroups alone. Building a new record from a brace
        // list would empty it and make the result depend on which of the two exports ran first.
        Data::PipeLoader& loader = data->pipeLoaderData;
        loader.pipeLoaderParam1 = pipeLoaderParam1;
        loader.idlePowerPerSecond_kj_fpm = idlePowerPerSecond_kj_fpm;
        loader.pipeLoaderOffset1 = hostInt3(pipeLoaderOffset1);
        loader.pipeLoaderOffset2 = hostInt3(pipeLoaderOffset2);
        loader.pipeLoaderOffset3 = hostInt3(pipeLoaderOffset3);
    }
}

// Appends one group id. The list can be filled before or after the main pipe loader call, since
// that call does not touch it.
NATIVE_EXPORT void templateManager_botTypeSpecific_pipeLoader_registerAllowedPipeGroup(uint64_t id,
                                                                                       uint64_t pipeGroup) {
    if (Data* data = dataOf(__func__, id)) {
        data->pipeLoaderData.vec_allowedPipeGroups.push_back(pipeGroup);
    }
}

// The capacity is signed, as is the transformer's rate, while the generator outputs in this file
// are unsigned. It is stored as received.
NATIVE_EXPORT void templateManager_botTypeSpecific_battery(uint64_t id, int64_t capacity_kj_fpm) {
    if (Data* data = dataOf(__func__, id)) {
        data->batteryData.capacity_kj_fpm = capacity_kj_fpm;
    }
}

// Sets a single field; the last call for a building wins.
NATIVE_EXPORT void templateManager_botTypeSpecific_transformer(uint64_t id, int64_t transmissionPerSecond_kj_fpm) {
    if (Data* data = dataOf(__func__, id)) {
        data->transformerData.transmissionPerSecond_kj_fpm = transmissionPerSecond_kj_fpm;
    }
}

// Peak comes before minimum, both in the parameters and in the record. They share a type, so a
// caller that swaps them gets no compile error, and the two are not compared here.
NATIVE_EXPORT void templateManager_botTypeSpecific_solarPanel(uint64_t id, uint64_t peakOutputPerSecond_kj_fpm,
                                                              uint64_t minOutputPerSecond_kj_fpm,
                                                              HostBool constantOutput) {
    if (Data* data = dataOf(__func__, id)) {
        data->solarPanelData = {peakOutputPerSecond_kj_fpm, minOutputPerSecond_kj_fpm, hostBool(constantOutput)};
    }
}

// Stores the fluid box index even when the animation flag is off, so a reader of the record should
// look at the flag before the index.
NATIVE_EXPORT void templateManager_botTypeSpecific_pipe(uint64_t id, HostBool hasFlowAnimation,
                                                        int32_t flowAnimationFluidBoxIdx) {
    if (Data* data = dataOf(__func__, id)) {
        data->pipeData = {hostBool(hasFlowAnimation), flowAnimationFluidBoxIdx};
    }
}

// Checks the drill offset first, then replaces the whole record, so yield, offset and depth always
// come from the same call.
NATIVE_EXPORT void templateManager_botTypeSpecific_pumpjack(uint64_t id, uint64_t yieldPerSecond_fpm,
                                                            const int32_t* drillOffset, int32_t maxDrillDepth) {
    if (!pointerGiven(__func__, drillOffset, "drill offset")) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        data->pumpjackData = {yieldPerSecond_fpm, hostInt3(drillOffset), maxDrillDepth};
    }
}

// Takes no fuel item, unlike the lvgGenerator export: only the output and the fuel multiplier are
// kept.
NATIVE_EXPORT void templateManager_botTypeSpecific_burnerGenerator(uint64_t id, uint64_t outputPerSecond_kj_fpm,
                                                                   int64_t fuelEnergyMultiplier_fpm) {
    if (Data* data = dataOf(__func__, id)) {
        data->burnerGeneratorData = {outputPerSecond_kj_fpm, fuelEnergyMultiplier_fpm};
    }
}

// Touches just the refund flag, so loader positions and levels that were added earlier stay in
// place.
NATIVE_EXPORT void templateManager_botTypeSpecific_superBuilding(uint64_t id, HostBool refundsLevelItems) {
    if (Data* data = dataOf(__func__, id)) {
        data->superBuildingData.refundsLevelItems = hostBool(refundsLevelItems);
    }
}

// Adds one position per call; a building with three allowed positions needs three calls. The
// pointer is checked before the lookup, so a missing position adds nothing.
NATIVE_EXPORT void templateManager_botTypeSpecific_superBuilding_addAllowedLoaderPosition(uint64_t id,
                                                                                          const int32_t* position) {
    if (!pointerGiven(__func__, position, "position")) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        data->superBuildingData.vec_allowedLoaderPositions.push_back(hostInt3(position));
    }
}

// Appends a level, so levels are numbered by call order: the first call creates vec_levels[0], the
// second vec_levels[1]. Calling it again with the same value adds another level and does not
// change the existing one.
NATIVE_EXPORT void templateManager_botTypeSpecific_superBuilding_addLevel(uint64_t id, int32_t levelValue) {
    if (Data* data = dataOf(__func__, id)) {
        // The empty braces start the level's first member out empty; only levelValue is known at
        // this point.
        data->superBuildingData.vec_levels.push_back({{}, levelValue});
    }
}

// Hands the requirement to the manager together with levelIdx, which is passed on as received.
// Since addLevel appends, the levels of a building have to be added in their intended order for an
// index to mean what the caller expects.
NATIVE_EXPORT void templateManager_botTypeSpecific_superBuilding_addLevelRequirement(uint64_t id, uint32_t levelIdx,
                                                                                     uint64_t itemId,
                                                                                     int32_t count) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        templateManager->addSuperBuildingLevelRequirement(*bot, levelIdx, itemId, count);
    }
}

// Needs the template itself because buildingItem takes the building as well as the item id. What
// it returns is stored in place of the id, so the record keeps no copy of sciencePackItemId.
NATIVE_EXPORT void templateManager_botTypeSpecific_researchLab(uint64_t id, uint64_t sciencePackItemId) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        bot->typeSpecificData.researchLabData.sciencePackItem =
            templateManager->buildingItem(__func__, *bot, sciencePackItemId);
    }
}

// Sets the power only. Science items are added one at a time through the next export.
NATIVE_EXPORT void templateManager_botTypeSpecific_researchEntity(uint64_t id, uint64_t powerPerSecond_kj_fpm) {
    if (Data* data = dataOf(__func__, id)) {
        data->researchEntityData.powerPerSecond_kj_fpm = powerPerSecond_kj_fpm;
    }
}

// Goes through the manager and does not push into the record here, unlike the plain id lists in
// this file.
NATIVE_EXPORT void templateManager_botTypeSpecific_researchEntity_addScienceItem(uint64_t id, uint64_t itemId) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        templateManager->addResearchEntityScienceItem(*bot, itemId);
    }
}

// Converts the three host flags to bool and leaves storing the data to the manager.
NATIVE_EXPORT void templateManager_botTypeSpecific_worldDecor(uint64_t id, HostBool isDebris,
                                                              HostBool spawnsVisualWhenBlownUp,
                                                              HostBool needsPlantableGround,
                                                              int32_t growthTimeSeconds, float growthScaleOffset,
                                                              uint64_t decorItemId) {
    // This check comes first so that setWorldDecorData never receives a scale offset that failed
    // it.
    if (!floatsFinite(__func__, {{"growthScaleOffset", growthScaleOffset}})) {
        return;
    }
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        templateManager->setWorldDecorData(*bot, hostBool(isDebris), hostBool(spawnsVisualWhenBlownUp),
                                           hostBool(needsPlantableGround), growthTimeSeconds, growthScaleOffset,
                                           decorItemId);
    }
}

// One call per item; item id and count are passed to the manager as received.
NATIVE_EXPORT void templateManager_botTypeSpecific_worldDecor_addMiningYield(uint64_t id, uint64_t itemId,
                                                                             int32_t count) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        templateManager->addWorldDecorMiningYield(*bot, itemId, count);
    }
}

// Differs from the mining yield export by the extra chance value, which is forwarded unscaled. No
// range is applied to it at this level.
NATIVE_EXPORT void templateManager_botTypeSpecific_worldDecor_addSpecialDrop(uint64_t id, uint64_t itemId,
                                                                             int32_t count, int64_t chance) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        templateManager->addWorldDecorSpecialDrop(*bot, itemId, count, chance);
    }
}

// Pushes the block type id straight into the list, with no manager call. Order is kept and equal
// ids are not merged.
NATIVE_EXPORT void templateManager_botTypeSpecific_worldDecor_addGrowableTerrainBlockType(
    uint64_t id, uint64_t terrainBlockTypeId) {
    if (Data* data = dataOf(__func__, id)) {
        data->worldDecorData.vec_growableTerrainBlockTypes.push_back(terrainBlockTypeId);
    }
}

// Fills the drone miner record and then lets the manager update the extents of the building.
NATIVE_EXPORT void templateManager_botTypeSpecific_droneMiner(uint64_t id, int32_t miningRange, int32_t orePerTrip,
                                                              uint64_t miningSpeedPerSecond_fpm,
                                                              uint64_t tripEnergy_kj_fpm, int32_t droneCount,
                                                              const int32_t* droneMinerOffset1,
                                                              const int32_t* droneMinerOffset2) {
    // Both offsets must be present before anything is written, because hostInt3 reads them further
    // down, after other fields have already been set.
    if (!pointersGiven(__func__, {droneMinerOffset1, droneMinerOffset2}, "offset")) {
        return;
    }
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // Named assignments keep vec_allowedBlocks, which has its own export, intact when this one
        // is called later or a second time.
        Data::DroneMiner& miner = bot->typeSpecificData.droneMinerData;
        miner.miningRange = miningRange;
        miner.orePerTrip = orePerTrip;
        miner.miningSpeedPerSecond_fpm = miningSpeedPerSecond_fpm;
        miner.tripEnergy_kj_fpm = tripEnergy_kj_fpm;
        miner.droneCount = droneCount;
        miner.droneMinerOffset1 = hostInt3(droneMinerOffset1);
        miner.droneMinerOffset2 = hostInt3(droneMinerOffset2);
        // Must stay after the assignments: the manager receives the template as it stands, so an
        // earlier call would see the range and offsets from before this update.
        templateManager->raiseDroneMinerExtents(*bot);
    }
}

// Appends one block position. The extents are not raised from here; that happens only in the main
// drone miner export.
NATIVE_EXPORT void templateManager_botTypeSpecific_droneMiner_addAllowedBlock(uint64_t id, const int32_t* position) {
    if (!pointerGiven(__func__, position, "position")) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        data->droneMinerData.vec_allowedBlocks.push_back(hostInt3(position));
    }
}

// Replaces speed and pairing key together, so changing just one of them means passing the other
// again.
NATIVE_EXPORT void templateManager_botTypeSpecific_freightElevator(uint64_t id, int32_t travelSpeedPerTick,
                                                                   uint64_t pairingKey) {
    if (Data* data = dataOf(__func__, id)) {
        data->freightElevatorData = {travelSpeedPerTick, pairingKey};
    }
}

// Rejects the call unless both track offsets are given, then replaces the record in one go.
NATIVE_EXPORT void templateManager_botTypeSpecific_minecartTracks(uint64_t id, const int32_t* trackOffset1,
                                                                  const int32_t* trackOffset2, int32_t trackValue1,
                                                                  int32_t trackValue2, uint32_t trackValue3) {
    if (!pointersGiven(__func__, {trackOffset1, trackOffset2}, "offset")) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        // The three values follow the two offsets in parameter order. The first two are signed and
        // the third is unsigned.
        data->minecartTracksData = {hostInt3(trackOffset1), hostInt3(trackOffset2), trackValue1, trackValue2,
                                    trackValue3};
    }
}

// Uses findBuilding and not dataOf because the cart item is obtained through the manager, which
// needs the template.
NATIVE_EXPORT void templateManager_botTypeSpecific_minecartTrackDepot(uint64_t id, const int32_t* depotOffset,
                                                                      int32_t depotValue1, int32_t depotValue2,
                                                                      int32_t depotValue3, uint64_t cartItemId) {
    if (!pointerGiven(__func__, depotOffset, "depot offset")) {
        return;
    }
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // buildingItem runs while the list is being built, and its result becomes the last member.
        // The record therefore holds what the lookup returned and not cartItemId.
        bot->typeSpecificData.minecartDepotData = {hostInt3(depotOffset), depotValue1, depotValue2, depotValue3,
                                                   templateManager->buildingItem(__func__, *bot, cartItemId)};
    }
}

// Keeps the segment template as an id, so nothing in this call requires that template to be
// registered already.
NATIVE_EXPORT void templateManager_botTypeSpecific_elevatorStation(uint64_t id, uint64_t segmentTemplateId) {
    if (Data* data = dataOf(__func__, id)) {
        data->elevatorStationData.segmentTemplateId = segmentTemplateId;
    }
}

// Most of these parameters are uint64_t, so the compiler will not catch two arguments given in the
// wrong order. Check a changed call against this list name by name.
NATIVE_EXPORT void templateManager_botTypeSpecific_blastFurnace(
    uint64_t id, uint64_t baseConversionSpeed_fpm, uint64_t outputBufferFactor_fpm, uint64_t maximumTemperature_fpm, uint64_t minimumWorkingTemperature_fpm, uint64_t hotAirElementId,
    int32_t shutdownBaseSeconds, int32_t shutdownSecondsAtMaximumTemperature, uint64_t contentPerTower_fpm, uint64_t speedBonusPerExtraTower_fpm, uint64_t towerModuleBOTId,
    uint64_t gasExhaustDrainModuleBOTId, uint64_t hotAirIncreasePerExtraTower_fpm, uint64_t hotAirPerTick_l_fpm, uint64_t temperatureLossWithoutHotAir_fpm, uint64_t temperatureGainPerTick_fpm,
    uint64_t minimumConversionSpeed_fpm) {
    if (Data* data = dataOf(__func__, id)) {
        // Each value is assigned by field name, so the order of the fields in the record does not
        // matter here. A new furnace setting needs both a parameter and a line of its own, or it
        // keeps its old value.
        Data::BlastFurnace& furnace = data->blastFurnaceData;
        furnace.baseConversionSpeed_fpm = baseConversionSpeed_fpm;
        furnace.outputBufferFactor_fpm = outputBufferFactor_fpm;
        furnace.maximumTemperature_fpm = maximumTemperature_fpm;
        furnace.minimumWorkingTemperature_fpm = minimumWorkingTemperature_fpm;
        furnace.hotAirElementId = hotAirElementId;
        furnace.shutdownBaseSeconds = shutdownBaseSeconds;
        furnace.shutdownSecondsAtMaximumTemperature = shutdownSecondsAtMaximumTemperature;
        furnace.contentPerTower_fpm = contentPerTower_fpm;
        furnace.speedBonusPerExtraTower_fpm = speedBonusPerExtraTower_fpm;
        furnace.towerModuleBOTId = towerModuleBOTId;
        furnace.gasExhaustDrainModuleBOTId = gasExhaustDrainModuleBOTId;
        furnace.hotAirIncreasePerExtraTower_fpm = hotAirIncreasePerExtraTower_fpm;
        furnace.hotAirPerTick_l_fpm = hotAirPerTick_l_fpm;
        furnace.temperatureLossWithoutHotAir_fpm = temperatureLossWithoutHotAir_fpm;
        furnace.temperatureGainPerTick_fpm = temperatureGainPerTick_fpm;
        furnace.minimumConversionSpeed_fpm = minimumConversionSpeed_fpm;
    }
}

// Sets the scalar settings and leaves the list of speed bonus modules as it is, so modules may be
// added before or after this call.
NATIVE_EXPORT void templateManager_botTypeSpecific_resourceConverter(uint64_t id, HostBool converterAdjacencyEnabled,
                                                                     uint64_t converterAdjacencyBonus_fpm, uint8_t converterAdjacencyAlongZ,
                                                                     uint64_t converterPowerPerTick_fpm) {
    if (Data* data = dataOf(__func__, id)) {
        Data::ResourceConverter& converter = data->resourceConverterData;
        converter.converterAdjacencyBonus_fpm = converterAdjacencyBonus_fpm;
        converter.converterAdjacencyEnabled = hostBool(converterAdjacencyEnabled);
        // Stored as the raw byte, without the hostBool conversion used for the flag on the line
        // above.
        converter.converterAdjacencyAlongZ = converterAdjacencyAlongZ;
        converter.converterPowerPerTick_fpm = converterPowerPerTick_fpm;
    }
}

// The direction flag comes before the id here, whereas the other exports in this file take the id
// first. Keep that in mind when writing a call by analogy with its neighbours.
NATIVE_EXPORT void templateManager_botTypeSpecific_resourceConverter_addElemental(HostBool isInput, uint64_t id,
                                                                                  uint64_t elementId,
                                                                                  uint64_t amount) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // One export serves inputs and outputs: the flag is converted to a bool and the manager is
        // left to treat the two sides differently.
        templateManager->addResourceConverterElemental(*bot, hostBool(isInput), elementId, amount);
    }
}

// Appends one module entry per call; adding the same module template twice leaves two entries,
// each with its own bonus and free count.
NATIVE_EXPORT void templateManager_botTypeSpecific_resourceConverter_addSpeedBonusModule(uint64_t id,
                                                                                         uint64_t moduleTemplateId,
                                                                                         uint64_t bonus_fpm,
                                                                                         int32_t freeCount) {
    if (Data* data = dataOf(__func__, id)) {
        // The null second member is a pointer next to the module's id. No lookup is made here, so
        // the module's template need not exist yet when this is called.
        data->resourceConverterData.vec_speedBonusModules.push_back(
            {moduleTemplateId, nullptr, bonus_fpm, freeCount});
    }
}

// Both offsets are required. Compatible tracks live in a list that this export leaves alone.
NATIVE_EXPORT void templateManager_botTypeSpecific_trainLoadingStation(uint64_t id, uint32_t stationKind,
                                                                       const int32_t* stationOffset1,
                                                                       const int32_t* stationOffset2) {
    if (!pointersGiven(__func__, {stationOffset1, stationOffset2}, "offset")) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        Data::TrainLoadingStation& station = data->trainLoadingStationData;
        // Keeps the low eight bits only, so a kind of 258 (0x102) is stored as 2. Kinds from 0 to
        // 255 are stored unchanged.
        station.stationKind = static_cast<uint8_t>(stationKind & 0xFF);
        station.stationOffset1 = hostInt3(stationOffset1);
        station.stationOffset2 = hostInt3(stationOffset2);
    }
}

// Appends a track and so gives it its index: the first track added is entry 0. No check is made
// for a track template that is already listed.
NATIVE_EXPORT void templateManager_botTypeSpecific_trainLoadingStation_addCompatibleTrackTemplate(
    uint64_t id, uint64_t trackTemplateId) {
    if (Data* data = dataOf(__func__, id)) {
        // The second member starts out empty. Orientations are supplied by the next export, one
        // call at a time.
        data->trainLoadingStationData.vec_compatibleTracks.push_back({trackTemplateId, {}});
    }
}

// Refers to a track by index and not by template id, so the caller has to know the order in which
// the tracks were added. Index, variant and orientation go to the manager unchanged.
NATIVE_EXPORT void templateManager_botTypeSpecific_trainLoadingStation_addCompatibleTrackTemplateOrientation(
    uint64_t id, uint32_t trackIdx, uint32_t variant, uint32_t orientation) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        templateManager->addTrainLoadingStationTrackOrientation(*bot, trackIdx, variant, orientation);
    }
}

// Unlike the exports that only store or only append, this one does both: the byte is added to a
// list while the value is overwritten. Three calls leave three bytes but only the third value, so
// a caller adding several bytes should repeat the same value each time.
NATIVE_EXPORT void templateManager_botTypeSpecific_escalator(uint64_t id, int32_t escalatorByte,
                                                             int32_t escalatorValue) {
    if (Data* data = dataOf(__func__, id)) {
        // Only the low byte is kept: 300 becomes 44, and -1 becomes 255.
        data->escalatorData.vec_escalatorBytes.push_back(static_cast<uint8_t>(escalatorByte & 0xFF));
        data->escalatorData.escalatorValue = escalatorValue;
    }
}

// Adds one recipe id per call, in call order and without resolving the recipe.
NATIVE_EXPORT void templateManager_botTypeSpecific_baseStationEntity_addCraftingRecipe(uint64_t id,
                                                                                       uint64_t recipeId) {
    if (Data* data = dataOf(__func__, id)) {
        data->baseStationData.vec_craftingRecipeIds.push_back(recipeId);
    }
}

// Replaces the whole miner record, so every setting must be passed again even if just one has
// changed.
NATIVE_EXPORT void templateManager_botTypeSpecific_oreVeinMiner(
    uint64_t id, int32_t unreadValue, int32_t railMinerWaitingDistance, int32_t railMinerSpeed,
    uint64_t miningWorkPerBlock_fpm, int32_t minecartCapacity, int32_t minecartSpeed, int32_t loadedMinecartSpacing,
    int32_t emptyMinecartSpacing, int32_t depotDeadZone, int32_t minerDeadZone, float loadedTrackOffset,
    float emptyTrackOffset, uint64_t permanentPowerDemand_fpm, uint64_t energyPerMiningTick_kj_fpm) {
    // Only the two track offsets are floats. They are checked before the lookup, so a bad one
    // leaves the previous record complete.
    if (!floatsFinite(__func__, {{"loadedTrackOffset", loadedTrackOffset}, {"emptyTrackOffset", emptyTrackOffset}})) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        // Positional list in parameter order. Many neighbouring values are int32_t, so inserting a
        // field into the record without inserting a value at the same place here would shift the
        // ones after it, often with no type error to reveal it.
        data->oreVeinMinerData = {unreadValue, railMinerWaitingDistance, railMinerSpeed, miningWorkPerBlock_fpm,
                                  minecartCapacity, minecartSpeed, loadedMinecartSpacing, emptyMinecartSpacing,
                                  depotDeadZone, minerDeadZone, loadedTrackOffset, emptyTrackOffset,
                                  permanentPowerDemand_fpm, energyPerMiningTick_kj_fpm};
    }
}

// Takes both a pointer and a float, so it needs both kinds of check.
NATIVE_EXPORT void templateManager_botTypeSpecific_frackingTower(uint64_t id, const int32_t* drillOffset,
                                                                 float ratePerModulePerSecond, int32_t maxSearchDepth,
                                                                 uint64_t pumpModuleTemplateId,
                                                                 uint32_t powerCostPercentPerModule) {
    // The pointer is tested first and the float only if that succeeds; either failure ends the
    // call before the building is looked up.
    if (!pointerGiven(__func__, drillOffset, "drill offset") ||
        !floatsFinite(__func__, {{"ratePerModulePerSecond", ratePerModulePerSecond}})) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        // maxSearchDepth and ratePerModulePerSecond swap places compared with the parameter list,
        // because the values must follow the field order of the record.
        data->frackingTowerData = {hostInt3(drillOffset), maxSearchDepth, ratePerModulePerSecond,
                                   pumpModuleTemplateId, powerCostPercentPerModule};
    }
}

// The two module ids are neighbours of the same type: first the module that adds capacity, then
// the required one. Swapping them would compile.
NATIVE_EXPORT void templateManager_botTypeSpecific_modularFluidTank(uint64_t id, float baseCapacityLitres,
                                                                    uint64_t capacityModuleTemplateId,
                                                                    uint64_t requiredModuleTemplateId,
                                                                    float capacityPerModuleLitres) {
    // Both capacities must pass, so a bad value per module also blocks the base capacity from
    // being stored.
    if (!floatsFinite(__func__, {{"baseCapacityLitres", baseCapacityLitres},
                                 {"capacityPerModuleLitres", capacityPerModuleLitres}})) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        data->modularFluidTankData = {baseCapacityLitres, capacityModuleTemplateId, requiredModuleTemplateId,
                                      capacityPerModuleLitres};
    }
}

// Checks the two floats, then stores all four values in parameter order as a new record.
NATIVE_EXPORT void templateManager_botTypeSpecific_boilerEntity(uint64_t id, uint64_t boilerParam1,
                                                                uint64_t boilerParam2, float boilerRate,
                                                                float boilerValue) {
    if (!floatsFinite(__func__, {{"boilerRate", boilerRate}, {"boilerValue", boilerValue}})) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        data->boilerData = {boilerParam1, boilerParam2, boilerRate, boilerValue};
    }
}

// The parameters change type several times: one uint64_t, one int32_t, four floats, then three
// more uint64_t. The record is filled in that same order.
NATIVE_EXPORT void templateManager_botTypeSpecific_constructionDronePort(uint64_t id, uint64_t portParam1,
                                                                         int32_t portValue1, float portValue2,
                                                                         float portValue3, float portValue4,
                                                                         float portValue5, uint64_t portParam2,
                                                                         uint64_t portParam3, uint64_t portParam4) {
    // Covers portValue2 to portValue5. portValue1 is an integer despite its similar name and needs
    // no finite check.
    if (!floatsFinite(__func__, {{"portValue2", portValue2},
                                 {"portValue3", portValue3},
                                 {"portValue4", portValue4},
                                 {"portValue5", portValue5}})) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        data->constructionDronePortData = {portParam1, portValue1, portValue2, portValue3, portValue4,
                                           portValue5, portParam2, portParam3, portParam4};
    }
}

// Sets the scalar drone settings; the offsets are pushed separately and survive this call.
NATIVE_EXPORT void templateManager_botTypeSpecific_transportDronePort(uint64_t id, int32_t droneManagedGoType,
                                                                      int32_t droneItemCapacity,
                                                                      float droneTravelHeight,
                                                                      float droneTravelSpeed_mPerSec,
                                                                      float droneRotationSpeedDegreePerSec) {
    if (!floatsFinite(__func__, {{"droneTravelHeight", droneTravelHeight},
                                 {"droneTravelSpeed_mPerSec", droneTravelSpeed_mPerSec},
                                 {"droneRotationSpeedDegreePerSec", droneRotationSpeedDegreePerSec}})) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        // Field by field on purpose for a record that also contains a vector: a brace list here
        // would discard vec_droneOffsets filled by earlier pushes.
        Data::TransportDronePort& port = data->transportDronePortData;
        port.droneManagedGoType = droneManagedGoType;
        port.droneItemCapacity = droneItemCapacity;
        port.droneTravelHeight = droneTravelHeight;
        port.droneTravelSpeed_mPerSec = droneTravelSpeed_mPerSec;
        port.droneRotationSpeedDegreePerSec = droneRotationSpeedDegreePerSec;
    }
}

// Adds one offset per call. The number of offsets is not compared with any other port setting
// here.
NATIVE_EXPORT void templateManager_botTypeSpecific_transportDronePort_pushDroneOffset(uint64_t id,
                                                                                      const int32_t* offset) {
    if (!pointerGiven(__func__, offset, "offset")) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        data->transportDronePortData.vec_droneOffsets.push_back(hostInt3(offset));
    }
}

// Writes the two scalars and leaves vec_interactionPoints alone, so points may be pushed before or
// after.
NATIVE_EXPORT void templateManager_botTypeSpecific_constructionWarehouse(uint64_t id, int32_t warehouseValue,
                                                                         uint64_t powerPerSecond_kj_fpm) {
    if (Data* data = dataOf(__func__, id)) {
        data->constructionWarehouseData.warehouseValue = warehouseValue;
        data->constructionWarehouseData.powerPerSecond_kj_fpm = powerPerSecond_kj_fpm;
    }
}

NATIVE_EXPORT void templateManager_botTypeSpecific_constructionWarehouse_pushInteractionPoint(
    uint64_t id, const int32_t* position, float value, const int32_t* direction, uint32_t kind) {
    // __func__ is passed from here so that the helper works under this export's name and not its
    // own. The lambda returns auto&, and the & matters: the helper expects a reference to the
    // building's vector.
    pushInteractionPoint(__func__, id, position, value, direction, kind,
                         [](Data& data) -> auto& { return data.constructionWarehouseData.vec_interactionPoints; });
}

// Sets the item warehouse's capacity. The currency warehouse has its own record with a field of
// the same name, so neither call affects the other.
NATIVE_EXPORT void templateManager_botTypeSpecific_salesItemWarehouse(uint64_t id, int32_t slotCapacity) {
    if (Data* data = dataOf(__func__, id)) {
        data->salesItemWarehouseData.slotCapacity = slotCapacity;
    }
}

NATIVE_EXPORT void templateManager_botTypeSpecific_salesItemWarehouse_pushInteractionPoint(
    uint64_t id, const int32_t* position, float value, const int32_t* direction, uint32_t kind) {
    // Same helper as above, but pointed at the item warehouse's list. The record named in the
    // lambda is the only thing that decides where the point ends up.
    pushInteractionPoint(__func__, id, position, value, direction, kind,
                         [](Data& data) -> auto& { return data.salesItemWarehouseData.vec_interactionPoints; });
}

// Counterpart of the item warehouse export for the currency record; interaction points already
// pushed are kept.
NATIVE_EXPORT void templateManager_botTypeSpecific_salesCurrencyWarehouse(uint64_t id, int32_t slotCapacity) {
    if (Data* data = dataOf(__func__, id)) {
        data->salesCurrencyWarehouseData.slotCapacity = slotCapacity;
    }
}

NATIVE_EXPORT void templateManager_botTypeSpecific_salesCurrencyWarehouse_pushInteractionPoint(
    uint64_t id, const int32_t* position, float value, const int32_t* direction, uint32_t kind) {
    // Selects the currency warehouse's list. When copying this pattern for a new building type,
    // change the lambda as well as the export name, or the points go to the wrong record.
    pushInteractionPoint(__func__, id, position, value, direction, kind,
                         [](Data& data) -> auto& { return data.salesCurrencyWarehouseData.vec_interactionPoints; });
}

// Assigns three fields and leaves anything else in the greenhouse record untouched. The percentage
// is stored as given, without clamping.
NATIVE_EXPORT void templateManager_botTypeSpecific_greenhouse(uint64_t id, int32_t growthTime,
                                                              int32_t doubleYieldChancePercent,
                                                              int32_t finishSoundClip) {
    if (Data* data = dataOf(__func__, id)) {
        data->greenhouseData.growthTime = growthTime;
        data->greenhouseData.doubleYieldChancePercent = doubleYieldChancePercent;
        data->greenhouseData.finishSoundClip = finishSoundClip;
    }
}

// Adds one input per call through the manager. The isElement flag travels with templateId, so the
// caller must set it to match the kind of id it passes.
NATIVE_EXPORT void templateManager_botTypeSpecific_greenhouseInput(uint64_t id, uint64_t templateId, uint32_t amount,
                                                                   HostBool isElement) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        templateManager->addGreenhouseInput(*bot, templateId, amount, hostBool(isElement));
    }
}

// Stores the item as an id only and replaces both values together.
NATIVE_EXPORT void templateManager_botTypeSpecific_emergencyBeacon(uint64_t id, int32_t objectKind,
                                                                   uint64_t deployedDemolitionItemId) {
    if (Data* data = dataOf(__func__, id)) {
        data->emergencyBeaconData = {objectKind, deployedDemolitionItemId};
    }
}

// The critter offset is checked before the lookup; the critter template is kept as an id and not
// looked up here.
NATIVE_EXPORT void templateManager_botTypeSpecific_buddyKennel(uint64_t id, uint64_t critterTemplateId,
                                                               const int32_t* critterOffset) {
    if (!pointerGiven(__func__, critterOffset, "critter offset")) {
        return;
    }
    if (Data* data = dataOf(__func__, id)) {
        data->buddyKennelData = {critterTemplateId, hostInt3(critterOffset)};
    }
}

// Replaces all scan settings at once. There are no pointers or floats among them, so the lookup is
// the only condition.
NATIVE_EXPORT void templateManager_botTypeSpecific_scanningEntity(uint64_t id, int32_t baseScanRange,
                                                                  int32_t scanTimeSeconds,
                                                                  int32_t rangePerRangeModule,
                                                                  int32_t speedPercentPerSpeedModule,
                                                                  uint64_t speedModuleTemplateId,
                                                                  uint64_t rangeModuleTemplateId,
                                                                  uint32_t powerCostPercentPerModule) {
    if (Data* data = dataOf(__func__, id)) {
        // The order crosses over and is easy to misread: the range value comes before the speed
        // value, but the speed module id comes before the range module id. The list has to match
        // the record's fields exactly.
        data->scanningData = {baseScanRange,         scanTimeSeconds,       rangePerRangeModule,
                              speedPercentPerSpeedModule, speedModuleTemplateId, rangeModuleTemplateId,
                              powerCostPercentPerModule};
    }
}

NATIVE_EXPORT void templateManager_botTypeSpecific_salesALItemWarehouse_pushInteractionPoint(
    uint64_t id, const int32_t* position, float value, const int32_t* direction, uint32_t kind) {
    // These points go to alEndConsumerData, a record whose name does not match the export's. Look
    // there, and not for a warehouse record, when tracing where they are stored.
    pushInteractionPoint(__func__, id, position, value, direction, kind,
                         [](Data& data) -> auto& { return data.alEndConsumerData.vec_interactionPoints; });
}
