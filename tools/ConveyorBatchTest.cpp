/*
 * Lays belts block by block over existing terrain and fills them with an item. The caller turns a
 * direction into a Heading and a point into a start block, then spawn runs the rows on both sides
 * and the centre row last. Each row follows the ground from belt to belt and ends at the first
 * chunk that is absent or not shown, at a site that does not fit the world, or at the edge of the
 * block range. Only the buildings placed in the world outlast a call.
 */
#include "tools/ConveyorBatchTest.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "belts/ConveyorEntity.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildingOfKind.h"
#include "foundation/ChunkConstants.h"
#include "foundation/Log.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

namespace ConveyorBatchTest {
namespace {

chunk_t* chunkOfBatchBlock(const Int3& block) {
    return chunkManager->findChunk(chunkIdOfBlock(block.x, block.z));
}

bool chunkShown(const chunk_t* chunk) {
    return chunk != nullptr && chunk->isVisible == 1;
}

bool terrainEmptyAt(chunk_t* chunk, const Int3& block) {
    // Masking with 31 gives the column inside the chunk for negative coordinates too: x -1 becomes
    // 31, x 33 becomes 1.
    const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(block.x & 31), static_cast<uint32_t>(block.y),
                                                 static_cast<uint32_t>(block.z & 31));
    return chunks_getTerrainArray(chunk)[blockIdx] == 0;
}

// Down to the lowest empty block above ground from an empty block, up to the first empty
// one (at most 255) from a filled one.
void findSurface(chunk_t* chunk, Int3& block) {
    if (terrainEmptyAt(chunk, block)) {
        // The test for y above 0 comes first, so the block below is not read at the world's
        // bottom.
        while (block.y > 0 && terrainEmptyAt(chunk, {block.x, block.y - 1, block.z})) {
            --block.y;
        }
        return;
    }
    while (block.y < CHUNKSIZE_Y - 1 && !terrainEmptyAt(chunk, block)) {
        ++block.y;
    }
}

// Moves the block by a unit step; false, leaving it, where the step would leave the
// 32-bit block range (no chunk lies beyond it).
bool stepWithinBlockRange(Int3& block, const Int3& by) {
    // Added in 64 bits so that a step past the largest 32-bit coordinate is seen instead of
    // overflowing.
    const int64_t x = int64_t{block.x} + by.x;
    const int64_t z = int64_t{block.z} + by.z;
    if (x < INT32_MIN || x > INT32_MAX || z < INT32_MIN || z > INT32_MAX) {
        return false;
    }
    block.x = static_cast<int32_t>(x);
    block.z = static_cast<int32_t>(z);
    return true;
}

int32_t spawnRow(BuildableObjectTemplate& tmpl, Int3 position, const Heading& heading, ItemTemplate* item) {
    const Int3 size = BuildingManager::rotatedSize(tmpl, heading.orientation, Quaternion{});
    int32_t placed = 0;
    for (chunk_t* chunk = chunkOfBatchBlock(position); chunkShown(chunk); chunk = chunkOfBatchBlock(position)) {
        // position keeps its y from belt to belt, so each search starts at the height of the
        // previous belt and the row climbs or descends with the ground.
        findSurface(chunk, position);
        // The next step would leave the 32-bit block range before any chunk runs out there.
        if (!BuildingManager::placementFitsWorld("BenchmarkFactorySpawning_spawnBatchTest", position, size,
                                                 heading.orientation, tmpl)) {
            break;
        }
        BuildableEntity* built =
            buildingManager->constructBuildable(position, tmpl, 0, heading.orientation, Quaternion{}, 0, 0);
        // A building that is no conveyor, or a call without an item, skips the filling; otherwise
        // the belt takes items until it refuses one.
        if (ConveyorEntity* conveyor = buildingOfKind<ConveyorEntity>(built); conveyor != nullptr && item != nullptr) {
            while (conveyor->beltLoaderInterface.tryAddItem(item)) {
            }
        }
        ++placed;
        if (!stepWithinBlockRange(position, heading.beltStep)) {
            break;
        }
    }
    return placed;
}

int32_t spawnSide(BuildableObjectTemplate& tmpl, Int3 start, const Int3& sideStep, int32_t rowLimit,
                  const Heading& heading, ItemTemplate* item) {
    int32_t placed = 0;
    for (chunk_t* chunk = chunkOfBatchBlock(start); chunkShown(chunk) && rowLimit > 0;
         chunk = chunkOfBatchBlock(start)) {
        // The row works on its own copy of start, so the next row begins its surface search at the
        // original height again, not where this row ended.
        placed += spawnRow(tmpl, start, heading, item);
        --rowLimit;
        if (!stepWithinBlockRange(start, sideStep)) {
            break;
        }
    }
    return placed;
}

// Inside the 32-bit block range once truncated toward zero.
bool truncatesToBlock(float value) {
    // Compared as doubles, which hold both limits exactly: -2147483648.0 passes, 2147483648.0 does
    // not.
    return std::isfinite(value) && static_cast<double>(value) > -2147483649.0 &&
           static_cast<double>(value) < 2147483648.0;
}

}  // namespace

Heading headingOf(const Float3& direction) {
    // For example (3, 0, -2) gives belts along +x with orientation 0 and rows towards +z. A tie
    // such as (1, 0, 1) goes to the z axis, and a zero direction ends at -z with orientation 1.
    if (std::fabs(direction.x) > std::fabs(direction.z)) {
        return direction.x >= 0.0f ? Heading{{1, 0, 0}, 0, {0, 0, 1}} : Heading{{-1, 0, 0}, 2, {0, 0, -1}};
    }
    return direction.z > 0.0f ? Heading{{0, 0, 1}, 3, {1, 0, 0}} : Heading{{0, 0, -1}, 1, {-1, 0, 0}};
}

bool startBlockOf(const Float3& start, Int3& block) {
    // An infinite y is accepted because the clamp below brings it into range; a NaN would pass
    // through the clamp and has no integer value.
    if (!truncatesToBlock(start.x) || !truncatesToBlock(start.z) || std::isnan(start.y)) {
        logError("BenchmarkFactorySpawning_spawnBatchTest: start ({}, {}, {}) is no block of the world", start.x,
                 start.y, start.z);
        return false;
    }
    block.x = static_cast<int32_t>(start.x);
    block.z = static_cast<int32_t>(start.z);
    // Clamped as a float first: a height far outside the world truncates to nothing.
    const float y = std::clamp(start.y + 0.5f, 0.0f, static_cast<float>(CHUNKSIZE_Y - 1));
    // A y of 64.6 becomes 65.1 and gives block 65; 64.4 gives 64.
    block.y = static_cast<int32_t>(y);
    return true;
}

int32_t spawn(BuildableObjectTemplate& tmpl, const Int3& start, const Heading& heading, int32_t rowLimit,
              ItemTemplate* item) {
    const Int3 otherSide{-heading.sideStep.x, -heading.sideStep.y, -heading.sideStep.z};
    int32_t placed = 0;
    // Each side starts one step away from the centre, so the centre row is laid only once. A
    // rowLimit of 2 gives at most 2 + 2 + 1 = 5 rows.
    for (const Int3& side : {heading.sideStep, otherSide}) {
        Int3 first = start;
        if (stepWithinBlockRange(first, side)) {
            placed += spawnSide(tmpl, first, side, rowLimit, heading, item);
        }
    }
    placed += spawnRow(tmpl, start, heading, item);
    return placed;
}

}  // namespace ConveyorBatchTest
