#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/BenchLibrary.h"
#include "bench/logistics/LogisticsBenchParty.h"
#include "entities/EntityIdTags.h"
#include "exports/FoundationExports.h"
#include "foundation/EntityRegistry.h"
#include "logistics/LogisticsEntityManager.h"
#include "logistics/LogisticsSystemManager.h"
#include "logistics/LogisticsTransportEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"

// The logistics manager's tick. "assign": one tick that hands each of N open one-item
// requests to one of N available carriers (ten providers hold the items); unit: time of
// that tick, and per assigned request ("per_request"). "idle": a tick with nothing to assign
// and desync detection off, with Arg 0 no tasks and N available carriers, with Arg 1 N
// requests already served and no carrier free; unit: time per tick.
namespace {

class BenchCarrier : public LogisticsTransportEntity {
public:
    explicit BenchCarrier(const Float3& at)
        : LogisticsTransportEntity(makeEntityId(EntityIdTag::TRANSPORT_DRONE)), position(at) {
        logisticsSystemManager->registerTransportEntity(this);
    }

    Float3 getPosition() const override { return position; }
    int32_t getItemCapacity() const override { return 10; }
    void undock() override {}
    uint64_t computeDesyncHash() const override { return id; }

    Float3 position;
};

constexpr int PROVIDERS = 10;

class LogisticsWorld {
public:
    LogisticsWorld() {
        startBenchLibrary();
        tmpl.id = 9200;
        tmpl.identifier = "bench_party";
        item.id = 9201;
        item.identifier = "bench_item";
    }
    ~LogisticsWorld() {
        for (auto& party : parties) {
            party->lem.deRegisterAll();
        }
        // Idle now: each carrier leaves the manager as its owner would free it.
        for (auto& carrier : carriers) {
            if ((carrier->flags & LogisticsTransportEntity::FLAG_AVAILABLE) != 0) {
                carrier->setAvailable(false);
            }
            logisticsSystemManager->deRegisterTransportEntity(carrier.get());
        }
        carriers.clear();
        parties.clear();
        cleanupNativePlugin();
    }

    LogisticsBenchParty& party(float x, float z) {
        parties.push_back(std::make_unique<LogisticsBenchParty>(makeEntityId(EntityIdTag::GENERIC), Int3{4, 20, 4}, 0,
                                                       Quaternion{}, Int3{1, 1, 1}, &tmpl, 0, 0));
        parties.back()->lem.genericInteractionPoint = {x, 0.0f, z};
        return *parties.back();
    }

    // N requests of one item on a grid, ten providers of N / 10 among them, N carriers.
    void openRequests(int64_t count, bool carriersAvailable) {
        for (int i = 0; i < PROVIDERS; ++i) {
            party(static_cast<float>(i * 37 % 100), static_cast<float>(i * 53 % 100))
                .lem.updateProviderInfo(&item, static_cast<int32_t>(count / PROVIDERS + 1));
        }
        for (int64_t i = 0; i < count; ++i) {
            party(static_cast<float>(i % 32) * 3.0f, static_cast<float>(i / 32) * 3.0f).lem.increaseItemRequest(&item, 1);
            carriers.push_back(std::make_unique<BenchCarrier>(
                Float3{static_cast<float>(i % 40) * 2.5f, 0.0f, static_cast<float>(i / 40) * 2.5f}));
            if (carriersAvailable) {
                carriers.back()->setAvailable(true);
            }
        }
    }

    int64_t carriersOnTask() const {
        int64_t count = 0;
        for (const auto& carrier : carriers) {
            count += carrier->hasTaskAssigned ? 1 : 0;
        }
        return count;
    }

    BuildableObjectTemplate tmpl;
    ItemTemplate item;
    std::vector<std::unique_ptr<LogisticsBenchParty>> parties;
    std::vector<std::unique_ptr<BenchCarrier>> carriers;
};

void tickWithoutDesync() {
    uint64_t hash = 0;
    logisticsSystemManager->lockstep_tickUpdate(&hash, nullptr);
    benchmark::DoNotOptimize(hash);
}

void BM_LogisticsAssign(benchmark::State& state) {
    const int64_t count = state.range(0);
    for (auto _ : state) {
        LogisticsWorld world;
        world.openRequests(count, true);
        const auto start = std::chrono::steady_clock::now();
        tickWithoutDesync();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (world.carriersOnTask() != count) {
            state.SkipWithError("not every request was assigned in the tick");
            break;
        }
    }
    state.counters["per_request"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_LogisticsAssign)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LogisticsIdleTick(benchmark::State& state) {
    LogisticsWorld world;
    world.openRequests(state.range(1), true);
    if (state.range(0) == 1) {
        tickWithoutDesync();
    } else {
        for (auto& party : world.parties) {
            party->lem.deRegisterAll();
        }
    }
    for (auto _ : state) {
        tickWithoutDesync();
    }
}
BENCHMARK(BM_LogisticsIdleTick)->Args({0, 1000})->Args({1, 1000})->Unit(benchmark::kNanosecond);

}  // namespace
