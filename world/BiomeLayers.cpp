// Biome layers and the noise channels: world content that the content registry's
// exports hand to the chunk manager, which generation reads.
#include <cstdint>

#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "world/ChunkManager.h"

namespace {

// Placement kinds of templateManager_addBiomeLayerDecor.
constexpr int32_t PLACEMENT_DECOR_DRY_A = 0;
// World decor accepts placement kinds 0, 1 and 6, vegetation 0, 2 and 3. Kind 0 serves both, and
// the decor's own kind then decides which list it joins.
constexpr int32_t PLACEMENT_DECOR_DRY_B = 1;
constexpr int32_t PLACEMENT_VEGETATION_DRY = 2;
constexpr int32_t PLACEMENT_VEGETATION_LIQUID = 3;
constexpr int32_t PLACEMENT_DECOR_LIQUID = 6;

constexpr int32_t DECOR_KIND_WORLD_DECOR = 0;
constexpr int32_t DECOR_KIND_VEGETATION = 1;

}  // namespace

// A second call with the same id replaces the layer, so its entries and weight sums start over.
// The count still rises, and since it feeds the seeds in addBiomeLayerData, the order of these
// calls affects the noise.
void ChunkManager::addBiomeLayer(uint64_t id) {
    auto layer = std::make_unique<BiomeLayer>();
    layer->id = id;
    umap_biomeLayers.insert_or_assign(id, std::move(layer));
    ++biomeLayerCount;
}

// Takes over the record, which is destroyed on return when the layer is unknown. An entry's
// position in vec_layerData is the index addBiomeLayerDecor asks for, so entries must be added in
// the order their decor counts on, and before that decor.
void ChunkManager::addBiomeLayerData(uint64_t layerId, std::unique_ptr<BiomeLayerData> record,
                                     const NoiseTemplateSettings& noise, int32_t seedOffset) {
    BiomeLayer* layer = getBiomeLayerById(layerId);
    if (layer == nullptr) {
        logError("Biome Layer Template not found! id: {}", layerId);
        return;
    }
    if (record->usesNoise) {
        record->noise = noiseFromTemplate(noise, NoiseTemplateUse::BiomeLayerData, "templateManager_addBiomeLayerData");
        // Zero stands for no offset given, so an entry cannot ask for offset 0 itself.
        if (seedOffset != 0) {
            record->noise.setSeed(worldNoiseSeed(pluginManager.worldSeed, static_cast<uint32_t>(seedOffset)));
        } else {
            // Entries without an offset of their own differ by the number of layers added
            // so far; the count restarts with every game start, so the seeds repeat.
            const uint32_t offset = 13u * static_cast<uint32_t>(biomeLayerCount) +
                                    static_cast<uint32_t>(BIOME_LAYER_NOISE_SEED_BASE);
            // After three layers the offset is 39 plus the base. Entries added without a new layer
            // in between get the same offset and so the same seed.
            record->noise.setSeed(worldNoiseSeed(pluginManager.worldSeed, offset));
        }
    }
    layer->vec_layerData.push_back(std::move(record));
}

void ChunkManager::addBiomeLayerDecor(uint64_t layerId, int32_t layerDataIdx, WorldDecorType* decorType,
                                      int32_t placementKind) {
    BiomeLayer* layer = getBiomeLayerById(layerId);
    if (layer == nullptr) {
        logError("Biome Layer Template not found! id: {}", layerId);
        return;
    }
    if (layerDataIdx < 0 || static_cast<size_t>(layerDataIdx) >= layer->vec_layerData.size()) {
        logError("templateManager_addBiomeLayerDecor: layer data index {} outside the {} entries of biome layer {}",
                 layerDataIdx, layer->vec_layerData.size(), layerId);
        return;
    }
    BiomeLayerData& entry = *layer->vec_layerData[static_cast<size_t>(layerDataIdx)];
    PointerArray* list = nullptr;
    int32_t* weightSum = nullptr;
    if (decorType->decorKind == DECOR_KIND_WORLD_DECOR) {
        if (placementKind == PLACEMENT_DECOR_DRY_A || placementKind == PLACEMENT_DECOR_DRY_B) {
            // The sums belong to the layer, not to the entry: primaryWeightSum gathers the weights
            // of decorList and vegetationList over all its entries, secondaryWeightSum those of
            // the two B lists.
            list = &entry.decorList;
            weightSum = &layer->primaryWeightSum;
        } else if (placementKind == PLACEMENT_DECOR_LIQUID) {
            list = &entry.decorListB;
            weightSum = &layer->secondaryWeightSum;
        }
    } else if (decorType->decorKind == DECOR_KIND_VEGETATION) {
        if (placementKind == PLACEMENT_DECOR_DRY_A || placementKind == PLACEMENT_VEGETATION_DRY) {
            list = &entry.vegetationList;
            weightSum = &layer->primaryWeightSum;
        } else if (placementKind == PLACEMENT_VEGETATION_LIQUID) {
            list = &entry.vegetationListB;
            weightSum = &layer->secondaryWeightSum;
        } else {
            logError("Invalid vegetation decor type: {}", placementKind);
        }
    } else {
        logError("Invalid decor type: {}", decorType->decorKind);
    }
    if (list == nullptr) {
        return;
    }
    // The weights are the host's: one that would carry the sum out of the i32 range is
    // refused, since the weighted pick draws modulo the sum.
    const int64_t sum = static_cast<int64_t>(*weightSum) + decorType->weight;
    // Summed in 64 bits so that the test itself cannot overflow: 2147483640 plus a weight of 10
    // gives 2147483650, above INT32_MAX. The refusal comes before the append, so list and sum stay
    // in step.
    if (sum > INT32_MAX || sum < INT32_MIN) {
        logError("templateManager_addBiomeLayerDecor: decor {} of weight {} refused: the weights of biome layer {} "
                 "would sum to {}",
                 decorType->decorId, decorType->weight, layerId, sum);
        return;
    }
    list->append(decorType);
    *weightSum = static_cast<int32_t>(sum);
}

void ChunkManager::registerBiomeLayerWithBiome(uint64_t layerId, uint64_t biomeId) {
    if (getBiomeLayerById(layerId) == nullptr) {
        logError("Could not find biome layer with id{}", layerId);
    }
    Biome* biome = findBiome(biomeId);
    if (biome == nullptr) {
        logError("Could not find biome with id{}", biomeId);
        return;
    }
    // A biome holds one base layer, so a later call replaces the earlier one.
    biome->baseBiomeLayerId = layerId;
}

void ChunkManager::setNoiseChannel(int32_t channel, const NoiseTemplateSettings& settings) {
    if (channel < 0 || channel >= CHUNK_MANAGER_NOISE_CHANNELS) {
        logError("templateManager_setNoiseFromNoiseTemplate: Missing implementation!");
        return;
    }
    FastNoiseLite noise =
        noiseFromTemplate(settings, NoiseTemplateUse::NoiseChannel, "templateManager_setNoiseFromNoiseTemplate");
    // Set after the template has been applied, so the seed follows from the world seed and the
    // channel's fixed offset, whatever the template says. The world seed must be in place before
    // this call.
    noise.setSeed(worldNoiseSeed(pluginManager.worldSeed, NOISE_CHANNEL_SEED_OFFSETS[static_cast<size_t>(channel)]));
    noiseGenerators[static_cast<size_t>(channel)] = noise;
}
