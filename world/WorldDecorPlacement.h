#pragma once
// Placing world decor in a chunk during its generation. Runs on the chunk's generation
// worker and touches only the chunk (its resident terrain and generation data), the
// placement tree of that generation and the spin-locked record pool.
#include <cstdint>

#include "foundation/QuadTree.h"

class DeterministicRandomWrapper;
struct WorldDecorType;
struct chunk_t;

// What one generation has placed in its chunk, by box in world blocks: a quadtree node
// over the chunk's 32 x 32 block square. The boxes belong to the placed records, which
// outlive the tree.
using ChunkPlacementTree = QuadTreeNode<void>;
void initChunkPlacementTree(ChunkPlacementTree& tree, int32_t chunkX, int32_t chunkZ);

// Lists one world decor of the type in the chunk's generation data, with its box at
// local (x, y, z) and the sizes given, when every block of the box is empty and inside
// the chunk, every block under its footprint is ground the type may stand on, and the
// box is free in the tree (it is then inserted). The serial is ++counter and the yaw a
// draw when the type turns at random; both are spent once the ground has passed, also
// when the tree then refuses the box.
bool tryPlaceWorldDecor(chunk_t* chunk, const WorldDecorType& decorType, int32_t x, int32_t y, int32_t z,
                        int32_t sizeX, int32_t sizeY, int32_t sizeZ, uint64_t& counter, float scale,
                        DeterministicRandomWrapper& generator, ChunkPlacementTree& tree);
