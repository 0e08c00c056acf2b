// The navigation grid: the search over small hand-made arrays, and the fill from chunks
// put into the chunk maps (the library's objects are linked into this test).
#include <gtest/gtest.h>

#include <vector>

#include "support/LogCapture.h"
#include "tests/world/ChunkTestSupport.h"
#include "world/NavGrid.h"

namespace {

constexpr uint8_t X = NAV_CELL_BLOCKED;
constexpr uint8_t T = NAV_CELL_TARGET;

// A nav array of the given dimensions, every cell holding one value.
struct NavArray {
    Int3 dims;
    std::vector<uint8_t> cells;

    NavArray(Int3 dimensions, uint8_t value)
        : dims(dimensions), cells(static_cast<size_t>(dims.x * dims.y * dims.z), value) {}

    uint8_t& at(int32_t x, int32_t y, int32_t z) {
        return cells[static_cast<size_t>(x + z * dims.x + y * dims.x * dims.z)];
    }
};

// The reached node's chain back to the start, as positions, target first.
std::vector<Int3> pathOfResult() {
    std::vector<Int3> path;
    for (const NavNode* node = navGrid->list_results.at(0); node != nullptr; node = node->parent) {
        path.push_back({node->x, node->y, node->z});
    }
    return path;
}

class NavGridSearch : public testing::Test {
protected:
    void SetUp() override { navGrid_initialize(); }
    void TearDown() override { navGrid_cleanup(); }
};

TEST_F(NavGridSearch, NearestTargetGivesThePathLengthAndTheParentChain) {
    // Targets three and five steps from the start along x.
    NavArray nav({10, 1, 1}, 0);
    nav.at(8, 0, 0) = T;
    nav.at(0, 0, 0) = T;
    int32_t pathLength = -1;
    ASSERT_TRUE(navGrid_dijkstra(nav.cells.data(), nav.dims, {5, 0, 0}, &pathLength));
    EXPECT_EQ(pathLength, 4);
    ASSERT_EQ(navGrid->list_results.size(), 1u);
    EXPECT_EQ(pathOfResult(), (std::vector<Int3>{{8, 0, 0}, {7, 0, 0}, {6, 0, 0}, {5, 0, 0}}));
    int32_t cost = 3;
    for (const NavNode* node = navGrid->list_results[0]; node != nullptr; node = node->parent) {
        EXPECT_EQ(node->cost, cost--);
        EXPECT_EQ(node->cellIdx, node->x);
    }

    // A start on a target is reached at once.
    ASSERT_TRUE(navGrid_dijkstra(nav.cells.data(), nav.dims, {8, 0, 0}, &pathLength));
    EXPECT_EQ(pathLength, 1);
    EXPECT_EQ(pathOfResult(), (std::vector<Int3>{{8, 0, 0}}));
}

TEST_F(NavGridSearch, EnclosedStartFailsAfterVisitingOnlyItself) {
    NavArray nav({3, 3, 3}, X);
    nav.at(1, 1, 1) = 0;
    nav.at(0, 0, 0) = T;
    int32_t pathLength = 77;
    EXPECT_FALSE(navGrid_dijkstra(nav.cells.data(), nav.dims, {1, 1, 1}, &pathLength));
    EXPECT_EQ(pathLength, 77);
    EXPECT_EQ(navGrid->nodesInUse(), 1u);
    EXPECT_TRUE(navGrid->list_results.empty());

    // The start cell itself is not tested for being blocked.
    nav.at(1, 1, 1) = X;
    nav.at(2, 1, 1) = T;
    ASSERT_TRUE(navGrid_dijkstra(nav.cells.data(), nav.dims, {1, 1, 1}, &pathLength));
    EXPECT_EQ(pathLength, 2);
}

TEST_F(NavGridSearch, NeighboursAreVisitedInTheirOrder) {
    // Six targets one step away in every direction; each round the first in the order
    // +x, -x, +y, -y, +z, -z wins and is then taken away. The dimensions differ per axis
    // so that a wrong index layout shows.
    NavArray nav({3, 5, 4}, 0);
    const Int3 start{1, 2, 1};
    const std::vector<Int3> order = {{2, 2, 1}, {0, 2, 1}, {1, 3, 1}, {1, 1, 1}, {1, 2, 2}, {1, 2, 0}};
    for (const Int3& cell : order) {
        nav.at(cell.x, cell.y, cell.z) = T;
    }
    for (const Int3& expected : order) {
        int32_t pathLength = 0;
        ASSERT_TRUE(navGrid_dijkstra(nav.cells.data(), nav.dims, start, &pathLength));
        EXPECT_EQ(pathLength, 2);
        EXPECT_EQ(pathOfResult().front(), expected);
        nav.at(expected.x, expected.y, expected.z) = X;
    }
    int32_t pathLength = 0;
    EXPECT_FALSE(navGrid_dijkstra(nav.cells.data(), nav.dims, start, &pathLength));
}

TEST_F(NavGridSearch, BlockedCellsAreWalkedAround) {
    // A wall at x = 2 with one gap at z = 2; the target lies behind it.
    NavArray nav({5, 1, 3}, 0);
    nav.at(2, 0, 0) = X;
    nav.at(2, 0, 1) = X;
    nav.at(4, 0, 0) = T;
    int32_t pathLength = 0;
    ASSERT_TRUE(navGrid_dijkstra(nav.cells.data(), nav.dims, {0, 0, 0}, &pathLength));
    EXPECT_EQ(pathLength, 9);
    // Each cell keeps the parent that discovered it first.
    EXPECT_EQ(pathOfResult(), (std::vector<Int3>{{4, 0, 0}, {4, 0, 1}, {4, 0, 2}, {3, 0, 2}, {2, 0, 2}, {1, 0, 2},
                                                 {1, 0, 1}, {1, 0, 0}, {0, 0, 0}}));

    nav.at(2, 0, 2) = X;
    pathLength = 0;
    EXPECT_FALSE(navGrid_dijkstra(nav.cells.data(), nav.dims, {0, 0, 0}, &pathLength));
    EXPECT_EQ(pathLength, 0);
}

TEST_F(NavGridSearch, NodesAreReusedFromOneSearchToTheNext) {
    // More cells than a node batch holds.
    NavArray nav({40, 2, 40}, 0);
    nav.at(39, 1, 39) = T;
    int32_t pathLength = 0;
    ASSERT_TRUE(navGrid_dijkstra(nav.cells.data(), nav.dims, {0, 0, 0}, &pathLength));
    EXPECT_EQ(pathLength, 80);
    EXPECT_GT(navGrid->nodesInUse(), NavGrid::NODE_BATCH);
    EXPECT_EQ(pathOfResult().size(), 80u);
    const NavNode* firstStart = navGrid->list_results[0];
    while (firstStart->parent != nullptr) {
        firstStart = firstStart->parent;
    }

    ASSERT_TRUE(navGrid_dijkstra(nav.cells.data(), nav.dims, {39, 0, 39}, &pathLength));
    EXPECT_EQ(pathLength, 2);
    EXPECT_EQ(navGrid->list_results[0]->parent, firstStart);
}

class NavGridFill : public ChunkWorld {};

TEST_F(NavGridFill, TerrainMarksTargetsAndBlocksTheRest) {
    // Type 1 is a navigation target, type 2 is not.
    chunkManager->terrainTypeInfos[1].flags = 1;
    chunkManager->terrainTypeInfos[2].flags = 2;
    // Chunk (0, 0): stone of type 1 up to y = 9, type 2 at (1, 9, 0), a building part at
    // (2, 9, 0). Chunk (-1, 0) is not loaded; chunk (0, -1) is known only to rendering.
    insertTestChunk(0, 0, [](uint32_t x, uint32_t y, uint32_t z) -> uint8_t {
        if (y == 9 && z == 0 && x == 1) {
            return 2;
        }
        if (y == 9 && z == 0 && x == 2) {
            return 130;
        }
        return y <= 9 ? 1 : 0;
    });
    insertTestChunk(0, -1, flatGround, true);

    // Cells x -1..2, y 9..10, z -1..0 from world (-1, 9, -1).
    NavArray nav({4, 2, 2}, 7);
    navGrid_fillFromTerrain(nav.cells.data(), nav.dims, {-1, 9, -1});
    struct Case {
        Int3 cell;
        uint8_t value;
    };
    const Case cases[] = {
        {{0, 0, 1}, X},  // chunk (-1, 0) not loaded
        {{1, 0, 0}, X},  // chunk (0, -1) not in the simulation
        {{1, 0, 1}, T},  // type 1
        {{2, 0, 1}, X},  // type 2
        {{3, 0, 1}, X},  // building part
        {{1, 1, 1}, 7},  // empty: the caller's value stays
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nav.at(c.cell.x, c.cell.y, c.cell.z), c.value) << c.cell.x << "," << c.cell.y << "," << c.cell.z;
    }

    // A cell blocked by the caller stays blocked over a target block.
    NavArray blocked({1, 1, 1}, X);
    navGrid_fillFromTerrain(blocked.cells.data(), blocked.dims, {0, 9, 0});
    EXPECT_EQ(blocked.cells[0], X);

    // Above the world's height every cell is blocked; below it empty cells keep their value.
    NavArray column({1, 4, 1}, 7);
    navGrid_fillFromTerrain(column.cells.data(), column.dims, {5, 254, 5});
    EXPECT_EQ(column.cells, (std::vector<uint8_t>{7, 7, X, X}));
    NavArray below({1, 2, 1}, 7);
    navGrid_fillFromTerrain(below.cells.data(), below.dims, {5, -1, 5});
    EXPECT_EQ(below.cells, (std::vector<uint8_t>{X, T}));
}

TEST_F(NavGridFill, TargetBehindABuildingPartIsReachedAroundIt) {
    chunkManager->terrainTypeInfos[1].flags = 1;
    chunkManager->terrainTypeInfos[2].flags = 0;
    // Ground of type 2 at y = 9; a target block at (4, 10, 0) behind building parts at
    // x = 2 on y 10 for z 0 and 1.
    insertTestChunk(0, 0, [](uint32_t x, uint32_t y, uint32_t z) -> uint8_t {
        if (y == 9) {
            return 2;
        }
        if (y == 10 && x == 4 && z == 0) {
            return 1;
        }
        if (y == 10 && x == 2 && z <= 1) {
            return 200;
        }
        return 0;
    });
    NavArray nav({5, 1, 3}, 0);
    navGrid_fillFromTerrain(nav.cells.data(), nav.dims, {0, 10, 0});
    int32_t pathLength = 0;
    ASSERT_TRUE(navGrid_dijkstra(nav.cells.data(), nav.dims, {0, 0, 0}, &pathLength));
    EXPECT_EQ(pathLength, 9);

    // The gap closed by the caller's own blocked cell: no path.
    nav.at(2, 0, 2) = X;
    EXPECT_FALSE(navGrid_dijkstra(nav.cells.data(), nav.dims, {0, 0, 0}, &pathLength));
}

TEST(NavGridCalls, SearchWithoutTheGridIsRefused) {
    LogCapture log;
    uint8_t cell = 0;
    int32_t pathLength = 5;
    EXPECT_FALSE(navGrid_dijkstra(&cell, {1, 1, 1}, {0, 0, 0}, &pathLength));
    EXPECT_EQ(log.count("navGrid_dijkstra: the navigation grid is not initialised", 2), 1u);
    EXPECT_EQ(pathLength, 5);
}

using NavGridDeathTest = NavGridSearch;

TEST_F(NavGridDeathTest, StartOutsideTheArrayTraps) {
    uint8_t cells[2] = {0, T};
    int32_t pathLength = 0;
    EXPECT_DEATH(
        {
            logToStandardError();
            navGrid_dijkstra(cells, {2, 1, 1}, {2, 0, 0}, &pathLength);
        },
        "quor_assert failed: navArray != nullptr && pathLength != nullptr && insideArray\\(start, dims\\)");
}

}  // namespace
