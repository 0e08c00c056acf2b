#include <benchmark/benchmark.h>

#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "exports/FoundationExports.h"
#include "foundation/EntityRegistry.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"
#include "transport/WalkwayEntity.h"

// Railings of a floor of 100 x 100 flat walkway tiles inside 16 chunks: one refresh of the
// floor's box as construction runs it, every tile's sides first, then its corners. The time
// of one refresh (milliseconds). The goal: at most 100.
namespace {

constexpr int32_t WALKWAY_BENCH_SIDE = 100;
constexpr int32_t WALKWAY_BENCH_Y = 50;
// Inside the chunks: every block beside the floor is loaded.
constexpr int32_t WALKWAY_BENCH_FROM = 10;

class WalkwayBenchWorld {
public:
    WalkwayBenchWorld() {
        LibrarySettings settings;
        settings.workerThreads = 1;
        settings.logLimit = 1;
        initializeLinkedLibrary(settings);
        for (int32_t x = 0; x < 4; ++x) {
            for (int32_t z = 0; z < 4; ++z) {
                insertTestChunk(x, z);
            }
        }
        templateManager_createForGameStart();
        walkwayTemplate.id = 9385;
        walkwayTemplate.identifier = "bench_walkway";
        walkwayTemplate.typeCode = BuildableTypeCode::WALKWAY;
        walkwayTemplate.size = {1, 1, 1};
        for (int32_t x = WALKWAY_BENCH_FROM; x < WALKWAY_BENCH_FROM + WALKWAY_BENCH_SIDE; ++x) {
            for (int32_t z = WALKWAY_BENCH_FROM; z < WALKWAY_BENCH_FROM + WALKWAY_BENCH_SIDE; ++z) {
                auto* tile = new WalkwayEntity(makeEntityId(EntityIdTag::WALKWAY), {x, WALKWAY_BENCH_Y, z}, 0,
                                               Quaternion{}, {1, 1, 1}, &walkwayTemplate, 0, 0);
                buildingManager->registerBuildableEntity(tile, true);
            }
        }
        floor.set(WALKWAY_BENCH_FROM, WALKWAY_BENCH_Y, WALKWAY_BENCH_FROM, WALKWAY_BENCH_SIDE, 1, WALKWAY_BENCH_SIDE);
    }
    ~WalkwayBenchWorld() { cleanupNativePlugin(); }

    void refresh() { buildingManager->refreshEntitiesInAABB(floor); }

    // The railings the floor should have: its rim railed outward, its corners' corner
    // pieces off, its middle open.
    bool railedAsAFloor() const {
        const auto* middle = dynamic_cast<const WalkwayEntity*>(
            buildingManager->getEntityAtBlock({WALKWAY_BENCH_FROM + WALKWAY_BENCH_SIDE / 2, WALKWAY_BENCH_Y,
                                               WALKWAY_BENCH_FROM + WALKWAY_BENCH_SIDE / 2}));
        const auto* corner = dynamic_cast<const WalkwayEntity*>(
            buildingManager->getEntityAtBlock({WALKWAY_BENCH_FROM, WALKWAY_BENCH_Y, WALKWAY_BENCH_FROM}));
        return middle != nullptr && corner != nullptr && middle->railingsFlags == 0 && corner->railingsFlags == 10;
    }

    BuildableObjectTemplate walkwayTemplate;
    AABB floor;
};

void BM_WalkwayFloorRailings(benchmark::State& state) {
    WalkwayBenchWorld world;
    for (auto _ : state) {
        world.refresh();
    }
    if (!world.railedAsAFloor()) {
        state.SkipWithError("the floor's railings are not a floor's");
    }
}
BENCHMARK(BM_WalkwayFloorRailings)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
