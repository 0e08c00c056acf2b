#pragma once
// Worlds for the terrain functions, in the library's linked code: designed worlds whose
// noise channels are constants, so that every height, biome and layer decision has a
// value worked out by hand, and the host's sample world with the answers over a block
// area of it.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "exports/TemplateExports.h"
#include "host/SampleContent.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"
#include "support/NativeHost.h"
#include "templates/TemplateManager.h"
#include "tests/world/ChunkTestSupport.h"
#include "world/ChunkManager.h"
#include "world/generation/BiomeMap.h"
#include "world/generation/TerrainHeights.h"

// Initialises the linked plugin with the seed and job workers and registers the whole
// sample content at a game start, as the headless host does.
inline void startSampleWorld(uint64_t seed, int32_t workerThreads = 1) {
    initializeLinkedLibrary({.seed = seed, .workerThreads = workerThreads});
    templateManager_initialize_gameStart();
    host::registerSampleContent(NativeHost::linkedLibrary(), VORLUND_SOURCE_DIR "/host/content");
    templateManager_postProcess();
}

// One column: its surface height, biome index and the height of every world layer.
struct ColumnTerrain {
    int32_t x = 0;
    int32_t z = 0;
    int32_t height = 0;
    int32_t biome = 0;
    std::vector<int32_t> layerHeights;

    bool operator==(const ColumnTerrain&) const = default;
};

// The columns of chunks minChunkX to minChunkX + chunks - 1 (and the same on z), in rows
// of increasing world z, increasing x within a row.
inline std::vector<ColumnTerrain> sampleTerrainArea(int32_t minChunkX, int32_t minChunkZ, int32_t chunks) {
    const int32_t side = chunks * CHUNKSIZE_XZ;
    const int32_t layerCount = chunkManager->worldLayerCount;
    std::vector<ColumnTerrain> area(static_cast<size_t>(side * side));
    std::vector<int32_t> layerHeights(static_cast<size_t>(MAX_WORLD_LAYERS) * CHUNK_COLUMN_COUNT);
    for (int32_t cz = 0; cz < chunks; ++cz) {
        for (int32_t cx = 0; cx < chunks; ++cx) {
            const int32_t chunkX = minChunkX + cx;
            const int32_t chunkZ = minChunkZ + cz;
            computeLayerHeights(layerHeights.data(), chunkX, chunkZ);
            for (int32_t lz = 0; lz < CHUNKSIZE_XZ; ++lz) {
                for (int32_t lx = 0; lx < CHUNKSIZE_XZ; ++lx) {
                    ColumnTerrain& column = area[static_cast<size_t>((cz * CHUNKSIZE_XZ + lz) * side +
                                                                     cx * CHUNKSIZE_XZ + lx)];
                    column.x = chunkX * CHUNKSIZE_XZ + lx;
                    column.z = chunkZ * CHUNKSIZE_XZ + lz;
                    column.height = getSurfaceHeight(chunkX, chunkZ, lx, lz);
                    column.biome = getBiomeIndex(chunkX, chunkZ, lx, lz);
                    for (int32_t layer = 0; layer < layerCount; ++layer) {
                        column.layerHeights.push_back(
                            layerHeights[static_cast<size_t>(layer) * CHUNK_COLUMN_COUNT + lx + lz * CHUNKSIZE_XZ]);
                    }
                }
            }
        }
    }
    return area;
}

// Gradient noise at frequency 0 samples the lattice origin everywhere: exactly 0, which
// normalises to 0.5.
inline FastNoiseLite zeroNoise() {
    FastNoiseLite noise;
    noise.setFrequency(0.0f);
    return noise;
}

// Value noise at frequency 0: the origin's lattice value everywhere, a constant chosen by
// seed to fall in [atLeast, atMost].
inline FastNoiseLite constantNoise(float atLeast, float atMost) {
    for (int32_t seed = 1;; ++seed) {
        FastNoiseLite noise(seed);
        noise.setNoiseType(FastNoiseLite::NoiseType::Value);
        noise.setFrequency(0.0f);
        const float value = noise.getNoise(0.0f, 0.0f);
        if (value >= atLeast && value <= atMost) {
            return noise;
        }
    }
}

// Surface height at a world column.
inline int32_t heightAt(int32_t x, int32_t z) {
    return getSurfaceHeight(x >> 5, z >> 5, x & 31, z & 31);
}

// A game start whose noise channels all give 0: land at 132 everywhere, no sea, no
// mountains, no rivers, biome values 50 and 50. The make* helpers change one feature.
class DesignedTerrain : public testing::Test {
protected:
    void SetUp() override {
        initializePluginForChunks();
        templateManager_initialize_gameStart();
        for (FastNoiseLite& channel : chunkManager->noiseGenerators) {
            channel = zeroNoise();
        }
        log.lines.clear();
    }
    void TearDown() override { cleanupNativePlugin(); }

    static void setChannel(int32_t channel, const FastNoiseLite& noise) {
        chunkManager->noiseGenerators[static_cast<size_t>(channel)] = noise;
    }
    // Continent value 0: the sea floor falls 64 blocks away from the origin (to 68).
    static void makeSea() { setChannel(NoiseChannel::CONTINENT, constantNoise(-1.0f, -0.9f)); }
    // Mountain mask 1 with the mountain height channel at 0.5: peaks 95 blocks higher (227).
    static void makeMountains() { setChannel(NoiseChannel::MOUNTAIN_MASK, constantNoise(0.75f, 1.0f)); }
    // First river value at least 0.995: its full bed everywhere (117).
    static void makeRiver() { setChannel(NoiseChannel::FIRST_RIVER, constantNoise(0.99f, 1.0f)); }
    // Surface detail 3 instead of 5: land at 130, where noise lakes may lie.
    static void makeLakeLand() { setChannel(NoiseChannel::SURFACE_DETAIL, constantNoise(-0.34f, -0.2f)); }

    // A biome with its grid cell at (gridX, gridY), registered after its cell.
    static void addBiome(uint64_t id, uint32_t gridX, uint32_t gridY) {
        chunkManager->biomeGridCells.push_back({id, gridX, gridY});
        chunkManager->registerBiome(id, 4, 3);
    }

    static void addTerrainBlockType(uint64_t id, uint8_t blockIdx, int32_t miningHardness) {
        auto type = std::make_unique<TerrainBlockType>();
        type->id = id;
        type->blockIdx = blockIdx;
        type->miningHardness = miningHardness;
        templateManager->registerTerrainBlockType(std::move(type), 0, 0, 0, 0);
    }

    static void addLiquid(uint64_t id, uint8_t liquidIdx) {
        auto liquid = std::make_unique<LiquidTemplate>();
        liquid->id = id;
        liquid->liquidIdx = liquidIdx;
        templateManager->registerLiquidTemplate(std::move(liquid), 0);
    }

    // Appends an entry, filled in by the caller, to the biome layer (created on first use).
    static BiomeLayerData& addEntry(uint64_t layerId, const std::function<void(BiomeLayerData&)>& fill) {
        if (chunkManager->getBiomeLayerById(layerId) == nullptr) {
            chunkManager->addBiomeLayer(layerId);
        }
        auto entry = std::make_unique<BiomeLayerData>();
        entry->noise = zeroNoise();
        fill(*entry);
        BiomeLayer* layer = chunkManager->getBiomeLayerById(layerId);
        layer->vec_layerData.push_back(std::move(entry));
        return *layer->vec_layerData.back();
    }

    // An entry placing noise lakes of the liquid and depth where its noise (0 unless
    // given, so 50 on the threshold's scale) reaches the threshold.
    static BiomeLayerData& addLakeEntry(uint64_t layerId, float threshold, uint64_t liquidId, int32_t depth) {
        return addEntry(layerId, [&](BiomeLayerData& entry) {
            entry.usesNoise = true;
            entry.placesNoiseLakes = true;
            entry.noiseThreshold = threshold;
            entry.lakeLiquidTemplateId = liquidId;
            entry.lakeDepth = depth;
        });
    }

    LogCapture log;
};
