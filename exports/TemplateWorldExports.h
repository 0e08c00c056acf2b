#pragma once
// World content templates (see TemplateExports.h for what every registration checks).
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"

// World content. Terrain block types and liquids are indexed by one byte. Biome layers
// and the noise channels live in the chunk manager, so these need an initialised plugin.
NATIVE_EXPORT void templateManager_addTerrainBlockType(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, const char* thirdName,
    uint8_t blockIdx, HostBool isRemovable, uint64_t blockDropItemId, uint64_t oreItemId, float mapColorRed,
    float mapColorGreen, float mapColorBlue, HostBool blockFlag, int32_t unused14, int32_t unused15, int32_t unused16,
    int32_t miningHardness, int32_t railMiningTime, uint64_t railMiningYieldItemId, int32_t railMiningPasses,
    uint64_t extraItemId);
NATIVE_EXPORT void templateManager_setTerrainBlockTypeFlag(uint64_t terrainBlockTypeId, int32_t flags);
NATIVE_EXPORT void templateManager_setTerrainBlockTypeDecorFlag(uint64_t terrainBlockTypeId, int32_t flags);
NATIVE_EXPORT void templateManager_addLiquidTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                     const char* name, const char* thirdName, uint64_t elementId,
                                                     int32_t liquidIdx, int32_t liquidValue1, int32_t liquidValue2,
                                                     int32_t liquidValue3, int32_t liquidValue4);
NATIVE_EXPORT void templateManager_registerOreVeinTemplate(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, uint64_t outerLayerBlockTypeId,
    uint64_t mineableBlockTypeId, uint64_t coreBlockTypeId, uint64_t requiredMiningFluidElementId, float oreVeinFloat,
    int32_t mapColorRgb, int32_t oreVeinValue2, HostBool oreVeinFlag, int32_t oreVeinValue3, int32_t oreVeinValue4,
    int32_t oreVeinValue5, uint32_t oreVeinValue6);
NATIVE_EXPORT void templateManager_addBiomeLayer(uint64_t layerId);
NATIVE_EXPORT void templateManager_registerBiomeLayerWithBiome(uint64_t layerId, uint64_t biomeId);
// Noise arguments 5 to 16 are read only when the entry uses noise, the lake arguments 26
// and 27 only when it also places noise lakes.
NATIVE_EXPORT void templateManager_addBiomeLayerData(
    uint64_t layerId, int32_t entryKind, int32_t placementChancePercent, HostBool usesNoise, int32_t seedOffset,
    int32_t noiseType, int32_t fractalType, float frequency, int32_t octaves, float lacunarity, float unused11,
    float gain, float unused13, int32_t cellularDistanceFunction, int32_t cellularReturnType, float cellularJitter,
    float noiseThreshold, uint64_t subLayerId, HostBool isTerrainVariant, uint8_t topBlockType,
    uint8_t subsurfaceBlockType, uint8_t underLiquidBlockType, HostBool suppressesWorldDecor,
    HostBool suppressesVegetation, HostBool placesNoiseLakes, uint64_t lakeLiquidTemplateId, int32_t lakeDepth);
// decorType: the pointer WorldDecorGenerationSystem_createDecorType answered; any other
// pointer is refused with an error, as is a layer-data index the layer does not have.
NATIVE_EXPORT void templateManager_addBiomeLayerDecor(uint64_t layerId, int32_t layerDataIdx, void* decorType,
                                                      int32_t placementKind);
// Configures noise channel 0 to 18 of world generation from a noise template.
NATIVE_EXPORT void templateManager_setNoiseFromNoiseTemplate(
    uint64_t unusedId, const char* unusedIdentifier, uint64_t unusedSecondaryId, int32_t channel, int32_t noiseType,
    int32_t fractalType, float frequency, int32_t octaves, float lacunarity, float weightedStrength, float gain,
    float pingPongStrength, int32_t cellularDistanceFunction, int32_t cellularReturnType, float cellularJitter,
    int32_t domainWarpType, float domainWarpAmp);
NATIVE_EXPORT void templateManager_registerSpecialWorldObjectTemplate(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, uint64_t placedTemplateId,
    int32_t minDistance, int32_t maxDistance, uint64_t spawnChancePerMillion, HostBool allowedOnLand,
    HostBool allowedInLiquid, HostBool swoFlag3);
NATIVE_EXPORT void templateManager_registerBiomeIdWithSpecialWorldObjectTemplate(uint64_t templateId,
                                                                                 uint64_t biomeId);
NATIVE_EXPORT void templateManager_registerCritterTemplate(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                           const char* name, const char* unused5,
                                                           const char* unused6, int32_t critterValue);
