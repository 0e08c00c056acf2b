// The world-generation tables the host registers at every game start: block types, ore
// and reservoir types, world layers, the biome grid and the biomes, and the world decor
// types.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "templates/TemplateManager.h"
#include "world/ChunkManager.h"

namespace {

// Size maxima of ore and reservoir types: a patch stays inside one chunk's width and height.
constexpr uint32_t MAX_PATCH_SIZE_XZ = 32;
constexpr uint32_t MAX_PATCH_SIZE_Y = 256;
// minGridX and minGridY of a biome the grid has no cell of: it never matches.
constexpr int32_t BIOME_WITHOUT_CELLS = 1000;
// 1.0 in fixed point: decor is never scaled below its own size.
constexpr int64_t MIN_DECOR_MAX_SCALE_FPM = 10000;

// Bits of OreType::flags; they can be combined, and registerOreType tests each on its own.
constexpr uint32_t ORE_FLAG_UNDERGROUND = 0x1;
constexpr uint32_t ORE_FLAG_SURFACE = 0x2;
constexpr uint32_t ORE_FLAG_FIXED = 0x4;

// Caps the upper sizes only; whatever minimum sizes a record carries are left as they are. A
// template because ore and reservoir types share the field names but no type.
template <typename Record>
void clampPatchMaxima(Record& record) {
    record.maxSizeX = std::min(record.maxSizeX, MAX_PATCH_SIZE_XZ);
    record.maxSizeY = std::min(record.maxSizeY, MAX_PATCH_SIZE_Y);
    record.maxSizeZ = std::min(record.maxSizeZ, MAX_PATCH_SIZE_XZ);
}

// Starts at the last byte, the highest, and shifts it up: the bytes 1, 2 give 2 * 256 + 1 = 513.
// The result does not depend on the byte order of the machine. count may be at most 8.
uint64_t readLittleEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

}  // namespace

// Brings the tables back to the state before registration, so that a new game start does not add
// to the old one. Pointers to decor types handed out by createDecorType end here, as the vector
// that owns them is cleared; ore types, which hold such pointers, are freed in the same call.
void ChunkManager::resetRegisteredContent() {
    umap_biomeLayers.clear();
    biomeLayerCount = 0;
    noiseGenerators.fill(FastNoiseLite{});

    terrainTypeInfos.fill(TerrainTypeInfo{});
    buildingPartTypeInfos.fill(BuildingPartTypeInfo{});
    // The voxel meshers are not content of a game start: they keep their block types.
    for (BlockRenderInfo& info : blockRenderInfos) {
        VoxelMesher* mesher = info.voxelMesher;
        info = BlockRenderInfo{};
        info.voxelMesher = mesher;
    }
    bedrockBlockType = 0;

    freeOreTypes();
    map_decorIdToBot.clear();
    map_decorTypesByBot.clear();
    vec_worldDecorTypes.clear();
    freeReservoirTypes();

    freeWorldLayerNoise();
    worldLayers.fill(WorldLayer{});
    biomeGridCells.clear();
    biomes.fill(Biome{});
    biomeCount = 0;
    // The records are reset in place and their pointers kept, since registerMapColorPriority
    // writes through them.
    for (MapColorPriority* record : mapColorPriorities) {
        *record = MapColorPriority{};
    }
}

// The block type byte is the index into both tables, so registering it again replaces the earlier
// entry. The render table is shared with building parts: the last registration of a byte, of
// either kind, decides isTerrain. The voxel mesher of the entry is not touched.
void ChunkManager::registerTerrainType(const TerrainTypeInfo& info, bool renderFlagA, bool renderFlagB) {
    const uint8_t blockType = info.blockType;
    TerrainTypeInfo& stored = terrainTypeInfos[blockType];
    stored = info;
    // Set after the copy, so the value the host passed in this field does not survive.
    stored.reserved = 255;

    BlockRenderInfo& render = blockRenderInfos[blockType];
    render.blockType = blockType;
    render.isTerrain = 1;
    render.visual0 = info.visual0;
    render.visual1 = info.visual1;
    render.visual2 = info.visual2;
    render.voxelTiler = nullptr;
    render.renderFlagA = renderFlagA ? 1 : 0;
    render.renderFlagB = renderFlagB ? 1 : 0;
    render.terrainFlag = 1;
}

void ChunkManager::registerBuildingPartType(uint64_t buildableObjectTemplateId, const BuildingPartTypeInfo& info) {
    const uint8_t blockType = info.blockType;
    buildingPartTypeInfos[blockType] = info;

    BlockRenderInfo& render = blockRenderInfos[blockType];
    render.blockType = blockType;
    render.isTerrain = 0;
    render.visual0 = info.visual0;
    render.visual1 = info.visual1;
    render.visual2 = info.visual2;
    render.voxelTiler = nullptr;
    render.renderFlagA = 0;
    render.renderFlagB = 0;
    render.terrainFlag = 0;

    // The tables above are filled before the template is looked up: with an unknown template the
    // block type stays registered and only the link from the template to it is missing.
    BuildableObjectTemplate* bot = templateManager_getBuildableObjectTemplate(buildableObjectTemplateId);
    if (bot == nullptr) {
        logError("chunks_registerBuildingPartType: bot {} is nullptr", buildableObjectTemplateId);
        return;
    }
    bot->buildingPartBlockType = blockType;
}

// Takes over the ore type. Its decor list always starts empty, whatever the record held, because
// registerDecorWithTerrainBlockType fills it afterwards and therefore has to be called later.
void ChunkManager::registerOreType(std::unique_ptr<OreType> ore) {
    clampPatchMaxima(*ore);
    ore->decorTypes.fill(nullptr);
    ore->decorTypeCount = 0;
    // Ownership leaves the unique_ptr here; from now on the lists share one raw pointer to the
    // same object, so it must be freed once, not once per list.
    OreType* stored = ore.release();
    oreTypes.append(stored);
    // A type joins a list for each bit it has: flags 3 puts it among both the surface and the
    // underground types, flags 0 leaves it in oreTypes alone.
    const auto flags = static_cast<uint32_t>(stored->flags);
    if (flags & ORE_FLAG_SURFACE) {
        surfaceOreTypes.append(stored);
    }
    if (flags & ORE_FLAG_UNDERGROUND) {
        undergroundOreTypes.append(stored);
    }
    if (flags & ORE_FLAG_FIXED) {
        fixedOreTypes.append(stored);
    }
}

// The ore type must be registered first; a patch for an unknown id is logged and dropped, not kept
// for later.
void ChunkManager::registerFixedOrePatchData(uint64_t terrainBlockTypeId, const FixedOrePatchData& patch) {
    // An id registered twice: the later record takes the patches.
    for (uint32_t i = oreTypes.count; i-- > 0;) {
        auto* ore = static_cast<OreType*>(oreTypes.items[i]);
        if (ore->terrainBlockTypeId == terrainBlockTypeId) {
            ore->fixedPatches.push_back(patch);
            return;
        }
    }
    logError("TerrainBlockType not found! id: {}", terrainBlockTypeId);
}

void ChunkManager::registerReservoirType(std::unique_ptr<ReservoirType> reservoir) {
    clampPatchMaxima(*reservoir);
    // An unknown element is logged but the reservoir type is still registered, so readers of
    // element must expect nullptr.
    reservoir->element = templateManager_getElementTemplate(reservoir->elementId);
    if (reservoir->element == nullptr) {
        logError("chunks_registerReservoirType: invalid element id: {}", reservoir->elementId);
    }
    ReservoirType* stored = reservoir.release();
    reservoirTypes.append(stored);
    // Both stay in the list; the map names the latest record of the id.
    reservoirTypesById[stored->reservoirTemplateId] = stored;
}

void ChunkManager::registerWorldLayer(int32_t baseHeight, int32_t amplitude, uint8_t blockType, float frequency,
                                      float perturbAmplitude, int32_t seedOffset) {
    // Layers beyond the maximum are ignored without a log entry, and the ones already registered
    // stay.
    if (worldLayerCount >= MAX_WORLD_LAYERS) {
        return;
    }
    WorldLayer& layer = worldLayers[worldLayerCount];
    layer.baseHeight = baseHeight;
    layer.amplitude = amplitude;
    layer.blockType = blockType;
    layer.noiseType = static_cast<int32_t>(FastNoise::NoiseType::Perlin);
    layer.perturbAmplitude = perturbAmplitude;

    // The world seed is read at this moment, so it must be set before the layers are registered.
    // The offset lets layers of one world have noise of their own.
    auto* noise = new FastNoise(worldNoiseSeed(pluginManager.worldSeed, static_cast<uint32_t>(seedOffset)));
    noise->setNoiseType(FastNoise::NoiseType::Perlin);
    noise->setFrequency(frequency);
    // Without perturbation the library's default amplitude stays.
    if (perturbAmplitude != 0.0f) {
        noise->setGradientPerturbAmp(perturbAmplitude);
    }
    // Noise and layer share the index; the count goes up last, when both are in place.
    worldLayerNoise[worldLayerCount] = noise;
    ++worldLayerCount;
}

// Reads a square grid of biome ids: a 4-byte side length, then side * side ids of 8 bytes, row by
// row, all little-endian. Cells are appended to those already there. Load it before registerBiome,
// which reads the cells only once.
void ChunkManager::loadBiomeGrid(const char* path) {
    // Only a regular file: opening a FIFO or a device could block the host for good.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        logError("Could not load BiomeGrid from file {}: not a regular file", path);
        return;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        logError("Could not load BiomeGrid from file {}", path);
        return;
    }
    // The size is found by seeking to the end. If that fails tellg answers -1, which the test for
    // fewer than 4 bytes catches.
    file.seekg(0, std::ios::end);
    const std::streamoff fileSize = file.tellg();
    file.seekg(0, std::ios::beg);

    // The whole file is checked before a cell is added: a bad file leaves the grid as it was.
    unsigned char sideBytes[4] = {};
    if (fileSize < 4 || !file.read(reinterpret_cast<char*>(sideBytes), sizeof(sideBytes))) {
        logError("Could not load BiomeGrid from file {}: shorter than its grid size", path);
        return;
    }
    // A stored side of 2^31 or more turns negative in the conversion and is refused with zero.
    const auto side = static_cast<int32_t>(static_cast<uint32_t>(readLittleEndian(sideBytes, 4)));
    if (side <= 0) {
        logError("Could not load BiomeGrid from file {}: grid size {}", path, side);
        return;
    }
    // The square of a 31-bit side fits in 64 bits, but eight times it may not, so the file size is
    // divided instead. A side of 3 needs 9 ids, 76 bytes with the header; extra bytes at the end
    // are ignored. The test also bounds the allocation below by the size of the file.
    const uint64_t cellCount = static_cast<uint64_t>(side) * static_cast<uint64_t>(side);
    if (cellCount > static_cast<uint64_t>(fileSize - 4) / 8) {
        logError("Could not load BiomeGrid from file {}: {} bytes hold fewer than {} x {} biome ids", path,
                 fileSize, side, side);
        return;
    }
    std::vector<unsigned char> ids(static_cast<size_t>(cellCount) * 8);
    if (!file.read(reinterpret_cast<char*>(ids.data()), static_cast<std::streamsize>(ids.size()))) {
        logError("Could not load BiomeGrid from file {}: read failed", path);
        return;
    }

    // Cells are stored by their lower corner on a scale of 0 to 100, whatever the side: side 4
    // gives 0, 25, 50 and 75, side 3 gives 0, 33 and 66, as the fraction is cut off.
    const float cellWidth = 100.0f / static_cast<float>(side);
    for (int32_t row = 0; row < side; ++row) {
        for (int32_t column = 0; column < side; ++column) {
            const size_t cell = static_cast<size_t>(row) * static_cast<size_t>(side) + static_cast<size_t>(column);
            const uint64_t biomeId = readLittleEndian(&ids[cell * 8], 8);
            // Id 0 marks a cell without a biome.
            if (biomeId == 0) {
                continue;
            }
            biomeGridCells.push_back({biomeId, static_cast<uint32_t>(cellWidth * static_cast<float>(column)),
                                      static_cast<uint32_t>(cellWidth * static_cast<float>(row))});
        }
    }
}

// Adds a biome with the thresholds taken from its grid cells, then sorts the whole table again.
// Entries move in the sort, so an index or pointer into biomes, such as one from findBiome, may
// name another biome after the next call. Biomes beyond the maximum are ignored.
void ChunkManager::registerBiome(uint64_t id, uint8_t defaultTopBlock, uint8_t defaultFillerBlock) {
    if (biomeCount >= MAX_BIOMES) {
        return;
    }
    Biome& biome = biomes[biomeCount];
    biome = Biome{};
    biome.id = id;
    biome.defaultTopBlock = defaultTopBlock;
    biome.defaultFillerBlock = defaultFillerBlock;
    biome.minGridX = BIOME_WITHOUT_CELLS;
    biome.minGridY = BIOME_WITHOUT_CELLS;
    // The two minima are taken separately: cells at (50, 25) and (25, 75) give (25, 25), which
    // need not be a cell of the biome. Without a cell both stay at 1000.
    for (const BiomeGridCell& cell : biomeGridCells) {
        if (cell.biomeId == id) {
            biome.minGridX = std::min(biome.minGridX, static_cast<int32_t>(cell.gridX));
            biome.minGridY = std::min(biome.minGridY, static_cast<int32_t>(cell.gridY));
        }
    }
    ++biomeCount;

    // Highest thresholds first, so that the first biome a column reaches wins. The swaps
    // on equal keys are part of the order: biomes with equal thresholds end up in a fixed
    // order that depends only on the registration order.
    for (int32_t i = 0; i < biomeCount; ++i) {
        // Sorts by minGridX, descending: 25, 1000 and 50 become 1000, 50, 25, so biomes without
        // cells come first.
        for (int32_t j = i + 1; j < biomeCount; ++j) {
            if (biomes[j].minGridX >= biomes[i].minGridX) {
                std::swap(biomes[i], biomes[j]);
            }
        }
    }
    // The second pass orders by minGridY within a group of equal minGridX, again descending: (25,
    // 0) and (25, 50) change places. It relies on the first pass having brought each group
    // together, and never swaps across groups.
    for (int32_t i = 0; i < biomeCount; ++i) {
        for (int32_t j = i + 1; j < biomeCount; ++j) {
            if (biomes[j].minGridX == biomes[i].minGridX && biomes[j].minGridY >= biomes[i].minGridY) {
                std::swap(biomes[i], biomes[j]);
            }
        }
    }
}

// Replaces only the values of an existing record; the pointer at index must already be set.
void ChunkManager::registerMapColorPriority(uint8_t index, const uint8_t (&values)[4]) {
    std::copy(std::begin(values), std::end(values), mapColorPriorities[index]->values);
}

// The loop does not stop at a match, so of several biomes with the same id the last in the sorted
// table is found, which need not be the last registered.
Biome* ChunkManager::findBiome(uint64_t id) {
    Biome* found = nullptr;
    for (int32_t i = 0; i < biomeCount; ++i) {
        if (biomes[i].id == id) {
            found = &biomes[i];
        }
    }
    return found;
}

// The biome has to be registered already; false tells the caller that the id was not stored.
// Repeated template ids are kept as repeated entries.
bool ChunkManager::addSpecialWorldObjectToBiome(uint64_t biomeId, uint64_t templateId) {
    Biome* biome = findBiome(biomeId);
    if (biome == nullptr) {
        return false;
    }
    biome->specialWorldObjectIds.push_back(templateId);
    return true;
}

WorldDecorType* ChunkManager::createDecorType(const WorldDecorType& fields, uint64_t buildableObjectTemplateId) {
    if (fields.decorKind != 0 && fields.decorKind != 1) {
        // Generation knows world decor and vegetation only: anything else is refused.
        logError("WorldDecorGenerationSystem_createDecorType: invalid decor kind {} for decor id {}",
                 fields.decorKind, fields.decorId);
        return nullptr;
    }
    auto decorType = std::make_unique<WorldDecorType>(fields);
    // Raises a smaller maximum to 1.0: 5000 becomes 10000, while 12000 stays.
    decorType->maxScale_fpm = std::max(fields.maxScale_fpm, MIN_DECOR_MAX_SCALE_FPM);
    decorType->buildableObjectTemplate = nullptr;
    // The sizes passed in count only for kind 1 without a template. Otherwise they are cleared and
    // come from the template, and stay 0 if it is not found.
    if (buildableObjectTemplateId != 0 || fields.decorKind == 0) {
        decorType->sizeX = 0;
        decorType->sizeY = 0;
        decorType->sizeZ = 0;
    }
    if (buildableObjectTemplateId != 0) {
        BuildableObjectTemplate* bot = templateManager_getBuildableObjectTemplate(buildableObjectTemplateId);
        if (bot == nullptr) {
            logError("chunks_createDecorType: invalid bot for decor id {}", fields.decorId);
        } else {
            decorType->buildableObjectTemplate = bot;
            decorType->sizeX = bot->size.x;
            decorType->sizeY = bot->size.y;
            decorType->sizeZ = bot->size.z;
        }
    } else if (fields.decorKind == 0) {
        logError("chunks_createDecorType: botID is zero");
    }
    // The raw pointer is taken before the move. It stays valid while the vector grows, because
    // only the unique_ptr moves and not the object. A type with a missing template is stored and
    // returned all the same, with buildableObjectTemplate null.
    WorldDecorType* stored = decorType.get();
    vec_worldDecorTypes.push_back(std::move(decorType));
    // Names the latest type of a template; all types registered without one share the key 0.
    map_decorTypesByBot[buildableObjectTemplateId] = stored;
    return stored;
}

// An unknown template is stored as nullptr, so finding the id in the map does not mean there is a
// template.
void ChunkManager::mapDecorIdToBot(uint64_t decorId, uint64_t buildableObjectTemplateId) {
    BuildableObjectTemplate* bot = templateManager_getBuildableObjectTemplate(buildableObjectTemplateId);
    if (bot == nullptr) {
        logWarning("chunks_mapDecorIdToBot: invalid bot for decor id {}", decorId);
    }
    map_decorIdToBot[decorId] = bot;
}

// Searches forwards, so the first ore type of an id registered twice takes the decor, whereas
// fixed patches go to the last. An unknown id or a full decor list is passed over without a log
// entry.
void ChunkManager::registerDecorWithTerrainBlockType(uint64_t terrainBlockTypeId, WorldDecorType* decorType) {
    for (uint32_t i = 0; i < oreTypes.count; ++i) {
        auto* ore = static_cast<OreType*>(oreTypes.items[i]);
        if (ore->terrainBlockTypeId != terrainBlockTypeId) {
            continue;
        }
        if (ore->decorTypeCount < ORE_TYPE_MAX_DECOR_TYPES) {
            ore->decorTypes[ore->decorTypeCount++] = decorType;
        }
        return;
    }
}

// Turns a handle from the host back into a decor type by comparing addresses. The handle is not
// dereferenced, so nullptr or an address not in the list simply answers nullptr.
WorldDecorType* ChunkManager::findDecorType(const void* handle) const {
    for (const std::unique_ptr<WorldDecorType>& decorType : vec_worldDecorTypes) {
        if (decorType.get() == handle) {
            return decorType.get();
        }
    }
    return nullptr;
}
