/*
 * Times the fluid steps of the tick by themselves, without the rest of the tick. The constructor
 * starts the library with or without desync hashing, lays the pipe cells, links and fills them,
 * and picks the steps out of the library's tick plan by name. Each timed iteration then runs those
 * steps in plan order with a fresh run state and the next tick number. Water is added only once,
 * so every iteration goes on from the levels the last one left.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/EntityFactory.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/PluginManager.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"

// The tick's three fluid passes (IO, flow, move, each walking every registered manager in
// owner-id order, as the tick runs them) over a square of 316 x 317 one-box pipe cells
// (100,172 boxes, each linked to its four neighbours in the plane) holding water at
// different levels, so that every link flows. Unit: time per box and tick ("per_box").
// Argument: whether the tick hashes (one owner in sixteen, as a game with desync hashing
// does) or not.
namespace {

constexpr int32_t SIDE_X = 316;
constexpr int32_t SIDE_Z = 317;
constexpr int32_t CHUNK = 32;

class PipeField {
public:
    explicit PipeField(bool hashing) {
        LibrarySettings settings;
        settings.desyncHash = hashing ? 1 : 0;
        settings.desyncDetection = hashing ? 1 : 0;
        settings.workerThreads = 1;
        settings.logLimit = 1;
        initializeLinkedLibrary(settings);
        templateManager_initialize_gameStart();
        // Both sides need ten chunks: the tenth starts at block 288, and an eleventh would start
        // at 320, outside the field.
        for (int32_t cz = 0; cz * CHUNK < SIDE_Z; ++cz) {
            for (int32_t cx = 0; cx * CHUNK < SIDE_X; ++cx) {
                insertTestChunk(cx, cz);
            }
        }
        auto element = std::make_unique<ElementTemplate>();
        element->id = 9301;
        element->identifier = "bench_water";
        water = templateManager->umap_elementTemplates.insertOrAssign(std::move(element));
        auto made = std::make_unique<BuildableObjectTemplate>();
        made->id = 9300;
        made->identifier = "bench_pipe";
        made->typeCode = BuildableTypeCode::PIPE;
        made->size = {1, 1, 1};
        made->hasFluidBoxManager = true;
        made->vec_fluidBoxes.push_back({100.0f, {{0, {0, 0, 0}, 1}, {0, {0, 0, 0}, 2}, {0, {0, 0, 0}, 16},
                                                 {0, {0, 0, 0}, 32}}});
        BuildableObjectTemplate* pipe = templateManager->umap_buildableObjectTemplates.insertOrAssign(std::move(made));
        for (int32_t z = 0; z < SIDE_Z; ++z) {
            for (int32_t x = 0; x < SIDE_X; ++x) {
                pipes.push_back(EntityFactory::createNewEntity({x, 20, z}, 0, Quaternion{}, {1, 1, 1}, pipe, 0, 0, 0));
            }
        }
        // A second loop, because a cell can only link to neighbours that exist: all the pipes must
        // be placed first.
        for (size_t i = 0; i < pipes.size(); ++i) {
            FluidBoxManager& boxes = *pipes[i]->fbm.get();
            boxes.refreshFluidBoxLinks();
            // Cells 0 to 3 get 0, 37, 74 and 10. Neighbours along x differ by 37 modulo 101 and
            // those along z by 77 (316 * 37 % 101), so no two linked cells start level. The
            // highest value, 100, just fits the box.
            boxes.vec_fluidBoxes[0].addContent(water, static_cast<float>((i * 37) % 101));
        }
        for (const TickStep& step : libraryTickPlan().buildingSteps) {
            if (std::string_view(step.name).starts_with("fluidBoxManagers_")) {
                // These point at the plan's own steps, so the plan must outlive the field.
                passes.push_back(&step);
            }
        }
    }
    ~PipeField() { cleanupNativePlugin(); }

    uint64_t tick(uint64_t tick) {
        TickRun run;
        run.tick = tick;
        run.manager = buildingManager;
        // The passes get a record only while detection is on, and it is cleared so that nothing
        // carries over from the tick before.
        if (pluginManager.desyncDetectionEnabled) {
            run.record = &pluginManager.lockstepHashData;
            *run.record = LockstepHashData{};
        }
        // Comes before the passes and takes the same tick number as their run.
        lockstep_updateTickHashSelection(static_cast<uint32_t>(tick));
        for (const TickStep* pass : passes) {
            pass->run(run);
        }
        return run.runningHash;
    }

    ElementTemplate* water = nullptr;
    std::vector<BuildableEntity*> pipes;
    std::vector<const TickStep*> passes;
};

void BM_FluidPasses(benchmark::State& state) {
    PipeField field(state.range(0) == 1);
    // The steps are matched by the start of their names, so a renamed or added one would change
    // what is measured; the run then ends with an error instead of a figure.
    if (field.passes.size() != 3) {
        state.SkipWithError("the tick has not three fluid passes");
        return;
    }
    uint64_t tick = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(field.tick(tick++));
    }
    // The inverted rate is the time divided by iterations and boxes: a tick of 1 ms over 100,172
    // boxes shows about 10 ns.
    state.counters["per_box"] =
        benchmark::Counter(static_cast<double>(field.pipes.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FluidPasses)->ArgName("hashing")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
