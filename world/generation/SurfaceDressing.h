#pragma once
// The dressing of a new chunk's surface once its terrain, ore patches and reservoirs are
// in place: the special world objects its dominant biome allows, world decor (records the
// generation loop builds into buildings) and vegetation (entries of the chunk's
// vec_vegetation). Everything placed shares one placement tree, so nothing overlaps what
// was placed before it, and draws from the chunk's generator in a fixed order.
//
// Runs on the chunk's generation worker; reads the registered content and writes only
// the chunk and the records it takes from the spin-locked pools.
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "world/generation/TerrainHeights.h"
#include "world/generation/WorldDecorPlacement.h"

class DeterministicRandomWrapper;
struct BiomeLayer;
struct BiomeLayerData;
struct WorldDecorType;
struct chunk_t;

// At most this many vegetation kinds per chunk.
constexpr int32_t MAX_VEGETATION_KINDS_PER_CHUNK = 32;

struct SurfaceDressing {
    chunk_t* chunk = nullptr;
    // The chunk's resident terrain and the generation's per-column and per-block arrays.
    const uint8_t* terrain = nullptr;
    const int32_t* surfaceHeight = nullptr;
    const int32_t* surfaceBlockType = nullptr;
    const int32_t* columnBiome = nullptr;
    const uint8_t* liquidLevels = nullptr;
    // One per column (x + z * 32), so that the passes sample each column's sea and river
    // values once.
    std::vector<ColumnNoise>* columns = nullptr;
    int32_t dominantBiome = 0;
    DeterministicRandomWrapper* generator = nullptr;
    WorldDecorPlacer* placer = nullptr;
    ChunkPlacementTree* tree = nullptr;
    // Serials of the world decor records (shared with the decor on ore patches) and of
    // the special object records.
    uint64_t* worldDecorCounter = nullptr;
    uint64_t specialObjectCounter = 0;
    // Content that cannot be used as it stands is reported once per chunk.
    bool unplaceableFootprintReported = false;
    bool plantWithoutVariantsReported = false;
    // The weighted picks' candidates (a type and the layer entry that listed it) of one
    // layer for one kind of pick, listed once per chunk: they depend on nothing else.
    struct PickCandidates {
        const BiomeLayer* layer = nullptr;
        bool vegetation = false;
        bool submerged = false;
        std::vector<std::pair<const WorldDecorType*, const BiomeLayerData*>> list;
        // The weights of the list summed up to and including each entry, and whether
        // every weight is positive (the sums then rise from above 0).
        std::vector<int64_t> runningWeights;
        bool weightsPositive = true;
    };
    // A deque: a list stays where it is while a sub layer's pick lists its own.
    std::deque<PickCandidates> candidates;
};

// The instances of a decor type per chunk from its count range (fixed point): a hash of
// the chunk and the world seed, no draw. Never negative.
int32_t decorSpawnCount(const WorldDecorType& decorType, int32_t chunkX, int32_t chunkZ, uint64_t worldSeed);

// The passes in the order a generation runs them.
void placeSpecialWorldObjects(SurfaceDressing& dressing);
void placeColumnDecor(SurfaceDressing& dressing);
void placeLayerDecor(SurfaceDressing& dressing);
void placeVegetation(SurfaceDressing& dressing);
