/*
 * Passes the host's world-generation settings to the chunk manager, the one object these exports
 * share. Most calls fetch it through chunkManagerForExport under their own name, do nothing when
 * there is none, check the arguments that have a rule, and pack long argument lists into a record
 * before handing them over. Decor types take two steps: createDecorType answers a handle, and the
 * host passes that handle back to tie the type to a terrain block type.
 */
#include "exports/ExportChecks.h"
#include "exports/WorldExports.h"
#include "foundation/Log.h"
#include "world/ChunkManager.h"

namespace {

// A registration of one kind at a byte of the other would overwrite that kind's meshing
// record; 0 is air.
bool isTerrainBlockType(uint8_t blockType) {
    // Both ends matter: 1 and 127 pass, while 0 and 128 fail.
    return blockType != 0 && blockType < BUILDING_PART_ARRAY_IDX_START;
}

}  // namespace

NATIVE_EXPORT void chunks_registerBedrockIdx(uint8_t blockType) {
    if (ChunkManager* manager = chunkManagerForExport("chunks_registerBedrockIdx")) {
        // A plain field write, so a later call simply replaces the value.
        manager->bedrockBlockType = blockType;
    }
}

NATIVE_EXPORT void chunks_registerTerrainType(uint8_t blockType, uint8_t visual0, uint8_t visual1, uint8_t visual2,
                                              uint8_t extra0, uint8_t extra1, uint8_t extra2, int32_t flags,
                                              int32_t decorMask, HostBool renderFlagA, HostBool renderFlagB) {
    const char* where = "chunks_registerTerrainType";
    ChunkManager* manager = chunkManagerForExport(where);
    if (manager == nullptr) {
        return;
    }
    // Refused before the record is built, so a bad type never reaches registerTerrainType and the
    // meshing record at that byte stays as it was.
    if (!isTerrainBlockType(blockType)) {
        logError("{}: block type {} is not a terrain block type (1 to 127)", where, blockType);
        return;
    }
    TerrainTypeInfo info;
    info.blockType = blockType;
    info.visual0 = visual0;
    info.visual1 = visual1;
    info.visual2 = visual2;
    info.extra0 = extra0;
    info.extra1 = extra1;
    info.extra2 = extra2;
    info.flags = flags;
    info.decorMask = decorMask;
    // The two render flags travel beside the record, not in it, and are turned from HostBool into
    // bool on the way.
    manager->registerTerrainType(info, hostBool(renderFlagA), hostBool(renderFlagB));
}

NATIVE_EXPORT void chunks_registerBuildingPartType(uint64_t buildableObjectTemplateId, uint8_t blockType,
                                                   uint8_t visual0, uint8_t visual1, uint8_t visual2) {
    const char* where = "chunks_registerBuildingPartType";
    ChunkManager* manager = chunkManagerForExport(where);
    if (manager == nullptr) {
        return;
    }
    // One comparison covers the range, since a uint8_t cannot exceed 255: 127 is refused, 128 and
    // 255 are accepted.
    if (blockType < BUILDING_PART_ARRAY_IDX_START) {
        logError("{}: block type {} is not a building-part block type (128 to 255)", where, blockType);
        return;
    }
    // The braces fill the record by position, so the block type must stay first, followed by the
    // three visuals in order.
    manager->registerBuildingPartType(buildableObjectTemplateId, {blockType, visual0, visual1, visual2});
}

NATIVE_EXPORT void chunks_registerOreType(uint64_t terrainBlockTypeId, int32_t blockType, int32_t minCenterY,
                                          int32_t maxCenterY, int32_t flags, int32_t minSizeX, int32_t minSizeY,
                                          int32_t minSizeZ, uint32_t maxSizeX, uint32_t maxSizeY, uint32_t maxSizeZ,
                                          int32_t sizeVariance, int32_t baseYield, uint64_t yieldVariance,
                                          int32_t yieldPerDepth, int32_t undergroundChance, int32_t surfaceChance) {
    ChunkManager* manager = chunkManagerForExport("chunks_registerOreType");
    if (manager == nullptr) {
        return;
    }
    // Built on the heap because the manager takes ownership at the end; ore is empty after the
    // move and must not be used past it.
    auto ore = std::make_unique<OreType>();
    ore->terrainBlockTypeId = terrainBlockTypeId;
    // The host passes this type as 32 bits and the record keeps the low byte: 130 stays 130, 300
    // would become 44.
    ore->blockType = static_cast<uint8_t>(blockType);
    ore->minCenterY = minCenterY;
    ore->maxCenterY = maxCenterY;
    ore->flags = flags;
    ore->minSizeX = minSizeX;
    ore->minSizeY = minSizeY;
    ore->minSizeZ = minSizeZ;
    // The maximum sizes arrive unsigned while the minimum sizes are signed, so take care when
    // comparing the two parameters directly: a negative minimum would convert to a huge unsigned
    // number.
    ore->maxSizeX = maxSizeX;
    ore->maxSizeY = maxSizeY;
    ore->maxSizeZ = maxSizeZ;
    ore->sizeVariance = sizeVariance;
    ore->baseYield = baseYield;
    ore->yieldVariance = yieldVariance;
    ore->yieldPerDepth = yieldPerDepth;
    ore->undergroundChance = undergroundChance;
    ore->surfaceChance = surfaceChance;
    manager->registerOreType(std::move(ore));
}

NATIVE_EXPORT void chunks_registerFixedOrePatchData(uint64_t terrainBlockTypeId, int32_t chunkX0, int32_t chunkZ0,
                                                    int32_t chunkX1, int32_t chunkZ1, int32_t heightOffset,
                                                    int32_t hardnessKey) {
    if (ChunkManager* manager = chunkManagerForExport("chunks_registerFixedOrePatchData")) {
        // Filled by position from six values of one type, so a swapped pair would still compile.
        // The order is X then Z for the first chunk, the same for the second, then height offset
        // and hardness key.
        manager->registerFixedOrePatchData(terrainBlockTypeId,
                                           {chunkX0, chunkZ0, chunkX1, chunkZ1, heightOffset, hardnessKey});
    }
}

NATIVE_EXPORT void chunks_registerReservoirType(uint64_t reservoirTemplateId, uint64_t elementId, uint64_t maxContent,
                                                uint8_t blockType, uint64_t minContent, int32_t minCenterY,
                                                int32_t maxCenterY, int32_t minSizeX, int32_t minSizeY,
                                                int32_t minSizeZ, uint32_t maxSizeX, uint32_t maxSizeY,
                                                uint32_t maxSizeZ, uint64_t contentPerDepth, int32_t flags,
                                                int32_t undergroundChance, int32_t surfaceChance, int32_t fixedChunkX,
                                                int32_t fixedChunkZ) {
    ChunkManager* manager = chunkManagerForExport("chunks_registerReservoirType");
    if (manager == nullptr) {
        return;
    }
    // Each field is assigned by name because the parameter order is easy to misread: maxContent
    // comes before blockType and minContent after it. Ownership passes to the manager in the last
    // statement, as with ore types.
    auto reservoir = std::make_unique<ReservoirType>();
    reservoir->reservoirTemplateId = reservoirTemplateId;
    reservoir->blockType = blockType;
    reservoir->minSizeX = minSizeX;
    reservoir->minSizeY = minSizeY;
    reservoir->minSizeZ = minSizeZ;
    reservoir->maxSizeX = maxSizeX;
    reservoir->maxSizeY = maxSizeY;
    reservoir->maxSizeZ = maxSizeZ;
    reservoir->maxCenterY = maxCenterY;
    reservoir->minCenterY = minCenterY;
    reservoir->minContent = minContent;
    reservoir->maxContent = maxContent;
    reservoir->contentPerDepth = contentPerDepth;
    reservoir->elementId = elementId;
    reservoir->flags = flags;
    reservoir->surfaceChance = surfaceChance;
    reservoir->undergroundChance = undergroundChance;
    reservoir->fixedChunkX = fixedChunkX;
    reservoir->fixedChunkZ = fixedChunkZ;
    manager->registerReservoirType(std::move(reservoir));
}

NATIVE_EXPORT void chunks_registerWorldLayer(int32_t baseHeight, int32_t amplitude, uint8_t blockType, float frequency,
                                             float perturbAmplitude, int32_t seedOffset) {
    const char* where = "chunks_registerWorldLayer";
    ChunkManager* manager = chunkManagerForExport(where);
    // The manager is tested first, so the floats are examined only when there is somewhere to
    // register. One NaN or infinity drops the whole layer, not just that value; the integers are
    // passed on as given.
    if (manager != nullptr &&
        floatsFinite(where, {{"frequency", frequency}, {"perturbAmplitude", perturbAmplitude}})) {
        manager->registerWorldLayer(baseHeight, amplitude, blockType, frequency, perturbAmplitude, seedOffset);
    }
}

NATIVE_EXPORT void chunks_loadBiomeGridFromPath(const char* path) {
    const char* where = "chunks_loadBiomeGridFromPath";
    ChunkManager* manager = chunkManagerForExport(where);
    if (manager == nullptr) {
        return;
    }
    // Stopped here so that loadBiomeGrid always receives a real pointer; problems with the file
    // itself are left to that call.
    if (path == nullptr) {
        logError("{}: null path", where);
        return;
    }
    manager->loadBiomeGrid(path);
}

NATIVE_EXPORT void chunks_registerBiome(uint64_t biomeId, uint8_t defaultTopBlock, uint8_t defaultFillerBlock) {
    if (ChunkManager* manager = chunkManagerForExport("chunks_registerBiome")) {
        manager->registerBiome(biomeId, defaultTopBlock, defaultFillerBlock);
    }
}

NATIVE_EXPORT void chunks_registerMapColorPriority(uint8_t index, uint8_t value0, uint8_t value1, uint8_t value2,
                                                   uint8_t value3) {
    if (ChunkManager* manager = chunkManagerForExport("chunks_registerMapColorPriority")) {
        // The array lives only until this block ends, so the manager may read it during the call
        // but must not keep the pointer.
        const uint8_t values[4] = {value0, value1, value2, value3};
        manager->registerMapColorPriority(index, values);
    }
}

NATIVE_EXPORT WorldDecorTypeHandle WorldDecorGenerationSystem_createDecorType(
    uint64_t decorId, int32_t vegetationKind, int32_t decorKind, int32_t sizeX, int32_t sizeY, int32_t sizeZ,
    HostBool randomYaw, int64_t maxScale_fpm, int64_t minCount_fpm, int64_t maxCount_fpm, int32_t weight,
    int32_t spawnMask, uint64_t buildableObjectTemplateId, int32_t variantCount) {
    ChunkManager* manager = chunkManagerForExport("WorldDecorGenerationSystem_createDecorType");
    if (manager == nullptr) {
        // Null is the host's sign that no type was created; it must not be used as a handle.
        return nullptr;
    }
    WorldDecorType fields;
    fields.decorId = decorId;
    fields.vegetationKind = vegetationKind;
    fields.decorKind = decorKind;
    fields.sizeX = sizeX;
    fields.sizeY = sizeY;
    fields.sizeZ = sizeZ;
    fields.maxScale_fpm = maxScale_fpm;
    fields.randomYaw = hostBool(randomYaw);
    fields.minCount_fpm = minCount_fpm;
    fields.maxCount_fpm = maxCount_fpm;
    fields.weight = weight;
    fields.spawnMask = spawnMask;
    fields.variantCount = variantCount;
    // The handle is the pointer the manager answers, never the address of fields, which is gone
    // once this function returns. The template id goes as a separate argument because it is not
    // set in fields.
    return manager->createDecorType(fields, buildableObjectTemplateId);
}

NATIVE_EXPORT void WorldDecorGenerationSystem_mapDecorIdToBot(uint64_t decorId, uint64_t buildableObjectTemplateId) {
    if (ChunkManager* manager = chunkManagerForExport("WorldDecorGenerationSystem_mapDecorIdToBot")) {
        // Works on the decor id rather than a handle, so no handle lookup is needed here.
        manager->mapDecorIdToBot(decorId, buildableObjectTemplateId);
    }
}

NATIVE_EXPORT void WorldDecorGenerationSystem_registerDecorWithTerrainBlockType(uint64_t terrainBlockTypeId,
                                                                                WorldDecorTypeHandle decorType) {
    const char* where = "WorldDecorGenerationSystem_registerDecorWithTerrainBlockType";
    // The handle is an untyped pointer from the host, so it is resolved to a known type before
    // anything reads through it; null ends the call with nothing registered.
    if (WorldDecorType* known = decorTypeForExport(where, decorType)) {
        // Uses the global manager without a check of its own, so decorTypeForExport may answer a
        // type only while a manager exists. Keep that in mind when changing the lookup.
        chunkManager->registerDecorWithTerrainBlockType(terrainBlockTypeId, known);
    }
}
