/*
 * Tests a place for world decor and records it. A box must pass the chunk's bounds, the empty
 * space, the ground and then the overlap test in the placement tree; only then do the chunk's
 * generation data and the tree both receive it. The tree has to be set up by
 * initChunkPlacementTree for the same chunk first, because boxes are compared in world blocks.
 */
#include "world/WorldDecorPlacement.h"

#include "foundation/DeterministicRandom.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

void initChunkPlacementTree(ChunkPlacementTree& tree, int32_t chunkX, int32_t chunkZ) {
    tree = ChunkPlacementTree{};
    tree.init(worldBlockCoordinate(chunkX, 0), worldBlockCoordinate(chunkZ, 0), CHUNKSIZE_XZ, CHUNKSIZE_XZ);
}

bool tryPlaceWorldDecor(chunk_t* chunk, const WorldDecorType& decorType, int32_t x, int32_t y, int32_t z,
                        int32_t sizeX, int32_t sizeY, int32_t sizeZ, uint64_t& counter, float scale,
                        DeterministicRandomWrapper& generator, ChunkPlacementTree& tree) {
    // Summed in 64 bits so that a large size cannot overflow. The ends are exclusive: x 30 with
    // size 2 ends at 32 and fits, size 3 does not.
    const int64_t endX = static_cast<int64_t>(x) + sizeX;
    const int64_t endY = static_cast<int64_t>(y) + sizeY;
    const int64_t endZ = static_cast<int64_t>(z) + sizeZ;
    if (x < 0 || y < 0 || z < 0 || endX > CHUNKSIZE_XZ || endY > CHUNKSIZE_Y || endZ > CHUNKSIZE_XZ) {
        return false;
    }
    const uint8_t* terrain = chunks_getTerrainArray(chunk);
    for (int32_t by = y; by < endY; ++by) {
        for (int32_t bz = z; bz < endZ; ++bz) {
            for (int32_t bx = x; bx < endX; ++bx) {
                if (terrain[chunks_getBlockIdx(bx, by, bz)] != 0) {
                    return false;
                }
            }
        }
    }
    // The lowest layer has no block beneath it, and the ground test would read at y - 1.
    if (y < 1) {
        return false;
    }
    for (int32_t bz = z; bz < endZ; ++bz) {
        for (int32_t bx = x; bx < endX; ++bx) {
            const uint8_t ground = terrain[chunks_getBlockIdx(bx, y - 1, bz)];
            if (ground == 0 || (chunkManager->terrainTypeInfos[ground].decorMask & decorType.spawnMask) == 0) {
                return false;
            }
        }
    }

    // Acquired before the overlap test because the tested box lives in the record; a refusal must
    // give the record back.
    WorldDecorRecord* record = chunkManager->pool_worldDecorRecords->acquire();
    record->serial = ++counter;
    record->decorId = decorType.decorId;
    record->yawDegrees = decorType.randomYaw ? static_cast<int32_t>(generator.nextModulo(360)) : 0;
    record->scale = scale;
    record->box = AABB{};
    record->box.set(worldBlockCoordinate(chunk->chunkX, x), y, worldBlockCoordinate(chunk->chunkZ, z), sizeX, sizeY,
                    sizeZ);
    if (tree.findFirstOverlapping(record->box) != nullptr) {
        chunkManager->pool_worldDecorRecords->release(record);
        return false;
    }
    chunk->generationData->vec_worldDecorRecords.push_back(record);
    tree.insert(record, &record->box);
    return true;
}
