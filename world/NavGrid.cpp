/*
 * Finds the shortest walk from a start cell to the nearest target cell in a small 3-D byte array.
 * navGrid_fillFromTerrain turns loaded terrain into cell values, and navGrid_dijkstra then
 * searches that array, which stays the caller's. The search state lives in the one shared NavGrid,
 * so navGrid_initialize has to run before a search. beginSearch recycles the nodes of the previous
 * search, so a caller must finish reading a path before it starts another.
 */
#include "world/NavGrid.h"

#include "foundation/Log.h"
#include "world/ChunkManager.h"

// Owned by navGrid_initialize and navGrid_cleanup. While it is null navGrid_dijkstra logs and
// returns false; navGrid_fillFromTerrain does not use it.
NavGrid* navGrid = nullptr;

namespace {

bool insideArray(const Int3& cell, const Int3& dims) {
    return cell.x >= 0 && cell.y >= 0 && cell.z >= 0 && cell.x < dims.x && cell.y < dims.y && cell.z < dims.z;
}

// x varies fastest, then z, then y. With dims (4, 3, 5), cell (1, 2, 3) lies at 1 + 3 * 4 + 2 * 4
// * 5 = 53, and the last cell (3, 2, 4) at 59, one below the 60 cells.
int32_t cellIndex(const Int3& cell, const Int3& dims) {
    return cell.x + cell.z * dims.x + cell.y * dims.x * dims.z;
}

// Positive dimensions whose cells an i32 index reaches.
bool dimensionsAreSound(const Int3& dims) {
    return dims.x > 0 && dims.y > 0 && dims.z > 0 &&
           static_cast<int64_t>(dims.x) * dims.y * dims.z <= static_cast<int64_t>(INT32_MAX);
}

// The value a terrain byte gives a nav cell that is not blocked yet.
uint8_t navValueOfBlock(uint8_t block, uint8_t current) {
    if (block == 0) {
        return current;
    }
    // Building-part values are answered before the lookup below, which is for terrain types.
    // chunkManager cannot be null at that lookup, because the byte came from a chunk it found.
    if (block >= BUILDING_PART_ARRAY_IDX_START) {
        return NAV_CELL_BLOCKED;
    }
    return (chunkManager->terrainTypeInfos[block].flags & 1) != 0 ? NAV_CELL_TARGET : NAV_CELL_BLOCKED;
}

}  // namespace

// Setting nodesInUse_ back to 0 makes createNode overwrite the old nodes, so the containers that
// point at them have to be emptied in the same step.
void NavGrid::beginSearch(size_t cellCount) {
    visited.assign(cellCount, false);
    list_open.clear();
    vec_openByCell.assign(cellCount, nullptr);
    list_results.clear();
    nodesInUse_ = 0;
}

NavNode* NavGrid::createNode(const Int3& cell, int32_t cellIdx, NavNode* parent, int32_t cost) {
    // A batch is added only when the existing ones are full: with one batch and 1024 nodes in use,
    // the next node is slot 0 of batch 1. Growing the vector moves the batch pointers but not the
    // nodes, so parent links and queued pointers stay valid.
    if (nodesInUse_ == nodeBatches_.size() * NODE_BATCH) {
        nodeBatches_.push_back(std::make_unique<NavNode[]>(NODE_BATCH));
    }
    NavNode* node = &nodeBatches_[nodesInUse_ / NODE_BATCH][nodesInUse_ % NODE_BATCH];
    ++nodesInUse_;
    *node = NavNode{cell.x, cell.y, cell.z, cellIdx, parent, cost};
    return node;
}

void navGrid_initialize() {
    // A repeated call replaces the grid, which ends the life of the nodes the old one handed out.
    delete navGrid;
    navGrid = new NavGrid();
}

void navGrid_cleanup() {
    delete navGrid;
    navGrid = nullptr;
}

void navGrid_fillFromTerrain(uint8_t* navArray, const Int3& dims, const Int3& origin) {
    if (navArray == nullptr || !dimensionsAreSound(dims)) {
        quorAssertFailed("navArray != nullptr && dimensionsAreSound(dims)");
        return;
    }
    // The last chunk's terrain is remembered, since neighbouring cells mostly share a chunk; a
    // chunk that was not found is remembered as null in the same way. The flag forces a lookup for
    // the first cell even if its chunk id equals the initial 0.
    bool chunkLookedUp = false;
    uint64_t lastChunkId = 0;
    const uint8_t* terrain = nullptr;
    for (int32_t x = 0; x < dims.x; ++x) {
        for (int32_t y = 0; y < dims.y; ++y) {
            for (int32_t z = 0; z < dims.z; ++z) {
                uint8_t& cell = navArray[cellIndex({x, y, z}, dims)];
                if (cell == NAV_CELL_BLOCKED) {
                    continue;
                }
                // The sums are 64-bit so that an origin near the edge of the int32 range cannot
                // wrap: 2147483647 + 1 becomes 2147483648, fails the range test and blocks the
                // cell.
                const int64_t worldX = static_cast<int64_t>(origin.x) + x;
                const int64_t worldY = static_cast<int64_t>(origin.y) + y;
                const int64_t worldZ = static_cast<int64_t>(origin.z) + z;
                if (worldY < 0 || worldY >= CHUNKSIZE_Y || worldX < INT32_MIN || worldX > INT32_MAX ||
                    worldZ < INT32_MIN || worldZ > INT32_MAX) {
                    cell = NAV_CELL_BLOCKED;
                    continue;
                }
                const auto blockX = static_cast<int32_t>(worldX);
                const auto blockZ = static_cast<int32_t>(worldZ);
                const uint64_t chunkId = chunkIdOfBlock(blockX, blockZ);
                if (!chunkLookedUp || chunkId != lastChunkId) {
                    chunkLookedUp = true;
                    lastChunkId = chunkId;
                    chunk_t* chunk = chunkManager != nullptr ? chunkManager->findChunk(chunkId) : nullptr;
                    terrain = chunk != nullptr ? chunks_getTerrainArray(chunk) : nullptr;
                }
                if (terrain == nullptr) {
                    cell = NAV_CELL_BLOCKED;
                    continue;
                }
                // A chunk is 32 x 32 blocks per layer, 1024 blocks a layer. Masking with 31 also
                // gives the right local position for negative coordinates: world (-1, 2, 33) gives
                // 31 + 1 * 32 + 2 * 1024 = 2111.
                const uint32_t blockIdx =
                    static_cast<uint32_t>(blockX & 31) + static_cast<uint32_t>(blockZ & 31) * 32 +
                    static_cast<uint32_t>(worldY) * 1024;
                cell = navValueOfBlock(terrain[blockIdx], cell);
            }
        }
    }
}

bool navGrid_dijkstra(const uint8_t* navArray, const Int3& dims, const Int3& start, int32_t* pathLength) {
    if (navGrid == nullptr) {
        logError("navGrid_dijkstra: the navigation grid is not initialised");
        return false;
    }
    // The checks come before beginSearch, so a refused call leaves the previous search's result in
    // place.
    if (navArray == nullptr || pathLength == nullptr || !dimensionsAreSound(dims) || !insideArray(start, dims)) {
        quorAssertFailed("navArray != nullptr && pathLength != nullptr && insideArray(start, dims)");
        return false;
    }
    NavGrid& grid = *navGrid;
    grid.beginSearch(static_cast<size_t>(dims.x) * static_cast<size_t>(dims.y) * static_cast<size_t>(dims.z));
    NavNode* startNode = grid.createNode(start, cellIndex(start, dims), nullptr, 0);
    grid.list_open.push_back(startNode);
    grid.vec_openByCell[static_cast<size_t>(startNode->cellIdx)] = startNode;

    static constexpr int32_t NEIGHBOURS[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    while (!grid.list_open.empty()) {
        // Steps cost 1 and nodes leave in the order they were found, so costs never decrease from
        // one node to the next. That is why the first target taken from the front is a nearest
        // one. A start cell that is itself a target ends the search at once with a path length of
        // 1.
        NavNode* node = grid.list_open.front();
        grid.list_open.pop_front();
        // A cell is undiscovered, open or visited. Clearing its open slot and setting its visited
        // bit together keep it from entering the queue a second time.
        grid.vec_openByCell[static_cast<size_t>(node->cellIdx)] = nullptr;
        grid.visited[static_cast<size_t>(node->cellIdx)] = true;
        if (navArray[node->cellIdx] == NAV_CELL_TARGET) {
            *pathLength = node->cost + 1;
            grid.list_results.push_back(node);
            return true;
        }
        for (const auto& step : NEIGHBOURS) {
            const Int3 neighbour{node->x + step[0], node->y + step[1], node->z + step[2]};
            // The bounds test must precede cellIndex: x = -1 would otherwise yield the index of a
            // different cell or a negative one.
            if (!insideArray(neighbour, dims)) {
                continue;
            }
            const int32_t neighbourIdx = cellIndex(neighbour, dims);
            if (navArray[neighbourIdx] == NAV_CELL_BLOCKED || grid.visited[static_cast<size_t>(neighbourIdx)]) {
                continue;
            }
            const int32_t cost = node->cost + 1;
            NavNode*& open = grid.vec_openByCell[static_cast<size_t>(neighbourIdx)];
            if (open == nullptr) {
                open = grid.createNode(neighbour, neighbourIdx, node, cost);
                grid.list_open.push_back(open);
            } else if (open->cost > cost) {
                open->parent = node;
                open->cost = cost;
            }
        }
    }
    // The queue ran dry, so no target can be reached from the start, and list_results is still
    // empty from beginSearch.
    return false;
}
