#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/logistics/LogisticsBenchParty.h"
#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "exports/FoundationExports.h"
#include "foundation/EntityRegistry.h"
#include "logistics/LogisticsEntityManager.h"
#include "logistics/LogisticsSystemManager.h"
#include "logistics/TransportDronePortEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"

// Transport drones at work: 100 ports of 10 drones each (ports at the top of the world, so
// no take-off column) carry items between 50 providers and 50 requesters that never run
// out, spread over 200 by 200 blocks. After 600 ticks of warm-up, the time of one tick of
// every port (render data, flight, landings, hand-overs) and of the logistics manager's
// assignment; unit: nanoseconds per drone and tick ("per_drone_tick").
namespace {

constexpr int DRONE_BENCH_PORTS = 100;
constexpr int DRONE_BENCH_DOCKS = 10;
constexpr int DRONE_BENCH_PARTIES = 100;

class DroneBenchWorld {
public:
    DroneBenchWorld() {
        startLogisticsBenchLibrary();
        templateManager_createForGameStart();
        item.id = 9301;
        item.identifier = "bench_drone_item";
        item.flags = ItemFlag::CONSTRUCTION_MATERIAL;
        templateManager->map_constructionMaterialItems[item.id] = &item;
        partyTemplate.id = 9302;
        partyTemplate.identifier = "bench_drone_party";
        portTemplate.id = 9303;
        portTemplate.identifier = "bench_drone_port";
        portTemplate.typeCode = BuildableTypeCode::TRANSPORT_DRONE_PORT;
        portTemplate.size = {1, 1, 1};
        portTemplate.typeSpecificData.transportDronePortData = {
            0, std::vector<Int3>(DRONE_BENCH_DOCKS, Int3{0, 1, 0}), 10, 280.0f, 60.0f, 720.0f};
        for (int i = 0; i < DRONE_BENCH_PARTIES; ++i) {
            const float x = static_cast<float>((i * 37) % 200);
            const float z = static_cast<float>((i * 71) % 200);
            parties.push_back(std::make_unique<LogisticsBenchParty>(makeEntityId(EntityIdTag::GENERIC), Int3{4, 20, 4}, 0,
                                                                Quaternion{}, Int3{1, 1, 1}, &partyTemplate, 0, 0));
            LogisticsEntityManager& lem = parties.back()->lem;
            lem.genericInteractionPoint = {x, 20.0f, z};
            LogisticsInteractionPoint point;
            point.interactionPosition = {x, 21.0f, z};
            point.postInteractionIdleTicks = 10;
            lem.vec_interactionPoints.push_back(point);
            if (i % 2 == 0) {
                lem.updateProviderInfo(&item, 1000000000);
            } else {
                lem.increaseItemRequest(&item, 1000000000);
            }
        }
        for (int i = 0; i < DRONE_BENCH_PORTS; ++i) {
            const Int3 at{(i % 10) * 20, 255, (i / 10) * 20};
            auto* port = new TransportDronePortEntity(makeEntityId(EntityIdTag::TRANSPORT_DRONE_PORT), at, 0,
                                                      Quaternion{}, Int3{1, 1, 1}, &portTemplate, 0, 0);
            port->initializeNew(0);
            ports.push_back(port);
        }
    }
    ~DroneBenchWorld() {
        for (TransportDronePortEntity* port : ports) {
            for (const auto& drone : port->vec_transportDrones) {
                drone->onDemolish();
            }
            port->vec_transportDrones.clear();
            delete port;
        }
        for (auto& party : parties) {
            party->lem.deRegisterAll();
        }
        parties.clear();
        templateManager->map_constructionMaterialItems.erase(item.id);
        cleanupNativePlugin();
    }

    void tick() {
        uint64_t hash = 0;
        for (TransportDronePortEntity* port : ports) {
            port->tickUpdate(tickNumber, &hash, nullptr);
        }
        logisticsSystemManager->lockstep_tickUpdate(&hash, nullptr);
        ++tickNumber;
        benchmark::DoNotOptimize(hash);
    }

    int64_t dronesOnTask() const {
        int64_t count = 0;
        for (const TransportDronePortEntity* port : ports) {
            for (const auto& drone : port->vec_transportDrones) {
                count += drone->hasTaskAssigned ? 1 : 0;
            }
        }
        return count;
    }

    ItemTemplate item;
    BuildableObjectTemplate partyTemplate;
    BuildableObjectTemplate portTemplate;
    std::vector<std::unique_ptr<LogisticsBenchParty>> parties;
    std::vector<TransportDronePortEntity*> ports;
    uint64_t tickNumber = 1;
};

void BM_TransportDronesFlying(benchmark::State& state) {
    DroneBenchWorld world;
    for (int i = 0; i < 600; ++i) {
        world.tick();
    }
    if (world.dronesOnTask() < DRONE_BENCH_PORTS * DRONE_BENCH_DOCKS / 2) {
        state.SkipWithError("fewer than half the drones are at work");
        return;
    }
    for (auto _ : state) {
        world.tick();
    }
    state.counters["per_drone_tick"] = benchmark::Counter(
        static_cast<double>(DRONE_BENCH_PORTS * DRONE_BENCH_DOCKS),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["drones_on_task"] = static_cast<double>(world.dronesOnTask());
}
BENCHMARK(BM_TransportDronesFlying)->Unit(benchmark::kMicrosecond);

}  // namespace
