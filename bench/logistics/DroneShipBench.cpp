#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchLibrary.h"
#include "bench/logistics/LogisticsBenchParty.h"
#include "bench/simulation/WholeTickBench.h"
#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "exports/FoundationExports.h"
#include "foundation/EntityRegistry.h"
#include "logistics/DroneTransportEntity.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"

// Drone ships in flight: ship stations, each full and bound for its own receiving station
// 10,000 blocks away (all at the top of the world, so no take-off column), and as many
// receivers, all registered for the building manager's tick. After 400
// ticks every ship flies level; whole lockstep ticks from then on. Unit: time per station
// and tick ("per_building", and "floor_ratio"), and per ship ("per_ship_tick", the same
// time divided by the ships alone). Argument: the stations, ships and receivers together.
namespace {

constexpr float SHIP_BENCH_DISTANCE = 10000.0f;

class DroneShipBenchWorld {
public:
    explicit DroneShipBenchWorld(int ships) {
        startBenchLibraryWithGameTemplates();
        item.id = 9311;
        item.identifier = "bench_ship_item";
        item.stackSize = 50;
        for (BuildableObjectTemplate* tmpl : {&shipTemplate, &receiverTemplate}) {
            tmpl->typeCode = BuildableTypeCode::DRONE_TRANSPORT;
            tmpl->size = {2, 1, 2};
            tmpl->vec_itemBufferMap.assign(10, 0);
        }
        shipTemplate.id = 9312;
        shipTemplate.identifier = "bench_ship_station";
        shipTemplate.typeSpecificData.droneTransportData = {true, 0, 0, 20.0f, 90.0f, 0, 1.0f};
        receiverTemplate.id = 9313;
        receiverTemplate.identifier = "bench_ship_receiver";
        receiverTemplate.typeSpecificData.droneTransportData = {false, 0, 0, 20.0f, 90.0f, 0, 1.0f};
        // Receivers first: each holds its name when its ship first searches.
        for (int i = 0; i < ships; ++i) {
            const std::string name = "pier " + std::to_string(i);
            DroneTransportEntity* receiver =
                place(receiverTemplate, {(i % 40) * 4 + static_cast<int32_t>(SHIP_BENCH_DISTANCE), 255, (i / 40) * 4});
            receiver->setStationName(reinterpret_cast<const uint8_t*>(name.data()), static_cast<int32_t>(name.size()));
        }
        for (int i = 0; i < ships; ++i) {
            const std::string name = "pier " + std::to_string(i);
            DroneTransportEntity* ship = place(shipTemplate, {(i % 40) * 4, 255, (i / 40) * 4});
            ship->setDestinationName(reinterpret_cast<const uint8_t*>(name.data()), static_cast<int32_t>(name.size()));
            for (int n = 0; n < 500; ++n) {
                ship->loader_tryAddItem(&item);
            }
        }
    }
    ~DroneShipBenchWorld() {
        for (DroneTransportEntity* station : stations) {
            if (station->shipRenderSlot.isAssigned()) {
                buildingManager->managedRenderingSystem.deRegisterRenderedGO(station->shipRenderSlot);
            }
            buildingManager->map_buildableEntities.erase(station->id);
            buildingManager->deRegisterFromSimulation(station);
            delete station;
        }
        cleanupNativePlugin();
    }

    DroneTransportEntity* place(BuildableObjectTemplate& tmpl, const Int3& at) {
        auto* station = new DroneTransportEntity(makeEntityId(EntityIdTag::DRONE_TRANSPORT), at, 0, Quaternion{},
                                                 Int3{2, 1, 2}, &tmpl, 0, 0);
        station->initializeNew(0);
        buildingManager->map_buildableEntities.emplace(station->id, station);
        buildingManager->registerForSimulation(station);
        stations.push_back(station);
        return station;
    }

    int64_t shipsInFlight() const {
        int64_t count = 0;
        for (const DroneTransportEntity* station : stations) {
            count += station->droneState == DroneShipState::FLYING_OUT ? 1 : 0;
        }
        return count;
    }

    ItemTemplate item;
    BuildableObjectTemplate shipTemplate;
    BuildableObjectTemplate receiverTemplate;
    // In id order.
    std::vector<DroneTransportEntity*> stations;
};

void BM_DroneShipsFlying(benchmark::State& state) {
    const auto ships = static_cast<int>(state.range(0) / 2);
    DroneShipBenchWorld world(ships);
    uint64_t tick = 0;
    for (int i = 0; i < 400; ++i) {
        lockstepTickUpdate(++tick);
    }
    if (world.shipsInFlight() != ships) {
        state.SkipWithError("not every ship is in the air");
        return;
    }
    runWholeTicks(state, 2 * static_cast<int64_t>(ships), sizeof(DroneTransportEntity), tick);
    state.counters["per_ship_tick"] = benchmark::Counter(
        static_cast<double>(ships), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ships_in_flight"] = static_cast<double>(world.shipsInFlight());
}
BENCHMARK(BM_DroneShipsFlying)->Apply(wholeTickSizes)->Unit(benchmark::kMicrosecond);

}  // namespace
