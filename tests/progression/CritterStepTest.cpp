// A critter's behaviour step: its 60-tick rhythm and walk gate, the unstuck search, falling,
// walking, climbing and stepping down with the liquid and ground rules, the tether, and
// the chunks it may walk into.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/Callbacks.h"
#include "support/LogCapture.h"
#include "tests/progression/CritterWorld.h"

namespace {

using CritterSteps = CritterWorld;

// Drives a critter through its behaviour step on flat ground and checks where it ends, which kind
// of update it records and how much of its queued walk is left. The first test calls tickUpdate
// directly to pin the rhythm; the later ones go through step, which moves on to a tick whose walk
// gate is open, so a queued walk is acted on in that very step. A chunk has to be enabled with
// simulate before a critter may walk into it. The table test gives each row a fresh world, while
// the last two tests follow one critter over several steps.
TEST_F(CritterSteps, AStepRunsAtMostOncePerSixtyTicksAndWalksOnlyWhenItsGateIsOpen) {
    simulate(-1);
    simulate(0);
    simulate(1);
    CritterEntity& critter = *spawn({4, GROUND, 4});
    int walks = 0;
    // Forty steps exactly 60 ticks apart, from tick 60 to 2400; the first one relies on a new
    // critter counting tick 0 as its last step.
    for (uint64_t tick = 60; tick <= 60 * 40; tick += 60) {
        // A call within the 60 ticks since the last step does nothing.
        critter.tickUpdate(tick - 1);
        EXPECT_EQ(critter.lastTickUpdateId, tick - 60);
        const Int3 before = critter.position;
        // Read before the step, because the step spends a cell of the walk; 0 here means that a
        // new walk has to be drawn.
        const uint8_t queued = critter.queuedDistance;
        critter.tickUpdate(tick);
        EXPECT_EQ(critter.lastTickUpdateId, tick);
        const bool walked = !(critter.position == before);
        // Free roaming on flat ground: every open gate walks one cell of a walk of 1 to 3.
        EXPECT_EQ(walked, walkGateOpen(critter.id, tick)) << tick;
        if (walked) {
            ++walks;
            EXPECT_EQ(critter.lastUpdateType, CritterUpdateType::WALKED);
            // With nothing queued, a walk of 1 to 3 cells is drawn and its first cell spent at
            // once, which leaves 0 to 2. Otherwise the step takes one off, so 2 becomes 1.
            EXPECT_EQ(queued == 0 ? critter.queuedDistance < 3 : critter.queuedDistance == queued - 1, true) << tick;
        } else {
            EXPECT_EQ(critter.lastUpdateType, CritterUpdateType::IDLE);
        }
    }
    // The gate is a remainder of 3, so roughly a third of the 40 steps should walk. The bounds are
    // wide because the exact count depends on the critter's id.
    EXPECT_GT(walks, 5);
    EXPECT_LT(walks, 35);
}

// One row: a world, a critter in it with its walk queued, how many steps, and where the
// critter ends.
struct StepCase {
    const char* name;
    std::function<CritterEntity*(CritterWorld&)> setUp;
    int steps;
    Int3 position;
    uint8_t lastUpdateType;
    // What is left of the walk. A refused step uses up a cell too, so a queue of 2 ends as 1 even
    // when the critter has not moved.
    int queuedDistance;
};

// Fills the twelve cells the unstuck search looks at around the cell at heights from..to,
// all but skipped ones and those without a chunk.
void fillAround(const Int3& cell, int32_t fromY, int32_t toY, const std::vector<Int3>& skipped = {}) {
    // The eight direct neighbours and the four diagonals two cells out. The centre is not among
    // them, so a case that needs it occupied has to fill it itself.
    const int32_t around[12][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1},   {1, -1},
                                   {1, 0},   {1, 1},  {-2, -2}, {-2, 2}, {2, -2}, {2, 2}};
    for (int32_t y = fromY; y <= toY; ++y) {
        for (const auto& [dx, dz] : around) {
            const Int3 at{cell.x + dx, y, cell.z + dz};
            // setBlock uses the chunk it looks up without a check, so cells beyond the three
            // chunks must be left out here.
            bool skip = chunks_getChunkByWorldCoords(at.x, at.z) == nullptr;
            for (const Int3& s : skipped) {
                skip = skip || s == at;
            }
            if (!skip) {
                CritterWorld::setBlock(at, CritterWorld::STONE);
            }
        }
    }
}

// Queues a walk of the distance in the direction.
CritterEntity* queued(CritterEntity* critter, uint8_t direction, uint8_t distance) {
    // Direction 0 leads towards +x: the table's walks from x = 4 aim at x = 5.
    critter->queuedDirection = direction;
    critter->queuedDistance = distance;
    return critter;
}

// Cells whose x is at least 5 hold liquid.
HostBool liquidEastOfFour(uint64_t chunkId, uint64_t blockIdx, uint8_t*, uint8_t*) {
    // The low five bits of the block index are x within the chunk. In chunk 1 a local x of 0 gives
    // 32, which is liquid; in chunk -1 a local x of 31 gives -1, which is dry.
    return chunkXOfId(chunkId) * 32 + static_cast<int32_t>(blockIdx & 31) >= 5 ? 1 : 0;
}

TEST_F(CritterSteps, EachStepEndsWhereItsCellsLetIt) {
    constexpr int32_t G = GROUND;
    const StepCase cases[] = {
        {"walks one cell on flat ground", [](CritterWorld& w) { return queued(w.spawn({4, G, 4}), 0, 2); }, 1,
         {5, G, 4}, CritterUpdateType::WALKED, 1},
        {"steps down into a hole one deep",
         [](CritterWorld& w) {
             // Takes out the top ground block, so the cell to walk into has no floor at its own
             // height but one a cell lower.
             setBlock({5, G - 1, 4}, 0);
             return queued(w.spawn({4, G, 4}), 0, 1);
         },
         1, {5, G - 1, 4}, CritterUpdateType::STEPPED_DOWN, 0},
        {"does not step into a hole two deep",
         [](CritterWorld& w) {
             setBlock({5, G - 1, 4}, 0);
             setBlock({5, G - 2, 4}, 0);
             return queued(w.spawn({4, G, 4}), 0, 2);
         },
         1, {4, G, 4}, CritterUpdateType::IDLE, 1},
        {"climbs a step with headroom",
         [](CritterWorld& w) {
             setBlock({5, G, 4}, STONE);
             return queued(w.spawn({4, G, 4}), 0, 1);
         },
         1, {5, G + 1, 4}, CritterUpdateType::CLIMBED, 0},
        {"does not climb without headroom off its tether cell",
         [](CritterWorld& w) {
             setBlock({5, G, 4}, STONE);
             // Sits directly above the critter and takes the room it needs to rise before moving
             // onto the stone.
             w.building({4, G + 1, 4});
             return queued(w.spawnTethered({4, G, 4}, {0, G, 4}, 20), 0, 1);
         },
         1, {4, G, 4}, CritterUpdateType::IDLE, 0},
        {"on its tether cell in its kennel stays and climbs out without headroom",
         [](CritterWorld& w) {
             // Two cells high, so it fills both the critter's own cell and the one above. Anywhere
             // but on its tether cell the critter would have to leave an occupied cell, and could
             // not climb under a blocked one.
             w.building({4, G, 4}, {1, 2, 1});
             setBlock({5, G, 4}, STONE);
             return queued(w.spawnTethered({4, G, 4}, {4, G, 4}, 20), 0, 1);
         },
         1, {5, G + 1, 4}, CritterUpdateType::CLIMBED, 0},
        {"does not step from solid ground onto a bare building",
         [](CritterWorld& w) {
             setBlock({5, G - 1, 4}, 0);
             // Fills the hole again at ground height, so the only difference from flat ground is
             // that the floor is a building instead of terrain.
             w.building({5, G - 1, 4});
             return queued(w.spawn({4, G, 4}), 0, 1);
         },
         1, {4, G, 4}, CritterUpdateType::IDLE, 0},
        {"does not walk into liquid from a dry cell",
         [](CritterWorld& w) {
             managedCallbacks.tryGetLiquidCellContents = &liquidEastOfFour;
             return queued(w.spawn({4, G, 4}), 0, 1);
         },
         1, {4, G, 4}, CritterUpdateType::IDLE, 0},
        {"walks on from liquid into liquid",
         [](CritterWorld& w) {
             managedCallbacks.tryGetLiquidCellContents = &liquidEastOfFour;
             // Starts at x = 5, already in liquid, so the same liquid that stops a critter from x
             // = 4 does not stop this one.
             return queued(w.spawn({5, G, 4}), 0, 1);
         },
         1, {6, G, 4}, CritterUpdateType::WALKED, 0},
        {"walks into a chunk that is not simulated: refused, the walk shortened",
         [](CritterWorld& w) {
             // Overrides the simulate(1) done for each row. The critter stands in chunk 0's last
             // column, so its next cell, x = 32, is the first of the closed chunk.
             chunkAt(1)->critterSimEnabledUntilTickId = -1;
             return queued(w.spawn({31, G, 4}), 0, 2);
         },
         1, {31, G, 4}, CritterUpdateType::IDLE, 1},
        {"over a hole falls 8 cells a step", [](CritterWorld& w) { return w.spawn({4, G + 30, 4}); }, 1,
         {4, G + 22, 4}, CritterUpdateType::FELL, 0},
        {"and falls on in later steps", [](CritterWorld& w) { return w.spawn({4, G + 30, 4}); }, 4, {4, G, 4},
         CritterUpdateType::FELL, 0},
        {"in an occupied cell takes the first free one around",
         [](CritterWorld& w) {
             w.building({4, G, 4});
             // Leaves two neighbours free, so the expected (5, G, 4) also pins which of them the
             // search tries first.
             fillAround({4, G, 4}, G, G, {{5, G, 4}, {5, G, 5}});
             return w.spawn({4, G, 4});
         },
         1, {5, G, 4}, CritterUpdateType::RELOCATED, 0},
        {"tethered: only (x+1, z) free but outside the tether: back to the tether cell",
         [](CritterWorld& w) {
             w.building({4, G, 4});
             fillAround({4, G, 4}, G, G, {{5, G, 4}});
             // The free cell x = 5 is 5 away from the tether at x = 0, more than the distance of
             // 4. Going home also drops the queued walk, from 2 to 0.
             return queued(w.spawnTethered({4, G, 4}, {0, G, 4}, 4), 0, 2);
         },
         1, {0, G, 4}, CritterUpdateType::RELOCATED, 0},
        {"nothing free around: rises one cell a step",
         [](CritterWorld& w) {
             for (int32_t y = G; y <= G + 2; ++y) {
                 // The critter's own column is stone for three cells, so after the first step it
                 // is still inside stone and has to rise again; the second step ends at G + 2.
                 setBlock({4, y, 4}, STONE);
             }
             fillAround({4, G, 4}, G, G + 2);
             return w.spawnTethered({4, G, 4}, {0, G, 4}, 20);
         },
         2, {4, G + 2, 4}, CritterUpdateType::RELOCATED, 0},
        {"a free cell of a column without a chunk counts as occupied",
         [](CritterWorld& w) {
             // The two cells of the search west of x = -32 have no chunk; the rest is stone.
             fillAround({-31, G, 4}, G, G);
             // Occupies the critter's own cell, which starts the search. The offsets of -2 reach x
             // = -33, outside the chunks, and if those cells counted as free the critter would
             // move there instead of rising.
             setBlock({-31, G, 4}, STONE);
             return w.spawn({-31, G, 4});
         },
         1, {-31, G + 1, 4}, CritterUpdateType::RELOCATED, 0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already set up a world for this test and tears down the last one, so
        // each row first drops the world it finds and then builds its own.
        TearDown();
        SetUp();
        simulate(-1);
        simulate(0);
        simulate(1);
        CritterEntity* critter = c.setUp(*this);
        ASSERT_NE(critter, nullptr);
        // Opened after the set-up, so only what the steps log is held against the row.
        LogCapture log;
        for (int i = 0; i < c.steps; ++i) {
            step(*critter);
        }
        // The message is evaluated only when the check fails, that is when there is a line, so
        // front() is not called on an empty list.
        EXPECT_TRUE(log.lines.empty()) << log.messages().front();
        EXPECT_EQ(critter->position, c.position);
        EXPECT_EQ(critter->lastUpdateType, c.lastUpdateType);
        EXPECT_EQ(critter->queuedDistance, c.queuedDistance);
        // Its chunk is the one whose column holds it.
        EXPECT_EQ(critter->parentChunk, chunks_getChunkByWorldCoords(critter->position.x, critter->position.z));
        EXPECT_EQ(critter->parentChunk->map_critters.count(critter->id), 1u);
    }
}

TEST_F(CritterSteps, TwentyOneStepsWithoutADirectionInsideTheTetherSendItHomeAndASuccessResetsTheCount) {
    simulate(0);
    // Six cells from a tether that allows two. Even a walk of 3 straight towards it would end at x
    // = 7, still 3 away, so no direction can succeed.
    CritterEntity& critter = *spawnTethered({10, GROUND, 4}, {4, GROUND, 4}, 2);
    for (int i = 1; i <= 20; ++i) {
        step(critter);
        EXPECT_EQ(critter.amountFailedAttemptsBecausOfTetherDistance, i);
    }
    EXPECT_EQ(critter.position, (Int3{10, GROUND, 4}));
    step(critter);
    EXPECT_EQ(critter.position, (Int3{4, GROUND, 4}));
    EXPECT_EQ(critter.lastUpdateType, CritterUpdateType::RELOCATED);

    // Within reach of the tether a direction is found at once.
    critter.tetherDistance = 20;
    // Any value above 0 and below the limit would do; it shows that a found direction clears the
    // count instead of lowering it.
    critter.amountFailedAttemptsBecausOfTetherDistance = 15;
    step(critter);
    EXPECT_EQ(critter.amountFailedAttemptsBecausOfTetherDistance, 0);
    EXPECT_EQ(critter.lastUpdateType, CritterUpdateType::WALKED);
}

TEST_F(CritterSteps, AHeldCritterStandsStillUntilItsTimerRunsOutAndAWalkIntoAnotherChunkMovesIt) {
    simulate(0);
    simulate(1);
    // The walk is queued before the hold and has to survive it, as the third step moves along it.
    CritterEntity& critter = *queued(spawn({31, GROUND, 4}), 0, 3);
    critter.interact(77, 120, 0);
    // 120 ticks: two steps count it down, the third lets go and walks.
    for (int i = 0; i < 2; ++i) {
        step(critter);
        EXPECT_EQ(critter.lastUpdateType, CritterUpdateType::HELD) << i;
        EXPECT_EQ(critter.position, (Int3{31, GROUND, 4}));
    }
    // Letting go and walking happen in the same step. From x = 31 the critter crosses into chunk
    // 1, so it must leave one chunk's map and enter the other's.
    step(critter);
    EXPECT_EQ(critter.currentInteractionCharacter, 0u);
    EXPECT_EQ(critter.position, (Int3{32, GROUND, 4}));
    EXPECT_EQ(critter.parentChunk, chunkAt(1));
    EXPECT_EQ(chunkAt(0)->map_critters.count(critter.id), 0u);
    EXPECT_EQ(chunkAt(1)->map_critters.count(critter.id), 1u);
}

}  // namespace
