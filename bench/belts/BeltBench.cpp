#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "belts/ConveyorSegmentGraph.h"
#include "belts/ConveyorSegment.h"
#include "buildings/BuildingManager.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "tests/support/LibrarySettings.h"

// The belts' advance step over 1,000 closed loops of 99 conveyors carrying 100 items each
// (100,000 items): merged, one segment per loop as the merge queue leaves them, and unmerged,
// one segment per conveyor, for comparison. A merged loop advances in constant time
// whatever it carries: its unit is loops advanced per second. The unmerged segments move
// their items one by one: their unit is items moved per second (every item is advanced
// once per tick). The tick time is the iteration time.
namespace {

constexpr int32_t BELT_LOOPS = 1000;
constexpr int32_t CONVEYORS_PER_LOOP = 99;
constexpr int32_t ITEMS_PER_LOOP = 100;
constexpr int32_t BELT_SPEED = 8;

class BenchBelts {
public:
    explicit BenchBelts(bool merged) {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        for (int32_t loop = 0; loop < BELT_LOOPS; ++loop) {
            if (merged) {
                buildMergedLoop(loop);
            } else {
                buildUnmergedLoop(loop);
            }
        }
        conveyorSegmentGraph->rebuildConveyorSystemIterationArray();
    }
    ~BenchBelts() { cleanupNativePlugin(); }

    void tick() {
        for (ConveyorSegment* segment : conveyorSegmentGraph->conveyorSystemIterationArray.items) {
            segment->advance();
        }
    }

private:
    BeltLineTemplate& piece(int32_t loop, int32_t index) {
        BeltLineTemplate& made = pieces_.emplace_back(nullptr);
        made.initialize(90, BELT_SPEED, 0, 0, Int3{index, 20, loop}, nullptr);
        return made;
    }

    static void fill(BeltLine& belt, int32_t count) {
        const int32_t spacing = (belt.widthInSlots - count * 45) / count;
        belt.emptySlotsInFront = 0;
        for (int32_t i = 0; i < count; ++i) {
            ConveyorItemNode* node = ConveyorItemNode::create(nullptr);
            belt.cll_itemNodes.addLast(node);
            node->emptySlotsAfterItem = spacing;
        }
        belt.cll_itemNodes.tail->emptySlotsAfterItem += belt.widthInSlots - belt.occupiedWidth();
        belt.refreshFirstItemWithGap(nullptr);
        belt.refreshFirstItemWithOverlap(nullptr);
    }

    void buildMergedLoop(int32_t loop) {
        auto* segment = new ConveyorSegment(&piece(loop, 0));
        for (int32_t i = 1; i < CONVEYORS_PER_LOOP; ++i) {
            auto* upstream = new ConveyorSegment(&piece(loop, i));
            upstream->setOutputConnection(segment, SegmentConnection::ConnectionType::DIRECT_CONNECTION,
                                          segment->cll_beltLineTemplates.head->beltLineTemplate);
            conveyorSegmentGraph->mergeTwoConveyorSegments(segment, upstream);
        }
        segment->setOutputConnection(segment, SegmentConnection::ConnectionType::DIRECT_CONNECTION,
                                     segment->cll_beltLineTemplates.tail->beltLineTemplate);
        fill(segment->beltLine, ITEMS_PER_LOOP);
    }

    void buildUnmergedLoop(int32_t loop) {
        std::vector<ConveyorSegment*> ring;
        for (int32_t i = 0; i < CONVEYORS_PER_LOOP; ++i) {
            ring.push_back(new ConveyorSegment(&piece(loop, i)));
        }
        for (int32_t i = 0; i < CONVEYORS_PER_LOOP; ++i) {
            ConveyorSegment* next = ring[static_cast<size_t>((i + 1) % CONVEYORS_PER_LOOP)];
            ConveyorSegment* segment = ring[static_cast<size_t>(i)];
            segment->setOutputConnection(next, SegmentConnection::ConnectionType::DIRECT_CONNECTION,
                                         next->cll_beltLineTemplates.head->beltLineTemplate);
            // 100 items on 99 pieces: one each, two on the first.
            fill(segment->beltLine, i == 0 ? 2 : 1);
        }
    }

    std::deque<BeltLineTemplate> pieces_;
};

void advanceLoops(benchmark::State& state, bool merged) {
    BenchBelts belts(merged);
    for (auto _ : state) {
        belts.tick();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * BELT_LOOPS * (merged ? 1 : ITEMS_PER_LOOP));
    state.SetLabel(merged ? "loops advanced, 1,000 merged loops" : "items moved, 99,000 unmerged segments");
}

void BM_BeltAdvanceMergedLoops(benchmark::State& state) {
    advanceLoops(state, true);
}
void BM_BeltAdvanceUnmergedLoops(benchmark::State& state) {
    advanceLoops(state, false);
}

}  // namespace

BENCHMARK(BM_BeltAdvanceMergedLoops)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BeltAdvanceUnmergedLoops)->Unit(benchmark::kMicrosecond);
