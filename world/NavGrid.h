#pragma once
// The path finder of the drone miners: a breadth-first Dijkstra (every step costs 1) over
// a small 3-D byte array that the caller fills for its own area, from a start cell to the
// nearest target cell. One search at a time, on the simulation thread.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "foundation/Geometry.h"

// Cell values of a nav array; any other value is free.
constexpr uint8_t NAV_CELL_BLOCKED = 255;
constexpr uint8_t NAV_CELL_TARGET = 1;

// One cell reached by a search. parent is null for the start; cost counts the steps from it.
struct NavNode {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t cellIdx = 0;
    NavNode* parent = nullptr;
    int32_t cost = 0;
};

// The search state. Nodes come from batches of NODE_BATCH that stay allocated and are
// reused by every search, so a search's nodes stay valid until the next one starts.
class NavGrid {
public:
    static constexpr size_t NODE_BATCH = 1024;

    // Empties the search state for an array of cellCount cells.
    void beginSearch(size_t cellCount);
    NavNode* createNode(const Int3& cell, int32_t cellIdx, NavNode* parent, int32_t cost);
    size_t nodesInUse() const { return nodesInUse_; }

    // One bit per cell.
    std::vector<bool> visited;
    // Nodes in the order they were discovered, taken from the front.
    std::deque<NavNode*> list_open;
    // Cell index -> its open node, null for a cell not open: one slot per cell, so that a
    // search over a whole area costs no tree operations.
    std::vector<NavNode*> vec_openByCell;
    // The node that reached a target, for the caller to take; its parent links lead back
    // to the start.
    std::vector<NavNode*> list_results;

private:
    std::vector<std::unique_ptr<NavNode[]>> nodeBatches_;
    size_t nodesInUse_ = 0;
};

extern NavGrid* navGrid;

void navGrid_initialize();
void navGrid_cleanup();

// The array is indexed x + z * dims.x + y * dims.x * dims.z; cell (0, 0, 0) stands at the
// world position origin. Cells already blocked stay blocked; cells outside the world's
// height or in chunks the simulation has not loaded become blocked; empty blocks keep their
// value; building-part blocks become blocked; terrain blocks become targets when their
// terrain type has flag bit 0, else blocked.
void navGrid_fillFromTerrain(uint8_t* navArray, const Int3& dims, const Int3& origin);

// Searches from the start cell (not itself tested for being blocked) over free and target
// cells, expanding each cell's neighbours in the order +x, -x, +y, -y, +z, -z; among
// targets at the same distance the first discovered wins. On success *pathLength is the
// number of cells on the path (start and target included) and the reached node stands in
// navGrid->list_results; otherwise the answer is false and *pathLength is untouched.
bool navGrid_dijkstra(const uint8_t* navArray, const Int3& dims, const Int3& start, int32_t* pathLength);
