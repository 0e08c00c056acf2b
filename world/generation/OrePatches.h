#pragma once
// Ore patches and reservoirs carved into a new chunk from the records its long chunk
// planned: ellipsoids of an ore's block whose blocks carry a yield, and ellipsoids of a
// reservoir's block whose content the reservoir holds. Each object claims a box; an
// object whose box overlaps one claimed before in the chunk is not made, so objects of
// one chunk never share blocks.
//
// Runs on the chunk's generation worker: touches only that chunk, the generation's
// arrays and the chunk manager's spin-locked pools, and reads the registered types.
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"
#include "world/generation/WorldDecorPlacement.h"

class DeterministicRandomWrapper;
struct OreType;
struct ReservoirType;
struct chunk_t;

// The claim box of an ore patch around its centre: each radius raised to at least 3, a
// margin of two blocks below the minimum corner, none above. Radius x (and so on):
// minimum x - rx - 2, size 2rx + 2.
AABB oreClaimBox(int32_t x, int32_t y, int32_t z, int32_t rx, int32_t ry, int32_t rz);
// The same box of a reservoir, without raising the radii.
AABB reservoirClaimBox(int32_t x, int32_t y, int32_t z, int32_t rx, int32_t ry, int32_t rz);

// What the ore patches and reservoirs of one chunk's generation share: the chunk with its
// resident terrain, the chunk's generator, the generation's per-column surface heights
// (y of each column's highest block) and per-block liquid arrays, the boxes claimed so
// far (local coordinates), and the tree and serial counter of the world decor placed on
// surface patches.
struct DepositPlacement {
    chunk_t* chunk = nullptr;
    DeterministicRandomWrapper* generator = nullptr;
    const int32_t* surfaceHeight = nullptr;
    uint8_t* liquidTypes = nullptr;
    uint8_t* liquidLevels = nullptr;
    std::vector<AABB>* reservedBoxes = nullptr;
    ChunkPlacementTree* placementTree = nullptr;
    uint64_t* worldDecorCounter = nullptr;
};

// Carves an ore patch centred at local (localX, y, localZ) with the radii, and lists it
// in the chunk with its claim box. A surface patch only replaces terrain. A radius of 0
// is taken as 1 (it would divide by zero). False, with a warning, when the box is taken
// (before any draw) or when no block could be set (the patch and its box are dropped).
bool chunks_createOrePatch(DepositPlacement& at, int32_t localX, int32_t y, int32_t localZ, int32_t rx, int32_t ry,
                           int32_t rz, const OreType& oreType, bool isSurface, uint64_t id,
                           uint8_t miningLayerHardness);

// Carves a reservoir the same way (without random shape), its content drawn from the
// type. False, with a warning, when the box is taken or no block was placed.
bool chunks_createReservoir(DepositPlacement& at, int32_t localX, int32_t y, int32_t localZ, int32_t rx, int32_t ry,
                            int32_t rz, const ReservoirType& reservoirType, bool isSurface, uint64_t id,
                            uint8_t miningLayerHardness);
