/*
 * Measures complete lockstep ticks on assembly lines made of constructed buildings.
 * MachineLineWorld registers its own items, object, producer action and building templates,
 * inserts the chunks, then places the lines and configures their machines directly through the
 * entities. The templates and chunks come first because construction refers to both. The benchmark
 * rounds its argument down to whole lines, runs warm-up ticks and leaves the timing to
 * runWholeTicks.
 */
#include <benchmark/benchmark.h>

#include "belts/AL_EndConsumerEntity.h"
#include "belts/AL_ProducerEntity.h"
#include "belts/AL_StartEntity.h"
#include "belts/AssemblyLineSystem.h"
#include "bench/simulation/WholeTickBench.h"
#include "buildings/BuildingManager.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "simulation/LockstepTick.h"
#include "templates/AssemblyLineObjectTemplate.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TemplateRecords.h"
#include "tests/support/TestChunks.h"

// Whole lockstep ticks over assembly lines placed as construction places them, each a
// start station, 10 rails, a producer whose action every item takes and an end consumer at
// the top of the world (no take-off column to wait for), two lines side by side in a chunk
// row. The stations hold start items for the whole run, so every line starts, carries,
// works and consumes items each second. Unit: time per station and tick ("per_building",
// the whole tick divided by the three stations of each line, and "floor_ratio").
// Argument: the stations.
namespace {

constexpr int32_t STATIONS_PER_LINE = 3;
constexpr int32_t MACHINE_RAILS = 10;
constexpr int32_t MACHINE_PIECE = 2250;
constexpr int32_t MACHINE_SPEED = 25;
// The end consumers' tops are the world's top.
constexpr int32_t MACHINE_Y = 255;

// Keeps plain pointers to records registered with templateManager and deletes none of them; they
// must not be used once the destructor has ended the library.
class MachineLineWorld {
public:
    explicit MachineLineWorld(int32_t lines) {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        startItem = &addTemplateRecord(templateManager->umap_itemTemplates, 9220, "bench_kit");
        startItem->flags = ItemFlag::AL_STARTER;
        // As large as the amount placeLine puts into the one buffer slot of a start station.
        startItem->stackSize = 60000;
        sellItem = &addTemplateRecord(templateManager->umap_itemTemplates, 9221, "bench_product");
        sellItem->flags = ItemFlag::SALES_ITEM_2;
        alot = &addTemplateRecord(templateManager->umap_assemblyLineObjectTemplates, 9222, "bench_object");
        alot->itemTemplate = startItem;
        alot->vec_parts.push_back({1, true, {ComponentColorVariant(1, 0, 0, 0)}, 0});
        alot->vec_parts.push_back({2, false, {ComponentColorVariant(2, 1, 0, 0)}, 0});
        action = &addTemplateRecord(templateManager->umap_assemblyLineProducerActionTemplates, 9223, "bench_action");
        action->parentAlot = alot;
        action->actionValue = 1;
        // The stage stores both the action's id and its address, so the action is registered
        // first.
        alot->vec_assemblyStages.push_back({1, {{1, action->id, action, {}}}});
        startItem->alot = alot;
        startItem->al_sellItemTemplate = sellItem;

        // Shared defaults of the four building kinds: one cell in size and simulationType 1, which
        // the rail then sets back to 0.
        const auto station = [](uint64_t id, const char* identifier, int32_t typeCode) {
            BuildableObjectTemplate& tmpl = addTemplateRecord(templateManager->umap_buildableObjectTemplates, id, identifier);
            tmpl.typeCode = typeCode;
            tmpl.size = {1, 1, 1};
            tmpl.simulationType = 1;
            return &tmpl;
        };
        start = station(9224, "bench_al_start", 43);
        start->vec_itemBufferMap = {0};
        // An output spans the piece's own cell and the next along x, an input the previous cell
        // and its own: a start at x = 0 delivers across cells 0 and 1, and the rail at x = 1
        // receives across the same two.
        start->typeSpecificData.alStartData = {MACHINE_PIECE, MACHINE_SPEED, {{0, 0, 0}, {1, 0, 0}}, 0, nullptr};
        rail = station(9225, "bench_al_rail", 44);
        rail->simulationType = 0;
        rail->typeSpecificData.alRailData = {MACHINE_PIECE, MACHINE_SPEED, {{-1, 0, 0}, {0, 0, 0}},
                                             {{0, 0, 0}, {1, 0, 0}}, nullptr};
        producer = station(9226, "bench_al_producer", 45);
        producer->typeSpecificData.alProducerData = {
            0, MACHINE_PIECE, MACHINE_PIECE, MACHINE_SPEED, {{-1, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, nullptr,
            nullptr};
        consumer = station(9227, "bench_al_end_consumer", 46);
        consumer->typeSpecificData.alEndConsumerData = {30000, {}, MACHINE_PIECE, MACHINE_SPEED,
                                                        {{-1, 0, 0}, {0, 0, 0}}, nullptr};

        // Two lines share a z, so the last z is (lines - 1) / 2: 100 lines reach z = 49, and 49 /
        // 32 = 1 gives chunks 0 and 1. One chunk is enough in x, since the second line of a row
        // ends at 16 + 12 = 28.
        for (int32_t cz = 0; cz <= (lines - 1) / 2 / 32; ++cz) {
            insertTestChunk(0, cz);
        }
        for (int32_t line = 0; line < lines; ++line) {
            placeLine((line % 2) * 16, line / 2);
        }
    }
    ~MachineLineWorld() { cleanupNativePlugin(); }

private:
    static BuildableEntity* place(BuildableObjectTemplate& tmpl, Int3 p) {
        return buildingManager->constructBuildable(p, tmpl, 0, 0, Quaternion{}, 0, 0);
    }

    // The start stands at x, the rails at x + 1 to x + 10, the producer at x + 11 and the consumer
    // at x + 12, without a gap. The static_casts check nothing, so the template given to place
    // must be of the kind its result is cast to.
    void placeLine(int32_t x, int32_t z) {
        auto* head = static_cast<AL_StartEntity*>(place(*start, {x, MACHINE_Y, z}));
        for (int32_t i = 0; i < MACHINE_RAILS; ++i) {
            place(*rail, {x + 1 + i, MACHINE_Y, z});
        }
        auto* machine = static_cast<AL_ProducerEntity*>(place(*producer, {x + 1 + MACHINE_RAILS, MACHINE_Y, z}));
        auto* end = static_cast<AL_EndConsumerEntity*>(place(*consumer, {x + 2 + MACHINE_RAILS, MACHINE_Y, z}));
        head->configuredAlot = alot;
        // The slot is tied to the start item before it is filled with it.
        head->itemBufferSlot.setLockState(-1, startItem, 0, 0, 0);
        head->itemBufferSlot.addItems(startItem, 60000, false);
        machine->setAction(action, nullptr);
        end->setItemTemplate(sellItem);
    }

    ItemTemplate* startItem = nullptr;
    ItemTemplate* sellItem = nullptr;
    AssemblyLineObjectTemplate* alot = nullptr;
    AssemblyLineProducerActionTemplate* action = nullptr;
    BuildableObjectTemplate* start = nullptr;
    BuildableObjectTemplate* rail = nullptr;
    BuildableObjectTemplate* producer = nullptr;
    BuildableObjectTemplate* consumer = nullptr;
};

void BM_AssemblyLineMachinesTick(benchmark::State& state) {
    // Integer division drops an incomplete line: an argument of 1000 would give 333 lines, and the
    // 999 stations that really stand are the count passed on below.
    const auto lines = static_cast<int32_t>(state.range(0) / STATIONS_PER_LINE);
    MachineLineWorld world(lines);
    uint64_t tick = 0;
    // The first items reach the end consumers first.
    for (int32_t i = 0; i < 1200; ++i) {
        lockstepTickUpdate(++tick);
    }
    runWholeTicks(state, static_cast<int64_t>(lines) * STATIONS_PER_LINE, sizeof(AL_ProducerEntity), tick);
    state.counters["items"] = static_cast<double>(assemblyLineSystem->map_assemblyLineItems.size());
}

}  // namespace

BENCHMARK(BM_AssemblyLineMachinesTick)->Apply(wholeTickSizes)->Unit(benchmark::kMillisecond);
