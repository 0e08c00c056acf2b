// The benchmark factory as the host drives it: a request through _dbg_createBenchmarkFactory,
// the chunk requests through the callback, then one cell per tick of the event-level actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegmentGraph.h"
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildingOfKind.h"
#include "entities/StorageEntity.h"
#include "exports/FoundationExports.h"
#include "foundation/PluginManager.h"
#include "power/LvgGeneratorEntity.h"
#include "production/ProducerEntity.h"
#include "support/LogCapture.h"
#include "support/SampleContentGame.h"
#include "support/TestChunks.h"
#include "templates/TemplateManager.h"

namespace {

// Holds what the three native callbacks report, so that a test can compare it after a tick. The
// lambdas registered in SetUp capture nothing, so they reach this record through
// factoryCallbacks() and not through the fixture.
struct FactoryCallbacks {
    std::vector<uint64_t> requested;
    // Each entry holds the callback's arguments in their order: chunk id, fromBlockChange, always.
    std::vector<std::tuple<uint64_t, uint8_t, uint8_t>> flagged;
    int32_t shatters = 0;
};

// The static outlives a single test, so SetUp has to empty it; otherwise a test would also see the
// calls of the one before.
FactoryCallbacks& factoryCallbacks() {
    static FactoryCallbacks seen;
    return seen;
}

constexpr uint8_t FACTORY_STONE = 2;

class BenchmarkFactoryWorld : public SampleContentGame {
protected:
    void SetUp() override {
        startSampleGame(11, [] {});
        // Emptied before the callbacks are registered. Tests that call SetUp again between their
        // cases rely on this to start each case with empty lists.
        factoryCallbacks() = {};
        registerNativeCB_dbgPushChunkGenerationForBenchmarkTests(
            [](uint64_t chunkId) { factoryCallbacks().requested.push_back(chunkId); });
        registerNativeCB_flagChunkVisualsAsDirty([](uint64_t chunkId, uint8_t fromBlockChange, uint8_t always) {
            factoryCallbacks().flagged.emplace_back(chunkId, fromBlockChange, always);
        });
        registerNativeCB_spawnShatterQuor([](uint64_t, const int32_t*, uint8_t) { ++factoryCallbacks().shatters; });
    }
    // The callbacks are taken out while the game still stands, so that nothing the base class
    // tears down is reported into the record.
    void TearDown() override {
        registerNativeCB_dbgPushChunkGenerationForBenchmarkTests(nullptr);
        registerNativeCB_flagChunkVisualsAsDirty(nullptr);
        registerNativeCB_spawnShatterQuor(nullptr);
        SampleContentGame::TearDown();
    }

    // The chunks under a lattice of the counts, x 0 to (30 x + 64) >> 5 and z 0 to (15 z + 64) >> 5.
    static void insertLattice(int32_t countX, int32_t countZ, const ChunkTerrain& terrain = {}) {
        // Both bounds are inclusive. For counts of 1 and 1, x ends at (30 + 64) >> 5 = 2 and z at
        // (15 + 64) >> 5 = 2, which makes 9 chunks. A second cell along x gives (60 + 64) >> 5 =
        // 3, so x then runs from 0 to 3.
        for (int32_t x = 0; x <= (30 * countX + 64) >> 5; ++x) {
            for (int32_t z = 0; z <= (15 * countZ + 64) >> 5; ++z) {
                insertTestChunk(x, z, terrain);
            }
        }
    }

    // The tests see these values: 0 with no request, 1 once a request is accepted, 2 while chunks
    // are awaited, 3 while cells are built, and 4 when the request has ended, whether complete or
    // given up for a missing template.
    static int32_t step() { return pluginManager.benchmarkFactoryRequest.step; }

    // Whole ticks until the factory is complete; the ticks it took.
    int32_t tickUntilComplete(int32_t budget = 2000) {
        int32_t ticks = 0;
        // The budget ends the loop when the factory stalls, so the check below fails and the test
        // does not hang.
        while (step() != 4 && ticks < budget) {
            tick();
            ++ticks;
        }
        EXPECT_EQ(step(), 4);
        return ticks;
    }

    // Whole ticks up to the last cell, which the event-level pass then builds alone: what a
    // cell is set up with is seen before any tick runs it.
    void buildUpToTheLastCell() {
        for (int32_t ticks = 0; step() != 3 && ticks < 100; ++ticks) {
            tick();
        }
        uint64_t ignored = 0;
        // The tick number advances as in a whole tick, so later calls go on with the next number.
        lockstepTickUpdate_eventLevelActions(tick_++, &ignored);
        EXPECT_EQ(step(), 4);
    }

    static std::vector<std::string> factoryMessages(const LogCapture& log) {
        std::vector<std::string> found;
        for (const std::string& message : log.messages()) {
            // rfind with position 0 can match at the very start only, which makes it a prefix
            // test. Messages from other parts of the game are dropped, so the tests can compare
            // the factory's own lines exactly.
            if (message.rfind("BenchmarkFactory", 0) == 0 || message.rfind("invalid", 0) == 0) {
                found.push_back(message);
            }
        }
        return found;
    }

    // Counts by the tag inside the entity id, without looking at the entity itself.
    static int32_t countOfKind(uint8_t tag) {
        int32_t count = 0;
        for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
            count += entityIdTag(id) == tag ? 1 : 0;
        }
        return count;
    }
};

// Follows one request through its steps 2, 3 and 4, then shows that a finished request cannot be
// replaced.
TEST_F(BenchmarkFactoryWorld, RequestsTheMissingChunksWaitsForThemAndBuildsOneCellPerTick) {
    // The lattice of 2 x 1 x 1 needs chunks x 0 to 3 and z 0 to 2; two are missing.
    for (int32_t x = 0; x <= 3; ++x) {
        for (int32_t z = 0; z <= 2; ++z) {
            // Ten of the twelve chunks are present. The two gaps lie apart, one inside the lattice
            // and one at its far corner.
            if (!(x == 1 && z == 1) && !(x == 3 && z == 2)) {
                insertTestChunk(x, z);
            }
        }
    }
    LogCapture log;
    _dbg_createBenchmarkFactory(0, 2, 1, 1);
    tick();
    // A single tick asks for both gaps. The vectors are compared whole, so a request for a chunk
    // that is already there would fail here too.
    EXPECT_EQ(factoryCallbacks().requested, (std::vector<uint64_t>{chunkIdOf(1, 1), chunkIdOf(3, 2)}));
    EXPECT_EQ(step(), 2);
    // Waiting must stay quiet: three more ticks neither log the query again nor, as the size check
    // further down shows, ask for the chunks a second time.
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(factoryMessages(log),
              (std::vector<std::string>{"BenchmarkFactory: Queried chunks for generation. (level 0)"}));
    insertTestChunk(1, 1);
    insertTestChunk(3, 2);
    // The tick that finds the last chunk present only moves the step to 3. The first cell comes
    // with the tick after it, hence no generator yet.
    tick();
    EXPECT_EQ(step(), 3);
    EXPECT_EQ(countOfKind(EntityIdTag::LVG_GENERATOR), 0);
    tick();
    // The first cell; its belts wait to merge, and no cell comes while they do.
    EXPECT_NE(buildingOfKind<LvgGeneratorEntity>(buildingAtBlock({1, 176, 1})), nullptr);
    EXPECT_FALSE(conveyorSegmentGraph->list_conveyorSegments_markedForMerge.empty());
    // Only the event-level pass runs here, not the rest of the tick, so the belts stay marked for
    // merging and five passes add no second cell.
    for (int i = 0; i < 5; ++i) {
        uint64_t ignored = 0;
        lockstepTickUpdate_eventLevelActions(tick_++, &ignored);
    }
    EXPECT_EQ(countOfKind(EntityIdTag::LVG_GENERATOR), 1);
    // The progress already names the next cell: cell 0 stands, and cellX 1 is the one to come.
    EXPECT_EQ(buildingManager->benchmarkFactoryProgress.cellX, 1);
    tickUntilComplete();
    // Cells are 30 blocks apart along x, so the second one starts at x 30 and its generator stands
    // at 30 + 1.
    EXPECT_NE(buildingOfKind<LvgGeneratorEntity>(buildingAtBlock({31, 176, 1})), nullptr);
    EXPECT_EQ(countOfKind(EntityIdTag::LVG_GENERATOR), 2);
    EXPECT_EQ(factoryMessages(log),
              (std::vector<std::string>{"BenchmarkFactory: Queried chunks for generation. (level 0)",
                                        "BenchmarkFactory: Queried chunks generation COMPLETE! (level 0)",
                                        "BenchmarkFactory COMPLETE! (level 0)"}));
    EXPECT_EQ(factoryCallbacks().requested.size(), 2u);
    // The counters stay where the last cell left them.
    EXPECT_EQ(buildingManager->benchmarkFactoryProgress.cellX, 0);
    // With counts of 2, 1 and 1, x has gone back to 0 after its second cell, z after its only one,
    // and the layer has moved on to 1, which equals the number of layers.
    EXPECT_EQ(buildingManager->benchmarkFactoryProgress.cellZ, 0);
    EXPECT_EQ(buildingManager->benchmarkFactoryProgress.cellLayer, 1);

    // A second request after completion changes nothing.
    _dbg_createBenchmarkFactory(0, 3, 3, 3);
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(pluginManager.benchmarkFactoryRequest.a, 2);
    EXPECT_EQ(pluginManager.benchmarkFactoryRequest.b, 1);
    EXPECT_EQ(countOfKind(EntityIdTag::LVG_GENERATOR), 2);
}

// Cells go x first, then z, then layer by layer upwards; counts of 0 build one cell.
TEST_F(BenchmarkFactoryWorld, PlacesTheCellsXFirstThenZThenLayers) {
    struct Case {
        int32_t x;
        int32_t y;
        int32_t z;
        // The lowest corner of each expected cell. The first is at y 175, the level of its floor;
        // a further layer adds 10 to y and a further cell along z adds 15 to z.
        std::vector<Int3> origins;
    };
    // The first case stacks two layers, the second shows that zero counts still give one cell, and
    // the third sets two cells side by side along z.
    const Case cases[] = {
        {1, 2, 1, {{0, 175, 0}, {0, 185, 0}}},
        {0, 0, 0, {{0, 175, 0}}},
        {1, 1, 2, {{0, 175, 0}, {0, 175, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y << " x " << c.z);
        // Each case needs a world without the chunks and buildings of the one before. SetUp also
        // registers the callbacks again and empties their record.
        if (running_) {
            endGame();
            SetUp();
        }
        // The whole lattice exists before the request, so the factory has nothing to ask for and
        // the list of requested chunks must stay empty.
        insertLattice(c.x, c.z);
        _dbg_createBenchmarkFactory(0, c.x, c.y, c.z);
        tickUntilComplete();
        EXPECT_TRUE(factoryCallbacks().requested.empty());
        // The count is checked beside the positions, so a cell at an unexpected place fails even
        // when all expected ones stand.
        EXPECT_EQ(countOfKind(EntityIdTag::LVG_GENERATOR), static_cast<int32_t>(c.origins.size()));
        for (const Int3& origin : c.origins) {
            // The generator stands one block in from the corner on each axis: the cell at 0, 185,
            // 0 has it at 1, 186, 1.
            EXPECT_NE(buildingOfKind<LvgGeneratorEntity>(buildingAtBlock({origin.x + 1, origin.y + 1, origin.z + 1})),
                      nullptr)
                << origin.x << ", " << origin.y << ", " << origin.z;
        }
    }
}

TEST_F(BenchmarkFactoryWorld, ACellClearsItsTerrainLaysItsFloorAndSetsItsBuildingsUp) {
    // Stone from y 170 to 177 over the whole lattice, one more stone beside the cell.
    insertLattice(1, 1, [](uint32_t x, uint32_t y, uint32_t) {
        // The stone from 170 to 174 lies under the cell, 175 is the level of its floor, and 176
        // and 177 reach into its room. The stone at x 30 is just past the cell, whose blocks run
        // from x 0 to 29.
        return (y >= 170 && y <= 177) || (x == 30 && y == 180) ? FACTORY_STONE : uint8_t{0};
    });
    BuildableObjectTemplate* floor = templateManager_getBuildableObjectTemplate(host::buildingId("_base_floor_i"));
    ASSERT_NE(floor, nullptr);
    // A building part already stands in the middle of the cell's room. Clearing must remove the
    // terrain around it and leave the part, which is checked further down as block 130.
    buildingManager->constructBuildable({5, 180, 5}, *floor, 0, 0, Quaternion{}, 0, 0);
    // Both sizes are taken after the extra part is placed, so the differences below count the
    // cell's own work alone.
    const size_t partsBefore = buildingManager->map_buildingParts.size();
    const size_t buildingsBefore = buildingManager->map_buildableEntities.size();
    _dbg_createBenchmarkFactory(0, 1, 1, 1);
    // No whole tick runs after the cell is built, so fuel and ore are still at the amounts they
    // were set up with.
    buildUpToTheLastCell();

    // Reads a block by world position: x and z pick the chunk, and & 31 turns them into the column
    // inside it, so x 33 would be column 1 of the next chunk. The height is used as it is.
    const auto blockAt = [&](int32_t x, int32_t y, int32_t z) {
        return chunks_getTerrainArray(chunks_getChunkByWorldCoords(x, z))[chunks_getBlockIdx(
            static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y), static_cast<uint32_t>(z & 31))];
    };
    for (int32_t x = 0; x < 30; ++x) {
        for (int32_t z = 0; z < 15; ++z) {
            // The floor replaces the stone in each of the 30 x 15 columns at y 175.
            EXPECT_EQ(blockAt(x, 175, z), 131) << x << ", " << z;
            for (int32_t y = 176; y < 185; ++y) {
                // Inside the room a block is either empty or has a value of 128 and up, as the
                // floor's 131 and the part's 130 do. Leftover stone, value 2, fails. The room ends
                // at 184, since a next layer would lay its floor at 185.
                EXPECT_TRUE(blockAt(x, y, z) == 0 || blockAt(x, y, z) >= 128) << x << ", " << y << ", " << z;
            }
            // Below and beside the cell the stone stays.
            EXPECT_EQ(blockAt(x, 174, z), FACTORY_STONE);
        }
    }
    EXPECT_EQ(blockAt(30, 180, 0), FACTORY_STONE);
    EXPECT_EQ(blockAt(5, 180, 5), 130);
    // Clearing the stone must not go through the path that spawns shatter effects.
    EXPECT_EQ(factoryCallbacks().shatters, 0);

    // 450 floor blocks, each followed by its chunk's visuals flag beside the flags of its
    // block write.
    EXPECT_EQ(buildingManager->map_buildingParts.size(), partsBefore + 450);
    const auto& flagged = factoryCallbacks().flagged;
    auto next = flagged.begin();
    for (int32_t x = 0; x < 30; ++x) {
        for (int32_t z = 0; z < 15; ++z) {
            // The search goes on from the last hit, so the flags have to come in the order the
            // floor is laid, x outside and z inside. Flags in between are skipped.
            next = std::find(next, flagged.end(), std::make_tuple(chunkIdOfBlock(x, z), uint8_t{1}, uint8_t{1}));
            ASSERT_NE(next, flagged.end()) << x << ", " << z;
            // Stepping past the hit keeps one flag from counting for two blocks.
            ++next;
        }
    }
    // The cell lies wholly in chunk 0, 0, so its flags share one id: 450 blocks with two flags
    // each make 900. More are allowed, as the other buildings may add theirs.
    EXPECT_GE(std::count(flagged.begin(), flagged.end(), std::make_tuple(chunkIdOf(0, 0), uint8_t{1}, uint8_t{1})),
              900);

    // The 51 are 34 belts, 10 loaders, 4 assemblers, 2 containers and the burner. The 450 floor
    // blocks are counted in map_buildingParts instead.
    EXPECT_EQ(buildingManager->map_buildableEntities.size(), buildingsBefore + 51);
    auto* burner = buildingOfKind<LvgGeneratorEntity>(buildingAtBlock({1, 176, 1}));
    ASSERT_NE(burner, nullptr);
    EXPECT_EQ(burner->fuelManagerSolid.itemBuffer_fuel.itemCount, 100);
    EXPECT_EQ(burner->fuelManagerSolid.itemBuffer_fuel.itemTemplate, templateManager->item_biomass);

    auto* ore = buildingOfKind<StorageEntity>(buildingAtBlock({2, 176, 3}));
    auto* plates = buildingOfKind<StorageEntity>(buildingAtBlock({25, 176, 2}));
    ASSERT_NE(ore, nullptr);
    ASSERT_NE(plates, nullptr);
    // Guards the two lookups: one container covering both blocks would make the ore and plate
    // checks speak of the same inventory.
    EXPECT_NE(ore, plates);
    EXPECT_EQ(ore->inventory.countItemsOfTemplate(templateManager->item_oreXenoferrite), 3200u);
    EXPECT_EQ(plates->inventory.totalItemCount, 0);
    for (const int32_t x : {8, 11, 14, 17}) {
        auto* assembler = buildingOfKind<ProducerEntity>(buildingAtBlock({x, 176, 3}));
        ASSERT_NE(assembler, nullptr) << x;
        EXPECT_EQ(assembler->craftingRecipe, templateManager->recipe_xfPlatesT1) << x;
        EXPECT_EQ(assembler->orientationY, 3) << x;
    }
    struct LoaderCase {
        Int3 at;
        uint8_t orientation;
        uint8_t isInput;
    };
    // The loaders follow the way of the items. The one at x 2 takes ore out of the first
    // container, the four at z 2 bring it from the belt into the assemblers, the four at z 6 take
    // the plates out, and the one at x 25 puts them into the last container.
    const LoaderCase loaders[] = {
        {{2, 176, 2}, 1, 0},  {{8, 176, 2}, 1, 1},  {{11, 176, 2}, 1, 1}, {{14, 176, 2}, 1, 1},
        {{17, 176, 2}, 1, 1}, {{8, 176, 6}, 3, 0},  {{11, 176, 6}, 3, 0}, {{14, 176, 6}, 3, 0},
        {{17, 176, 6}, 3, 0}, {{25, 176, 6}, 3, 1},
    };
    for (const LoaderCase& expected : loaders) {
        auto* loader = buildingOfKind<LoaderEntity>(buildingAtBlock(expected.at));
        ASSERT_NE(loader, nullptr) << expected.at.x << ", " << expected.at.z;
        EXPECT_EQ(loader->orientationY, expected.orientation) << expected.at.x << ", " << expected.at.z;
        EXPECT_EQ(loader->isInput, expected.isInput) << expected.at.x << ", " << expected.at.z;
    }
    // The belts along z 1 from x 2 to 17 and along z 7 from x 8 to 25.
    for (int32_t x = 0; x < 30; ++x) {
        // Comparing with the range checks both sides: a belt must stand inside it, and none may
        // stand outside it on the same row.
        EXPECT_EQ(buildingOfKind<ConveyorEntity>(buildingAtBlock({x, 176, 1})) != nullptr, x >= 2 && x <= 17) << x;
        EXPECT_EQ(buildingOfKind<ConveyorEntity>(buildingAtBlock({x, 176, 7})) != nullptr, x >= 8 && x <= 25) << x;
    }
    // 16 belts on the first row and 18 on the second. The total shows that no belt stands anywhere
    // else.
    EXPECT_EQ(countOfKind(EntityIdTag::CONVEYOR), 34);
}

// The burner powers the floor; ore goes by belt into the assemblers and their plates by belt
// into the last container.
TEST_F(BenchmarkFactoryWorld, ACellMakesPlatesFromItsOre) {
    insertLattice(1, 1);
    _dbg_createBenchmarkFactory(0, 1, 1, 1);
    tickUntilComplete();
    // Whole ticks, so that power, belts, loaders and assemblers all run. The checks below ask only
    // for more or less than the starting amounts, so they do not depend on exact speeds.
    for (int i = 0; i < 1200; ++i) {
        tick();
    }
    auto* ore = buildingOfKind<StorageEntity>(buildingAtBlock({2, 176, 3}));
    auto* plates = buildingOfKind<StorageEntity>(buildingAtBlock({25, 176, 2}));
    ASSERT_NE(ore, nullptr);
    ASSERT_NE(plates, nullptr);
    EXPECT_LT(ore->inventory.totalItemCount, 3200);
    EXPECT_GT(plates->inventory.countItemsOfTemplate(templateManager->item_xenoferritePlates), 0u);
    EXPECT_LT(
        buildingOfKind<LvgGeneratorEntity>(buildingAtBlock({1, 176, 1}))->fuelManagerSolid.itemBuffer_fuel.itemCount,
        100);
}

TEST_F(BenchmarkFactoryWorld, ABurnerWhoseSlotTakesNoHundredAndAContainerWithoutRoomGetNothing) {
    // Templates are changed before the request, so the cell is built with them. A stack of 50
    // cannot hold the 100 biomass, and the burner then gets 0, not 50.
    templateManager->item_biomass->stackSize = 50;
    // Sixteen slots have no room for the 3200 ore, and the container stays empty where a partial
    // fill might be expected.
    templateManager->bot_logisticContainerIII->typeSpecificData.storageData.slotCount = 16;
    insertLattice(1, 1);
    _dbg_createBenchmarkFactory(0, 1, 1, 1);
    buildUpToTheLastCell();
    auto* burner = buildingOfKind<LvgGeneratorEntity>(buildingAtBlock({1, 176, 1}));
    auto* ore = buildingOfKind<StorageEntity>(buildingAtBlock({2, 176, 3}));
    ASSERT_NE(burner, nullptr);
    ASSERT_NE(ore, nullptr);
    EXPECT_EQ(burner->fuelManagerSolid.itemBuffer_fuel.itemCount, 0);
    EXPECT_EQ(ore->inventory.totalItemCount, 0);
}

TEST_F(BenchmarkFactoryWorld, AnotherLayoutLogsEveryTickAndRequestsNothing) {
    insertLattice(1, 1);
    LogCapture log;
    // The first argument picks the layout. The chunks are all there, so the layout id alone holds
    // the request back.
    _dbg_createBenchmarkFactory(1, 1, 1, 1);
    tick();
    tick();
    EXPECT_EQ(factoryMessages(log), (std::vector<std::string>{"invalid subfactory id", "invalid subfactory id"}));
    // The step stays at 1, so the next tick tries again and logs again. This is why two ticks give
    // two messages.
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(countOfKind(EntityIdTag::LVG_GENERATOR), 0);
    // The request stays: a valid one is ignored while it waits.
    _dbg_createBenchmarkFactory(0, 1, 1, 1);
    EXPECT_EQ(pluginManager.benchmarkFactoryRequest.subFactoryId, 1);
}

TEST_F(BenchmarkFactoryWorld, CountsOutsideTheWorldAreRefusedAtTheRequest) {
    struct Case {
        int32_t x;
        int32_t y;
        int32_t z;
        bool accepted;
    };
    // Layers are 10 high from y 175: eight end at 175 + 80 = 255, nine would need 265. Along x, 30
    // * 71582786 + 64 = 2147483644 still fits an int32_t, and one cell more gives 2147483674,
    // which does not. Along z, 15 * 143165572 + 64 reaches the same 2147483644.
    const Case cases[] = {
        {0, 8, 0, true},           {0, 9, 0, false},          {-1, 1, 1, false},       {1, -1, 1, false},
        {1, 1, -1, false},         {71582786, 1, 1, true},    {71582787, 1, 1, false}, {1, 1, 143165572, true},
        {1, 1, 143165573, false},  {INT_MAX, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
        LogCapture log;
        _dbg_createBenchmarkFactory(0, c.x, c.y, c.z);
        // No tick runs in this test, so an accepted request stays at step 1 and its huge lattice
        // is never walked.
        EXPECT_EQ(step(), c.accepted ? 1 : 0);
        const std::string refused =
            "BenchmarkFactory: invalid counts (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " +
            std::to_string(c.z) + ")";
        // The whole log is compared here, without the filter: an accepted request logs nothing at
        // all.
        EXPECT_EQ(log.messages(), c.accepted ? std::vector<std::string>{} : std::vector<std::string>{refused});
        // A waiting request would make the next one be ignored, so the step is put back to 0 by
        // hand before the next case.
        pluginManager.benchmarkFactoryRequest.step = 0;
    }
}

TEST_F(BenchmarkFactoryWorld, AMissingTemplateEndsTheRequestBeforeAnythingIsAskedOrBuilt) {
    // Each entry pairs the identifier expected in the message with the step that takes away that
    // one template.
    const std::pair<const char*, std::function<void()>> missing[] = {
        {"_base_building_part", [] { templateManager->bot_buildingPart = nullptr; }},
        {"_base_biomass_burner", [] { templateManager->bot_biomassBurner = nullptr; }},
        {"_base_logistic_container_iii", [] { templateManager->bot_logisticContainerIII = nullptr; }},
        {"_base_assembler_i", [] { templateManager->bot_assemblerI = nullptr; }},
        {"_base_loader_1st_i", [] { templateManager->bot_loader1stI = nullptr; }},
        {"_base_conveyor_i", [] { templateManager->bot_conveyorI = nullptr; }},
        {"_base_biomass", [] { templateManager->item_biomass = nullptr; }},
        {"_base_ore_xenoferrite", [] { templateManager->item_oreXenoferrite = nullptr; }},
        {"_base_xf_plates_t1", [] { templateManager->recipe_xfPlatesT1 = nullptr; }},
    };
    for (const auto& [identifier, remove] : missing) {
        SCOPED_TRACE(identifier);
        // A new game brings back the template that the case before removed; otherwise its message
        // would show up again instead of the expected one.
        if (running_) {
            endGame();
            SetUp();
        }
        remove();
        LogCapture log;
        _dbg_createBenchmarkFactory(0, 1, 1, 1);
        // Two ticks but one message: the first ends the request with step 4, so the second has
        // nothing left to try.
        tick();
        tick();
        EXPECT_EQ(step(), 4);
        EXPECT_EQ(factoryMessages(log),
                  (std::vector<std::string>{std::string("BenchmarkFactory: missing template: ") + identifier}));
        // No chunks were inserted in this test, so a factory that looked at its chunks before its
        // templates would have left requests here.
        EXPECT_TRUE(factoryCallbacks().requested.empty());
        EXPECT_TRUE(buildingManager->map_buildableEntities.empty());
    }
}

}  // namespace
