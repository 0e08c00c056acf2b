#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/BenchLibrary.h"
#include "bench/logistics/LogisticsBenchParty.h"
#include "bench/simulation/WholeTickBench.h"
#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "exports/FoundationExports.h"
#include "foundation/EntityRegistry.h"
#include "logistics/LogisticsEntityManager.h"
#include "logistics/LogisticsTask.h"
#include "logistics/LogisticsSystemManager.h"
#include "logistics/TransportDroneEntity.h"
#include "logistics/TransportDronePortEntity.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

// Transport drones at work: ports of 10 drones each (ports at the top of the world, so no
// take-off column) on a square with 20 blocks between ports carry items between as many
// providers and requesters, one for each port, in turns on the same grid. Providers never
// run out; each request is topped up after every tick (outside the timing) to what two
// ports' drones carry, so that it draws the drones around it: a request asking for
// everything would draw every drone of the world, and most of them would still be
// crossing it when the timing starts, the more the larger the world. After 600 ticks of
// warm-up, whole lockstep ticks: every port (render data, flight, landings, hand-overs)
// and the logistics manager's assignment. Unit: time per drone and tick ("per_building",
// and "floor_ratio"). Argument: the drones.
namespace {

constexpr int DRONE_BENCH_DOCKS = 10;
constexpr int DRONE_BENCH_SPACING = 20;
constexpr int32_t DRONE_BENCH_CAPACITY = 10;
constexpr int32_t DRONE_BENCH_REQUEST = 2 * DRONE_BENCH_DOCKS * DRONE_BENCH_CAPACITY;

class DroneBenchWorld {
public:
    explicit DroneBenchWorld(int ports) {
        startBenchLibraryWithGameTemplates();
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
            0, std::vector<Int3>(DRONE_BENCH_DOCKS, Int3{0, 1, 0}), DRONE_BENCH_CAPACITY, 280.0f, 60.0f, 720.0f};
        int side = 1;
        while (side * side < ports) {
            ++side;
        }
        for (int i = 0; i < ports; ++i) {
            // In the middle of port i's square: every request has a provider a square away
            // and every party a port beside it, so a drone's round is as long in any world.
            const auto x = static_cast<float>((i % side) * DRONE_BENCH_SPACING + DRONE_BENCH_SPACING / 2);
            const auto z = static_cast<float>((i / side) * DRONE_BENCH_SPACING + DRONE_BENCH_SPACING / 2);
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
            }
        }
        for (int i = 0; i < ports; ++i) {
            const Int3 at{(i % side) * DRONE_BENCH_SPACING, 255, (i / side) * DRONE_BENCH_SPACING};
            auto* port = new TransportDronePortEntity(makeEntityId(EntityIdTag::TRANSPORT_DRONE_PORT), at, 0,
                                                      Quaternion{}, Int3{1, 1, 1}, &portTemplate, 0, 0);
            port->initializeNew(0);
            buildingManager->registerForSimulation(port);
            this->ports.push_back(port);
        }
        topUpRequests();
    }
    ~DroneBenchWorld() {
        for (TransportDronePortEntity* port : ports) {
            for (const auto& drone : port->vec_transportDrones) {
                drone->onDemolish();
            }
            port->vec_transportDrones.clear();
            buildingManager->deRegisterFromSimulation(port);
            delete port;
        }
        for (auto& party : parties) {
            party->lem.deRegisterAll();
        }
        parties.clear();
        templateManager->map_constructionMaterialItems.erase(item.id);
        cleanupNativePlugin();
    }

    // Every requester's request back to DRONE_BENCH_REQUEST; one that was met is made anew.
    void topUpRequests() {
        for (size_t i = 1; i < parties.size(); i += 2) {
            LogisticsEntityManager& lem = parties[i]->lem;
            const auto request = lem.map_deliveryRequestsPerItemTemplateId.find(item.id);
            const int32_t asked =
                request != lem.map_deliveryRequestsPerItemTemplateId.end() ? request->second->requestedAmount : 0;
            if (asked < DRONE_BENCH_REQUEST) {
                lem.increaseItemRequest(&item, DRONE_BENCH_REQUEST - asked);
            }
        }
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
};

void BM_TransportDronesFlying(benchmark::State& state) {
    const auto ports = static_cast<int>(state.range(0) / DRONE_BENCH_DOCKS);
    DroneBenchWorld world(ports);
    uint64_t tick = 0;
    for (int i = 0; i < 600; ++i) {
        lockstepTickUpdate(++tick);
        world.topUpRequests();
    }
    if (world.dronesOnTask() < ports * DRONE_BENCH_DOCKS / 2) {
        state.SkipWithError("fewer than half the drones are at work");
        return;
    }
    runWholeTicks(state, static_cast<int64_t>(ports) * DRONE_BENCH_DOCKS, sizeof(TransportDroneEntity), tick,
                  [&world] { world.topUpRequests(); });
    state.counters["drones_on_task"] = static_cast<double>(world.dronesOnTask());
}
BENCHMARK(BM_TransportDronesFlying)->Apply(wholeTickSizes)->Unit(benchmark::kMicrosecond);

}  // namespace
