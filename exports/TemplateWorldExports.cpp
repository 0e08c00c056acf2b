/*
 * Turns flat argument lists from the host into world content: terrain blocks, liquids, ore veins,
 * biome layers, noise channels, special world objects and critters. A call that builds a template
 * first checks its manager and the floats it will store, then fills the object and moves it into
 * the manager. For terrain blocks, liquids and ore veins, the ids of related templates travel
 * beside the object instead of being stored here. Biome layers and noise go to the chunk manager,
 * the other templates to the template manager, and linking a special object to a biome involves
 * both.
 */
#include "exports/TemplateWorldExports.h"

#include "exports/ExportChecks.h"
#include "exports/TemplateExportSupport.h"
#include "world/ChunkManager.h"

// The three unnamed integers are accepted and dropped. They have to stay in the signature because
// the host passes its arguments by position, and removing one would shift all that follow.
NATIVE_EXPORT void templateManager_addTerrainBlockType(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, const char* thirdName,
    uint8_t blockIdx, HostBool isRemovable, uint64_t blockDropItemId, uint64_t oreItemId, float mapColorRed,
    float mapColorGreen, float mapColorBlue, HostBool blockFlag, int32_t /*unused14*/, int32_t /*unused15*/,
    int32_t /*unused16*/, int32_t miningHardness, int32_t railMiningTime, uint64_t railMiningYieldItemId,
    int32_t railMiningPasses, uint64_t extraItemId) {
    const char* where = "templateManager_addTerrainBlockType";
    TemplateManager* registry = templateManagerForExport(where);
    // The colours are tested only once the registry is known to exist. A single NaN or infinite
    // component refuses the whole block type, not just its colour.
    if (registry == nullptr || !floatsFinite(where, {{"mapColorRed", mapColorRed},
                                                     {"mapColorGreen", mapColorGreen},
                                                     {"mapColorBlue", mapColorBlue}})) {
        return;
    }
    auto type = newTemplate<TerrainBlockType>(id, identifier, secondaryId, name);
    type->thirdName = hostText(thirdName);
    type->blockIdx = blockIdx;
    type->isRemovable = hostBool(isRemovable);
    type->mapColorRed = mapColorRed;
    type->mapColorGreen = mapColorGreen;
    type->mapColorBlue = mapColorBlue;
    type->blockFlag = hostBool(blockFlag);
    type->miningHardness = miningHardness;
    type->railMiningTime = railMiningTime;
    type->railMiningPasses = railMiningPasses;
    // The ids do not follow the parameter order: extraItemId comes before railMiningYieldItemId
    // here but after it in the signature. All four are uint64_t, so a swapped pair would still
    // compile.
    registry->registerTerrainBlockType(std::move(type), blockDropItemId, oreItemId, extraItemId,
                                       railMiningYieldItemId);
}

// Bits are added, never cleared, so several calls accumulate: starting from 0, a call with 1 and
// one with 4 leave 5. The block type must already be registered.
NATIVE_EXPORT void templateManager_setTerrainBlockTypeFlag(uint64_t terrainBlockTypeId, int32_t flags) {
    const char* where = "templateManager_setTerrainBlockTypeFlag";
    if (TerrainBlockType* type = findRegistered(where, &TemplateManager::umap_terrainBlockTypes, terrainBlockTypeId)) {
        // The cast keeps the bit pattern, so a flag in bit 31, which arrives as a negative number,
        // sets just that bit.
        type->flags |= static_cast<uint32_t>(flags);
    }
}

// Accumulates like templateManager_setTerrainBlockTypeFlag, but in the separate decorFlags word,
// so the same bit in both calls sets two independent flags.
NATIVE_EXPORT void templateManager_setTerrainBlockTypeDecorFlag(uint64_t terrainBlockTypeId, int32_t flags) {
    const char* where = "templateManager_setTerrainBlockTypeDecorFlag";
    if (TerrainBlockType* type = findRegistered(where, &TemplateManager::umap_terrainBlockTypes, terrainBlockTypeId)) {
        type->decorFlags |= static_cast<uint32_t>(flags);
    }
}

// liquidIdx arrives with 32 bits, but only its low byte is stored: 5 stays 5, 256 becomes 0 and -1
// becomes 255. Two liquids whose numbers differ by a multiple of 256 therefore end up with the
// same index.
NATIVE_EXPORT void templateManager_addLiquidTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                     const char* name, const char* thirdName, uint64_t elementId,
                                                     int32_t liquidIdx, int32_t liquidValue1, int32_t liquidValue2,
                                                     int32_t liquidValue3, int32_t liquidValue4) {
    TemplateManager* registry = templateManagerForExport("templateManager_addLiquidTemplate");
    if (registry == nullptr) {
        return;
    }
    auto liquid = newTemplate<LiquidTemplate>(id, identifier, secondaryId, name);
    liquid->thirdName = hostText(thirdName);
    // The liquid cells hold the number in one byte.
    liquid->liquidIdx = static_cast<uint8_t>(liquidIdx & 0xFF);
    liquid->liquidValue1 = liquidValue1;
    liquid->liquidValue2 = liquidValue2;
    liquid->liquidValue3 = liquidValue3;
    liquid->liquidValue4 = liquidValue4;
    // The element id is an argument of its own because no field of the liquid is set from it here.
    registry->registerLiquidTemplate(std::move(liquid), elementId);
}

// The map colour comes as one integer, unlike the three floats of a terrain block, which leaves
// oreVeinFloat as the only value that needs the finite check.
NATIVE_EXPORT void templateManager_registerOreVeinTemplate(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, uint64_t outerLayerBlockTypeId,
    uint64_t mineableBlockTypeId, uint64_t coreBlockTypeId, uint64_t requiredMiningFluidElementId, float oreVeinFloat,
    int32_t mapColorRgb, int32_t oreVeinValue2, HostBool oreVeinFlag, int32_t oreVeinValue3, int32_t oreVeinValue4,
    int32_t oreVeinValue5, uint32_t oreVeinValue6) {
    const char* where = "templateManager_registerOreVeinTemplate";
    TemplateManager* registry = templateManagerForExport(where);
    if (registry == nullptr || !floatsFinite(where, {{"oreVeinFloat", oreVeinFloat}})) {
        return;
    }
    auto oreVein = newTemplate<OreVeinTemplate>(id, identifier, secondaryId, name);
    oreVein->oreVeinFloat = oreVeinFloat;
    oreVein->mapColorRgb = mapColorRgb;
    oreVein->oreVeinValue2 = oreVeinValue2;
    oreVein->oreVeinFlag = hostBool(oreVeinFlag);
    oreVein->oreVeinValue3 = oreVeinValue3;
    oreVein->oreVeinValue4 = oreVeinValue4;
    oreVein->oreVeinValue5 = oreVeinValue5;
    oreVein->oreVeinValue6 = oreVeinValue6;
    // The three block type ids and the fluid element id have the same type, so only their order
    // tells the layers apart: outer layer, mineable, core, then fluid.
    registry->registerOreVeinTemplate(std::move(oreVein), outerLayerBlockTypeId, mineableBlockTypeId, coreBlockTypeId,
                                      requiredMiningFluidElementId);
}

// Names a layer by its id alone. Its biome, its entries and their decor come through the calls
// below, which repeat the same layerId.
NATIVE_EXPORT void templateManager_addBiomeLayer(uint64_t layerId) {
    if (ChunkManager* manager = chunkManagerForExport("templateManager_addBiomeLayer")) {
        manager->addBiomeLayer(layerId);
    }
}

NATIVE_EXPORT void templateManager_registerBiomeLayerWithBiome(uint64_t layerId, uint64_t biomeId) {
    if (ChunkManager* manager = chunkManagerForExport("templateManager_registerBiomeLayerWithBiome")) {
        manager->registerBiomeLayerWithBiome(layerId, biomeId);
    }
}

// Adds one entry to a layer. The arguments are split in two: placement, block types and switches
// go into a BiomeLayerData record, the noise parameters into separate settings, and both are
// handed over together with the seed offset. The two unnamed floats are ignored, so they are not
// checked either.
NATIVE_EXPORT void templateManager_addBiomeLayerData(
    uint64_t layerId, int32_t entryKind, int32_t placementChancePercent, HostBool usesNoise, int32_t seedOffset,
    int32_t noiseType, int32_t fractalType, float frequency, int32_t octaves, float lacunarity, float /*unused11*/,
    float gain, float /*unused13*/, int32_t cellularDistanceFunction, int32_t cellularReturnType, float cellularJitter,
    float noiseThreshold, uint64_t subLayerId, HostBool isTerrainVariant, uint8_t topBlockType,
    uint8_t subsurfaceBlockType, uint8_t underLiquidBlockType, HostBool suppressesWorldDecor,
    HostBool suppressesVegetation, HostBool placesNoiseLakes, uint64_t lakeLiquidTemplateId, int32_t lakeDepth) {
    const char* where = "templateManager_addBiomeLayerData";
    ChunkManager* manager = chunkManagerForExport(where);
    if (manager == nullptr) {
        return;
    }
    // Without noise the entry reads none of its floats.
    if (hostBool(usesNoise) &&
        !floatsFinite(where, {{"frequency", frequency},
                              {"lacunarity", lacunarity},
                              {"gain", gain},
                              {"cellularJitter", cellularJitter},
                              {"noiseThreshold", noiseThreshold}})) {
        // Leaves before the record is created, so the layer gets no entry at all instead of one
        // with bad noise.
        return;
    }
    auto record = std::make_unique<BiomeLayerData>();
    record->entryKind = entryKind;
    record->placementChancePercent = placementChancePercent;
    record->subLayerId = subLayerId;
    record->usesNoise = hostBool(usesNoise);
    record->topBlockType = topBlockType;
    record->subsurfaceBlockType = subsurfaceBlockType;
    record->underLiquidBlockType = underLiquidBlockType;
    record->suppressesWorldDecor = hostBool(suppressesWorldDecor);
    record->suppressesVegetation = hostBool(suppressesVegetation);
    record->isTerrainVariant = hostBool(isTerrainVariant);
    record->placesNoiseLakes = hostBool(placesNoiseLakes);
    NoiseTemplateSettings noise;
    // Without noise the floats were not checked above and may be NaN, so none of them is copied.
    // The settings then keep their defaults and are still passed on, with usesNoise in the record
    // telling the two cases apart.
    if (record->usesNoise) {
        noise.noiseType = noiseType;
        noise.fractalType = fractalType;
        noise.frequency = frequency;
        noise.octaves = octaves;
        noise.lacunarity = lacunarity;
        noise.gain = gain;
        noise.cellularDistanceFunction = cellularDistanceFunction;
        noise.cellularReturnType = cellularReturnType;
        noise.cellularJitter = cellularJitter;
        // The threshold is kept in the record, not in the noise settings with the other noise
        // values.
        record->noiseThreshold = noiseThreshold;
        // The lake values are copied only inside the noise branch. With usesNoise 0 and
        // placesNoiseLakes 1 the lake flag is still stored, but the liquid id and the depth keep
        // their defaults.
        if (record->placesNoiseLakes) {
            record->lakeLiquidTemplateId = lakeLiquidTemplateId;
            record->lakeDepth = lakeDepth;
        }
    }
    // The record is moved and must not be touched afterwards.
    manager->addBiomeLayerData(layerId, std::move(record), noise, seedOffset);
}

// The raw pointer from the host is not used directly: decorTypeForExport has to recognise it
// first, and the typed pointer it answers is what goes to the layer. layerDataIdx picks the entry
// within the layer that gets the decor.
NATIVE_EXPORT void templateManager_addBiomeLayerDecor(uint64_t layerId, int32_t layerDataIdx, void* decorType,
                                                      int32_t placementKind) {
    const char* where = "templateManager_addBiomeLayerDecor";
    if (WorldDecorType* known = decorTypeForExport(where, decorType)) {
        chunkManager->addBiomeLayerDecor(layerId, layerDataIdx, known, placementKind);
    }
}

// The first three arguments are ignored: the settings are filed under the channel number, not
// under a template id. Compared with a biome layer entry, a channel also takes weighted strength,
// ping-pong strength and domain warp.
NATIVE_EXPORT void templateManager_setNoiseFromNoiseTemplate(
    uint64_t /*unusedId*/, const char* /*unusedIdentifier*/, uint64_t /*unusedSecondaryId*/, int32_t channel,
    int32_t noiseType, int32_t fractalType, float frequency, int32_t octaves, float lacunarity, float weightedStrength,
    float gain, float pingPongStrength, int32_t cellularDistanceFunction, int32_t cellularReturnType,
    float cellularJitter, int32_t domainWarpType, float domainWarpAmp) {
    const char* where = "templateManager_setNoiseFromNoiseTemplate";
    ChunkManager* manager = chunkManagerForExport(where);
    // All seven floats are checked whatever noiseType and fractalType say, so a NaN
    // pingPongStrength refuses the call even for a fractal type that has no use for it.
    if (manager == nullptr || !floatsFinite(where, {{"frequency", frequency},
                                                    {"lacunarity", lacunarity},
                                                    {"weightedStrength", weightedStrength},
                                                    {"gain", gain},
                                                    {"pingPongStrength", pingPongStrength},
                                                    {"cellularJitter", cellularJitter},
                                                    {"domainWarpAmp", domainWarpAmp}})) {
        return;
    }
    NoiseTemplateSettings noise;
    noise.noiseType = noiseType;
    noise.fractalType = fractalType;
    noise.frequency = frequency;
    noise.octaves = octaves;
    noise.lacunarity = lacunarity;
    noise.weightedStrength = weightedStrength;
    noise.gain = gain;
    noise.pingPongStrength = pingPongStrength;
    noise.cellularDistanceFunction = cellularDistanceFunction;
    noise.cellularReturnType = cellularReturnType;
    noise.cellularJitter = cellularJitter;
    noise.domainWarpType = domainWarpType;
    noise.domainWarpAmp = domainWarpAmp;
    manager->setNoiseChannel(channel, noise);
}

// placedTemplateId is stored as a plain id, unlike the block types of an ore vein, which are
// handed to the registry as arguments. The biomes in which the object may appear are not given
// here; each is added by the next call.
NATIVE_EXPORT void templateManager_registerSpecialWorldObjectTemplate(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, uint64_t placedTemplateId,
    int32_t minDistance, int32_t maxDistance, uint64_t spawnChancePerMillion, HostBool allowedOnLand,
    HostBool allowedInLiquid, HostBool swoFlag3) {
    TemplateManager* registry = templateManagerForExport("templateManager_registerSpecialWorldObjectTemplate");
    if (registry == nullptr) {
        return;
    }
    auto swo = newTemplate<SpecialWorldObjectTemplate>(id, identifier, secondaryId, name);
    swo->placedTemplateId = placedTemplateId;
    swo->minDistance = minDistance;
    swo->maxDistance = maxDistance;
    swo->spawnChancePerMillion = spawnChancePerMillion;
    swo->allowedOnLand = hostBool(allowedOnLand);
    swo->allowedInLiquid = hostBool(allowedInLiquid);
    swo->swoFlag3 = hostBool(swoFlag3);
    registry->registerSpecialWorldObjectTemplate(std::move(swo));
}

// Works in two steps: the template manager accepts the pair first, and only then is the biome in
// the chunk manager told about the object. Nothing here undoes the first step when the second one
// fails.
NATIVE_EXPORT void templateManager_registerBiomeIdWithSpecialWorldObjectTemplate(uint64_t templateId,
                                                                                 uint64_t biomeId) {
    TemplateManager* registry = templateManagerForExport("templateManager_registerBiomeIdWithSpecialWorldObjectTemplate");
    // A false answer stops the call without a message at this point, and the biome is left
    // unchanged.
    if (registry == nullptr || !registry->registerBiomeIdWithSpecialWorldObjectTemplate(templateId, biomeId)) {
        return;
    }
    // The argument order flips between the two managers: template then biome above, biome then
    // template here. Testing the pointer first keeps the call off a null manager, but both cases
    // share one message, so the error can also mean that there is no chunk manager yet.
    if (chunkManager == nullptr || !chunkManager->addSpecialWorldObjectToBiome(biomeId, templateId)) {
        logError("templateManager_registerBiomeIdWithSpecialWorldObjectTemplate(): Could not find biome with id {}",
                 biomeId);
    }
}

// Beyond the common arguments only critterValue is kept; the two unnamed strings are never read,
// so null is fine for them.
NATIVE_EXPORT void templateManager_registerCritterTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                           const char* name, const char* /*unused5*/,
                                                           const char* /*unused6*/, int32_t critterValue) {
    TemplateManager* registry = templateManagerForExport("templateManager_registerCritterTemplate");
    if (registry == nullptr) {
        return;
    }
    auto critter = newTemplate<CritterTemplate>(id, identifier, secondaryId, name);
    critter->critterValue = critterValue;
    registry->registerCritterTemplate(std::move(critter));
}
