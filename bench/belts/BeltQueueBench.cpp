#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "belts/ConveyorConnectionManager.h"
#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "buildings/BuildingManager.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TemplateRecords.h"
#include "tests/support/TestChunks.h"

// The tick's step of the buildings' belt output queues: 10,000 one-block buildings placed
// as construction places them, each with an output linked to the conveyor in front of it.
// Between the timed steps (untimed) every building puts an item into its queue when it
// may, the belts advance and the item at each belt's end is taken off, so every queue
// keeps moving items and handing them over. Unit: time per output queue and tick.
namespace {

constexpr int32_t QUEUES = 10000;
constexpr int32_t QUEUE_CHUNKS_PER_ROW = 16;
// Per chunk: 10 buildings along x (3 blocks each) on every other z row, on 4 levels.
constexpr int32_t PER_ROW = 10;
constexpr int32_t QUEUE_ROWS = 16;
constexpr int32_t QUEUE_LEVELS = 4;
constexpr int32_t PER_CHUNK = PER_ROW * QUEUE_ROWS * QUEUE_LEVELS;

class BeltQueueWorld {
public:
    BeltQueueWorld() {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        item = &addTemplateRecord(templateManager->umap_itemTemplates, 9300, "bench_part");
        item->stackSize = 100;
        building = &addTemplateRecord(templateManager->umap_buildableObjectTemplates, 9301, "bench_workshop");
        building->typeCode = 40;
        building->size = {1, 1, 1};
        building->hasConveyorConnectionManager = true;
        building->vec_conveyorConnections = {{{1, 0, 0}, {0, 0, 0}, false}};
        conveyor = &addTemplateRecord(templateManager->umap_buildableObjectTemplates, 9302, "bench_conveyor");
        conveyor->typeCode = 4;
        conveyor->size = {1, 1, 1};
        conveyor->typeSpecificData.conveyorData.speed = 8;
        const int32_t chunks = (QUEUES + PER_CHUNK - 1) / PER_CHUNK;
        for (int32_t c = 0; c < chunks; ++c) {
            insertTestChunk(c % QUEUE_CHUNKS_PER_ROW, c / QUEUE_CHUNKS_PER_ROW);
        }
        for (int32_t i = 0; i < QUEUES; ++i) {
            const int32_t c = i / PER_CHUNK;
            const int32_t inChunk = i % PER_CHUNK;
            const int32_t x = (c % QUEUE_CHUNKS_PER_ROW) * 32 + (inChunk % PER_ROW) * 3;
            const int32_t z = (c / QUEUE_CHUNKS_PER_ROW) * 32 + ((inChunk / PER_ROW) % QUEUE_ROWS) * 2;
            const int32_t y = 20 + (inChunk / (PER_ROW * QUEUE_ROWS)) * 2;
            BuildableEntity* owner = place(*building, {x, y, z});
            belts.push_back(static_cast<ConveyorEntity*>(place(*conveyor, {x + 1, y, z})));
            outputs.push_back(owner->ccm->vec_connectionData.front().get());
        }
        for (const TickStep& step : libraryTickPlan().buildingSteps) {
            if (std::strcmp(step.name, "modularEntityConveyorConnectionBeltQueue") == 0) {
                queueStep = step.run;
            }
        }
        run.manager = buildingManager;
    }
    ~BeltQueueWorld() { cleanupNativePlugin(); }

    static BuildableEntity* place(BuildableObjectTemplate& tmpl, Int3 p) {
        return buildingManager->constructBuildable(p, tmpl, 0, 0, Quaternion{}, 0, 0);
    }

    // What the buildings and the belts do around the step.
    void feedAndDrain() {
        for (ConveyorConnectionData* output : outputs) {
            output->tryAddItemAtEnd(item);
        }
        for (ConveyorEntity* belt : belts) {
            ConveyorSegment* segment = belt->beltLineTemplate.relatedSegment;
            segment->advance();
            if (segment->beltLine.cll_itemNodes.nodeCount > 0 && segment->beltLine.emptySlotsInFront <= 0) {
                segment->beltLine.removeItemByIdx(0);
            }
        }
    }

    ItemTemplate* item = nullptr;
    BuildableObjectTemplate* building = nullptr;
    BuildableObjectTemplate* conveyor = nullptr;
    std::vector<ConveyorEntity*> belts;
    std::vector<ConveyorConnectionData*> outputs;
    void (*queueStep)(TickRun&) = nullptr;
    TickRun run;
};

void BM_BeltQueueStep(benchmark::State& state) {
    BeltQueueWorld world;
    if (world.queueStep == nullptr) {
        state.SkipWithError("no belt queue step");
        return;
    }
    for (int32_t i = 0; i < 32; ++i) {
        world.feedAndDrain();
        world.queueStep(world.run);
    }
    for (auto _ : state) {
        state.PauseTiming();
        world.feedAndDrain();
        state.ResumeTiming();
        world.queueStep(world.run);
    }
    // How busy the queues kept the belts.
    int64_t handedOver = 0;
    for (ConveyorEntity* belt : world.belts) {
        handedOver += belt->beltLineTemplate.relatedSegment->beltLine.cll_itemNodes.nodeCount;
    }
    state.counters["per_queue"] = benchmark::Counter(
        static_cast<double>(QUEUES), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["items_on_belts"] = static_cast<double>(handedOver);
}

}  // namespace

BENCHMARK(BM_BeltQueueStep)->Unit(benchmark::kMicrosecond);
