/*
 * Times one advanceAssemblyLineSegments call per iteration on segments built by hand, without
 * buildings or lockstep ticks. The world's constructor starts the library, registers one item and
 * its assembly-line object, fills the segments, links them into rings and last rebuilds the
 * system's iteration array. The benchmark then runs untimed warm-up calls and reports the wall
 * time around the step alone.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <memory>

#include "belts/AL_Segment.h"
#include "belts/AssemblyLineSystem.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "templates/AssemblyLineObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TemplateRecords.h"
#include "tests/support/TestChunks.h"

// The assembly-line step of the tick (every segment's rail line advances, downstream
// first) over 10,000 rail segments with 20,000 items: 100 closed loops of 100 pieces of
// three item lengths, each carrying two items, so that every line moves, hands items on and
// closes gaps each tick. Unit: milliseconds per tick, and nanoseconds per segment
// ("ns_per_segment").
namespace {

constexpr int32_t RAIL_LOOPS = 100;
constexpr int32_t PIECES_PER_LOOP = 100;
constexpr int32_t PIECE_LENGTH = 3 * 1125;
constexpr int32_t RAIL_SPEED = 25;

class AssemblyLineWorld {
public:
    AssemblyLineWorld() {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        chunk = insertTestChunk(0, 0);
        startItem = &addTemplateRecord(templateManager->umap_itemTemplates, 9210, "bench_frame_kit");
        startItem->flags = ItemFlag::AL_STARTER;
        alot = &addTemplateRecord(templateManager->umap_assemblyLineObjectTemplates, 9211, "bench_frame");
        alot->itemTemplate = startItem;
        alot->vec_parts.push_back({1, true, {ComponentColorVariant(1, 0, 0, 0)}, 0});
        // The item and the object refer to each other, so this back link has to wait until the
        // object's record exists.
        startItem->alot = alot;
        for (int32_t loop = 0; loop < RAIL_LOOPS; ++loop) {
            std::vector<AL_Segment*> pieces;
            for (int32_t i = 0; i < PIECES_PER_LOOP; ++i) {
                // A deque leaves its existing elements in place when it grows at the end, so the
                // address handed to the segment stays valid while later pieces are added.
                RailLineTemplate& piece = templates.emplace_back(nullptr);
                piece.initializeNew(PIECE_LENGTH, RAIL_SPEED, 0, 0, Float3{}, chunk, nullptr);
                pieces.push_back(new AL_Segment(&piece));
                // Two items, at the front and in the middle.
                AL_RailLine& line = pieces.back()->railLine;
                line.addNewItemAtEnd(startItem, pieces.back());
                line.emptySlotsInFront = 0;
                // The gap behind the first item is 3375 - 1125 = 2250 slots, so the line adds up
                // to the piece's length, 0 + 1125 + 2250 = 3375, before the second item goes in.
                line.cll_itemNodes.tail->emptySlotsAfterItem = PIECE_LENGTH - 1125;
                line.addNewItemAtEnd(startItem, pieces.back());
            }
            // A second pass, because an output needs its target to exist: piece 99 delivers into
            // piece (99 + 1) % 100 = 0, which closes the ring.
            for (int32_t i = 0; i < PIECES_PER_LOOP; ++i) {
                pieces[static_cast<size_t>(i)]->setOutputConnection(
                    pieces[static_cast<size_t>((i + 1) % PIECES_PER_LOOP)], AL_SegmentConnection::DIRECT_CONNECTION);
            }
        }
        assemblyLineSystem->rebuildAssemblyLineSystemIterationArray();
    }
    // Runs before the members are destroyed, so the rail templates outlive the library's cleanup.
    ~AssemblyLineWorld() { cleanupNativePlugin(); }

private:
    chunk_t* chunk = nullptr;
    ItemTemplate* startItem = nullptr;
    AssemblyLineObjectTemplate* alot = nullptr;
    std::deque<RailLineTemplate> templates;
};

void BM_AssemblyLineSegmentsAdvance(benchmark::State& state) {
    AssemblyLineWorld world;
    // The items spread along the loops first.
    for (int32_t i = 0; i < 300; ++i) {
        assemblyLineSystem->advanceAssemblyLineSegments();
    }
    double measured = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        assemblyLineSystem->advanceAssemblyLineSegments();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        measured += seconds;
    }
    // A mean tick of 1 ms would give 1e6 ns / (100 * 100) = 100 ns per segment.
    state.counters["ns_per_segment"] =
        measured * 1e9 / static_cast<double>(state.iterations() * RAIL_LOOPS * PIECES_PER_LOOP);
    state.counters["items"] = static_cast<double>(assemblyLineSystem->map_assemblyLineItems.size());
}

}  // namespace

BENCHMARK(BM_AssemblyLineSegmentsAdvance)->UseManualTime()->Unit(benchmark::kMillisecond);
