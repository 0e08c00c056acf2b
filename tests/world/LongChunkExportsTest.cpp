// The long-chunk exports as the host uses them: through the loaded library, with the
// host's callbacks calling straight back in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "support/NativeHost.h"
#include "world/LongChunkSystem.h"

namespace {

using ValidateSizeFn = void (*)(uint64_t);
using CountFn = int64_t (*)(uint64_t);
using ByIdxFn = LongChunkEntityData (*)(uint64_t, int32_t);
using RegisterEntityFn = void (*)(uint64_t, const void*);
using ChunkFn = void (*)(uint64_t);
using GenerateCB = void (*)(uint64_t);
using AddedCB = void (*)(uint64_t, uint8_t);
using DestroyCB = void (*)(uint64_t, uint64_t);

// A record whose every field follows from its entity id, so that a copy shows any
// mix-up of fields.
LongChunkEntityData sampleEntity(uint64_t entityId) {
    LongChunkEntityData e{};
    const auto n = static_cast<int32_t>(entityId & 0xFFFF);
    e.regularChunkId = entityId * 3;
    e.entityId = entityId;
    e.aabb = {n, n + 1, n + 2, n + 3, n + 4, n + 5};
    e.shared_posX = -n;
    e.shared_posY = n * 2;
    e.shared_posZ = n * 3;
    e.shared_sizeX = 4;
    e.shared_sizeY = 5;
    e.shared_sizeZ = 6;
    e.shared_subTypeId = entityId ^ 0xABCDEF;
    e.shared_miningLayerHardness = 7;
    e.shared_isSurface = 1;
    e.shared_isFixedStartObject = 0;
    return e;
}

bool sameRecord(const LongChunkEntityData& a, const LongChunkEntityData& b) {
    // The padding is not part of the record.
    return std::memcmp(&a, &b, offsetof(LongChunkEntityData, unused)) == 0;
}

struct Exports {
    ValidateSizeFn validateSize = NativeHost::fn<ValidateSizeFn>("LongChunkSystem_validateEntityStructSize");
    CountFn count = NativeHost::fn<CountFn>("LongChunkSystem_getEntityCountForLongChunk");
    ByIdxFn byIdx = NativeHost::fn<ByIdxFn>("LongChunkSystem_getEntityInLongChunkByIdx");
    RegisterEntityFn registerEntity = NativeHost::fn<RegisterEntityFn>("LongChunkSystem_registerEntity");
    ChunkFn createLongChunk = NativeHost::fn<ChunkFn>("chunks_createLongChunkThatOverlapsRegularChunk");
    void (*registerGenerate)(GenerateCB) =
        NativeHost::fn<void (*)(GenerateCB)>("LongChunkSystem_registerLongChunkGenerateEntitiesCB");
    void (*registerAdded)(AddedCB) = NativeHost::fn<void (*)(AddedCB)>("LongChunkSystem_registerLongChunkAddedToSimCB");
    void (*registerDestroy)(DestroyCB) = NativeHost::fn<void (*)(DestroyCB)>("LongChunkSystem_registerDestroyEntityCB");
};

// What the host's callbacks saw, in order.
std::vector<std::string> events;

class LongChunkSystemExports : public LoadedLibraryTest {
protected:
    void SetUp() override {
        LoadedLibraryTest::SetUp();
        events.clear();
        x.registerAdded([](uint64_t id, uint8_t fromSavegame) {
            events.push_back("added " + std::to_string(id) + " " + std::to_string(fromSavegame));
        });
    }
    void TearDown() override {
        x.registerGenerate(nullptr);
        x.registerAdded(nullptr);
        x.registerDestroy(nullptr);
        LoadedLibraryTest::TearDown();
    }

    // Runs the simulation thread's part on a thread of its own, so that a lock held
    // across a host callback fails the test instead of hanging it.
    template <typename Body>
    static void runOrDeclareDeadlock(Body body) {
        auto done = std::async(std::launch::async, body);
        if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
            ADD_FAILURE() << "deadlock: the call did not return";
            std::_Exit(1);
        }
        done.get();
    }

    Exports x;
};

TEST_F(LongChunkSystemExports, StructSizeMismatchIsLoggedWithOursFirst) {
    x.validateSize(88);
    EXPECT_TRUE(NativeHost::takeLog().empty());
    x.validateSize(80);
    EXPECT_EQ(NativeHost::countMessage("Entity struct size mismatch 88!=80", 2), 1u);
}

// The host adds its entities from inside the generate callback and reads them back
// there; creation goes on and tells the host afterwards.
TEST_F(LongChunkSystemExports, HostRegistersAndReadsFromInsideTheGenerateCallback) {
    x.registerGenerate([](uint64_t id) {
        Exports inner;
        events.push_back("generate " + std::to_string(id) + " holds " + std::to_string(inner.count(id)));
        const LongChunkEntityData first = sampleEntity(0x7600000000000001ULL);
        const LongChunkEntityData second = sampleEntity(0x4a00000000000002ULL);
        inner.registerEntity(id, &first);
        inner.registerEntity(id, &second);
        // Creating a chunk of the same long chunk from here finds it and returns.
        inner.createLongChunk(chunkIdOf(-1, -1));
        events.push_back("read " + std::to_string(inner.count(id)) + " " +
                         std::to_string(sameRecord(inner.byIdx(id, 1), second)));
    });
    // Chunk (-3, -5) lies in long chunk (-1, -1).
    const uint64_t id = xzCellId(-1, -1);
    runOrDeclareDeadlock([&] { x.createLongChunk(chunkIdOf(-3, -5)); });
    const std::vector<std::string> expected = {"generate " + std::to_string(id) + " holds 0", "read 2 1",
                                               "added " + std::to_string(id) + " 0"};
    EXPECT_EQ(events, expected);
    ASSERT_EQ(x.count(id), 2);
    EXPECT_TRUE(sameRecord(x.byIdx(id, 0), sampleEntity(0x7600000000000001ULL)));

    // Every other chunk of the long chunk finds it: no second round of callbacks.
    events.clear();
    x.createLongChunk(chunkIdOf(-8, -8));
    x.createLongChunk(chunkIdOf(-1, -1));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(x.count(id), 2);
    EXPECT_TRUE(NativeHost::takeLog().empty());
}

TEST_F(LongChunkSystemExports, NeighbouringLongChunksAreSeparate) {
    x.createLongChunk(chunkIdOf(7, 0));
    x.createLongChunk(chunkIdOf(8, 0));
    x.createLongChunk(chunkIdOf(0, 8));
    const std::vector<std::string> expected = {"added " + std::to_string(xzCellId(0, 0)) + " 0",
                                               "added " + std::to_string(xzCellId(1, 0)) + " 0",
                                               "added " + std::to_string(xzCellId(0, 1)) + " 0"};
    EXPECT_EQ(events, expected);
    // Without a generate callback new long chunks start empty.
    EXPECT_EQ(x.count(xzCellId(1, 0)), 0);
}

TEST_F(LongChunkSystemExports, UnknownLongChunksAndBadIndicesAnswerEmpty) {
    x.createLongChunk(chunkIdOf(0, 0));
    const LongChunkEntityData entity = sampleEntity(5);
    x.registerEntity(xzCellId(0, 0), &entity);
    NativeHost::clearLog();

    const uint64_t unknown = xzCellId(40, 40);
    EXPECT_EQ(x.count(unknown), 0);
    EXPECT_TRUE(sameRecord(x.byIdx(unknown, 0), LongChunkEntityData{}));
    x.registerEntity(unknown, &entity);
    EXPECT_EQ(NativeHost::countMessage("quor_assert failed: longChunk != nullptr", 2), 3u);
    EXPECT_EQ(x.count(unknown), 0);

    NativeHost::clearLog();
    struct Case {
        int32_t idx;
        const char* message;
    };
    for (const Case& c : {Case{-1, "quor_assert failed: entityIdx >= 0"},
                          Case{1, "quor_assert failed: entityIdx < longChunk->entities.size()"},
                          Case{INT32_MIN, "quor_assert failed: entityIdx >= 0"},
                          Case{INT32_MAX, "quor_assert failed: entityIdx < longChunk->entities.size()"}}) {
        EXPECT_TRUE(sameRecord(x.byIdx(xzCellId(0, 0), c.idx), LongChunkEntityData{})) << c.idx;
        EXPECT_EQ(NativeHost::countMessage(c.message, 2), 1u) << c.idx;
        NativeHost::clearLog();
    }
    EXPECT_TRUE(sameRecord(x.byIdx(xzCellId(0, 0), 0), entity));
}

TEST_F(LongChunkSystemExports, HostRecordsAreCopiedWhateverTheirAlignment) {
    x.createLongChunk(chunkIdOf(0, 0));
    const LongChunkEntityData entity = sampleEntity(0x4b00000000000009ULL);
    alignas(8) unsigned char buffer[sizeof(LongChunkEntityData) + 1];
    std::memcpy(buffer + 1, &entity, sizeof(entity));
    x.registerEntity(xzCellId(0, 0), buffer + 1);
    // The host may reuse its buffer at once.
    std::memset(buffer, 0, sizeof(buffer));
    x.registerEntity(xzCellId(0, 0), nullptr);
    EXPECT_EQ(NativeHost::countMessage("LongChunkSystem_registerEntity: entity is null", 2), 1u);
    ASSERT_EQ(x.count(xzCellId(0, 0)), 1);
    EXPECT_TRUE(sameRecord(x.byIdx(xzCellId(0, 0), 0), entity));
}

TEST_F(LongChunkSystemExports, ANewGameStartsWithoutLongChunksButKeepsTheCallbacks) {
    x.registerGenerate([](uint64_t id) { events.push_back("generate " + std::to_string(id)); });
    x.createLongChunk(chunkIdOf(0, 0));
    EXPECT_EQ(events.size(), 2u);

    NativeHost::cleanup();
    // Outside a game the exports answer empty.
    NativeHost::clearLog();
    EXPECT_EQ(x.count(xzCellId(0, 0)), 0);
    EXPECT_EQ(NativeHost::countMessage("System manager is null!", 2), 1u);

    NativeHost::initialize();
    events.clear();
    x.createLongChunk(chunkIdOf(0, 0));
    // The host registered its callbacks once: the second game is told like the first.
    const std::vector<std::string> expected = {"generate " + std::to_string(xzCellId(0, 0)), "added 0 0"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(x.count(xzCellId(0, 0)), 0);
}

}  // namespace
