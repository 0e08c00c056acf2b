#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorSegment.h"
#include "belts/ConveyorSegmentGraph.h"
#include "bench/belts/BeltBenchTemplates.h"
#include "bench/simulation/WholeTickBench.h"
#include "buildings/BuildingManager.h"
#include "entities/StorageEntity.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/PoweredFloor.h"
#include "tests/support/TestChunks.h"

// Whole lockstep ticks over chains of 100 balancers placed as construction places them,
// each balancer's outputs straight into the next one's inputs; storages feed both inputs of
// each chain's first balancer through loaders and take what leaves its last one. Every
// belt carries items from the start, so every balancer ticks with items to move (all are
// awake: balancers always tick). Unit: time per balancer and tick ("per_building", the
// whole tick, which adds their sides' belt movement and the chains' loaders, and
// "floor_ratio"), and nanoseconds per balancer of the balancers' tick step alone
// ("step_ns_per_balancer"). Argument: the balancers.
namespace {

constexpr int32_t BALANCERS_PER_CHAIN = 100;
constexpr uint32_t BALANCER_SPEED = 8;
constexpr int32_t Y = 20;
// The chains run along x from here: storage, loader, conveyor, the balancers, conveyor,
// loader, storage.
constexpr int32_t FIRST_BALANCER_X = 4;

// The balancers' step of the library's tick, timed on each run.
void (*balancerStep)(TickRun&) = nullptr;
std::chrono::steady_clock::duration balancerStepTime{};

void timedBalancerStep(TickRun& run) {
    const auto start = std::chrono::steady_clock::now();
    balancerStep(run);
    balancerStepTime += std::chrono::steady_clock::now() - start;
}

class BalancerWorld {
public:
    explicit BalancerWorld(int32_t chains) {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        installTimedPlan();
        const BeltBenchTemplates templates(BALANCER_SPEED);
        item = templates.item;
        storage = templates.storage;
        loader = templates.loader;
        conveyor = templates.conveyor;
        balancer = &addTemplateRecord(templateManager->umap_buildableObjectTemplates, 9204, "bench_balancer");
        balancer->typeCode = 21;
        balancer->size = {2, 1, 2};
        balancer->simulationType = 1;
        balancer->typeSpecificData.conveyorData.speed = BALANCER_SPEED;

        const int32_t lastX = FIRST_BALANCER_X + 2 * BALANCERS_PER_CHAIN + 2;
        for (int32_t cx = 0; cx <= lastX / 32; ++cx) {
            for (int32_t cz = 0; cz <= (2 * chains - 1) / 32; ++cz) {
                insertTestChunk(cx, cz);
            }
        }
        // The loaders' grids: a floor on top of each column of loaders.
        const int32_t afterLast = FIRST_BALANCER_X + 2 * BALANCERS_PER_CHAIN;
        for (const int32_t x : {FIRST_BALANCER_X - 2, afterLast + 1}) {
            floors.push_back(std::make_unique<PoweredFloor>(Int3{x, Y + 1, 0}, Int3{x, Y + 1, 2 * chains - 1}));
        }
        for (int32_t chain = 0; chain < chains; ++chain) {
            placeChain(2 * chain);
        }
        // Joined at once rather than one segment a tick.
        conveyorSegmentGraph->numberOfSegmentsToMergePerTick = 1 << 20;
        uint64_t tick = 0;
        while (!conveyorSegmentGraph->list_conveyorSegments_markedForMerge.empty()) {
            lockstepTickUpdate(++tick);
        }
        conveyorSegmentGraph->numberOfSegmentsToMergePerTick = 1;
        fillBelts();
        nextTick = tick;
    }
    ~BalancerWorld() {
        floors.clear();
        lockstepTickPlan = &libraryTickPlan();
        cleanupNativePlugin();
    }

    uint64_t nextTick = 0;

private:
    // The library's plan with the balancers' step timed.
    void installTimedPlan() {
        const LockstepTickPlan& library = libraryTickPlan();
        buildingSteps.assign(library.buildingSteps.begin(), library.buildingSteps.end());
        for (TickStep& step : buildingSteps) {
            if (std::strcmp(step.name, "conveyorBalancerEntities") == 0) {
                balancerStep = step.run;
                step.run = &timedBalancerStep;
            }
        }
        plan = {library.phases, buildingSteps, library.eventLevelSteps};
        lockstepTickPlan = &plan;
    }

    static BuildableEntity* place(BuildableObjectTemplate& tmpl, Int3 p, uint8_t orientation, uint64_t direction) {
        return buildingManager->constructBuildable(p, tmpl, 0, orientation, Quaternion{}, 0, direction);
    }

    void placeChain(int32_t z) {
        const int32_t afterLast = FIRST_BALANCER_X + 2 * BALANCERS_PER_CHAIN;
        for (int32_t lane = z; lane < z + 2; ++lane) {
            auto* from = static_cast<StorageEntity*>(place(*storage, {FIRST_BALANCER_X - 3, Y, lane}, 0, 0));
            place(*storage, {afterLast + 2, Y, lane}, 0, 0);
            place(*conveyor, {FIRST_BALANCER_X - 1, Y, lane}, 0, 0);
            place(*conveyor, {afterLast, Y, lane}, 0, 0);
            place(*loader, {FIRST_BALANCER_X - 2, Y, lane}, 0, 2);
            place(*loader, {afterLast + 1, Y, lane}, 2, 0);
            from->inventory._addItemAtAnyPosition(item, 100000);
            from->inventory.markModified();
            StorageEntity::cb_inventoryUpdate(from->inventory.entityId, from->id);
        }
        for (int32_t i = 0; i < BALANCERS_PER_CHAIN; ++i) {
            place(*balancer, {FIRST_BALANCER_X + 2 * i, Y, z}, 0, 0);
        }
    }

    // Two items on every empty belt.
    void fillBelts() {
        for (const auto& [id, segment] : conveyorSegmentGraph->map_conveyorSegments) {
            BeltLine& belt = segment->beltLine;
            if (belt.cll_itemNodes.nodeCount > 0 || belt.widthInSlots < 90) {
                continue;
            }
            const int32_t gap = (belt.widthInSlots - 2 * 45) / 2;
            belt.emptySlotsInFront = gap;
            for (int32_t i = 0; i < 2; ++i) {
                ConveyorItemNode* node = ConveyorItemNode::create(item);
                belt.cll_itemNodes.addLast(node);
                node->emptySlotsAfterItem = i == 0 ? 0 : belt.widthInSlots - gap - 90;
            }
            belt.refreshFirstItemWithGap(nullptr);
            belt.refreshFirstItemWithOverlap(nullptr);
        }
    }

    ItemTemplate* item = nullptr;
    BuildableObjectTemplate* storage = nullptr;
    BuildableObjectTemplate* loader = nullptr;
    BuildableObjectTemplate* conveyor = nullptr;
    BuildableObjectTemplate* balancer = nullptr;
    std::vector<std::unique_ptr<PoweredFloor>> floors;
    std::vector<TickStep> buildingSteps;
    LockstepTickPlan plan{};
};

void BM_BalancerChainsTick(benchmark::State& state) {
    const auto chains = static_cast<int32_t>(state.range(0) / BALANCERS_PER_CHAIN);
    BalancerWorld world(chains);
    uint64_t tick = world.nextTick;
    // The items spread along the chains first.
    for (int32_t i = 0; i < 200; ++i) {
        lockstepTickUpdate(++tick);
    }
    const int64_t balancers = static_cast<int64_t>(chains) * BALANCERS_PER_CHAIN;
    balancerStepTime = {};
    runWholeTicks(state, balancers, sizeof(ConveyorBalancerEntity), tick);
    state.counters["step_ns_per_balancer"] = std::chrono::duration<double, std::nano>(balancerStepTime).count() /
                                             static_cast<double>(state.iterations() * balancers);
}

}  // namespace

BENCHMARK(BM_BalancerChainsTick)->Apply(wholeTickSizes)->Unit(benchmark::kMillisecond);
