// Rows of belts spawned through BenchmarkFactorySpawning_spawnBatchTest over two shown chunks
// (x 0 to 63, z 0 to 31) of stone up to y 99.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildingOfKind.h"
#include "exports/ToolExports.h"
#include "items/ItemSet.h"
#include "support/LogCapture.h"
#include "support/SampleContentGame.h"
#include "support/TestChunks.h"
#include "templates/TemplateManager.h"

namespace {

constexpr uint8_t BATCH_STONE = 2;

class ConveyorBatch : public SampleContentGame {
protected:
    void SetUp() override { startSampleGame(5, [] {}); }

    // Rows end where the next chunk is not visible, so both chunks have to be marked as shown
    // before a spawn.
    void insertShownChunks(const ChunkTerrain& terrain) {
        for (int32_t x = 0; x < 2; ++x) {
            insertTestChunk(x, 0, terrain)->isVisible = 1;
        }
    }

    // The top stone is at y 99, so belts on this ground stand at y 100.
    static uint8_t groundTo99(uint32_t, uint32_t y, uint32_t) { return y < 100 ? BATCH_STONE : uint8_t{0}; }

    static int32_t conveyorCount() {
        int32_t count = 0;
        for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
            count += entityIdTag(id) == EntityIdTag::CONVEYOR ? 1 : 0;
        }
        return count;
    }

    static ConveyorEntity* conveyorAt(const Int3& block) {
        return buildingOfKind<ConveyorEntity>(buildingAtBlock(block));
    }

    // A segment can carry the items of several belts, so it is asked for the share of this one,
    // named by its belt line template. The set has one entry for each kind of item, and the counts
    // are summed over them.
    static int32_t itemsOn(ConveyorEntity& conveyor) {
        ItemSet items;
        conveyor.beltLineTemplate.relatedSegment->addTemplateItemsToItemSet(&conveyor.beltLineTemplate, items);
        int32_t count = 0;
        for (int32_t i = 0; i < items.count; ++i) {
            count += items.counts[static_cast<size_t>(i)];
        }
        return count;
    }

    // Puts the vectors into plain arrays, since the export takes float pointers. An item id of 0
    // spawns the belts without items.
    static void spawn(const Float3& start, const Float3& direction, int32_t rows, uint64_t item = 0,
                      uint64_t tmpl = host::buildingId("_base_conveyor_i")) {
        const float from[3] = {start.x, start.y, start.z};
        const float towards[3] = {direction.x, direction.y, direction.z};
        BenchmarkFactorySpawning_spawnBatchTest(tmpl, from, towards, rows, item);
    }
};

TEST_F(ConveyorBatch, RowsRunAlongTheDominantAxisOnBothSidesUntilTheChunksEnd) {
    struct Case {
        const char* name;
        Float3 direction;
        // Rows on each side of the centre one, not the total: 2 gives up to five rows.
        int32_t rows;
        bool secondChunkShown;
        // In the cases below 0 stands for +x, 1 for -z, 2 for -x and 3 for +z.
        uint8_t orientation;
        int32_t placed;
        // Belts that must stand, and blocks that must stay empty.
        std::vector<Int3> placedAt;
        std::vector<Int3> emptyAt;
    };
    // The counts are rows times length: 5 x 54 = 270 for x 10 to 63, 3 x 27 = 81 for z 5 to 31,
    // and 16 x 54 for many rows, of which only five fit below z 5. The hidden chunk cuts a row to
    // x 10 to 31, so 3 x 22 = 66. A zero direction has no greater x part and no positive z part,
    // so it runs along -z.
    const Case cases[] = {
        // Rows at z 5, 6, 7, 4, 3, each from x 10 to 63.
        {"+x",
         {1.0f, 0.0f, 0.5f},
         2,
         true,
         0,
         270,
         {{10, 100, 5}, {63, 100, 7}, {63, 100, 3}},
         {{9, 100, 5}, {10, 100, 8}}},
        // The centre row only, from z 5 down to z 0.
        {"-z", {0.0f, 0.0f, 0.0f}, 0, true, 1, 6, {{10, 100, 5}, {10, 100, 0}}, {{9, 100, 5}, {11, 100, 5}}},
        // abs(dx) is not greater than abs(dz): rows at x 10, 11, 9, each from z 5 to 31.
        {"+z", {-1.0f, 0.0f, 1.0f}, 1, true, 3, 81, {{9, 100, 31}, {11, 100, 5}}, {{12, 100, 5}, {10, 100, 4}}},
        {"-x", {-1.0f, 0.0f, 0.2f}, 0, true, 2, 11, {{0, 100, 5}}, {{11, 100, 5}}},
        // Ten rows each way: z 6 to 15, but only z 4 to 0 on the other side.
        {"+x many rows", {1.0f, 0.0f, 0.0f}, 10, true, 0, 16 * 54, {{63, 100, 15}, {63, 100, 0}}, {{10, 100, 16}}},
        // The hidden chunk ends every row at x 31.
        {"+x hidden", {1.0f, 0.0f, 0.0f}, 1, false, 0, 3 * 22, {{31, 100, 6}}, {{32, 100, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (running_) {
            endGame();
            SetUp();
        }
        insertShownChunks(&groundTo99);
        // World x 32 is the first column of the second chunk. It stays loaded in either case; only
        // whether it is shown differs.
        chunks_getChunkByWorldCoords(32, 0)->isVisible = c.secondChunkShown ? 1 : 0;
        LogCapture log;
        // The fractions do not round up: 10.7 and 5.9 fall in column 10, 5, and the belts still
        // stand at y 100.
        spawn({10.7f, 99.6f, 5.9f}, c.direction, c.rows);
        // The log is compared whole, so a spawn that also logged an error for a row cut short
        // would fail.
        EXPECT_EQ(log.messages(), (std::vector<std::string>{"Spawning conveyor batch test (level 0)",
                                                            "Spawned " + std::to_string(c.placed) +
                                                                " conveyors (level 0)"}));
        EXPECT_EQ(conveyorCount(), c.placed);
        for (const Int3& at : c.placedAt) {
            ConveyorEntity* conveyor = conveyorAt(at);
            ASSERT_NE(conveyor, nullptr) << at.x << ", " << at.y << ", " << at.z;
            EXPECT_EQ(conveyor->orientationY, c.orientation);
        }
        for (const Int3& at : c.emptyAt) {
            EXPECT_EQ(buildingAtBlock(at), nullptr) << at.x << ", " << at.y << ", " << at.z;
        }
    }
}

// Each belt sits on the surface it finds from the last belt's height: down into a hole, up
// out of a hill, at the top of a column that is solid to the sky.
TEST_F(ConveyorBatch, EachBeltFindsTheSurfaceFromTheHeightBeforeIt) {
    insertShownChunks([](uint32_t x, uint32_t y, uint32_t z) {
        // This column is stone at every height, so there is no free block to be found above its
        // ground.
        if (x == 20 && z == 5) {
            return BATCH_STONE;
        }
        if (x == 10 && z == 5) {
            // A hole whose highest stone is at y 49, which puts its belt at 50.
            return y < 50 ? BATCH_STONE : uint8_t{0};
        }
        return y < (x >= 12 ? 120u : 100u) ? BATCH_STONE : uint8_t{0};
    });
    spawn({10.0f, 99.6f, 5.0f}, {1.0f, 0.0f, 0.0f}, 0);
    // Each height is searched from the one before: from the start down to 50, up through stone to
    // 100 at x 11, up to 120 at x 12, up to the topmost block 255 at x 20, and back down to 120 at
    // x 21.
    const std::vector<std::pair<int32_t, int32_t>> heights = {{10, 50}, {11, 100}, {12, 120}, {19, 120},
                                                              {20, 255}, {21, 120}, {63, 120}};
    for (const auto& [x, y] : heights) {
        EXPECT_NE(conveyorAt({x, y, 5}), nullptr) << x << ", " << y;
    }
    // One belt for each column from x 10 to 63: a steep step neither ends the row nor leaves a
    // gap.
    EXPECT_EQ(conveyorCount(), 54);
}

TEST_F(ConveyorBatch, BeltsAreFilledUntilTheyRefuseAndAnUnknownItemLeavesThemEmpty) {
    insertShownChunks(&groundTo99);
    ItemTemplate* ore = templateManager->item_oreXenoferrite;
    spawn({10.0f, 100.0f, 5.0f}, {0.0f, 0.0f, 1.0f}, 0, ore->id);
    // An id without an item template does not stop the spawn; the row is placed as usual and only
    // stays empty.
    spawn({20.0f, 100.0f, 5.0f}, {0.0f, 0.0f, 1.0f}, 0, 12345);
    for (int32_t z = 5; z < 32; ++z) {
        ConveyorEntity* filled = conveyorAt({10, 100, z});
        ConveyorEntity* empty = conveyorAt({20, 100, z});
        ASSERT_NE(filled, nullptr) << z;
        ASSERT_NE(empty, nullptr) << z;
        EXPECT_GT(itemsOn(*filled), 0) << z;
        // Offering one more item is the test for a full belt. The call would add the ore if there
        // were room, so the items are counted before it.
        EXPECT_FALSE(filled->beltLoaderInterface.tryAddItem(ore)) << z;
        EXPECT_EQ(itemsOn(*empty), 0) << z;
    }
}

// The start's height is clamped into the world before the surface is looked for.
TEST_F(ConveyorBatch, AStartAboveOrBelowTheWorldIsClampedIntoIt) {
    // The first two starts lie above and below the world, so the surface at 100 is found going
    // down and going up. 1.0e30 does not fit an int32_t, so it has to be clamped while it is still
    // a float.
    for (const float y : {300.0f, -50.0f, 1.0e30f}) {
        SCOPED_TRACE(y);
        if (running_) {
            endGame();
            SetUp();
        }
        insertShownChunks(&groundTo99);
        spawn({10.0f, y, 5.0f}, {0.0f, 0.0f, -1.0f}, 0);
        EXPECT_NE(conveyorAt({10, 100, 5}), nullptr);
        // One row along -z, from z 5 to z 0.
        EXPECT_EQ(conveyorCount(), 6);
    }
}

TEST_F(ConveyorBatch, BadInputIsLoggedAndPlacesNothing) {
    insertShownChunks(&groundTo99);
    const float start[3] = {10.0f, 100.0f, 5.0f};
    const float direction[3] = {1.0f, 0.0f, 0.0f};
    const float nowhere[3] = {std::numeric_limits<float>::quiet_NaN(), 100.0f, 5.0f};
    // 3.0e9 is finite but larger than the greatest int32_t, 2147483647, so it has no block
    // coordinate.
    const float farAway[3] = {3.0e9f, 100.0f, 5.0f};
    const uint64_t conveyor = host::buildingId("_base_conveyor_i");
    struct Case {
        const char* name;
        uint64_t tmpl;
        const float* start;
        const float* direction;
        std::string error;
    };
    const Case cases[] = {
        {"no start", conveyor, nullptr, direction, "BenchmarkFactorySpawning_spawnBatchTest: null argument pointer"},
        {"no direction", conveyor, start, nullptr, "BenchmarkFactorySpawning_spawnBatchTest: null argument pointer"},
        {"unknown template", 777, start, direction,
         "BenchmarkFactorySpawning_spawnBatchTest: no building template with id 777"},
        {"NaN start", conveyor, nowhere, direction,
         "BenchmarkFactorySpawning_spawnBatchTest: start (nan, 100, 5) is no block of the world"},
        {"start beyond the block range", conveyor, farAway, direction,
         "BenchmarkFactorySpawning_spawnBatchTest: start (3000000000, 100, 5) is no block of the world"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Three rows to each side are asked for, so a case that got through would leave many belts
        // for the count below to find.
        BenchmarkFactorySpawning_spawnBatchTest(c.tmpl, c.start, c.direction, 3, 0);
        bool logged = false;
        for (const CapturedLogLine& line : log.lines) {
            // The message must come at level 2, and other lines may stand beside it. line.message
            // is the bare text, while messages() adds a level to some lines, as in "Spawning
            // conveyor batch test (level 0)".
            logged = logged || (line.level == 2 && line.message == c.error);
            // Bad input has to be turned down before the spawn announces itself.
            EXPECT_NE(line.message, "Spawning conveyor batch test");
        }
        EXPECT_TRUE(logged) << testing::PrintToString(log.messages());
        // Since no case places a belt, all of them can share one game.
        EXPECT_EQ(conveyorCount(), 0);
    }
}

}  // namespace
