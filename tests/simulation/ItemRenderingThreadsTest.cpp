// The item-rendering worker inside the tick: it draws the belt items of the chunks in the
// streaming window and the camera frustum while the tick goes on, and changes nothing the
// hash sees (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "items/CharacterManager.h"
#include "tests/belts/BeltTestSupport.h"

namespace {

constexpr uint64_t RENDERING_PLAYER = 77;
constexpr int32_t RENDERING_ITEMS_PER_LINE = 4;

class ItemRenderingThreads : public BeltWorld {
protected:
    // Two lines of four conveyors along +x, one in each chunk, each carrying four items,
    // the east one into a balancer (whose state the hash sees); both chunks in the
    // streaming window and the camera frustum. The player exists in every run; it is the
    // client character only when asked. Answers the next tick.
    uint64_t buildWorld(bool clientCharacter) {
        buildingManager->rebuildContentTables(*templateManager);
        for (const int32_t start : {-6, 3}) {
            for (int32_t x = start; x < start + 4; ++x) {
                place({x, 20, 4}, 0);
            }
        }
        BuildableObjectTemplate& balancer = balancerTemplate(8301, "bot_balancer", 10);
        balancer.itemTemplate = item;
        buildingManager->constructBuildable({7, 20, 4}, balancer, 0, 0, Quaternion{}, 0, 0);
        // The merges take the same ticks in every run.
        uint64_t tick = 1;
        while (!conveyorSegmentGraph->list_conveyorSegments_markedForMerge.empty()) {
            lockstepTickUpdate(tick++);
        }
        for (chunk_t* chunk : {westChunk, eastChunk}) {
            for (const auto& [id, segment] : chunk->map_conveyorSegments_chunk) {
                // The lines (the east one joined by the balancer's input side), not the
                // balancer's outputs.
                const int32_t width = segment->beltLine.widthInSlots;
                if (width >= 360) {
                    fillBelt(segment->beltLine, {0, {22, 22, 22, width - 4 * 45 - 3 * 22}}, item);
                }
            }
        }
        for (chunk_t* chunk : {westChunk, eastChunk}) {
            chunkManager->addVisibleChunk(chunk->id);
        }
        chunkManager->slidingWindowUpdate(eastChunk->id);
        for (chunk_t* chunk : {westChunk, eastChunk}) {
            chunkManager->setChunkWithinCameraFrustum(chunk->id, true);
        }
        characterManager->createCharacter(RENDERING_PLAYER, "player");
        if (clientCharacter) {
            EXPECT_TRUE(characterManager->setClientCharacter(RENDERING_PLAYER));
        }
        return tick;
    }

    static RenderInstanceBlockList& beltItems(const ItemTemplate& itemTemplate) {
        return buildingManager->conveyorItemRenderLists[itemTemplate.renderIdx];
    }

    // The items on the belts of the chunks.
    static uint64_t itemsOnBeltsOf(std::initializer_list<const chunk_t*> chunks) {
        uint64_t items = 0;
        for (const chunk_t* chunk : chunks) {
            for (const auto& [id, segment] : chunk->map_conveyorSegments_chunk) {
                items += segment->beltLine.cll_itemNodes.nodeCount;
            }
        }
        return items;
    }
};

TEST_F(ItemRenderingThreads, TheWorkerDrawsTheVisibleBeltItemsOfEachTickOnlyWithAClientCharacter) {
    buildWorld(false);
    // Without a client character the worker never runs: the lists keep what they held.
    Matrix4x4 marker;
    marker.m[0] = 42.0f;
    beltItems(*item).add(marker);
    for (int i = 0; i < 10; ++i) {
        runBeltTick();
    }
    EXPECT_EQ(buildingManager->itemRenderingPasses.load(), 0u);
    ASSERT_EQ(beltItems(*item).blocks[0]->count, 1u);
    EXPECT_EQ(beltItems(*item).blocks[0]->instances[0][0], 42.0f);

    ASSERT_TRUE(characterManager->setClientCharacter(RENDERING_PLAYER));
    // Every pass on the worker.
    buildingManager->itemRenderingWorkerMinimum = 0;
    for (int i = 0; i < 100; ++i) {
        runBeltTick();
        ASSERT_EQ(beltItems(*item).blocks[0]->count, itemsOnBeltsOf({westChunk, eastChunk})) << i;
    }
    // The streaming window's centre comes first: the front item of its first belt with items.
    const ConveyorItemNode* front = nullptr;
    for (const auto& [id, segment] : eastChunk->map_conveyorSegments_chunk) {
        if (front == nullptr) {
            front = segment->beltLine.cll_itemNodes.head;
        }
    }
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(beltItems(*item).blocks[0]->instances[0][12], front->renderPosition.x);
    EXPECT_EQ(beltItems(*item).blocks[0]->instances[0][13], 20.25f);
    EXPECT_EQ(beltItems(*item).blocks[0]->instances[0][14], front->renderPosition.z);

    // A chunk outside the frustum adds nothing, even with belts.
    chunkManager->setChunkWithinCameraFrustum(eastChunk->id, false);
    runBeltTick();
    EXPECT_EQ(beltItems(*item).blocks[0]->count, itemsOnBeltsOf({westChunk}));
    for (uint32_t i = 0; i < RENDERING_ITEMS_PER_LINE; ++i) {
        EXPECT_LT(beltItems(*item).blocks[0]->instances[i][12], 0.0f);
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ItemRenderingThreads, TenThousandTicksHashAlikeWithOrWithoutTheWorkerOnOneOrEightThreads) {
    struct Run {
        bool clientCharacter;
        int32_t threads;
    };
    std::vector<std::vector<uint64_t>> streams;
    for (const Run run : {Run{false, 1}, Run{true, 1}, Run{true, 8}, Run{false, 8}}) {
        TearDown();
        librarySettings = {.desyncHash = 1, .desyncDetection = 1, .hashAll = 1, .workerThreads = run.threads};
        SetUp();
        const uint64_t first = buildWorld(run.clientCharacter);
        buildingManager->itemRenderingWorkerMinimum = 0;
        std::vector<uint64_t>& hashes = streams.emplace_back();
        for (uint64_t tick = first; tick < first + 10000; ++tick) {
            hashes.push_back(lockstepTickUpdate(tick));
        }
        EXPECT_EQ(buildingManager->itemRenderingPasses.load(), run.clientCharacter ? 10000u : 0u);
    }
    // The balancer takes items: the stream changes from tick to tick.
    EXPECT_GT(std::set<uint64_t>(streams[0].begin(), streams[0].end()).size(), 1u);
    for (size_t i = 1; i < streams.size(); ++i) {
        EXPECT_TRUE(streams[i] == streams[0]) << "run " << i;
    }
}

// Records the thread of each chunk's drawing, and draws it as the library does.
class ThreadRecordingPass final : public ItemRenderingPass {
public:
    explicit ThreadRecordingPass(std::unique_ptr<ItemRenderingPass> library) : library_(std::move(library)) {}
    void renderChunk(const chunk_t& chunk, uint64_t tick, bool recompute) override {
        threads.push_back(std::this_thread::get_id());
        library_->renderChunk(chunk, tick, recompute);
    }

    std::vector<std::thread::id> threads;

private:
    std::unique_ptr<ItemRenderingPass> library_;
};

TEST_F(ItemRenderingThreads, APassGoesToTheWorkerOnlyAfterOneThatDrewEnough) {
    buildWorld(true);
    auto recording = std::make_unique<ThreadRecordingPass>(std::move(buildingManager->itemRenderingPass));
    ThreadRecordingPass& pass = *recording;
    buildingManager->itemRenderingPass = std::move(recording);
    const uint64_t drawn = itemsOnBeltsOf({westChunk, eastChunk});
    ASSERT_GT(drawn, 0u);

    // Fewer than the minimum: each pass runs on the tick's own thread.
    buildingManager->itemRenderingWorkerMinimum = drawn + 1;
    for (int i = 0; i < 5; ++i) {
        runBeltTick();
    }
    ASSERT_FALSE(pass.threads.empty());
    for (const std::thread::id thread : pass.threads) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
    // Enough: the next passes wake the worker, and the lists hold what they drew. The outer
    // rings are drawn every other tick, so a pass may draw fewer than the items on the belts.
    buildingManager->itemRenderingWorkerMinimum = 1;
    pass.threads.clear();
    for (int i = 0; i < 5; ++i) {
        runBeltTick();
        ASSERT_EQ(beltItems(*item).blocks[0]->count, itemsOnBeltsOf({westChunk, eastChunk})) << i;
    }
    ASSERT_FALSE(pass.threads.empty());
    for (const std::thread::id thread : pass.threads) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
    EXPECT_EQ(buildingManager->itemRenderingPasses.load(), 10u);
}

}  // namespace
