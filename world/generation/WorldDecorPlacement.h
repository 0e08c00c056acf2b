#pragma once
// Placing world decor and special world objects in a chunk during its generation. Runs
// on the chunk's generation worker and touches only the chunk (its resident terrain and
// generation data), the placement tree of that generation and the spin-locked record
// pools.
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/QuadTree.h"

class DeterministicRandomWrapper;
struct BuildableObjectTemplate;
struct WorldDecorType;
struct chunk_t;

// What one generation has placed in its chunk, by box in world blocks: a quadtree node
// over the chunk's 32 x 32 block square. The boxes belong to the placed records, which
// outlive the tree.
using ChunkPlacementTree = QuadTreeNode<void>;
void initChunkPlacementTree(ChunkPlacementTree& tree, int32_t chunkX, int32_t chunkZ);

// Decor footprints are 1 to 32 blocks on x and z and at least 1 high; content whose
// (scaled) sizes fall outside is not placed.
bool isPlaceableFootprint(int64_t sizeX, int64_t sizeY, int64_t sizeZ);

// Whether a box in world blocks touches the start square, world blocks -9 to 9 on both x
// and z, where no decor stands.
bool touchesStartSquare(const AABB& box);

// Lists one world decor of the type in the chunk's generation data, with its box at
// local (x, y, z) and the sizes given, when every block of the box is empty and inside
// the chunk, every block under its footprint is ground the type may stand on, and the
// box is free in the tree (it is then inserted). The serial is ++counter and the yaw a
// draw when the type turns at random; both are spent once the ground has passed, also
// when the tree then refuses the box. A footprint outside isPlaceableFootprint is refused
// before anything is spent.
bool tryPlaceWorldDecor(chunk_t* chunk, const WorldDecorType& decorType, int32_t x, int32_t y, int32_t z,
                        int32_t sizeX, int32_t sizeY, int32_t sizeZ, uint64_t& counter, float scale,
                        DeterministicRandomWrapper& generator, ChunkPlacementTree& tree);

// Lists a special world object of the building template at local (x, y, z) with the
// sizes and orientation (0 to 3), like tryPlaceWorldDecor: every block of the box empty
// and in the chunk; under every footprint cell a block, which for a world-decor template
// must be ground of its decor type; the box free in the tree. The serial is ++counter
// once the ground has passed. Draws nothing.
bool placeSpecialObject(chunk_t* chunk, const BuildableObjectTemplate& building, int32_t x, int32_t y, int32_t z,
                        int32_t sizeX, int32_t sizeY, int32_t sizeZ, int32_t orientation, uint64_t& counter,
                        ChunkPlacementTree& tree);

// Offers random surface positions of a chunk for footprints: for each footprint one
// shuffled list of the columns where decor may stand (the spawn mask), built on first use
// in the chunk and consumed from its end, so that a footprint never gets the same
// position twice. The lists keep their storage from chunk to chunk. One per generation
// scratch record.
class WorldDecorPlacer {
public:
    struct Position {
        int32_t x = 0;
        int32_t y = 0;
        int32_t z = 0;
    };

    // Starts a chunk: per-column surface heights (0 to 255) and spawn mask, the tree of
    // what is placed, the chunk's generator and its world origin. Forgets every list.
    void reset(const int32_t* heightMap, const uint8_t* spawnMask, ChunkPlacementTree* tree,
               DeterministicRandomWrapper* generator, int32_t originX, int32_t originY, int32_t originZ);

    // The last listed position of the footprint (isPlaceableFootprint) whose box (one
    // block above the surface) the tree holds free, as a box in world blocks and a local
    // position; that position and the ones after it leave the list. False, and the list
    // emptied, when none is free. Inserts nothing into the tree.
    bool findPosition(int32_t sizeX, int32_t sizeY, int32_t sizeZ, AABB& worldBox, Position& localPos);

private:
    std::vector<Position>& candidates(int32_t sizeX, int32_t sizeZ);

    const int32_t* heightMap_ = nullptr;
    const uint8_t* spawnMask_ = nullptr;
    ChunkPlacementTree* tree_ = nullptr;
    DeterministicRandomWrapper* generator_ = nullptr;
    int32_t originX_ = 0;
    int32_t originY_ = 0;
    int32_t originZ_ = 0;
    // Footprint key (sizeZ | sizeX << 16) and its list; the first listsInUse_ belong to
    // the current chunk, the rest are storage kept for the next ones.
    std::vector<std::pair<uint32_t, std::vector<Position>>> lists_;
    size_t listsInUse_ = 0;
};
