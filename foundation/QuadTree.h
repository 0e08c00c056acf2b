#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "foundation/Geometry.h"
#include "foundation/Log.h"
#include "foundation/ObjectPool.h"

class BuildableEntity;

// The result of a building query: entity id -> building, ascending id. Taken from the
// query-map pool and given back with releaseMap, which empties it.
using QueryResultMap = std::map<uint64_t, BuildableEntity*>;

// Which objects overlap a box on the x-z plane. The world is unbounded, so the tree is
// an ordered map of square cells, made when an object is inserted into them (a query
// never makes one), each the root of a quadtree whose leaves split into four when they
// hold too many items. T is any object whose `id`
// member is its 64-bit entity id; objects are described by chains of boxes, each box
// an item of its own, and a box is an item of every leaf it overlaps.
template <typename T>
struct QuadTreeItem {
    AABB* box;
    T* object;
};

template <typename T>
class QuadTreeNode {
public:
    static constexpr int32_t CAPACITY = 10;

    void init(int64_t x, int64_t z, int64_t width, int64_t height) {
        capacity = CAPACITY;
        items.reserve(CAPACITY);
        minX = x;
        minZ = z;
        sizeX = width;
        sizeZ = height;
        maxX = x + width;
        maxZ = z + height;
    }

    bool isLeaf() const { return children[0] == nullptr; }

    // Half-open on x and z; y is not indexed.
    bool overlaps(const AABB& box) const { return box.x < maxX && minX < box.x2 && box.z < maxZ && minZ < box.z2; }

    // True when the box overlaps this node and was stored below it.
    bool insert(T* object, AABB* box) {
        if (!overlaps(*box)) {
            return false;
        }
        if (isLeaf()) {
            if (static_cast<int32_t>(items.size()) < capacity || sizeX == 1) {
                items.push_back({box, object});
                return true;
            }
            split();
        }
        for (auto& child : children) {
            child->insert(object, box);
        }
        return true;
    }

    // Makes a leaf an inner node; its items move into every child they overlap.
    void split() {
        const int64_t half = sizeX / 2;
        if (half == 0) {
            return;
        }
        const int64_t origins[4][2] = {
            {minX, minZ + half}, {minX + half, minZ + half}, {minX, minZ}, {minX + half, minZ}};
        for (int i = 0; i < 4; ++i) {
            children[i] = std::make_unique<QuadTreeNode>();
            children[i]->init(origins[i][0], origins[i][1], half, half);
        }
        for (const QuadTreeItem<T>& item : items) {
            for (auto& child : children) {
                child->insert(item.object, item.box);
            }
        }
        // The storage stays: the node keeps its capacity for nothing, but never reallocates.
        items.clear();
    }

    // False when the box misses this node; a leaf without the item stays as it is.
    bool removeItem(const T* object, const AABB* box) {
        if (!overlaps(*box)) {
            return false;
        }
        if (!isLeaf()) {
            for (auto& child : children) {
                child->removeItem(object, box);
            }
            return true;
        }
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (it->box == box && it->object == object) {
                items.erase(it);
                break;
            }
        }
        return true;
    }

    // Adds every object with a box overlapping `box` under its id; an object found
    // through several boxes or leaves is entered once.
    void queryEntities(const AABB& box, std::map<uint64_t, T*>& result) const {
        if (!overlaps(box)) {
            return;
        }
        if (!isLeaf()) {
            for (const auto& child : children) {
                child->queryEntities(box, result);
            }
            return;
        }
        for (const QuadTreeItem<T>& item : items) {
            const AABB& b = *item.box;
            if (box.x < b.x2 && b.x < box.x2 && box.y < b.y2 && b.y < box.y2 && box.z < b.z2 && b.z < box.z2) {
                result.emplace(item.object->id, item.object);
            }
        }
    }

    // The object of the first item, in the children's order, whose box overlaps the box
    // on all three axes; null when there is none.
    T* findFirstOverlapping(const AABB& box) const {
        if (!overlaps(box)) {
            return nullptr;
        }
        if (!isLeaf()) {
            for (const auto& child : children) {
                if (T* found = child->findFirstOverlapping(box)) {
                    return found;
                }
            }
            return nullptr;
        }
        for (const QuadTreeItem<T>& item : items) {
            if (item.box->overlaps(box)) {
                return item.object;
            }
        }
        return nullptr;
    }

    // The object of the first item, in the leaf holding column (x, z), whose box holds
    // block (x, y, z); null when there is none.
    T* findAtBlock(int32_t x, int32_t y, int32_t z) const {
        const QuadTreeNode* node = this;
        if (!node->holdsColumn(x, z)) {
            return nullptr;
        }
        while (!node->isLeaf()) {
            const QuadTreeNode* next = nullptr;
            for (const auto& child : node->children) {
                if (child->holdsColumn(x, z)) {
                    next = child.get();
                    break;
                }
            }
            if (next == nullptr) {
                return nullptr;
            }
            node = next;
        }
        for (const QuadTreeItem<T>& item : node->items) {
            const AABB& b = *item.box;
            if (b.x <= x && x < b.x2 && b.y <= y && y < b.y2 && b.z <= z && z < b.z2) {
                return item.object;
            }
        }
        return nullptr;
    }

    int32_t capacity = CAPACITY;
    std::vector<QuadTreeItem<T>> items;
    // 64-bit: the last cell before the i32 limit ends beyond it.
    int64_t minX = 0;
    int64_t minZ = 0;
    int64_t sizeX = 0;
    int64_t sizeZ = 0;
    int64_t maxX = 0;
    int64_t maxZ = 0;
    std::array<std::unique_ptr<QuadTreeNode>, 4> children;

private:
    bool holdsColumn(int32_t x, int32_t z) const { return minX <= x && x < maxX && minZ <= z && z < maxZ; }
};

// A box may reach over at most this many cells on x and on z: 32,768 blocks with the
// 2048-block cells of every tree, far beyond any building, liquid observer or demolition
// box. Beyond it a box is refused with an error: a query walks its rows of cells and an
// insert makes every cell it touches.
constexpr int64_t QUADTREE_MAX_BOX_CELLS = 16;

template <typename T>
class QuadTree {
public:
    QuadTree(int32_t cellSize, int32_t shift, uint32_t scratchCapacity)
        : cellSize_(cellSize), shift_(shift), scratch_(scratchCapacity) {
        quor_assert(shift >= 0 && shift < 31 && cellSize == (1 << shift));
    }

    int32_t cellSize() const { return cellSize_; }
    int32_t shift() const { return shift_; }
    size_t cellCount() const { return cells_.size(); }

    // The cell of (x >> shift, z >> shift), arithmetic shifts.
    uint64_t cellKey(int32_t x, int32_t z) const { return xzCellId(x >> shift_, z >> shift_); }

    QuadTreeNode<T>* getOrCreateCell(int32_t x, int32_t z) {
        auto [it, created] = cells_.try_emplace(cellKey(x, z));
        if (created) {
            const int64_t cx = x >> shift_;
            const int64_t cz = z >> shift_;
            it->second.init(cx * cellSize_, cz * cellSize_, cellSize_, cellSize_);
        }
        return &it->second;
    }

    // The cell holding (x, z), or null when it was never made.
    const QuadTreeNode<T>* findCell(int32_t x, int32_t z) const {
        const auto found = cells_.find(cellKey(x, z));
        return found == cells_.end() ? nullptr : &found->second;
    }

    // Fills the scratch list with every cell the box touches, x2 and z2 included (a box
    // ending on a border also reaches the next cell), row by row from the lowest z, and
    // answers their count. Missing cells are made: for inserting.
    uint32_t gatherCellsForBox(const AABB& box) {
        scratch_.clear();
        CellRange range;
        if (!cellRangeOfBox(box, range)) {
            return 0;
        }
        for (int64_t cz = range.minZ; cz <= range.maxZ; ++cz) {
            for (int64_t cx = range.minX; cx <= range.maxX; ++cx) {
                scratch_.append(getOrCreateCell(static_cast<int32_t>(cx << shift_), static_cast<int32_t>(cz << shift_)));
            }
        }
        return scratch_.count;
    }

    // The same walk over the cells that exist, making none: for queries and removal,
    // which find nothing in a cell that was never made.
    uint32_t gatherExistingCellsForBox(const AABB& box) {
        scratch_.clear();
        CellRange range;
        if (!cellRangeOfBox(box, range)) {
            return 0;
        }
        for (int64_t cz = range.minZ; cz <= range.maxZ; ++cz) {
            // Within a row the map orders cells by x as an unsigned word: the negative x
            // come after the others, so a row crossing x = 0 is two runs of the map.
            const auto run = [&](int64_t fromX, int64_t toX) {
                const uint64_t last = xzCellId(static_cast<int32_t>(toX), static_cast<int32_t>(cz));
                for (auto it = cells_.lower_bound(xzCellId(static_cast<int32_t>(fromX), static_cast<int32_t>(cz)));
                     it != cells_.end() && it->first <= last; ++it) {
                    scratch_.append(&it->second);
                }
            };
            if (range.minX < 0 && range.maxX >= 0) {
                run(range.minX, -1);
                run(0, range.maxX);
            } else {
                run(range.minX, range.maxX);
            }
        }
        return scratch_.count;
    }

    QuadTreeNode<T>* gatheredCell(uint32_t index) const { return static_cast<QuadTreeNode<T>*>(scratch_.items[index]); }

    // Inserts every box of the object's chain.
    void insert(T* object, AABB* firstBox) {
        for (AABB* box = firstBox; box != nullptr; box = box->next) {
            const uint32_t count = gatherCellsForBox(*box);
            for (uint32_t i = 0; i < count; ++i) {
                gatheredCell(i)->insert(object, box);
            }
        }
    }

    // Removes every box of the object's chain.
    void remove(T* object, AABB* firstBox) {
        for (AABB* box = firstBox; box != nullptr; box = box->next) {
            const uint32_t count = gatherExistingCellsForBox(*box);
            for (uint32_t i = 0; i < count; ++i) {
                gatheredCell(i)->removeItem(object, box);
            }
        }
    }

    // Adds every object with a box overlapping `box` to the map (id -> object) and
    // answers the map.
    std::map<uint64_t, T*>* query(const AABB& box, std::map<uint64_t, T*>* result) {
        const uint32_t count = gatherExistingCellsForBox(box);
        for (uint32_t i = 0; i < count; ++i) {
            gatheredCell(i)->queryEntities(box, *result);
        }
        return result;
    }

    // The object at a block, or null.
    T* findAtBlock(int32_t x, int32_t y, int32_t z) const {
        const QuadTreeNode<T>* cell = findCell(x, z);
        return cell == nullptr ? nullptr : cell->findAtBlock(x, y, z);
    }

private:
    // Inclusive cell coordinates.
    struct CellRange {
        int64_t minX = 0;
        int64_t minZ = 0;
        int64_t maxX = 0;
        int64_t maxZ = 0;
    };

    // False, with an error, for a box reaching over more than QUADTREE_MAX_BOX_CELLS cells
    // on an axis, or whose end wrapped around the i32 range.
    bool cellRangeOfBox(const AABB& box, CellRange& range) const {
        range = {box.x >> shift_, box.z >> shift_, box.x2 >> shift_, box.z2 >> shift_};
        const int64_t cellsX = range.maxX - range.minX + 1;
        const int64_t cellsZ = range.maxZ - range.minZ + 1;
        if (cellsX < 1 || cellsZ < 1 || cellsX > QUADTREE_MAX_BOX_CELLS || cellsZ > QUADTREE_MAX_BOX_CELLS) {
            logError("QuadTree: box ({},{},{}) of size ({},{},{}) refused: it reaches over more than {} cells of {} "
                     "blocks",
                     box.x, box.y, box.z, box.wx, box.wy, box.wz, QUADTREE_MAX_BOX_CELLS, cellSize_);
            return false;
        }
        return true;
    }

    int32_t cellSize_;
    int32_t shift_;
    std::map<uint64_t, QuadTreeNode<T>> cells_;
    PointerArray scratch_;
};
