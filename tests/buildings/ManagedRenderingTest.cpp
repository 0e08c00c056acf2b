// What the host draws through the rendering exports: instance blocks of the render lists,
// the per-frame mesh containers, the debug queues and the managed game-object containers,
// and the refusal of every index and buffer the host gets wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "buildings/BuildingPools.h"
#include "exports/BuildingManagerExports.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"

namespace {

// A matrix whose first float tells the instances apart.
Matrix4x4 tagged(float tag) {
    Matrix4x4 matrix;
    matrix.m[0] = tag;
    matrix.m[15] = 1.0f;
    return matrix;
}

// A buffer for one block, filled with a marker that shows what a call wrote.
struct BlockBuffer {
    // The tests tag with 0 and upwards, so -7 cannot be mistaken for a copied instance.
    BlockBuffer() { floats.fill(-7.0f); }
    float* data() { return floats.data(); }
    // An exact comparison is enough, since -7 has an exact float value and is stored unchanged.
    bool untouched() const {
        return std::all_of(floats.begin(), floats.end(), [](float f) { return f == -7.0f; });
    }
    // Matrices lie back to back at 16 floats each: instance 1022 starts at float 16352.
    float instance(size_t i) const { return floats[i * 16]; }
    // Holds one full block, which is the most a single query copies.
    std::array<float, RENDER_INSTANCE_BLOCK_CAPACITY * 16> floats;
};

class ManagedRendering : public testing::Test {
protected:
    void SetUp() override {
        initializeLinkedLibrary({.workerThreads = 1});
        manager = buildingManager;
        // Drops what the initialization logged, so that each test can compare the whole log with
        // its own messages.
        log.lines.clear();
    }
    void TearDown() override { cleanupNativePlugin(); }

    ManagedRenderingSystem& system() { return manager->managedRenderingSystem; }

    LogCapture log;
    BuildingManager* manager = nullptr;
    BlockBuffer buffer;
};

TEST_F(ManagedRendering, ListBlocksFillInTurnAndAreReusedAfterAReset) {
    manager->conveyorItemRenderLists.emplace_back();
    RenderInstanceBlockList& list = manager->conveyorItemRenderLists[0];
    // 1500 instances fill one block of 1023 and leave 477 in the next, so block 1 starts with tag
    // 1023 and ends at index 476 with tag 1499.
    for (int i = 0; i < 1500; ++i) {
        list.add(tagged(static_cast<float>(i)));
    }
    EXPECT_EQ(buildingManager_queryItemRenderingDataVectorCount(0), 2);
    EXPECT_EQ(buildingManager_queryItemRenderingData(0, 0, buffer.data()), 1023);
    EXPECT_EQ(buffer.instance(1022), 1022.0f);
    EXPECT_EQ(buildingManager_queryItemRenderingData(0, 1, buffer.data()), 477);
    EXPECT_EQ(buffer.instance(0), 1023.0f);
    EXPECT_EQ(buffer.instance(476), 1499.0f);
    EXPECT_TRUE(log.lines.empty());
    BlockBuffer untouched;
    EXPECT_EQ(buildingManager_queryItemRenderingData(0, 2, untouched.data()), 0);
    EXPECT_TRUE(untouched.untouched());
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"BuildingManager::queryItemRenderingData, invalid vectorIdx: 2"}));

    // After a reset the same two blocks fill again; the pool hands out nothing.
    const std::vector<RenderInstanceBlock*> blocks = list.blocks;
    const uint32_t free = buildingPools->renderInstanceBlocks.freeCount();
    list.reset();
    // The count covers the blocks in use, not those owned: after the reset the list still holds
    // two blocks but reports one, which is empty.
    EXPECT_EQ(buildingManager_queryItemRenderingDataVectorCount(0), 1);
    EXPECT_EQ(buildingManager_queryItemRenderingData(0, 0, buffer.data()), 0);
    // One more than a block takes, so the list has to move on to its second block, which then
    // holds a single instance.
    for (int i = 0; i < 1024; ++i) {
        list.add(tagged(static_cast<float>(i)));
    }
    EXPECT_EQ(list.blocks, blocks);
    EXPECT_EQ(list.currentBlock, 1);
    EXPECT_EQ(list.blocks[1]->count, 1u);
    EXPECT_EQ(buildingPools->renderInstanceBlocks.freeCount(), free);
}

TEST_F(ManagedRendering, MeshContainersAreAssignedPerFrameAndCopiedBlockByBlock) {
    // The two halves differ, so a swap of the low and high outputs would be noticed.
    const uint64_t key = 0x1234'5678'9ABC'DEF0ULL;
    // A new key takes the next container, and a known key gets the one it already has: 0, then 1,
    // then 0 again.
    EXPECT_EQ(system().getMrcIdx(key), 0);
    EXPECT_EQ(system().getMrcIdx(7), 1);
    EXPECT_EQ(system().getMrcIdx(key), 0);
    system().mrcs[0].list.add(tagged(3.0f));
    // Containers count from the moment their key is assigned, so the second one counts although it
    // holds no instance.
    EXPECT_EQ(buildingManager_managedRenderingSystem_getAmountOfInstancesUsed(), 2);

    // One block: no further block follows, and it is copied all the same.
    int32_t low = 0;
    int32_t high = 0;
    int32_t count = 0;
    // The return value tells whether another block follows and is not a success flag; the number
    // of instances comes back through count.
    EXPECT_EQ(buildingManager_managedRenderingSystem_queryDrawMeshInstanced(0, 0, buffer.data(), &low, &high, &count),
              0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(buffer.instance(0), 3.0f);
    // The host gets the key as two signed halves. The low one has its top bit set and arrives
    // negative, hence the casts before the comparison.
    EXPECT_EQ(static_cast<uint32_t>(low), 0x9ABC'DEF0u);
    EXPECT_EQ(static_cast<uint32_t>(high), 0x1234'5678u);
    // Together with the first instance this makes 1024: a full block, answered with 1 because more
    // follows, and a second block with one instance, answered with 0.
    for (int i = 0; i < 1023; ++i) {
        system().mrcs[0].list.add(tagged(4.0f));
    }
    EXPECT_EQ(buildingManager_managedRenderingSystem_queryDrawMeshInstanced(0, 0, buffer.data(), &low, &high, &count),
              1);
    EXPECT_EQ(count, 1023);
    EXPECT_EQ(buildingManager_managedRenderingSystem_queryDrawMeshInstanced(0, 1, buffer.data(), &low, &high, &count),
              0);
    EXPECT_EQ(count, 1);

    // The next frame starts with no container and maps keys afresh.
    buildingManager_managedRenderingSystem_resetForNextFrame();
    EXPECT_EQ(buildingManager_managedRenderingSystem_getAmountOfInstancesUsed(), 0);
    // The container and its block stay in place and are just emptied and rewound, so the next
    // frame can fill them again.
    EXPECT_EQ(system().mrcs[0].list.currentBlock, 0);
    EXPECT_EQ(system().mrcs[0].list.blocks[0]->count, 0u);
    EXPECT_EQ(system().mrcs[0].meshKey, 0u);
    // Key 7 had container 1 in the last frame and now gets 0: an index is valid for one frame and
    // must not be kept beyond a reset.
    EXPECT_EQ(system().getMrcIdx(7), 0);
    EXPECT_EQ(buildingManager_managedRenderingSystem_getAmountOfInstancesUsed(), 1);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ManagedRendering, TheThirtyThirdMeshKeyWarnsAndSharesContainerZero) {
    // Keys 100 to 131 take containers 0 to 31, which is all there are, without a warning.
    for (uint64_t key = 100; key < 132; ++key) {
        EXPECT_EQ(system().getMrcIdx(key), static_cast<int32_t>(key - 100));
    }
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(system().getMrcIdx(500), 0);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"MAX AMOUNT OF MRC INSTANCES REACHED! (level 1)"}));
    // The fallback records nothing: container 0 keeps its first key and the count stays at 32, so
    // asking for key 500 again would not find it either.
    EXPECT_EQ(system().mrcs[0].meshKey, 100u);
    EXPECT_EQ(system().mrcCount, 32);
}

TEST_F(ManagedRendering, DebugQueuesHandOutWholeBlocksOldestFirst) {
    // The answer is the number of instances in the block just written to: 1 to 1023, then 1 again
    // when the 1024th opens a second block.
    for (int i = 0; i < 1024; ++i) {
        EXPECT_EQ(manager->debugRenderer_queueDrawMeshInstance(4, tagged(static_cast<float>(i))),
                  static_cast<uint64_t>(i < 1023 ? i + 1 : 1));
    }
    ASSERT_EQ(manager->debugRendererQueues[4].size(), 2u);
    // An empty queue answers 0 without logging. It is a normal result, unlike a bad queue index.
    EXPECT_EQ(buildingManager_debugRenderer_queueDrawMeshInstanced(3, buffer.data()), 0);
    // Each query also removes the block it copied, so the same call gives 1023, then 1, then 0.
    // The host can simply repeat it until it gets 0.
    EXPECT_EQ(buildingManager_debugRenderer_queueDrawMeshInstanced(4, buffer.data()), 1023);
    EXPECT_EQ(buffer.instance(1022), 1022.0f);
    EXPECT_EQ(buildingManager_debugRenderer_queueDrawMeshInstanced(4, buffer.data()), 1);
    EXPECT_EQ(buffer.instance(0), 1023.0f);
    EXPECT_EQ(buildingManager_debugRenderer_queueDrawMeshInstanced(4, buffer.data()), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ManagedRendering, GameObjectContainersGrowByOneHundredTwentyEightAndKeepTheirAddresses) {
    std::vector<ManagedGameObjectOwnershipData> handles;
    // Owners 1 to 128 fill container 0, and owner 129 opens container 1 at slot 0. Owner n has
    // handle n - 1 and carries n * 10 as its data.
    for (uint64_t owner = 1; owner <= 129; ++owner) {
        handles.push_back(system().registerRenderedGO(owner, 2, owner * 10));
    }
    EXPECT_EQ(buildingManager_managedGoRenderingSystem_getAmountOfInstancesUsed(), 2);
    EXPECT_EQ(handles[128].containerIdx, 1);
    EXPECT_EQ(handles[128].slotIdx, 0);
    const uint64_t firstData = buildingManager_managedGoRenderingSystem_getDataArrayPtr(0);
    // The host gets the address of the entries themselves as a number, not a copy of them.
    EXPECT_EQ(firstData, reinterpret_cast<uint64_t>(system().vec_managedGameObjectContainers[0].renderData));
    uint64_t owner = 0;
    uint64_t ownerData = 0;
    EXPECT_EQ(buildingManager_managedGoRenderingSystem_getAuxData(0, 5, &owner, &ownerData), 1);
    EXPECT_EQ(owner, 6u);
    EXPECT_EQ(ownerData, 60u);

    // A freed entry: no owner, and the next registration takes it with the generation on.
    ManagedGameObjectOwnershipData freed = handles[5];
    system().deRegisterRenderedGO(freed);
    EXPECT_FALSE(freed.isAssigned());
    // A value no owner has; it must survive the query, because an entry without an owner answers 0
    // and leaves the output alone.
    owner = 99;
    EXPECT_EQ(buildingManager_managedGoRenderingSystem_getAuxData(0, 5, &owner, &ownerData), 0);
    EXPECT_EQ(owner, 99u);
    // The generation sits above the low four bits of the flags. The entry is looked up anew on
    // each call, so the lambda sees the present state.
    const auto generation = [&] { return system().vec_managedGameObjectContainers[0].renderData[5].flags >> 4; };
    // The generation moves on when an entry is registered, not when it is freed: the first
    // registration made it 1 and the next one makes it 2.
    EXPECT_EQ(generation(), 1);
    const ManagedGameObjectOwnershipData reused = system().registerRenderedGO(500, 2, 0);
    EXPECT_EQ(reused.containerIdx, 0);
    EXPECT_EQ(reused.slotIdx, 5);
    EXPECT_EQ(generation(), 2);
    // The generation runs 0 to 14: the 15th reuse wraps.
    ManagedGameObjectOwnershipData cycled = reused;
    // Twelve more rounds, one step each, take the generation from 2 to 14, the last value before
    // the wrap.
    for (int i = 0; i < 12; ++i) {
        system().deRegisterRenderedGO(cycled);
        cycled = system().registerRenderedGO(500, 2, 0);
    }
    EXPECT_EQ(generation(), 14);
    system().deRegisterRenderedGO(cycled);
    cycled = system().registerRenderedGO(500, 2, 0);
    EXPECT_EQ(generation(), 0);
    // Bit 0 is still set after the wrap, so starting the generation over does not disturb the low
    // flags.
    EXPECT_EQ(system().vec_managedGameObjectContainers[0].renderData[5].flags & 1, 1);
    EXPECT_TRUE(log.lines.empty());

    // A second deregistration only warns.
    system().deRegisterRenderedGO(freed);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"ManagedRenderingSystem::deRegisterRenderedGO: called with unassigned ownership "
                                        "data, supported but most likely an error. (level 1)"}));
    // Container 0 is full again. Had the second call freed anything, an entry would be counted as
    // available while its owner still uses it.
    EXPECT_EQ(system().vec_managedGameObjectContainers[0].availableEntries, 0);

    // The host's pointer stays valid while containers are added behind it.
    for (uint64_t more = 1000; more < 2000; ++more) {
        system().registerRenderedGO(more, 1, 0);
    }
    EXPECT_EQ(buildingManager_managedGoRenderingSystem_getDataArrayPtr(0), firstData);
    // Written through the handle and read through the address fetched before the growth: both must
    // reach the same memory.
    handles[0].updateRenderData({1.0f, 2.0f, 3.0f}, Quaternion{}, 77);
    const auto* shared = reinterpret_cast<const ManagedGameObjectRenderData*>(firstData);
    EXPECT_EQ(shared[0].position.y, 2.0f);
    EXPECT_EQ(shared[0].stateValue, 77);
}

TEST_F(ManagedRendering, CollidersAreEmptiedAndTheWalkEndsAtOnce) {
    // Containers 1 and 2 start with leftover counts and container 0 is empty, so the loop below
    // shows that the query clears them all.
    manager->vec_assemblyLineObjectColliderContainers.resize(3);
    manager->vec_assemblyLineObjectColliderContainers[1].entryCount = 4;
    manager->vec_assemblyLineObjectColliderContainers[2].entryCount = 2;
    const int32_t position[3] = {1, 2, 3};
    // The answer is the index of the first container to read, and -1 means there is none.
    EXPECT_EQ(buildingManager_queryAssemblyLineObjectColliders(position), -1);
    for (const AssemblyLineObjectColliderContainer& container : manager->vec_assemblyLineObjectColliderContainers) {
        EXPECT_EQ(container.entryCount, 0u);
    }

    // Filled as the assembly lines will fill them, the host follows the answers.
    manager->vec_assemblyLineObjectColliderContainers[1].entryCount = 4;
    manager->vec_assemblyLineObjectColliderContainers[1].entries[3].itemId = 44;
    manager->vec_assemblyLineObjectColliderContainers[2].entryCount = 2;
    std::array<AssemblyLineObjectColliderEntry, 8> entries{};
    // The starting values 1 and 9 differ from the expected zeros, so the checks prove that both
    // outputs were written even for an empty container.
    uint64_t objectTemplate = 1;
    uint32_t count = 9;
    // The answer is the container to read next: 0 leads to 1, 1 leads to 2, and the last one ends
    // the walk with -1.
    EXPECT_EQ(buildingManager_populateAssemblyLineColliderData(0, entries.data(), 8, &objectTemplate, &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(objectTemplate, 0u);
    EXPECT_EQ(buildingManager_populateAssemblyLineColliderData(1, entries.data(), 8, &objectTemplate, &count), 2);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(entries[3].itemId, 44u);
    // The buffer has room for one entry while the container holds two: the count is cut to 1, and
    // nothing is logged.
    EXPECT_EQ(buildingManager_populateAssemblyLineColliderData(2, entries.data(), 1, &objectTemplate, &count), -1);
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(log.lines.empty());
}

// Every index the host may get wrong, and every missing buffer or output: logged, 0 (or
// -1 for the collider walk), nothing written.
TEST_F(ManagedRendering, BadIndicesAndMissingBuffersAreLoggedAndWriteNothing) {
    // One list, one collider container, one mesh container and one object container exist, so
    // index 0 is valid and index 1 is the first that is not.
    manager->conveyorItemRenderLists.emplace_back();
    manager->vec_assemblyLineObjectColliderContainers.resize(1);
    system().getMrcIdx(9);
    system().registerRenderedGO(1, 0, 0);
    // Marker values for the outputs; they are compared at the end, after all the calls.
    int32_t out[3] = {-5, -5, -5};
    uint64_t owner = 5;
    uint64_t ownerData = 5;
    std::array<AssemblyLineObjectColliderEntry, 1> entries{};
    uint32_t count = 5;
    float* data = buffer.data();
    // The call returns int64_t so that the 32-bit answers and the 64-bit address fit the same
    // table. The answer is 0 unless a case states another.
    struct Case {
        const char* message;
        std::function<int64_t()> call;
        int64_t answer = 0;
    };
    // Messages are compared letter by letter, so odd spellings must stay as the library writes
    // them. Each case breaks one argument and keeps the rest valid, so that the intended check
    // answers: combination 511, for instance, is accepted, which leaves block 1 to be refused.
    const std::vector<Case> cases = {
        {"BuildingManager::queryItemRenderingData, invalid itemTemplateRunningIdx: 512",
         [] { return buildingManager_queryItemRenderingDataVectorCount(512); }},
        {"BuildingManager::queryItemRenderingData, invalid itemTemplateRunningIdx: -1",
         [] { return buildingManager_queryItemRenderingDataVectorCount(-1); }},
        // Below 512, but beyond the lists the content made.
        {"BuildingManager::queryItemRenderingData, invalid itemTemplateRunningIdx: 1",
         [&] { return buildingManager_queryItemRenderingData(1, 0, data); }},
        {"BuildingManager::queryItemRenderingData, invalid vectorIdx: -1",
         [&] { return buildingManager_queryItemRenderingData(0, -1, data); }},
        {"buildingManager_queryItemRenderingData: missing output buffer",
         [] { return buildingManager_queryItemRenderingData(0, 0, nullptr); }},
        {"BuildingManager::queryAssemblyLineItemRenderingDataMatrixVectorCount, invalid meshMaterialCombinationIdx: 512",
         [] { return buildingManager_queryAssemblyLineItemRenderingDataVectorCount(512); }},
        {"BuildingManager::queryAssemblLineItemRenderingData, invalid meshMaterialCombinationIdx: -3",
         [&] { return buildingManager_queryAssemblyLineItemRenderingData(-3, 0, data); }},
        {"BuildingManager::queryAssemblLineItemRenderingData, invalid vectorIdx: 1",
         [&] { return buildingManager_queryAssemblyLineItemRenderingData(511, 1, data); }},
        {"buildingManager_queryFreightContainerRenderingData: block index 1 out of range (0 to 0)",
         [&] { return buildingManager_queryFreightContainerRenderingData(1, data); }},
        {"buildingManager_queryMinecartRenderingData: list index 0 out of range (0 to -1)",
         [&] { return buildingManager_queryMinecartRenderingData(0, data, 0, 0); }},
        {"buildingManager_queryMinecartRenderingData: block index 1 out of range (0 to 0)",
         [&] { return buildingManager_queryMinecartRenderingData(1, data, 1, 0); }},
        {"buildingManager_queryMinecartRenderingData: missing output buffer",
         [] { return buildingManager_queryMinecartRenderingData(0, nullptr, 1, 0); }},
        {"buildingManager_managedRenderingSystem_queryDrawMeshInstanced: container index 1 out of range (0 to 0)",
         [&] { return buildingManager_managedRenderingSystem_queryDrawMeshInstanced(1, 0, data, out, out + 1, out + 2); }},
        {"buildingManager_managedRenderingSystem_queryDrawMeshInstanced: block index 1 out of range (0 to 0)",
         [&] { return buildingManager_managedRenderingSystem_queryDrawMeshInstanced(0, 1, data, out, out + 1, out + 2); }},
        {"buildingManager_managedRenderingSystem_queryDrawMeshInstanced: null output pointer",
         [&] { return buildingManager_managedRenderingSystem_queryDrawMeshInstanced(0, 0, data, out, nullptr, out + 2); }},
        {"buildingManager_debugRenderer_queueDrawMeshInstanced: queue index 32 out of range (0 to 31)",
         [&] { return buildingManager_debugRenderer_queueDrawMeshInstanced(32, data); }},
        {"buildingManager_debugRenderer_queueDrawMeshInstanced: missing output buffer",
         [] { return buildingManager_debugRenderer_queueDrawMeshInstanced(0, nullptr); }},
        {"buildingManager_managedGoRenderingSystem_getDataArrayPtr: container index 1 out of range (0 to 0)",
         [] { return static_cast<int64_t>(buildingManager_managedGoRenderingSystem_getDataArrayPtr(1)); }},
        {"buildingManager_managedGoRenderingSystem_getAuxData: entry index 128 out of range (0 to 127)",
         [&] { return buildingManager_managedGoRenderingSystem_getAuxData(0, 128, &owner, &ownerData); }},
        {"buildingManager_managedGoRenderingSystem_getAuxData: container index 1 out of range (0 to 0)",
         [&] { return buildingManager_managedGoRenderingSystem_getAuxData(1, 0, &owner, &ownerData); }},
        {"buildingManager_managedGoRenderingSystem_getAuxData: null output pointer",
         [&] { return buildingManager_managedGoRenderingSystem_getAuxData(0, 0, nullptr, &ownerData); }},
        {"buildingManager_queryAssemblyLineObjectColliders: null position pointer",
         [] { return buildingManager_queryAssemblyLineObjectColliders(nullptr); }, -1},
        {"buildingManager_populateAssemblyLineColliderData: container index 1 out of range (0 to 0)",
         [&] { return buildingManager_populateAssemblyLineColliderData(1, entries.data(), 1, &owner, &count); }, -1},
        {"buildingManager_populateAssemblyLineColliderData: missing output buffer",
         [&] { return buildingManager_populateAssemblyLineColliderData(0, nullptr, 1, &owner, &count); }, -1},
        {"buildingManager_populateAssemblyLineColliderData: null output pointer",
         [&] { return buildingManager_populateAssemblyLineColliderData(0, entries.data(), 1, &owner, nullptr); }, -1},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison also fails if a call logs a second line.
        log.lines.clear();
        EXPECT_EQ(c.call(), c.answer) << c.message;
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.message});
    }
    // The buffer and the outputs are shared by all the cases, so one look at the end reveals a
    // write by any of them.
    EXPECT_TRUE(buffer.untouched());
    EXPECT_EQ(out[0], -5);
    EXPECT_EQ(out[1], -5);
    EXPECT_EQ(out[2], -5);
    EXPECT_EQ(owner, 5u);
    EXPECT_EQ(ownerData, 5u);
    EXPECT_EQ(count, 5u);
}

}  // namespace
