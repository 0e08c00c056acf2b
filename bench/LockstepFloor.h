#pragma once
// The bare lockstep tick: awake stand-in buildings whose own tick does nothing and whose
// state hash is the common one of every building, spread over four containers. What a tick
// costs per building here is the floor that a kind's own tick is measured against.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "exports/FoundationExports.h"
#include "foundation/EntityRegistry.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"

// Awake buildings in the containers, every one hashing every tick (hashAll) or one in
// sixteen, and sleeping ones that exist outside every container. Owns the library's run.
class LockstepFloorWorld {
public:
    LockstepFloorWorld(int64_t awake, bool hashAll, int64_t sleeping) {
        LibrarySettings settings;
        settings.desyncHash = 1;
        settings.desyncDetection = 1;
        settings.hashAll = hashAll ? 1 : 0;
        settings.workerThreads = 1;
        settings.logLimit = 1;
        initializeLinkedLibrary(settings);
        // The buildings' anchor chunk, as generation leaves it.
        insertTestChunk(0, 0);
        tmpl.id = 9100;
        tmpl.identifier = "bench_building";
        tmpl.simulationType = SimulationType::ALWAYS;
        // Kinds whose steps walk their container plainly, the pipe loaders' through its
        // snapshot: the machines' steps ask ahead in stages for their own lines, boxes and
        // consumers, which a stand-in does not have, and would time those walks' class checks.
        constexpr uint8_t TAGS[] = {EntityIdTag::FREIGHT_ELEVATOR, EntityIdTag::MINECART_DEPOT,
                                    EntityIdTag::DISSOLVER, EntityIdTag::PIPE_LOADER};
        for (int64_t i = 0; i < awake + sleeping; ++i) {
            auto building = std::make_unique<InertLockstepEntity>(makeEntityId(TAGS[i % 4]), Int3{4, 20, 4}, 0,
                                                                  Quaternion{}, Int3{1, 1, 1}, &tmpl, 0, 0);
            if (i < awake) {
                buildingManager->registerForSimulation(building.get());
            }
            buildings.push_back(std::move(building));
        }
    }
    ~LockstepFloorWorld() {
        for (auto& building : buildings) {
            if (building->isInSimulationIterationList == 1) {
                buildingManager->deRegisterFromSimulation(building.get());
            }
        }
        buildings.clear();
        cleanupNativePlugin();
    }
    LockstepFloorWorld(const LockstepFloorWorld&) = delete;
    LockstepFloorWorld& operator=(const LockstepFloorWorld&) = delete;

    BuildableObjectTemplate tmpl;
    std::vector<std::unique_ptr<InertLockstepEntity>> buildings;
};

// The floor as the benchmarks compare against it: nanoseconds per awake building and tick
// over 100,000 awake buildings hashing one in sixteen, the median of a few batches of
// ticks, so that a loaded machine's stalls count once. Measured in the calling process,
// whose library must not be running.
inline double measureLockstepFloorNsPerBuilding() {
    constexpr int64_t AWAKE = 100000;
    constexpr int BATCHES = 9;
    constexpr int TICKS_PER_BATCH = 32;
    LockstepFloorWorld world(AWAKE, false, 0);
    uint64_t tick = 0;
    uint64_t sink = 0;
    for (int i = 0; i < TICKS_PER_BATCH; ++i) {
        sink += lockstepTickUpdate(tick++);
    }
    std::vector<double> batches;
    for (int batch = 0; batch < BATCHES; ++batch) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < TICKS_PER_BATCH; ++i) {
            sink += lockstepTickUpdate(tick++);
        }
        const auto elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start);
        batches.push_back(elapsed.count() / TICKS_PER_BATCH / AWAKE);
    }
    benchmark::DoNotOptimize(sink);
    std::nth_element(batches.begin(), batches.begin() + BATCHES / 2, batches.end());
    return batches[BATCHES / 2];
}

// A game measured against the floor hashes as the floor's ticks do: the desync hashes on,
// one building in sixteen a tick, one worker, the log limited.
inline LibrarySettings floorHashingSettings() {
    return {.seed = 20240611, .desyncHash = 1, .desyncDetection = 1, .version = {1, 0, 0, 0}, .workerThreads = 1,
            .logLimit = 1};
}
