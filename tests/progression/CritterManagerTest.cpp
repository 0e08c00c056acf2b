// The critter manager: ten visits a tick in rotation over the simulation list, the chunks the
// host enables and their expiry, and the critters it destroys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports/CritterExports.h"
#include "support/LogCapture.h"
#include "tests/progression/CritterWorld.h"

namespace {

using CritterManagement = CritterWorld;

TEST_F(CritterManagement, TenVisitsATickGoRoundTheListFromTheCursorTakenModuloItsLength) {
    struct Case {
        int32_t cursor;
        std::vector<uint64_t> visits;
        int32_t cursorAfter;
    };
    // The list names no critters, so each visit warns with the id it found.
    const Case cases[] = {
        {0, {11, 12, 13, 11, 12, 13, 11, 12, 13, 11}, 1},
        {5, {13, 11, 12, 13, 11, 12, 13, 11, 12, 13}, 3},
        {-1, {13, 11, 12, 13, 11, 12, 13, 11, 12, 13}, 3},
        {-4, {13, 11, 12, 13, 11, 12, 13, 11, 12, 13}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        critterManager->vec_enabledCritters = {11, 12, 13};
        critterManager->nextCritterVecIdxToUpdate = c.cursor;
        LogCapture log;
        critterManager->lockstep_tickUpdate(100);
        std::vector<std::string> expected;
        for (uint64_t id : c.visits) {
            expected.push_back("CritterManager::lockstep_tickUpdate: invalid critter in sim list: " +
                               std::to_string(id) + " (level 1)");
        }
        EXPECT_EQ(log.messages(), expected);
        EXPECT_EQ(critterManager->nextCritterVecIdxToUpdate, c.cursorAfter);
    }
    critterManager->vec_enabledCritters.clear();
}

TEST_F(CritterManagement, EnablingCoversTheLoadedChunksOfElevenByElevenAndAgainOnlyMovesTheirExpiry) {
    insertTestChunk(5, 5, flatGround);
    insertTestChunk(6, 0, flatGround);
    insertTestChunk(0, -6, flatGround);
    const uint64_t first = spawn({4, GROUND, 4})->id;
    const uint64_t east = spawn({40, GROUND, 4})->id;
    const uint64_t second = spawn({5, GROUND, 4})->id;
    const uint64_t west = spawn({-4, GROUND, 4})->id;
    LogCapture log;
    enableCritterSimulationEvent_process(100, 31, 31);
    for (const auto& [x, z] : {std::pair{-1, 0}, {0, 0}, {1, 0}, {5, 5}}) {
        EXPECT_EQ(chunkManager->findChunk(chunkIdOf(x, z))->critterSimEnabledUntilTickId, 3700) << x << " " << z;
    }
    for (const auto& [x, z] : {std::pair{6, 0}, {0, -6}}) {
        EXPECT_EQ(chunkManager->findChunk(chunkIdOf(x, z))->critterSimEnabledUntilTickId, -1) << x << " " << z;
    }
    EXPECT_EQ(critterManager->umap_enabledChunks.size(), 4u);
    // Chunk by chunk, x outer, and in id order within a chunk.
    EXPECT_EQ(critterManager->vec_enabledCritters, (std::vector<uint64_t>{west, first, second, east}));

    // The world column (-1, 40) lies in chunk (-1, 1): the same chunks but for (5, 5).
    enableCritterSimulationEvent_process(200, -1, 40);
    EXPECT_EQ(chunkAt(0)->critterSimEnabledUntilTickId, 3800);
    EXPECT_EQ(chunkManager->findChunk(chunkIdOf(5, 5))->critterSimEnabledUntilTickId, 3700);
    EXPECT_EQ(critterManager->vec_enabledCritters, (std::vector<uint64_t>{west, first, second, east}));
    EXPECT_TRUE(log.lines.empty());
    // A critter made in an enabled chunk joins the list at once.
    const uint64_t late = spawn({6, GROUND, 4})->id;
    EXPECT_EQ(critterManager->vec_enabledCritters.back(), late);
}

TEST_F(CritterManagement, AnExpiredChunkLeavesWhenOneOfItsCrittersIsVisitedAndCrittersElsewhereNeverMove) {
    insertTestChunk(6, 0, flatGround);
    // Held by a character, they keep to their chunks.
    const auto held = [this](const Int3& cell) {
        CritterEntity* critter = spawn(cell);
        critter->interact(1, 1000000, 0);
        return critter;
    };
    const uint64_t first = held({4, GROUND, 4})->id;
    const uint64_t second = held({5, GROUND, 4})->id;
    CritterEntity& east = *held({40, GROUND, 4});
    // Outside the enabled chunks, in the air.
    CritterEntity& away = *spawn({200, GROUND + 20, 4});
    critterManager->setChunkAsEnabledForCritterSimulation(0, 0, 0);
    chunkAt(1)->critterSimEnabledUntilTickId = 10000;
    for (uint64_t tick = 1; tick <= 3600; ++tick) {
        critterManager->lockstep_tickUpdate(tick);
    }
    EXPECT_EQ(critterManager->vec_enabledCritters, (std::vector<uint64_t>{first, second, east.id}));
    EXPECT_GT(east.lastTickUpdateId, 3000u);
    // The next visit finds the first critter's chunk expired.
    critterManager->nextCritterVecIdxToUpdate = 0;
    critterManager->lockstep_tickUpdate(3601);
    EXPECT_EQ(critterManager->vec_enabledCritters, (std::vector<uint64_t>{east.id}));
    EXPECT_EQ(chunkAt(0)->critterSimEnabledUntilTickId, -1);
    EXPECT_EQ(critterManager->umap_enabledChunks.count(chunkIdOf(0, 0)), 0u);
    EXPECT_EQ(chunkAt(1)->critterSimEnabledUntilTickId, 10000);
    // A chunk without critters stays enabled: nothing visits it.
    EXPECT_EQ(chunkAt(-1)->critterSimEnabledUntilTickId, 3600);
    EXPECT_EQ(critterManager->umap_enabledChunks.size(), 2u);

    EXPECT_EQ(away.position, (Int3{200, GROUND + 20, 4}));
    EXPECT_EQ(away.lastTickUpdateId, 0u);
}

TEST_F(CritterManagement, DestroyingACritterTakesItOutOfTheListItsChunkAndItsGameObject) {
    chunkAt(0)->setVisible();
    critterManager->setChunkAsEnabledForCritterSimulation(0, 0, 0);
    const uint64_t kept = spawn({3, GROUND, 4})->id;
    CritterEntity* critter = spawn({4, GROUND, 4});
    const uint64_t id = critter->id;
    ASSERT_TRUE(critter->managedObject.isAssigned());
    const ManagedGameObjectOwnershipData handle = critter->managedObject;
    critterManager->destroyCritter(id);
    EXPECT_EQ(critterManager->findCritter(id), nullptr);
    EXPECT_EQ(critterManager->vec_enabledCritters, std::vector<uint64_t>{kept});
    EXPECT_EQ(chunkAt(0)->map_critters.count(id), 0u);
    const auto& containers = buildingManager->managedRenderingSystem.vec_managedGameObjectContainers;
    EXPECT_EQ(containers[handle.containerIdx].owners[handle.slotIdx].owner, 0u);

    LogCapture log;
    critterManager->destroyCritter(id);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"CritterManager::destroyCritter: invalid cirrter id! (level 1)"});
}

}  // namespace
