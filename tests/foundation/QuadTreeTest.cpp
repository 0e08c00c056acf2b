/*
 * Tests a spatial index that finds objects by their boxes, on a grid of square cells that split
 * into four as they fill. The fixture keeps the objects and hands the tree pointers to them and to
 * their boxes; query turns each answer into a list of ids. Small cases pin down borders,
 * splitting, removal and refusal, and a random test compares the tree with a plain scan. The last
 * test uses the trees and pooled result maps of an initialised library.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/FoundationExports.h"
#include "foundation/EntityRegistry.h"
#include "foundation/PoolManager.h"
#include "foundation/QuadTree.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"
#include "support/TestBuildings.h"

namespace {

// An indexed object: its id first, then its chain of one or two boxes.
struct Thing {
    uint64_t id = 0;
    AABB box;
    AABB extra;
};

using Tree = QuadTree<Thing>;
using Result = std::map<uint64_t, Thing*>;

// Takes a corner and sizes; the end is exclusive, so x 10 with width 3 covers blocks 10 to 12 and
// x2 is 13.
AABB makeBox(int32_t x, int32_t y, int32_t z, int32_t wx, int32_t wy, int32_t wz) {
    AABB box;
    box.set(x, y, z, wx, wy, wz);
    return box;
}

// The map keys the result by id, so the list comes out ascending and holds an object once even if
// several of its boxes or cells match.
std::vector<uint64_t> query(Tree& tree, const AABB& box) {
    Result result;
    tree.query(box, &result);
    std::vector<uint64_t> ids;
    for (const auto& [id, thing] : result) {
        EXPECT_EQ(thing->id, id);
        ids.push_back(id);
    }
    return ids;
}

class QuadTreeTest : public testing::Test {
protected:
    // Ids count from 1 in order of creation, which the tests rely on when they name ids directly.
    Thing& add(int32_t x, int32_t y, int32_t z, int32_t wx, int32_t wy, int32_t wz) {
        Thing& thing = things.emplace_back();
        thing.id = things.size();
        thing.box = makeBox(x, y, z, wx, wy, wz);
        tree.insert(&thing, &thing.box);
        return thing;
    }

    Tree tree{2048, 11, 256};
    // A deque keeps earlier elements in place when it grows at the end; the tree holds pointers to
    // them, which a growing vector would invalidate.
    std::deque<Thing> things;
};

TEST_F(QuadTreeTest, HalfOpenBoxes) {
    add(0, 0, 0, 1, 1, 1);
    EXPECT_EQ(query(tree, makeBox(0, 0, 0, 1, 1, 1)), std::vector<uint64_t>{1});
    EXPECT_TRUE(query(tree, makeBox(1, 0, 0, 1, 1, 1)).empty());
    EXPECT_TRUE(query(tree, makeBox(0, 1, 0, 1, 1, 1)).empty());
    EXPECT_TRUE(query(tree, makeBox(0, 0, -1, 1, 1, 1)).empty());
    EXPECT_EQ(query(tree, makeBox(-5, -5, -5, 6, 6, 6)), std::vector<uint64_t>{1});
}

TEST_F(QuadTreeTest, CellsAndCellKeys) {
    EXPECT_EQ(tree.cellKey(0, 0), 0u);
    EXPECT_EQ(tree.cellKey(2048, 0), 1u);
    // The key holds the x cell in the low 32 bits and the z cell in the high 32. Cells round down,
    // so -1 falls in cell -1, not 0, and (4096, 2048) is x cell 2, z cell 1.
    EXPECT_EQ(tree.cellKey(-1, 0), 0x00000000FFFFFFFFULL);
    EXPECT_EQ(tree.cellKey(0, -1), 0xFFFFFFFF00000000ULL);
    EXPECT_EQ(tree.cellKey(4096, 2048), 0x0000000100000002ULL);
    const QuadTreeNode<Thing>* negative = tree.getOrCreateCell(-1, -2049);
    EXPECT_EQ(negative->minX, -2048);
    EXPECT_EQ(negative->minZ, -4096);
    EXPECT_EQ(negative->maxX, 0);
    EXPECT_EQ(tree.getOrCreateCell(-2048, -4096), negative);

    // A box from 2040 to 2056 reaches cells 0 and 1; one ending exactly on the border
    // (x2 = 2048) reaches cell 1 too.
    struct Case {
        AABB box;
        uint32_t cells;
        int64_t firstMinX;
        int64_t lastMinX;
    };
    // Border contact counts on both axes: the box at 2047 with width 1 ends at 2048 in x and z and
    // so reaches four cells. The box from -3 to 2 also reaches four, cells -1 and 0 on each axis.
    const Case cases[] = {
        {makeBox(2040, 0, 5, 16, 1, 1), 2, 0, 2048},
        {makeBox(0, 0, 5, 2048, 1, 1), 2, 0, 2048},
        {makeBox(5, 0, 5, 10, 1, 10), 1, 0, 0},
        {makeBox(-3, 0, -3, 5, 1, 5), 4, -2048, 0},
        {makeBox(2047, 0, 2047, 1, 1, 1), 4, 0, 2048},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(tree.gatherCellsForBox(c.box), c.cells) << c.box.x;
        EXPECT_EQ(tree.gatheredCell(0)->minX, c.firstMinX) << c.box.x;
        EXPECT_EQ(tree.gatheredCell(c.cells - 1)->minX, c.lastMinX) << c.box.x;
    }
}

TEST_F(QuadTreeTest, ElevenObjectsSplitTheCell) {
    // The objects run diagonally: the first six start at z 500 to 1000 and the other five at 1100
    // to 1500, so the split at 1024 divides them between two children.
    for (int i = 0; i < 11; ++i) {
        add(100 * i + 3, 0, 100 * i + 500, 2, 2, 2);
    }
    const QuadTreeNode<Thing>* root = tree.getOrCreateCell(0, 0);
    ASSERT_FALSE(root->isLeaf());
    EXPECT_TRUE(root->items.empty());
    const int64_t origins[4][2] = {{0, 1024}, {1024, 1024}, {0, 0}, {1024, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(root->children[i]->minX, origins[i][0]) << i;
        EXPECT_EQ(root->children[i]->minZ, origins[i][1]) << i;
        EXPECT_EQ(root->children[i]->sizeX, 1024) << i;
        EXPECT_EQ(root->children[i]->sizeZ, 1024) << i;
    }
    EXPECT_EQ(query(tree, makeBox(0, 0, 0, 2048, 10, 2048)).size(), 11u);
    for (const Thing& thing : things) {
        EXPECT_EQ(query(tree, thing.box), std::vector<uint64_t>{thing.id});
    }
}

TEST_F(QuadTreeTest, CrowdedBlockStopsSplittingAtWidthOne) {
    // Equal boxes cannot be parted by splitting, so a leaf one block wide must be allowed to hold
    // more than the usual number, or splitting would not end.
    for (int i = 0; i < 15; ++i) {
        add(700, 0, 700, 1, 1, 1);
    }
    EXPECT_EQ(query(tree, makeBox(700, 0, 700, 1, 1, 1)).size(), 15u);
    const QuadTreeNode<Thing>* node = tree.getOrCreateCell(700, 700);
    while (!node->isLeaf()) {
        // The loop keeps walking the old node's children after node is reassigned; they do not
        // overlap, so only one can contain the block.
        for (const auto& child : node->children) {
            if (child->minX <= 700 && 700 < child->maxX && child->minZ <= 700 && 700 < child->maxZ) {
                node = child.get();
            }
        }
    }
    EXPECT_EQ(node->sizeX, 1);
    EXPECT_EQ(node->items.size(), 15u);
}

TEST_F(QuadTreeTest, ObjectWithTwoBoxesIsFoundOnce) {
    Thing& thing = add(10, 0, 10, 4, 4, 4);
    // Taken out before the chain changes, so that the insert below registers both boxes and the
    // first is not in the tree twice.
    tree.remove(&thing, &thing.box);
    thing.extra = makeBox(20, 0, 10, 4, 4, 4);
    thing.box.next = &thing.extra;
    tree.insert(&thing, &thing.box);
    EXPECT_EQ(query(tree, makeBox(0, 0, 0, 100, 100, 100)), std::vector<uint64_t>{thing.id});
    EXPECT_EQ(query(tree, makeBox(21, 0, 11, 1, 1, 1)), std::vector<uint64_t>{thing.id});
    tree.remove(&thing, &thing.box);
    EXPECT_TRUE(query(tree, makeBox(0, 0, 0, 100, 100, 100)).empty());
}

TEST_F(QuadTreeTest, RemoveTakesOnlyThatObjectsBox) {
    Thing& a = add(5, 0, 5, 3, 3, 3);
    Thing& b = add(5, 0, 5, 3, 3, 3);
    Thing& c = add(6, 0, 6, 3, 3, 3);
    QuadTreeNode<Thing>* root = tree.getOrCreateCell(0, 0);
    // A box that misses the node answers false and changes nothing.
    const AABB far = makeBox(5000, 0, 5000, 1, 1, 1);
    EXPECT_FALSE(root->removeItem(&a, &far));
    // The right box of another object is not a match either.
    EXPECT_TRUE(root->removeItem(&a, &b.box));
    // The true above says only that the box reaches the node, not that an entry went away. The
    // boxes of a and b have equal coordinates, so an entry is matched by the identity of its box,
    // not by its position.
    EXPECT_EQ(root->items.size(), 3u);
    EXPECT_TRUE(root->removeItem(&b, &b.box));
    ASSERT_EQ(root->items.size(), 2u);
    EXPECT_EQ(root->items[0].object, &a);
    EXPECT_EQ(root->items[1].object, &c);
}

TEST_F(QuadTreeTest, FindAtBlock) {
    add(10, 5, 10, 3, 2, 3);
    for (int i = 0; i < 12; ++i) {
        add(300 + 40 * i, 0, -900, 2, 2, 2);  // splits the cell at z < 0
    }
    EXPECT_EQ(tree.findAtBlock(12, 6, 12)->id, 1u);
    EXPECT_EQ(tree.findAtBlock(13, 6, 12), nullptr);
    EXPECT_EQ(tree.findAtBlock(12, 7, 12), nullptr);
    EXPECT_EQ(tree.findAtBlock(301, 1, -899)->id, 2u);
    // The last of the twelve starts at 300 + 40 * 11 = 740 and is 2 wide, so 741 is inside and 742
    // is not.
    EXPECT_EQ(tree.findAtBlock(741, 0, -900)->id, 13u);
    EXPECT_EQ(tree.findAtBlock(742, 0, -900), nullptr);
}

// The tree answers exactly what a scan of every box answers, in ascending id order,
// across negative coordinates, cell borders, split leaves and removals.
TEST_F(QuadTreeTest, MatchesBruteForceScan) {
    std::mt19937 random(20240611);
    auto uniform = [&random](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    for (int i = 0; i < 3000; ++i) {
        // A crowded patch around the origin, a wide scatter over nine cells, and ten
        // objects wider than a cell farther out (few, so that no leaf holds ten of them:
        // a leaf full of boxes that cover it splits down to single blocks).
        const bool crowded = i % 3 == 0;
        const bool wide = i % 300 == 1;
        const int32_t range = crowded ? 200 : 3000;
        const int32_t size = wide ? 5000 : 40;
        Thing& thing = things.emplace_back();
        // 100003 is a prime above 3000, so the ids are distinct but out of insertion order: i = 0
        // gives 7919, i = 12 gives 102947 - 100003 = 2944.
        thing.id = static_cast<uint64_t>(i + 1) * 7919 % 100003;
        const int32_t side = uniform(0, 1) == 0 ? -1 : 1;
        const int32_t x = wide ? side * uniform(2500, 9000) : uniform(-range, range);
        thing.box = makeBox(x, uniform(-20, 20), uniform(-range, range), uniform(1, size), uniform(1, 10),
                            uniform(1, size));
        if (i % 5 == 0) {
            // The second box starts where the first ends in x, so the two touch without sharing a
            // block, and it may fall in another cell.
            thing.extra = makeBox(thing.box.x2, thing.box.y, thing.box.z - 3, uniform(1, 30), 4, uniform(1, 30));
            thing.box.next = &thing.extra;
        }
        tree.insert(&thing, &thing.box);
    }
    auto overlaps = [](const AABB& a, const AABB& b) {
        return a.x < b.x2 && b.x < a.x2 && a.y < b.y2 && b.y < a.y2 && a.z < b.z2 && b.z < a.z2;
    };
    std::vector<bool> present(things.size(), true);
    // Captures by reference, so the second call sees the removals recorded in present.
    auto checkQueries = [&] {
        for (int q = 0; q < 400; ++q) {
            const int32_t range = q % 2 == 0 ? 250 : 3200;
            // Every tenth query reaches over one or two cells, every seventh over up to
            // ten cells on an axis.
            const int32_t size = q % 7 == 0 ? 20000 : q % 10 == 0 ? 2048 : 120;
            const AABB box = makeBox(uniform(-range, range), uniform(-25, 20), uniform(-range, range),
                                     uniform(1, size), uniform(1, 30), uniform(1, size));
            std::vector<uint64_t> expected;
            for (size_t i = 0; i < things.size(); ++i) {
                if (!present[i]) {
                    continue;
                }
                for (const AABB* b = &things[i].box; b != nullptr; b = b->next) {
                    if (overlaps(box, *b)) {
                        expected.push_back(things[i].id);
                        break;
                    }
                }
            }
            std::sort(expected.begin(), expected.end());
            // A failure here leaves only the lambda, so the second round of queries still runs.
            ASSERT_EQ(query(tree, box), expected) << "query " << q;
        }
    };
    checkQueries();
    // Every third index is exactly the crowded group, so the second round sees the patch around
    // the origin with only scattered objects left.
    for (size_t i = 0; i < things.size(); i += 3) {
        tree.remove(&things[i], &things[i].box);
        present[i] = false;
    }
    checkQueries();
}

// Host regions reach the tree: a query walks the cells that exist and makes none.
TEST_F(QuadTreeTest, QueriesAndRemovalsMakeNoCells) {
    Thing& thing = add(10, 0, 10, 3, 3, 3);
    ASSERT_EQ(tree.cellCount(), 1u);
    // The region spans cells -10 to 4 on both axes, 225 in all, of which one exists.
    EXPECT_TRUE(query(tree, makeBox(-20000, 0, -20000, 30000, 5, 30000)).size() == 1u);
    EXPECT_TRUE(query(tree, makeBox(900000, 0, -900000, 5000, 5, 5000)).empty());
    EXPECT_EQ(tree.findAtBlock(-700000, 0, 5), nullptr);
    AABB elsewhere = makeBox(50000, 0, 50000, 4, 4, 4);
    tree.remove(&thing, &elsewhere);
    EXPECT_EQ(tree.cellCount(), 1u);
    EXPECT_EQ(query(tree, thing.box), std::vector<uint64_t>{thing.id});
}

TEST_F(QuadTreeTest, BoxesOverMoreThanSixteenCellsAreRefused) {
    LogCapture log;
    // Sixteen cells: x from 0 to 32767, the last one included as x2.
    Thing& widest = add(0, 0, 0, 16 * 2048 - 1, 1, 1);
    EXPECT_EQ(query(tree, makeBox(0, 0, 0, 16 * 2048 - 1, 1, 1)), std::vector<uint64_t>{widest.id});
    EXPECT_TRUE(log.lines.empty());

    // One block wider puts x2 at 32768, the start of a seventeenth cell, so the query is refused
    // even though widest overlaps it.
    EXPECT_TRUE(query(tree, makeBox(0, 0, 0, 16 * 2048, 1, 1)).empty());
    // Reaches from z cell -20 to 0, 21 cells, so nothing is inserted and the query on its last
    // block finds nothing.
    Thing& tooDeep = add(5, 0, -40000, 1, 1, 40000);
    EXPECT_EQ(query(tree, makeBox(5, 0, -1, 1, 1, 1)), std::vector<uint64_t>{});
    // An end past the i32 range wraps below the start.
    EXPECT_TRUE(query(tree, makeBox(INT32_MAX - 10, 0, 0, 20, 1, 1)).empty());
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "QuadTree: box (0,0,0) of size (32768,1,1) refused: it reaches over more than 16 cells of 2048 blocks",
                  "QuadTree: box (5,0,-40000) of size (1,1,40000) refused: it reaches over more than 16 cells of 2048 "
                  "blocks",
                  "QuadTree: box (2147483637,0,0) of size (20,1,1) refused: it reaches over more than 16 cells of 2048 "
                  "blocks"}));
    tree.remove(&tooDeep, &tooDeep.box);
}

TEST(QuadTree, BuildingManagerTreesWithPooledQueryMaps) {
    initializeLinkedLibrary({.seed = 1, .workerThreads = 1});
    ASSERT_NE(buildingManager, nullptr);
    EXPECT_EQ(buildingManager->quadTree_buildings.cellSize(), 2048);
    EXPECT_EQ(buildingManager->quadTree_buildings.shift(), 11);
    EXPECT_EQ(buildingManager->quadTree_powerLineBlocks.cellSize(), 2048);
    EXPECT_EQ(buildingManager->quadTree_reservedAreas.shift(), 11);
    {
        InertBuildableEntity far = makeTestBuilding(makeEntityId(0x06), makeBox(-2000, 0, 10, 2, 1, 2));
        InertBuildableEntity near = makeTestBuilding(makeEntityId(0x06), makeBox(10, 0, 10, 2, 1, 2));
        InertBuildableEntity part = makeTestBuilding(makeEntityId(0x24), makeBox(11, 0, 11, 2, 1, 2));
        QuadTree<BuildableEntity>& buildings = buildingManager->quadTree_buildings;
        for (BuildableEntity* entity : {&part, &far, &near}) {
            buildings.insert(entity, &entity->aabb);
        }
        QueryResultMap* result = poolManager->queryResultMaps.acquireMap();
        buildings.query(makeBox(-2000, 0, 0, 2100, 5, 40), result);
        // Ascending ids, not insertion order.
        ASSERT_EQ(result->size(), 3u);
        auto it = result->begin();
        EXPECT_EQ(it++->second, &far);
        EXPECT_EQ(it++->second, &near);
        EXPECT_EQ(it->second, &part);
        poolManager->queryResultMaps.releaseMap(result);
        // The box of near ends at 12, exclusive, so only part, which covers 11 and 12, holds this
        // block.
        EXPECT_EQ(buildings.findAtBlock(12, 0, 12), &part);
        // The tree holds raw pointers to these locals, so they must leave it before the scope
        // ends, and the scope closes before the library is cleaned up.
        for (BuildableEntity* entity : {&part, &far, &near}) {
            buildings.remove(entity, &entity->aabb);
        }
    }
    cleanupNativePlugin();
}

}  // namespace
