#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "belts/LoaderEntity.h"
#include "bench/belts/BeltBenchTemplates.h"
#include "bench/simulation/WholeTickBench.h"
#include "buildings/BuildingManager.h"
#include "entities/EntityFactory.h"
#include "entities/StorageEntity.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "simulation/LockstepTick.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/PoweredFloor.h"
#include "tests/support/TemplateRecords.h"
#include "tests/support/TestChunks.h"

// Whole lockstep ticks over storage-belt-storage pairs placed as construction places them:
// a storage, an output loader, one conveyor, an input loader, a second storage; both
// loaders of every pair awake and moving an item every 4 ticks. Unit: time per awake
// loader and tick ("per_building", the whole tick divided by the awake loaders, and
// "floor_ratio"). Arguments: awake loaders (two a pair); whether the pairs have their
// loaders (without them the tick walks the same storages and belts: the difference of the
// two is what the loaders cost, and the time is still divided by the loaders they would
// have); and sleeping loaders (without a building or a belt) that exist beside them,
// which should cost nothing per tick.
namespace {

constexpr int32_t LOADER_CHUNKS_PER_ROW = 16;
// Per chunk: 5 pairs along x (6 blocks each) on every other z row, on 4 levels.
constexpr int32_t PAIRS_PER_ROW = 5;
constexpr int32_t PAIR_ROWS = 16;
constexpr int32_t PAIR_LEVELS = 4;
constexpr int32_t PAIRS_PER_CHUNK = PAIRS_PER_ROW * PAIR_ROWS * PAIR_LEVELS;

class LoaderWorld {
public:
    LoaderWorld(int64_t pairs, bool withLoaders, int64_t sleeping) : loaders(withLoaders) {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        const BeltBenchTemplates templates(8);
        item = templates.item;
        storage = templates.storage;
        loader = templates.loader;
        conveyor = templates.conveyor;

        const int64_t chunks = (pairs + PAIRS_PER_CHUNK - 1) / PAIRS_PER_CHUNK;
        // Whole rows of chunks, which the loaders' floors cover.
        const int32_t chunkRows = static_cast<int32_t>((chunks + LOADER_CHUNKS_PER_ROW - 1) / LOADER_CHUNKS_PER_ROW);
        const int32_t chunkColumns = static_cast<int32_t>(std::min<int64_t>(chunks, LOADER_CHUNKS_PER_ROW));
        for (int32_t cz = 0; cz < chunkRows; ++cz) {
            for (int32_t cx = 0; cx < chunkColumns; ++cx) {
                insertTestChunk(cx, cz);
            }
        }
        // One grid per level, a floor on top of its loaders.
        if (loaders) {
            for (int32_t level = 0; level < PAIR_LEVELS; ++level) {
                const int32_t y = 21 + 2 * level;
                floors.push_back(std::make_unique<PoweredFloor>(
                    Int3{0, y, 0}, Int3{chunkColumns * 32 - 1, y, chunkRows * 32 - 1}));
            }
        }
        for (int64_t i = 0; i < pairs; ++i) {
            placePair(i);
        }
        // Loaders with nothing around them, above the pairs.
        for (int64_t i = 0; i < sleeping; ++i) {
            const int64_t c = i % chunks;
            const int64_t inChunk = i / chunks;
            const Int3 at{static_cast<int32_t>(c % LOADER_CHUNKS_PER_ROW) * 32 + static_cast<int32_t>(inChunk % 32),
                          100 + static_cast<int32_t>(inChunk / 1024),
                          static_cast<int32_t>(c / LOADER_CHUNKS_PER_ROW) * 32 +
                              static_cast<int32_t>((inChunk / 32) % 32)};
            EntityFactory::createNewEntity(at, 0, Quaternion{}, Int3{1, 1, 1}, loader, 0, 0, 0);
        }
    }
    ~LoaderWorld() {
        floors.clear();
        cleanupNativePlugin();
    }

    void placePair(int64_t i) {
        const int64_t c = i / PAIRS_PER_CHUNK;
        const int64_t inChunk = i % PAIRS_PER_CHUNK;
        const int32_t x = static_cast<int32_t>(c % LOADER_CHUNKS_PER_ROW) * 32 +
                          static_cast<int32_t>(inChunk % PAIRS_PER_ROW) * 6;
        const int32_t z = static_cast<int32_t>(c / LOADER_CHUNKS_PER_ROW) * 32 +
                          static_cast<int32_t>((inChunk / PAIRS_PER_ROW) % PAIR_ROWS) * 2;
        const int32_t y = 20 + static_cast<int32_t>(inChunk / (PAIRS_PER_ROW * PAIR_ROWS)) * 2;
        auto* from = static_cast<StorageEntity*>(place(*storage, {x, y, z}, 0, 1));
        place(*storage, {x + 4, y, z}, 0, 1);
        place(*conveyor, {x + 2, y, z}, 0, 1);
        if (loaders) {
            place(*loader, {x + 1, y, z}, 0, 2);
            place(*loader, {x + 3, y, z}, 2, 0);
        }
        from->inventory._addItemAtAnyPosition(item, 20000);
        from->inventory.markModified();
        StorageEntity::cb_inventoryUpdate(from->inventory.entityId, from->id);
    }

    static BuildableEntity* place(BuildableObjectTemplate& tmpl, Int3 p, uint8_t orientation, uint64_t direction) {
        return buildingManager->constructBuildable(p, tmpl, 0, orientation, Quaternion{}, 0, direction);
    }

    bool loaders;
    std::vector<std::unique_ptr<PoweredFloor>> floors;
    ItemTemplate* item = nullptr;
    BuildableObjectTemplate* storage = nullptr;
    BuildableObjectTemplate* loader = nullptr;
    BuildableObjectTemplate* conveyor = nullptr;
};

void BM_LoaderPairsTick(benchmark::State& state) {
    const int64_t pairs = state.range(0) / 2;
    LoaderWorld world(pairs, state.range(1) == 1, state.range(2));
    uint64_t tick = 0;
    // The belts merge and every loader reaches its pace first.
    for (int32_t i = 0; i < 16; ++i) {
        lockstepTickUpdate(++tick);
    }
    runWholeTicks(state, 2 * pairs, sizeof(LoaderEntity), tick);
}

}  // namespace

BENCHMARK(BM_LoaderPairsTick)
    ->ArgNames({"awake", "loaders", "sleeping"})
    ->Args({1000, 1, 0})
    ->Args({10000, 1, 0})
    ->Args({100000, 1, 0})
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 100000})
    ->Unit(benchmark::kMillisecond);
