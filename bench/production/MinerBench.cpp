/*
 * Times two kinds of miner, each benchmark building its own world in the linked library and ending
 * with cleanupNativePlugin. Both register an item, then a block type that names the item by id,
 * then a building template, and create their miners through EntityFactory once the chunks are in.
 * The ore-vein run writes minecarts, step state and vein pointer straight into the miners, which
 * all share one vein, and then runs whole ticks. The drone run has no ticks and calls the search
 * directly.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/simulation/WholeTickBench.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "entities/EntityFactory.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "production/DroneMinerEntity.h"
#include "production/OreVeinMinerEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "templates/WorldTemplates.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/OreVeinSystem.h"

// Ore-vein miners in core mode with full minecart lines through whole lockstep ticks, their
// depots emptied between ticks outside the timing as the belts would: unit time per miner
// and tick ("per_building", and "floor_ratio"). And one drone miner's path search over a
// 27 x 27 x 27 area to ore in its far corner: unit "per_search".
namespace {

constexpr uint64_t BENCH_VEIN = 0x7711;

ItemTemplate& minerBenchItem(uint64_t id) {
    auto made = std::make_unique<ItemTemplate>();
    made->id = id;
    made->identifier = "bench_miner_item";
    made->stackSize = 50;
    return *templateManager->umap_itemTemplates.insertOrAssign(std::move(made));
}

// Ownership passes to templateManager, and callers fill in typeSpecificData through the returned
// reference before they create a miner from it.
BuildableObjectTemplate& minerBenchTemplate(uint64_t id, int32_t typeCode, const Int3& size) {
    auto made = std::make_unique<BuildableObjectTemplate>();
    made->id = id;
    made->identifier = "bench_miner";
    made->name = "bench_miner";
    made->typeCode = typeCode;
    made->size = size;
    return *templateManager->umap_buildableObjectTemplates.insertOrAssign(std::move(made));
}

void BM_OreVeinMinersCoreMining(benchmark::State& state) {
    const int64_t count = state.range(0);
    initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
    templateManager_initialize_gameStart();
    ItemTemplate& ore = minerBenchItem(9811);
    auto core = std::make_unique<TerrainBlockType>();
    core->id = 0x5107;
    core->blockIdx = 7;
    core->flags = 0x10;
    // Item, block type, vein template and vein are registered in this order because each names the
    // one before it by id: 9811, 0x5107, 0x6611.
    templateManager->registerTerrainBlockType(std::move(core), 0, 9811, 0, 0);
    auto vein = std::make_unique<OreVeinTemplate>();
    vein->id = 0x6611;
    vein->identifier = "bench_vein";
    templateManager->registerOreVeinTemplate(std::move(vein), 0, 0, 0x5107, 0);
    auto* veins = SystemManager::getSystem<OreVeinSystem>("OreVeinSystem");
    veins->spawnOreVein(BENCH_VEIN, 0x6611, {0, 20, 0});
    OreVeinEntity* coreVein = veins->getOreVeinById(BENCH_VEIN);
    BuildableObjectTemplate& tmpl = minerBenchTemplate(9711, 55, {2, 1, 1});
    tmpl.simulationType = SimulationType::ALWAYS;
    auto& d = tmpl.typeSpecificData.oreVeinMinerData;
    d.railMinerWaitingDistance = 2000;
    d.railMinerSpeed = 100;
    d.miningWorkPerBlock_fpm = 10000;
    d.minecartCapacity = 12;
    d.minecartSpeed = 50;
    d.loadedMinecartSpacing = 200;
    d.emptyMinecartSpacing = 200;
    d.depotDeadZone = 300;
    d.minerDeadZone = 300;
    for (int32_t c = 0; c < 8; ++c) {
        insertTestChunk(c, 0);
    }
    std::vector<OreVeinMinerEntity*> miners;
    for (int64_t i = 0; i < count; ++i) {
        // Miners are two blocks long, so 128 fill a row of 256 blocks across the eight chunks, and
        // 32 rows make a layer of 4,096. Miner 5000 lands at x 16, y 21, z 7.
        const Int3 at{static_cast<int32_t>(i % 128) * 2, 20 + static_cast<int32_t>(i / (128 * 32)),
                      static_cast<int32_t>((i / 128) % 32)};
        // The cast is unchecked: the template's typeCode has to be one for which the factory makes
        // this class.
        auto* miner = static_cast<OreVeinMinerEntity*>(
            EntityFactory::createNewEntity(at, 0, Quaternion{}, tmpl.size, &tmpl, 0, 0, 0));
        // A rail of 64 steps with minecarts all along both lines.
        for (int32_t step = 0; step < 64; ++step) {
            miner->minecartBeltLine_toDepot.growAtBack();
            miner->minecartBeltLine_toMiner.growAtFront();
        }
        // 12 and 200 repeat minecartCapacity and loadedMinecartSpacing above; change them
        // together.
        while (miner->minecartBeltLine_toDepot.hasRoomAtBack(200)) {
            miner->minecartBeltLine_toDepot.addMinecartAtEnd(&ore, 12, 200);
        }
        while (miner->minecartBeltLine_toMiner.hasRoomAtBack(200)) {
            miner->minecartBeltLine_toMiner.addMinecartAtEnd(nullptr, 0, 200);
        }
        miner->miningStepState = 5;
        miner->coreOreVein = coreVein;
        miner->emptySlotsInFrontOfRailMiner = 0;
        miners.push_back(miner);
    }
    const auto betweenTicks = [&] {
        // One vein serves every miner, so its progress is topped up once per call. The int64_t
        // matters: shifting a plain 32-bit int by 50 is undefined.
        coreVein->miningProgressAvailableForConsumption_fpm = int64_t{1} << 50;
        for (OreVeinMinerEntity* miner : miners) {
            for (ItemBufferSlot& slot : miner->itemBuffer_depot) {
                slot.itemCount = 0;
                slot.itemTemplate = nullptr;
            }
        }
    };
    betweenTicks();
    // The 0 is the starting tick, as no warm-up ticks have run here.
    runWholeTicks(state, count, sizeof(OreVeinMinerEntity), 0, betweenTicks);
    // No miner may still point at the shared vein when the cleanup takes the world down.
    for (OreVeinMinerEntity* miner : miners) {
        miner->coreOreVein = nullptr;
    }
    cleanupNativePlugin();
}

void BM_DroneMinerPathSearch(benchmark::State& state) {
    initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
    templateManager_initialize_gameStart();
    minerBenchItem(9812);
    auto oreType = std::make_unique<TerrainBlockType>();
    oreType->id = 0x5109;
    oreType->blockIdx = 9;
    oreType->flags = TerrainBlockFlag::ORE;
    templateManager->registerTerrainBlockType(std::move(oreType), 0, 9812, 0, 0);
    // This table is indexed by blockIdx, so the 9 here, in oreType and in setBlock below must
    // agree.
    chunkManager->terrainTypeInfos[9].flags = TerrainBlockFlag::ORE;
    // With range 13 around x and z 20 the area spans 7 to 33, past the chunk border at 32, hence
    // two by two chunks.
    for (int32_t c = 0; c < 4; ++c) {
        insertTestChunk(c % 2, c / 2);
    }
    BuildableObjectTemplate& tmpl = minerBenchTemplate(9712, 0, {1, 1, 1});
    auto& d = tmpl.typeSpecificData.droneMinerData;
    d.miningRange = 13;
    d.droneCount = 1;
    d.droneMinerOffset2 = {0, 1, 0};
    auto* miner = static_cast<DroneMinerEntity*>(
        EntityFactory::createNewEntity({20, 40, 20}, 0, Quaternion{}, tmpl.size, &tmpl, 0, 0, 0));
    // The only ore lies in the far corner: the search visits the whole area.
    chunk_t* chunk = chunks_getChunkByWorldCoords(7, 7);
    chunks_getTerrainArray(chunk);
    // The corner is the miner's position less the range on each axis: 20 - 13 = 7 and 40 - 13 =
    // 27.
    chunk->setBlock(chunks_getBlockIdx(7, 27, 7), 9);
    for (auto _ : state) {
        benchmark::DoNotOptimize(miner->findMiningTarget());
    }
    // Inverting the rate gives seconds per search: 1,000 searches in 0.5 s are 2,000 per second,
    // shown as 0.0005 s.
    state.counters["per_search"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    cleanupNativePlugin();
}

}  // namespace

// The sizes applied here arrive as state.range(0), the number of miners.
BENCHMARK(BM_OreVeinMinersCoreMining)->Apply(wholeTickSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DroneMinerPathSearch)->Unit(benchmark::kMicrosecond);
