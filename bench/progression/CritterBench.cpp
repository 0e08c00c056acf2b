#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "exports/FoundationExports.h"
#include "progression/CritterEntity.h"
#include "progression/CritterManager.h"
#include "templates/TemplateManager.h"
#include "templates/WorldTemplates.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"
#include "world/Chunk.h"

// The critter manager's tick: its ten visits over the critters of enabled chunks, 1000
// critters standing on the flat ground of each chunk (so that every visit is a whole step
// with its cell queries and walks). Arguments: critters in enabled chunks, critters in
// chunks that are not enabled (they must cost nothing).
namespace {

constexpr int32_t CRITTER_BENCH_PER_CHUNK = 1000;
constexpr int32_t CRITTER_BENCH_CHUNK_ROW = 10;

uint8_t critterBenchGround(uint32_t, uint32_t y, uint32_t) {
    return y <= 9 ? 1 : 0;
}

class CritterBenchWorld {
public:
    CritterBenchWorld(int64_t enabled, int64_t outside) {
        LibrarySettings settings;
        settings.workerThreads = 1;
        settings.logLimit = 1;
        initializeLinkedLibrary(settings);
        templateManager_createForGameStart();
        auto kind = std::make_unique<CritterTemplate>();
        kind->id = 7000;
        kind->identifier = "bench_critter";
        templateManager->registerCritterTemplate(std::move(kind));
        CritterTemplate* critterKind = templateManager_getCritterTemplate(7000);
        // Enabled chunks from chunk x 0 on, the others from chunk x 100 on.
        populate(*critterKind, enabled, 0);
        populate(*critterKind, outside, 100);
        for (const auto& [id, chunk] : chunkManager->map_chunks) {
            if (chunkXOfId(id) < 100) {
                critterManager->setChunkAsEnabledForCritterSimulation(0, chunkXOfId(id), chunkZOfId(id));
            }
        }
        // Enabled for the whole run.
        for (const auto& [id, chunk] : critterManager->umap_enabledChunks) {
            chunk->critterSimEnabledUntilTickId = INT64_MAX / 2;
        }
    }
    ~CritterBenchWorld() { cleanupNativePlugin(); }

private:
    static void populate(CritterTemplate& kind, int64_t count, int32_t firstChunkX) {
        for (int64_t i = 0; i < count; i += CRITTER_BENCH_PER_CHUNK) {
            const auto chunkIdx = static_cast<int32_t>(i / CRITTER_BENCH_PER_CHUNK);
            const int32_t chunkX = firstChunkX + chunkIdx % CRITTER_BENCH_CHUNK_ROW;
            const int32_t chunkZ = chunkIdx / CRITTER_BENCH_CHUNK_ROW;
            chunk_t* chunk = insertTestChunk(chunkX, chunkZ, critterBenchGround);
            // Resident, as the chunks around the players are.
            chunks_getTerrainArray(chunk);
            for (int32_t c = 0; c < CRITTER_BENCH_PER_CHUNK && i + c < count; ++c) {
                CritterEntity::initNew(kind, {chunkX * 32 + c % 32, 10, chunkZ * 32 + c / 32});
            }
        }
    }
};

void BM_CritterManagerTick(benchmark::State& state) {
    CritterBenchWorld world(state.range(0), state.range(1));
    uint64_t tick = 60;
    for (auto _ : state) {
        critterManager->lockstep_tickUpdate(tick++);
    }
    state.counters["per_tick"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CritterManagerTick)
    ->ArgNames({"enabled", "outside"})
    ->Args({100000, 0})
    ->Args({100000, 100000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
