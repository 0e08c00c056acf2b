/*
 * Places decor and special objects in a chunk by writing records, not blocks. A candidate position
 * comes from WorldDecorPlacer, which shuffles the allowed columns per footprint and skips boxes
 * that overlap an entry of the placement tree. The two placement functions then test the terrain
 * itself, take a record from its pool, and list it only if the tree still holds its box free. The
 * tree is the shared state: both kinds of record go into it, so they keep clear of each other. It
 * must be initialised for the chunk first, and the placer reset before its first search. The start
 * square is a separate test that the placement functions do not make.
 */
#include "world/generation/WorldDecorPlacement.h"

#include <algorithm>

#include "foundation/DeterministicRandom.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

namespace {

// World blocks -9 to 9 on x and z stay free of decor.
constexpr int64_t START_SQUARE_MIN = -9;
constexpr int64_t START_SQUARE_MAX = 9;

// Every block of the box at local (x, y, z) lies in the chunk and is empty.
bool isFreeSpace(const uint8_t* terrain, int32_t x, int32_t y, int32_t z, int32_t sizeX, int32_t sizeY,
                 int32_t sizeZ) {
    // The ends are summed in 64 bits, so a large x plus size cannot wrap and slip past the bounds
    // test. An end equal to the chunk size still fits: x = 29 with sizeX = 3 ends at 32 and covers
    // 29 to 31.
    const int64_t endX = static_cast<int64_t>(x) + sizeX;
    const int64_t endY = static_cast<int64_t>(y) + sizeY;
    const int64_t endZ = static_cast<int64_t>(z) + sizeZ;
    if (x < 0 || y < 0 || z < 0 || endX > CHUNKSIZE_XZ || endY > CHUNKSIZE_Y || endZ > CHUNKSIZE_XZ) {
        return false;
    }
    for (int32_t by = y; by < endY; ++by) {
        for (int32_t bz = z; bz < endZ; ++bz) {
            for (int32_t bx = x; bx < endX; ++bx) {
                if (terrain[chunks_getBlockIdx(bx, by, bz)] != 0) {
                    return false;
                }
            }
        }
    }
    return true;
}

AABB worldBox(const chunk_t& chunk, int32_t x, int32_t y, int32_t z, int32_t sizeX, int32_t sizeY, int32_t sizeZ) {
    AABB box;
    box.set(worldBlockCoordinate(chunk.chunkX, x), y, worldBlockCoordinate(chunk.chunkZ, z), sizeX, sizeY, sizeZ);
    return box;
}

// The decor type a special world object of a world-decor template stands as; null when
// it has none.
const WorldDecorType* decorTypeOfBuilding(const BuildableObjectTemplate& building) {
    const auto found = chunkManager->map_decorTypesByBot.find(building.id);
    return found != chunkManager->map_decorTypesByBot.end() ? found->second : nullptr;
}

// A placed record whose box the tree holds free is listed and its box inserted; one that
// overlaps goes back to its pool.
template <typename Record>
bool keepUnlessOverlapping(Record* record, ObjectPool<Record>& pool, std::vector<Record*>& list,
                           ChunkPlacementTree& tree) {
    // The test has to come before the insert, or the record would be found overlapping itself.
    if (tree.findFirstOverlapping(record->box) != nullptr) {
        pool.release(record);
        return false;
    }
    list.push_back(record);
    tree.insert(record, &record->box);
    return true;
}

}  // namespace

void initChunkPlacementTree(ChunkPlacementTree& tree, int32_t chunkX, int32_t chunkZ) {
    // Starting from a fresh tree drops the entries of an earlier chunk. The square is given in
    // world coordinates, as are the boxes that are tested against it.
    tree = ChunkPlacementTree{};
    tree.init(worldBlockCoordinate(chunkX, 0), worldBlockCoordinate(chunkZ, 0), CHUNKSIZE_XZ, CHUNKSIZE_XZ);
}

bool isPlaceableFootprint(int64_t sizeX, int64_t sizeY, int64_t sizeZ) {
    return sizeX >= 1 && sizeX <= CHUNKSIZE_XZ && sizeZ >= 1 && sizeZ <= CHUNKSIZE_XZ && sizeY >= 1 &&
           sizeY <= CHUNKSIZE_Y;
}

// Both ends count as touching. With box.x = -12, a width of 3 ends at block -10 and stays clear on
// x, while a width of 4 ends at -9 and touches if z does too. The sums are 64-bit because a box
// near the int32 limit would overflow.
bool touchesStartSquare(const AABB& box) {
    // The last block of the box is one before its end corner.
    const int64_t lastX = static_cast<int64_t>(box.x) + box.wx - 1;
    const int64_t lastZ = static_cast<int64_t>(box.z) + box.wz - 1;
    return lastX >= START_SQUARE_MIN && box.x <= START_SQUARE_MAX && lastZ >= START_SQUARE_MIN &&
           box.z <= START_SQUARE_MAX;
}

bool tryPlaceWorldDecor(chunk_t* chunk, const WorldDecorType& decorType, int32_t x, int32_t y, int32_t z,
                        int32_t sizeX, int32_t sizeY, int32_t sizeZ, uint64_t& counter, float scale,
                        DeterministicRandomWrapper& generator, ChunkPlacementTree& tree) {
    // An empty box would pass every test below and stand nowhere.
    if (!isPlaceableFootprint(sizeX, sizeY, sizeZ)) {
        return false;
    }
    const uint8_t* terrain = chunks_getTerrainArray(chunk);
    // isFreeSpace accepts y = 0, but the ground loop below reads the block at y - 1, so a box on
    // the lowest level has to be refused first.
    if (!isFreeSpace(terrain, x, y, z, sizeX, sizeY, sizeZ) || y < 1) {
        return false;
    }
    for (int32_t bz = z; bz < z + sizeZ; ++bz) {
        for (int32_t bx = x; bx < x + sizeX; ++bx) {
            const uint8_t ground = terrain[chunks_getBlockIdx(bx, y - 1, bz)];
            // Every column under the box needs solid ground that shares at least one bit with the
            // spawn mask: masks 6 and 4 share bit 4 and pass, 6 and 1 do not. A single bad column
            // refuses the whole box.
            if (ground == 0 || (chunkManager->terrainTypeInfos[ground].decorMask & decorType.spawnMask) == 0) {
                return false;
            }
        }
    }

    // From here on a refusal leaves traces: the serial is used up and a random yaw is drawn even
    // when the overlap test then rejects the record. Serials can therefore have gaps, and moving
    // the overlap test earlier would shift the random numbers drawn afterwards.
    WorldDecorRecord* record = chunkManager->pool_worldDecorRecords->acquire();
    record->serial = ++counter;
    record->decorId = decorType.decorId;
    record->yawDegrees = decorType.randomYaw ? static_cast<int32_t>(generator.nextModulo(360)) : 0;
    record->scale = scale;
    record->box = worldBox(*chunk, x, y, z, sizeX, sizeY, sizeZ);
    return keepUnlessOverlapping(record, *chunkManager->pool_worldDecorRecords,
                                 chunk->generationData->vec_worldDecorRecords, tree);
}

bool placeSpecialObject(chunk_t* chunk, const BuildableObjectTemplate& building, int32_t x, int32_t y, int32_t z,
                        int32_t sizeX, int32_t sizeY, int32_t sizeZ, int32_t orientation, uint64_t& counter,
                        ChunkPlacementTree& tree) {
    if (!isPlaceableFootprint(sizeX, sizeY, sizeZ)) {
        return false;
    }
    const uint8_t* terrain = chunks_getTerrainArray(chunk);
    if (!isFreeSpace(terrain, x, y, z, sizeX, sizeY, sizeZ) || y < 1) {
        return false;
    }
    // Looked up once, ahead of the loop. A world-decor template without a decor type is refused at
    // its first column; other type codes need only non-empty ground.
    const WorldDecorType* decorType =
        building.typeCode == BuildableTypeCode::WORLD_DECOR ? decorTypeOfBuilding(building) : nullptr;
    for (int32_t bz = z; bz < z + sizeZ; ++bz) {
        for (int32_t bx = x; bx < x + sizeX; ++bx) {
            const uint8_t ground = terrain[chunks_getBlockIdx(bx, y - 1, bz)];
            if (ground == 0) {
                return false;
            }
            if (building.typeCode == BuildableTypeCode::WORLD_DECOR &&
                (decorType == nullptr ||
                 (chunkManager->terrainTypeInfos[ground].decorMask & decorType->spawnMask) == 0)) {
                return false;
            }
        }
    }

    SpecialObjectRecord* record = chunkManager->pool_specialObjectRecords->acquire();
    record->serial = ++counter;
    record->botId = building.id;
    record->box = worldBox(*chunk, x, y, z, sizeX, sizeY, sizeZ);
    record->orientation = orientation;
    return keepUnlessOverlapping(record, *chunkManager->pool_specialObjectRecords,
                                 chunk->generationData->vec_specialObjectRecords, tree);
}

void WorldDecorPlacer::reset(const int32_t* heightMap, const uint8_t* spawnMask, ChunkPlacementTree* tree,
                             DeterministicRandomWrapper* generator, int32_t originX, int32_t originY,
                             int32_t originZ) {
    quor_assert(heightMap != nullptr);
    quor_assert(spawnMask != nullptr);
    quor_assert(tree != nullptr);
    quor_assert(generator != nullptr);
    // Heights must lie inside the chunk, since a candidate's y is the height plus one.
    for (uint32_t column = 0; column < CHUNK_COLUMN_COUNT; ++column) {
        quor_assert(heightMap[column] >= 0);
        quor_assert(heightMap[column] < CHUNKSIZE_Y);
    }
    // Only the pointers are kept, so the arrays, tree and generator must outlive the searches that
    // follow.
    heightMap_ = heightMap;
    spawnMask_ = spawnMask;
    tree_ = tree;
    generator_ = generator;
    originX_ = originX;
    originY_ = originY;
    originZ_ = originZ;
    // The old lists stay allocated and are refilled as footprints come up again.
    listsInUse_ = 0;
}

std::vector<WorldDecorPlacer::Position>& WorldDecorPlacer::candidates(int32_t sizeX, int32_t sizeZ) {
    // Sizes are at most 32, so the halves cannot collide: 3 by 5 gives 3 * 65536 + 5 = 196613.
    // Height is not part of the key, so objects of different height share one list and use up the
    // same positions.
    const uint32_t key = static_cast<uint32_t>(sizeZ) | (static_cast<uint32_t>(sizeX) << 16);
    for (size_t i = 0; i < listsInUse_; ++i) {
        if (lists_[i].first == key) {
            return lists_[i].second;
        }
    }
    if (listsInUse_ == lists_.size()) {
        lists_.emplace_back();
    }
    auto& [listKey, list] = lists_[listsInUse_++];
    listKey = key;
    list.clear();
    // For a size of 3 the starts run from 0 to 28, which leaves the last row and column uncovered;
    // a size of 32 gets no candidates. Only the corner column's mask and height are read here, not
    // the rest of the footprint.
    for (int32_t z = 0; z <= CHUNKSIZE_XZ - 1 - sizeZ; ++z) {
        for (int32_t x = 0; x <= CHUNKSIZE_XZ - 1 - sizeX; ++x) {
            const auto column = static_cast<size_t>(x + z * CHUNKSIZE_XZ);
            if (spawnMask_[column] != 0) {
                list.push_back({x, heightMap_[column] + 1, z});
            }
        }
    }
    const uint64_t count = list.size();
    // One number is drawn per candidate when a footprint is first asked for after a reset. The
    // order of requests thus decides the result, and a different swap scheme would change the
    // placements for the same seed. An empty list draws nothing.
    for (uint64_t j = 0; j < count; ++j) {
        std::swap(list[j], list[generator_->nextModulo(count)]);
    }
    return list;
}

bool WorldDecorPlacer::findPosition(int32_t sizeX, int32_t sizeY, int32_t sizeZ, AABB& worldBox, Position& localPos) {
    quor_assert(sizeX > 0);
    quor_assert(sizeX <= CHUNKSIZE_XZ);
    quor_assert(sizeY > 0);
    quor_assert(sizeZ > 0);
    quor_assert(sizeZ <= CHUNKSIZE_XZ);
    // Also refuses a sizeY above the chunk height, which the assertions let through.
    if (!isPlaceableFootprint(sizeX, sizeY, sizeZ)) {
        return false;
    }
    std::vector<Position>& list = candidates(sizeX, sizeZ);
    // Taken from the shuffled end, so dropping used entries is a plain shrink.
    for (size_t n = list.size(); n-- > 0;) {
        const Position& candidate = list[n];
        AABB box;
        box.set(static_cast<int32_t>(static_cast<uint32_t>(originX_) + static_cast<uint32_t>(candidate.x)),
                originY_ + candidate.y,
                static_cast<int32_t>(static_cast<uint32_t>(originZ_) + static_cast<uint32_t>(candidate.z)), sizeX,
                sizeY, sizeZ);
        if (tree_->findFirstOverlapping(box) == nullptr) {
            worldBox = box;
            localPos = candidate;
            // Drops the position found together with those rejected after it: if 9 and 8 of ten
            // overlap and 7 is free, entries 0 to 6 remain. The candidate is a reference into the
            // list, so it is copied out before this. The tree is not changed here; a position is
            // not offered again for this footprint until a reset, even if the caller fails to
            // place there.
            list.resize(n);
            return true;
        }
    }
    list.clear();
    return false;
}
