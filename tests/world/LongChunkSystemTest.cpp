// The long-chunk system from inside: ids, removal, planning, the savegame record and
// the editor view (the library's objects are linked into this test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports/WorldExports.h"
#include "foundation/Callbacks.h"
#include "foundation/ChunkConstants.h"
#include "support/EditorGui.h"
#include "support/LogCapture.h"
#include "world/LongChunkSystem.h"

namespace {

// Every field but the id and shared_posX stays zero. The marker goes into shared_posX so that two
// records with the same id can still be told apart.
LongChunkEntityData entityWithId(uint64_t entityId, int32_t marker = 0) {
    LongChunkEntityData entity{};
    entity.entityId = entityId;
    entity.shared_posX = marker;
    return entity;
}

// Reads the records through copyEntities and keeps their order, so a test can compare contents and
// order in one step. The answer of copyEntities is not looked at.
std::vector<uint64_t> entityIds(const LongChunkSystem& system, uint64_t longChunkId) {
    std::vector<LongChunkEntityData> entities;
    system.copyEntities(longChunkId, entities);
    std::vector<uint64_t> ids;
    for (const LongChunkEntityData& entity : entities) {
        ids.push_back(entity.entityId);
    }
    return ids;
}

// Global because the callbacks are plain function pointers and their lambdas cannot capture the
// fixture. SetUp clears it, and a test clears it again when only later events matter.
std::vector<std::string> systemEvents;

// The system is a member, so it exists before SetUp sets the callbacks, and it is destroyed after
// TearDown has reset them. Its destruction therefore cannot reach the lambdas set here.
class LongChunkSystemTest : public testing::Test {
protected:
    void SetUp() override {
        systemEvents.clear();
        managedCallbacks.longChunkAddedToSim = [](uint64_t id, uint8_t fromSavegame) {
            systemEvents.push_back("added " + std::to_string(id) + " " + std::to_string(fromSavegame));
        };
        managedCallbacks.longChunkDestroyEntity = [](uint64_t id, uint64_t entityId) {
            systemEvents.push_back("destroy " + std::to_string(id) + " " + std::to_string(entityId));
        };
    }
    // Resets the whole table, so callbacks a test adds for itself, such as the generate or foldout
    // callback, do not leak into the next test.
    void TearDown() override { managedCallbacks = ManagedCallbacks{}; }

    // Declared before the system, so it is constructed first and destroyed last.
    LogCapture log;
    LongChunkSystem system;
};

TEST(LongChunk, IdsFollowBlocksAndChunks) {
    // The long chunk's x fills the low 32 bits and its z the high 32 bits. Block -1 lies in long
    // chunk -1 on both axes, so all 64 bits are set.
    EXPECT_EQ(LongChunk::worldCoordsToLongChunkId(-1, -1), ~0ULL);
    EXPECT_EQ(LongChunk::worldCoordsToLongChunkId(0, 0), 0u);
    EXPECT_EQ(LongChunk::worldCoordsToLongChunkId(255, 255), 0u);
    EXPECT_EQ(LongChunk::worldCoordsToLongChunkId(256, 0), 1u);
    EXPECT_EQ(LongChunk::worldCoordsToLongChunkId(0, 256), 1ULL << 32);
    EXPECT_EQ(LongChunk::worldCoordsToLongChunkId(-256, 511), (1ULL << 32) | 0xFFFFFFFFu);
    // Coordinates round down, not toward zero: -257 / 256 gives long chunk -2, whose low half is
    // 0xFFFFFFFE. Truncation would give -1.
    EXPECT_EQ(LongChunk::worldCoordsToLongChunkId(-257, 0), 0xFFFFFFFEu);
    // A chunk belongs to the long chunk of its block (0, 0).
    for (int32_t chunkX : {-65, -9, -8, -1, 0, 7, 8, 100}) {
        for (int32_t chunkZ : {-17, -1, 0, 15, 16}) {
            // A chunk is 32 blocks wide and a long chunk 8 chunks, or 256 blocks. Chunk -9 starts
            // at block -288, which lies in long chunk -2, the same as -9 >> 3.
            EXPECT_EQ(LongChunk::chunkIdToLongChunkId(chunkIdOf(chunkX, chunkZ)),
                      LongChunk::worldCoordsToLongChunkId(chunkX * 32, chunkZ * 32))
                << chunkX << " " << chunkZ;
        }
    }
    // Far chunks whose block coordinates leave 32 bits still map by their own bits.
    EXPECT_EQ(LongChunk::chunkIdToLongChunkId(chunkIdOf(INT32_MAX, INT32_MIN)),
              (static_cast<uint64_t>(static_cast<uint32_t>(INT32_MIN >> 3)) << 32) | (INT32_MAX >> 3));
}

TEST_F(LongChunkSystemTest, SingletonLivesWithTheSystem) {
    EXPECT_EQ(LongChunkSystem::singleton, &system);
    auto* other = new LongChunkSystem();
    // The system constructed last takes over the singleton.
    EXPECT_EQ(LongChunkSystem::singleton, other);
    delete other;
    // Destroying the current singleton leaves null; the earlier system does not come back by
    // itself, so the test sets it again.
    EXPECT_EQ(LongChunkSystem::singleton, nullptr);
    LongChunkSystem::singleton = &system;
}

TEST_F(LongChunkSystemTest, RemovalErasesTheFirstMatchAndTellsTheHost) {
    system.createLongChunkThatOverlapsRegularChunk(chunkIdOf(0, 0), nullptr);
    for (uint64_t id : {10u, 20u, 10u, 30u}) {
        // The count before each registration serves as the marker, so the four records carry 0, 1,
        // 2 and 3, their place in the order.
        system.registerEntity(0, entityWithId(id, static_cast<int32_t>(system.getEntityCountForLongChunk(0))));
    }
    // Drops the "added" event of the creation above, so that only removals are compared.
    systemEvents.clear();
    EXPECT_TRUE(system.removeEntity(0, 10));
    EXPECT_EQ(entityIds(system, 0), (std::vector<uint64_t>{20, 10, 30}));
    // The second 10 is the one registered third.
    EXPECT_EQ(system.getEntityInLongChunkByIdx(0, 1).shared_posX, 2);
    // A missing entity in a known long chunk is an ordinary answer: false, with no host call and
    // no log line.
    EXPECT_FALSE(system.removeEntity(0, 99));
    const std::vector<std::string> expected = {"destroy 0 10"};
    EXPECT_EQ(systemEvents, expected);
    EXPECT_TRUE(log.lines.empty());

    // Removing from an unknown long chunk answers false, calls nothing and is logged.
    EXPECT_FALSE(system.removeEntity(12345, 20));
    EXPECT_EQ(systemEvents, expected);
    EXPECT_EQ(log.count("quor_assert failed: longChunk != nullptr", 2), 1u);
}

// What the planner saw and appended, per call.
struct PlannerTrace {
    std::vector<uint64_t> chunkIds;
    // Runs parallel to chunkIds: the number of entities in the long chunk when that call began.
    std::vector<size_t> entitiesSeen;
};
PlannerTrace plannerTrace;

// Takes the size before appending, so an entity added by a call first shows in the next call's
// entry.
void tracePlanner(LongChunk& longChunk, uint64_t chunkIdx) {
    plannerTrace.chunkIds.push_back(chunkIdx);
    plannerTrace.entitiesSeen.push_back(longChunk.entities.size());
    // Two of the 64 chunks get a native entity each.
    if (chunkIdx == chunkIdOf(-16, 8) || chunkIdx == chunkIdOf(-9, 15)) {
        // The low byte of the chunk id comes from chunk x: -16 gives 0xF0 and -9 gives 0xF7, so
        // the two planned entities have different ids.
        longChunk.entities.push_back(entityWithId(0x4a00000000000000ULL | (chunkIdx & 0xFF)));
    }
}

TEST_F(LongChunkSystemTest, PlanningWalksTheSixtyFourChunksAfterTheHostsEntities) {
    plannerTrace = {};
    managedCallbacks.longChunkGenerateEntities = [](uint64_t id) {
        systemEvents.push_back("generate " + std::to_string(id));
        // This works only because the new long chunk can already be found by its id when the host
        // is called.
        LongChunkSystem::singleton->registerEntity(id, entityWithId(0x7600000000000001ULL));
    };
    // Chunk (-10, 12) lies in long chunk (-2, 1): chunks x -16..-9, z 8..15.
    const uint64_t longChunkId = (1ULL << 32) | 0xFFFFFFFEu;
    system.createLongChunkThatOverlapsRegularChunk(chunkIdOf(-10, 12), &tracePlanner);

    ASSERT_EQ(plannerTrace.chunkIds.size(), 64u);
    size_t n = 0;
    // Planning goes row by row, with x running fastest: 8 rows of 8 chunks.
    for (int32_t z = 8; z <= 15; ++z) {
        for (int32_t x = -16; x <= -9; ++x) {
            EXPECT_EQ(plannerTrace.chunkIds[n++], chunkIdOf(x, z)) << x << " " << z;
        }
    }
    // Planning sees the host's entity and its own earlier ones.
    EXPECT_EQ(plannerTrace.entitiesSeen.front(), 1u);
    // Chunk (-9, 15) comes last. It sees the host's entity and the one planned at (-16, 8), while
    // its own is appended after the size was taken.
    EXPECT_EQ(plannerTrace.entitiesSeen.back(), 2u);
    EXPECT_EQ(entityIds(system, longChunkId),
              (std::vector<uint64_t>{0x7600000000000001ULL, 0x4a00000000000000ULL | (chunkIdOf(-16, 8) & 0xFF),
                                     0x4a00000000000000ULL | (chunkIdOf(-9, 15) & 0xFF)}));
    const std::vector<std::string> expected = {"generate " + std::to_string(longChunkId),
                                               "added " + std::to_string(longChunkId) + " 0"};
    EXPECT_EQ(systemEvents, expected);

    // An existing long chunk is neither planned nor announced again.
    system.createLongChunkThatOverlapsRegularChunk(chunkIdOf(-16, 15), &tracePlanner);
    // Chunk (-16, 15) is another corner of the same long chunk, so both counts stay as they were.
    EXPECT_EQ(plannerTrace.chunkIds.size(), 64u);
    EXPECT_EQ(systemEvents.size(), 2u);
}

TEST_F(LongChunkSystemTest, SavegameRecordRoundTripsInIdOrder) {
    // Creates long chunks 1, 0 and -1 in that order, so a record in creation order would fail the
    // checks below.
    for (uint64_t chunk : {chunkIdOf(9, 0), chunkIdOf(0, 0), chunkIdOf(-1, 0)}) {
        system.createLongChunkThatOverlapsRegularChunk(chunk, nullptr);
    }
    LongChunkEntityData full = entityWithId(77, 5);
    full.aabb = {1, 2, 3, 4, 5, 6};
    full.shared_subTypeId = 123456789012345ULL;
    full.shared_isFixedStartObject = 1;
    system.registerEntity(1, full);
    system.registerEntity(1, entityWithId(78));

    const LongChunkSystemData saved = system.populateSaveData();
    EXPECT_EQ(saved.saveDataVersion, 2);
    ASSERT_EQ(saved.simLongChunkData.size(), 3u);
    EXPECT_EQ(saved.simLongChunkData[0].id, 0u);
    EXPECT_EQ(saved.simLongChunkData[1].id, 1u);
    // Ids sort as unsigned numbers, so long chunk (-1, 0) comes after 0 and 1.
    EXPECT_EQ(saved.simLongChunkData[2].id, 0xFFFFFFFFu);
    // Long chunks without entities are saved too.
    EXPECT_TRUE(saved.simLongChunkData[0].vec_entities.empty());
    ASSERT_EQ(saved.simLongChunkData[1].vec_entities.size(), 2u);

    LongChunkSystem loaded;
    systemEvents.clear();
    LongChunkSystemData old = saved;
    old.saveDataVersion = 1;
    // A record of version 1 is skipped as a whole: no long chunks, no events, and no log line
    // either, as the log check further down shows.
    loaded.loadSaveData(old);
    EXPECT_EQ(loaded.longChunkCount(), 0u);
    EXPECT_TRUE(systemEvents.empty());

    loaded.loadSaveData(saved);
    // The trailing 1 is the fromSavegame flag, which is 0 for newly created long chunks.
    const std::vector<std::string> expected = {"added 0 1", "added 1 1", "added 4294967295 1"};
    EXPECT_EQ(systemEvents, expected);
    const LongChunkEntityData back = loaded.getEntityInLongChunkByIdx(1, 0);
    EXPECT_EQ(back.entityId, 77u);
    EXPECT_EQ(back.aabb.wz, 6);
    EXPECT_EQ(back.shared_subTypeId, 123456789012345ULL);
    EXPECT_EQ(back.shared_isFixedStartObject, 1u);
    EXPECT_EQ(entityIds(loaded, 1), (std::vector<uint64_t>{77, 78}));
    EXPECT_TRUE(log.lines.empty());

    // A repeated id keeps the long chunk already there and is not announced again.
    systemEvents.clear();
    LongChunkSystemData repeated;
    // The repeated entry has no entities, so if it replaced the existing long chunk, 77 and 78
    // would be gone.
    repeated.simLongChunkData.push_back(LongChunkData{1, {}});
    repeated.simLongChunkData.push_back(LongChunkData{2, {entityWithId(5)}});
    loaded.loadSaveData(repeated);
    EXPECT_EQ(log.count("quor_assert failed: chunks.find(chunkData.id) == chunks.end()", 2), 1u);
    EXPECT_EQ(entityIds(loaded, 1), (std::vector<uint64_t>{77, 78}));
    // The failed check skips only the repeated entry; the one after it is still loaded.
    EXPECT_EQ(entityIds(loaded, 2), (std::vector<uint64_t>{5}));
    EXPECT_EQ(systemEvents, (std::vector<std::string>{"added 2 1"}));
    // Constructing the second system moved the singleton to it, so it is pointed back before that
    // system goes out of scope.
    LongChunkSystem::singleton = &system;
}

TEST_F(LongChunkSystemTest, DestructionKeepsTheHostCallbacks) {
    auto* other = new LongChunkSystem();
    // SetUp leaves this callback unset. Giving it a value keeps the comparison below from passing
    // on two nulls.
    managedCallbacks.longChunkGenerateEntities = [](uint64_t) {};
    const auto generate = managedCallbacks.longChunkGenerateEntities;
    const auto added = managedCallbacks.longChunkAddedToSim;
    const auto destroy = managedCallbacks.longChunkDestroyEntity;
    delete other;
    EXPECT_EQ(managedCallbacks.longChunkGenerateEntities, generate);
    EXPECT_EQ(managedCallbacks.longChunkAddedToSim, added);
    EXPECT_EQ(managedCallbacks.longChunkDestroyEntity, destroy);
    LongChunkSystem::singleton = &system;
}

TEST(LongChunkSystemCallbacks, RegistrationStoresAndReplaces) {
    // Made-up addresses that are compared but not called. Each registration gets its own, so a
    // callback stored in the wrong slot shows.
    const auto fake = [](uintptr_t n) { return n * 16; };
    LongChunkSystem_registerLongChunkGenerateEntitiesCB(reinterpret_cast<LongChunkGenerateEntitiesCallback>(fake(1)));
    LongChunkSystem_registerLongChunkGenerateEntitiesCB(reinterpret_cast<LongChunkGenerateEntitiesCallback>(fake(2)));
    LongChunkSystem_registerLongChunkAddedToSimCB(reinterpret_cast<LongChunkAddedToSimCallback>(fake(3)));
    LongChunkSystem_registerLongChunkAddedToSimCB(reinterpret_cast<LongChunkAddedToSimCallback>(fake(4)));
    LongChunkSystem_registerDestroyEntityCB(reinterpret_cast<LongChunkDestroyEntityCallback>(fake(5)));
    LongChunkSystem_registerDestroyEntityCB(reinterpret_cast<LongChunkDestroyEntityCallback>(fake(6)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(managedCallbacks.longChunkGenerateEntities), fake(2));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(managedCallbacks.longChunkAddedToSim), fake(4));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(managedCallbacks.longChunkDestroyEntity), fake(6));
    // This test has no fixture to clean up after it, and a made-up address left in the table would
    // crash the next caller.
    managedCallbacks = ManagedCallbacks{};
}

TEST_F(LongChunkSystemTest, EditorListsLongChunksAndHidesEmptyOnes) {
    // Drawn with no GUI at all: nothing happens.
    system.drawEditor();

    // Created as 1 and then 0, while the editor is expected to list them by id.
    system.createLongChunkThatOverlapsRegularChunk(chunkIdOf(8, 0), nullptr);
    system.createLongChunkThatOverlapsRegularChunk(chunkIdOf(0, 0), nullptr);
    system.registerEntity(1, entityWithId(41));
    system.registerEntity(1, entityWithId(42));
    EditorGui::install();
    // Long chunk 0 is not named here, so its foldout stays closed.
    EditorGui::opened = {"Chunks: ", "id=1,"};
    EditorGui::checkboxes["Hide Empty Chunks"] = 0;
    system.drawEditor();
    const std::vector<std::string> all = {"checkbox Hide Empty Chunks", "foldout Chunks: 2",
                                          " foldout id=0, entities=0",
                                          " foldout id=1, entities=2", "  label entityId=41", "  label entityId=42"};
    EXPECT_EQ(EditorGui::calls, all);
    // Back at zero, so each indent of the nested foldouts was undone.
    EXPECT_EQ(EditorGui::indent, 0);

    // Hiding empty long chunks keeps the header's count; the open state was kept.
    EditorGui::install();
    // Long chunk 1 is no longer named, yet its labels are expected again, because the system
    // remembers which foldouts are open.
    EditorGui::opened = {"Chunks: "};
    EditorGui::checkboxes["Hide Empty Chunks"] = 1;
    system.drawEditor();
    const std::vector<std::string> hidden = {"checkbox Hide Empty Chunks", "foldout Chunks: 2",
                                             " foldout id=1, entities=2", "  label entityId=41",
                                             "  label entityId=42"};
    EXPECT_EQ(EditorGui::calls, hidden);

    // Closing the header draws nothing below it.
    EditorGui::install();
    // Emptying the opened list would not close the header, since its open state is remembered.
    // This callback answers 0 for each foldout instead. The label comes with its length, which
    // sets where the string ends.
    managedCallbacks.guiFoldout = [](uint8_t, const char* label, int32_t length) -> uint8_t {
        EditorGui::calls.push_back("foldout " + std::string(label, static_cast<size_t>(length)));
        return 0;
    };
    system.drawEditor();
    EXPECT_EQ(EditorGui::calls, (std::vector<std::string>{"checkbox Hide Empty Chunks", "foldout Chunks: 2"}));
}

}  // namespace
