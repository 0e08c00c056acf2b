#include <benchmark/benchmark.h>

#include <vector>

#include "bench/SampleContentGame.h"
#include "bench/savegame/DocumentBench.h"
#include "exports/CharacterExports.h"
#include "exports/FoundationExports.h"
#include "exports/ItemExports.h"
#include "exports/LockstepExports.h"
#include "exports/SavegameExports.h"
#include "exports/TemplateExports.h"
#include "exports/WorldExports.h"
#include "foundation/ChunkConstants.h"
#include "foundation/StringHash.h"
#include "host/SampleContent.h"
#include "tests/support/LibrarySettings.h"

// The savegame of the host's start area (8 x 8 generated chunks around the origin) and
// two characters, one of them crafting, through the five exports. Unit: bytes of the
// document per second (bytes_per_second). BM_SavegameSave runs prepare, the ten
// populate calls, finalize and the hand-over; BM_SavegameLoad loads the document into a
// new game each time (starting the game and its content are not timed) with 1 and with 4
// job workers, which decompress the terrain frames together with the loading thread.
namespace {

constexpr uint64_t SEED = 20240611;
constexpr int32_t START_AREA_RADIUS = 4;

void startGame(int32_t workers = 4) {
    startSampleContentGame({.seed = SEED, .workerThreads = workers, .logLimit = 1});
}

uint64_t item(const char* identifier) {
    return host::templateId(host::TemplateKind::Item, identifier);
}

void playStartArea() {
    int32_t requested = 0;
    for (int32_t z = -START_AREA_RADIUS; z < START_AREA_RADIUS; ++z) {
        for (int32_t x = -START_AREA_RADIUS; x < START_AREA_RADIUS; ++x) {
            createChunkAsyncEvent_processEvent(chunkIdOf(x, z));
            ++requested;
        }
    }
    while (!waitUntilAllChunksForInitialStartup(requested)) {
    }
    uint64_t player = 0;
    characterManager_createNew(caseInsensitiveStringHash("player"), "player", &player);
    inventoryManager_tryAddItemAtAnyPosition(player, item("_base_ore_xenoferrite"), 12, 0);
    inventoryManager_tryAddItemAtAnyPosition(player, item("_base_ore_technum"), 6, 0);
    CraftingQueueInteractionResult result{};
    character_craftingQueueInteraction(caseInsensitiveStringHash("player"), 0,
                                       host::templateId(host::TemplateKind::CraftingRecipe, "_base_assembler_i"), 1,
                                       0, 0, &result);
    uint64_t partner = 0;
    characterManager_createNew(caseInsensitiveStringHash("partner"), "partner", &partner);
    inventoryManager_tryAddItemAtAnyPosition(partner, item("_base_xenoferrite_plates"), 10, 0);
    for (uint64_t tick = 0; tick < 10; ++tick) {
        uint64_t hash = 0;
        lockstep_tickUpdate(tick, &hash);
    }
}

void BM_SavegameSave(benchmark::State& state) {
    startGame();
    playStartArea();
    benchDocumentSave(state, [] {});
}

void BM_SavegameLoad(benchmark::State& state) {
    startGame();
    playStartArea();
    const std::vector<uint8_t> document = documentThroughExports();
    cleanupNativePlugin();
    benchDocumentLoad(state, document, [&] { startGame(static_cast<int32_t>(state.range(0))); }, [] {});
}

}  // namespace

BENCHMARK(BM_SavegameSave)->Unit(benchmark::kMillisecond);
// The terrain frames are decompressed on the job queue's workers: wall time.
BENCHMARK(BM_SavegameLoad)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
