#include <benchmark/benchmark.h>

#include <deque>

#include "belts/ConveyorSegment.h"
#include "belts/ConveyorSegmentGraph.h"
#include "buildings/BuildingManager.h"
#include "exports/TemplateExports.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TemplateRecords.h"
#include "tests/support/TestChunks.h"
#include "world/ChunkManager.h"

// The item-rendering worker's pass over 100,000 visible belt items: 1,000 segments of 100
// straight pieces carrying 100 items each, spread over the 25 chunks of the streaming
// window's rings 0 to 2, all within the camera frustum. Full: the worker's pass of an odd
// tick, where every chunk recomputes its items; cached: every chunk adds what it stored.
// Unit: items drawn per second; the iteration time is one pass.
namespace {

constexpr int32_t SEGMENTS = 1000;
constexpr int32_t PIECES_PER_SEGMENT = 100;
constexpr int32_t ITEMS_PER_SEGMENT = 100;

class BenchItemRendering {
public:
    BenchItemRendering() {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        item_ = &addTemplateRecord(templateManager->umap_itemTemplates, 9300, "bench_rendered_ore");
        buildingManager->rebuildContentTables(*templateManager);
        for (int32_t cz = -2; cz <= 2; ++cz) {
            for (int32_t cx = -2; cx <= 2; ++cx) {
                chunks_.push_back(insertTestChunk(cx, cz));
                chunkManager->addVisibleChunk(chunks_.back()->id);
            }
        }
        chunkManager->slidingWindowUpdate(chunkIdOf(0, 0));
        for (chunk_t* chunk : chunks_) {
            chunkManager->setChunkWithinCameraFrustum(chunk->id, true);
        }
        for (int32_t s = 0; s < SEGMENTS; ++s) {
            buildSegment(s);
        }
    }
    ~BenchItemRendering() { cleanupNativePlugin(); }

    // The worker's pass with every chunk adding what it stored, as the outer rings do on
    // their other tick.
    void cachedPass(uint64_t tick) {
        for (RenderInstanceBlockList& list : buildingManager->conveyorItemRenderLists) {
            list.reset();
        }
        for (const chunk_t* chunk : chunks_) {
            buildingManager->itemRenderingPass->renderChunk(*chunk, tick, false);
        }
    }

private:
    // A straight run of pieces along +x in one chunk row (each piece enters its chunk).
    void buildSegment(int32_t s) {
        chunk_t* chunk = chunks_[static_cast<size_t>(s) % chunks_.size()];
        const int32_t z = chunk->chunkZ * 32 + (s / static_cast<int32_t>(chunks_.size())) % 32;
        const int32_t x0 = chunk->chunkX * 32;
        auto* segment = new ConveyorSegment(&piece(x0 + PIECES_PER_SEGMENT - 1, z, chunk));
        for (int32_t i = PIECES_PER_SEGMENT - 2; i >= 0; --i) {
            auto* upstream = new ConveyorSegment(&piece(x0 + i, z, chunk));
            upstream->setOutputConnection(segment, SegmentConnection::ConnectionType::DIRECT_CONNECTION,
                                          segment->cll_beltLineTemplates.head->beltLineTemplate);
            conveyorSegmentGraph->mergeTwoConveyorSegments(segment, upstream);
        }
        BeltLine& belt = segment->beltLine;
        belt.emptySlotsInFront = 0;
        for (int32_t i = 0; i < ITEMS_PER_SEGMENT; ++i) {
            ConveyorItemNode* node = ConveyorItemNode::create(item_);
            belt.cll_itemNodes.addLast(node);
            node->emptySlotsAfterItem = 45;
        }
        belt.refreshFirstItemWithGap(nullptr);
        belt.refreshFirstItemWithOverlap(nullptr);
    }

    BeltLineTemplate& piece(int32_t x, int32_t z, chunk_t* chunk) {
        BeltLineTemplate& made = pieces_.emplace_back(nullptr);
        made.initialize(90, 8, 0, 0, Int3{x, 20, z}, chunk);
        return made;
    }

    ItemTemplate* item_ = nullptr;
    std::vector<chunk_t*> chunks_;
    std::deque<BeltLineTemplate> pieces_;
};

void ItemRenderingFullPass(benchmark::State& state) {
    BenchItemRendering world;
    // Odd ticks recompute ring 2 too: every chunk recomputes.
    uint64_t tick = 1;
    for (auto _ : state) {
        buildingManager->renderConveyorItems(tick);
        tick += 2;
    }
    state.SetItemsProcessed(state.iterations() * SEGMENTS * ITEMS_PER_SEGMENT);
}
BENCHMARK(ItemRenderingFullPass)->Unit(benchmark::kMicrosecond);

void ItemRenderingCachedPass(benchmark::State& state) {
    BenchItemRendering world;
    // Updated, added, updated again: as an outer ring's chunk takes turns, so that its
    // segments keep their matrices.
    buildingManager->renderConveyorItems(1);
    world.cachedPass(2);
    buildingManager->renderConveyorItems(3);
    uint64_t tick = 4;
    for (auto _ : state) {
        world.cachedPass(tick++);
    }
    state.SetItemsProcessed(state.iterations() * SEGMENTS * ITEMS_PER_SEGMENT);
}
BENCHMARK(ItemRenderingCachedPass)->Unit(benchmark::kMicrosecond);

}  // namespace
