#pragma once
// The biome of a column and what the biome layers make of a column: noise lakes,
// sub-biome patches that keep vegetation and world decor away, and terrain variants.
// Pure functions of position like the heights (TerrainHeights.h): they read the
// registered biomes, biome layers and liquid templates, keep no state and give the same
// bits on every thread.
//
// Queries about a layer take a biome index and a layer id: the biome's base layer when
// the index is 0 or more, the layer with the id when it is -1. Sub layers are followed
// at most MAX_SUB_LAYER_DEPTH deep, so content whose layers name each other in a
// circle is logged instead of recursing without end.
#include <cstdint>

#include "world/generation/TerrainHeights.h"

struct BiomeLayer;
struct BiomeLayerData;

constexpr int32_t MAX_SUB_LAYER_DEPTH = 16;
// Lakes fill only land this high.
constexpr int32_t LAKE_MIN_LAND_HEIGHT = 128;
constexpr int32_t LAKE_MAX_LAND_HEIGHT = 131;

// The index into the chunk manager's biome table; 0 when no biome matches.
int32_t getBiomeIndex(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t localZ);
// The same for a column whose surface height is already known.
int32_t getBiomeIndex(const ColumnNoise& column, int32_t surfaceHeight);

// A noise lake at a column: its depth in blocks, its liquid and how far into the lake's
// edge the column lies (1 inside, falling to 0 at the edge).
struct NoiseLake {
    int32_t depth = 0;
    uint8_t liquidIdx = 0;
    float factor = 1.0f;
};

// Whether an entry of the layer places a noise lake at the column; the last matching
// entry fills lake. An unknown layer or lake liquid is logged and answers false.
bool chunks_checkForNoiseBasedLiquidPlacement(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t localZ,
                                              int32_t biomeIndex, uint64_t layerId, NoiseLake& lake);
bool chunks_checkForNoiseBasedLiquidPlacement(const ColumnNoise& column, int32_t biomeIndex, uint64_t layerId,
                                              NoiseLake& lake);
// The same for a layer already looked up.
bool chunks_checkForNoiseBasedLiquidPlacement(const ColumnNoise& column, const BiomeLayer& layer, NoiseLake& lake);
// The surface of a column that a lake covers: below the sea level by the lake's depth at
// the column, at least one block.
int32_t lakeSurfaceHeight(const NoiseLake& lake);

// Whether a sub-biome patch of the layer (with id layerId) covers the column, so that the
// layer places no vegetation (forVegetation) or world decor (forWorldDecor) there. Never
// in the sea or a river. y is not read.
bool isSubLayerOverride(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t y, int32_t localZ, uint64_t layerId,
                        bool forVegetation, bool forWorldDecor);
// The same for a layer already looked up, with the column's noise values sampled at most
// once over several queries.
bool isSubLayerOverride(ColumnNoise& column, const BiomeLayer& layer, bool forVegetation, bool forWorldDecor);

// A layer entry's noise at the column, normalised with range 0.9 and times 100: the value
// its noiseThreshold is compared with.
float biomeLayerEntryNoise(const BiomeLayerData& entry, const ColumnNoise& column);

// The terrain variant entry whose blocks replace the base terrain of the column, or null.
// Away from the origin there is none in mountains, the sea and rivers. The height is not
// read.
const BiomeLayerData* getColumnTerrainVariant(int32_t chunkX, int32_t chunkZ, int32_t localX, int32_t height,
                                              int32_t localZ, int32_t biomeIndex, uint64_t layerId);
const BiomeLayerData* getColumnTerrainVariant(ColumnNoise& column, int32_t biomeIndex, uint64_t layerId);
const BiomeLayerData* getColumnTerrainVariant(ColumnNoise& column, const BiomeLayer& layer);

// The surface height at a world column with noise lakes applied (outside the 64 x 64
// blocks around the origin).
int32_t getHeightValueAtWorldPos(int32_t x, int32_t z);
