#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchLibrary.h"
#include "buildings/BuildingManager.h"
#include "buildings/RenderInstanceBlock.h"
#include "entities/EntityIdTags.h"
#include "exports/FoundationExports.h"
#include "foundation/EntityRegistry.h"
#include "foundation/PluginManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "transport/FreightElevatorEntity.h"

// Operating freight elevators: 1,000 pairs with shafts of 20 levels, containers moving 6
// slots a tick, every bottom part's input never running dry and every output never full,
// warmed up until 10 containers go each way; then ticked as the building tick runs them,
// with every part's state hash selected. The time of one tick of all pairs divided by the
// pairs ("per_pair_tick", nanoseconds; goal: at most 300). The render pass over the same
// pairs, divided by the containers drawn ("per_container", nanoseconds; goal: at most 30).
namespace {

constexpr int FREIGHT_BENCH_PAIRS = 1000;
constexpr int32_t FREIGHT_BENCH_LEVELS = 20;
constexpr int FREIGHT_BENCH_WARM_UP_TICKS = 600;
constexpr int FREIGHT_BENCH_TICKS = 3000;

class FreightBenchWorld {
public:
    FreightBenchWorld() {
        startBenchLibraryWithGameTemplates();
        elevatorTemplate.id = 9341;
        elevatorTemplate.identifier = "bench_freight_elevator";
        elevatorTemplate.typeCode = 30;
        elevatorTemplate.size = {1, 1, 1};
        elevatorTemplate.typeSpecificData.freightElevatorData = {6, 1};
        cargo.id = 9342;
        cargo.identifier = "bench_freight_cargo";
        for (int i = 0; i < FREIGHT_BENCH_PAIRS; ++i) {
            const Int3 at{i % 32, 10, i / 32 % 32};
            const auto part = [&](int32_t y, int32_t itemMode) {
                auto* made = new FreightElevatorEntity(makeEntityId(EntityIdTag::FREIGHT_ELEVATOR),
                                                       Int3{at.x, y, at.z}, 0, Quaternion{}, Int3{1, 1, 1},
                                                       &elevatorTemplate, itemMode, 0);
                buildingManager->map_buildableEntities.emplace(made->id, made);
                made->isBottomPart = itemMode == 0;
                // Never dry, never full: 16 leave at every departure, 16 arrive at every arrival.
                ItemSets::addItem(made->itemSet_input, &cargo, 1000000000);
                made->itemSet_input_count = 1000000000;
                made->itemSet_output_count = -1000000000;
                return made;
            };
            FreightElevatorEntity* bottom = part(at.y, 0);
            FreightElevatorEntity* top = part(at.y + 1 + FREIGHT_BENCH_LEVELS, 1);
            for (FreightElevatorEntity* linked : {bottom, top}) {
                linked->linkedFreightElevatorEntity = linked == bottom ? top : bottom;
                linked->state = FreightElevatorState::OPERATING;
                linked->segmentLength = (FREIGHT_BENCH_LEVELS + 2) * 90;
            }
            bottoms.push_back(bottom);
        }
        // Every part's hash, every tick.
        tickHashMask = 0;
        tickHashValue = 0;
        for (int i = 0; i < FREIGHT_BENCH_WARM_UP_TICKS; ++i) {
            tick();
        }
    }
    ~FreightBenchWorld() { cleanupNativePlugin(); }

    void tick() {
        uint64_t hash = 0;
        for (FreightElevatorEntity* bottom : bottoms) {
            bottom->tickUpdateAndHash(now, &hash, nullptr);
        }
        ++now;
        benchmark::DoNotOptimize(hash);
    }

    // The containers on their way, each direction's fewest of any pair.
    size_t fewestContainers() const {
        size_t fewest = SIZE_MAX;
        for (const FreightElevatorEntity* bottom : bottoms) {
            fewest = std::min({fewest, bottom->list_containerUpwards.size(), bottom->list_containerDownwards.size()});
        }
        return fewest;
    }

    BuildableObjectTemplate elevatorTemplate;
    ItemTemplate cargo;
    std::vector<FreightElevatorEntity*> bottoms;
    uint64_t now = 1;
};

void BM_FreightElevatorsOperating(benchmark::State& state) {
    FreightBenchWorld world;
    if (world.fewestContainers() < 10) {
        state.SkipWithError("fewer than 10 containers on their way");
        return;
    }
    for (auto _ : state) {
        world.tick();
    }
    if (world.fewestContainers() < 10) {
        state.SkipWithError("fewer than 10 containers on their way at the end");
        return;
    }
    state.counters["per_pair_tick"] = benchmark::Counter(static_cast<double>(FREIGHT_BENCH_PAIRS),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_FreightElevatorsOperating)->Unit(benchmark::kMicrosecond)->Iterations(FREIGHT_BENCH_TICKS);

void BM_FreightContainerRendering(benchmark::State& state) {
    FreightBenchWorld world;
    RenderInstanceBlockList& list = buildingManager->freightContainerRenderList;
    uint64_t pass = 1;
    uint64_t drawn = 0;
    for (auto _ : state) {
        list.reset();
        for (FreightElevatorEntity* bottom : world.bottoms) {
            bottom->renderContainers(pass, list);
        }
        ++pass;
        drawn = list.instanceCount();
        benchmark::DoNotOptimize(list.blocks.data());
    }
    if (drawn < 20u * FREIGHT_BENCH_PAIRS) {
        state.SkipWithError("fewer than 20 containers drawn per pair");
        return;
    }
    state.counters["per_container"] = benchmark::Counter(static_cast<double>(drawn),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_FreightContainerRendering)->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace
