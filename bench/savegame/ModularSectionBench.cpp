/*
 * Measures how fast modular buildings are saved and loaded, using a base and a module template
 * made for this purpose. The templates are added while the sample game starts, so the fresh games
 * of the load have them too. Starting a game also inserts the chunks; building then places a grid
 * of bases and takes them through the construction calls without running a tick. The shared
 * section loops do the timing and call the counting function before the game is cleaned up.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/SampleContentGame.h"
#include "bench/savegame/SectionBench.h"
#include "buildings/BuildingManager.h"
#include "entities/ModularEntityBase.h"
#include "exports/BuildingManagerExports.h"
#include "exports/FoundationExports.h"
#include "exports/ModularExports.h"
#include "exports/TemplateExports.h"
#include "host/SampleContent.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TemplateRecords.h"
#include "tests/support/TestChunks.h"

// The building manager's section of 2,000 modular buildings, each rebuilt to four modules
// so that its configuration tree holds the base and the four module nodes. Unit: bytes of
// the section per second (bytes_per_second). BM_ModularSectionSave fills and packs the
// section; BM_ModularSectionLoad reads it and hands it over into a fresh game of the same
// chunks (starting that game is not timed).
namespace {

constexpr int32_t MODULAR_BASES_PER_ROW = 40;
constexpr int32_t MODULAR_BASE_ROWS = 50;
// Sets the base's depth, its connection nodes, the module limit and the modules pushed, so these
// stay equal.
constexpr int32_t MODULES_PER_BASE = 4;
constexpr int32_t MODULAR_BENCH_Y = 20;
// A base of 3 x 1 x 4 with its modules east of it, five blocks apart.
constexpr int32_t MODULAR_SPACING = 5;
constexpr uint64_t BENCH_BASE_TEMPLATE = 0x7b00000000000001ULL;
constexpr uint64_t BENCH_MODULE_TEMPLATE = 0x7b00000000000002ULL;

void addModularBenchTemplates() {
    ItemTemplate* plates = templateManager->umap_itemTemplates.find(
        host::templateId(host::TemplateKind::Item, "_base_xenoferrite_plates"));
    // The module record comes first because the base's limit entry keeps its address.
    auto& module = addTemplateRecord(templateManager->umap_buildableObjectTemplates, BENCH_MODULE_TEMPLATE,
                                     "bench_module");
    module.typeCode = 36;
    module.size = {1, 1, 1};
    module.isModularBuilding = true;
    module.itemTemplate = plates;
    module.typeSpecificData.modularBuildingData.modularKind = ModularKind::MODULE;
    // One cell west: a module at x 3 of the base probes x 2, the base's last column.
    module.typeSpecificData.modularBuildingData.attachProbeOffset = {-1, 0, 0};
    module.typeSpecificData.modularBuildingData.vec_itemCosts = {{plates->id, plates, 2}};
    auto& base = addTemplateRecord(templateManager->umap_buildableObjectTemplates, BENCH_BASE_TEMPLATE,
                                   "bench_modular_base");
    base.typeCode = 68;
    base.size = {3, 1, MODULES_PER_BASE};
    base.isModularBuilding = true;
    base.itemTemplate = plates;
    auto& modular = base.typeSpecificData.modularBuildingData;
    modular.modularKind = ModularKind::BASE;
    // The base covers x 0 to 2 and z 0 to 3, so the offsets {3, 0, 0} to {3, 0, 3} line the
    // modules up along its east side.
    for (int32_t z = 0; z < MODULES_PER_BASE; ++z) {
        modular.vec_connectionNodes.push_back({{{BENCH_MODULE_TEMPLATE, {3, 0, z}, 0}}});
    }
    modular.vec_moduleLimits = {{BENCH_MODULE_TEMPLATE, 0, MODULES_PER_BASE, &module}};
}

void startModularBenchGame() {
    startSampleContentGame({.seed = 7, .workerThreads = 2, .logLimit = 1}, addModularBenchTemplates);
    // The inclusive bounds take in the far edge: 50 * 5 / 32 gives z 0 to 7, and 40 * 5 / 32 gives
    // x 0 to 6. The last base starts at x 195, z 245, with its modules at x 198.
    for (int32_t z = 0; z <= (MODULAR_BASE_ROWS * MODULAR_SPACING) / 32; ++z) {
        for (int32_t x = 0; x <= (MODULAR_BASES_PER_ROW * MODULAR_SPACING) / 32; ++x) {
            insertTestChunk(x, z);
        }
    }
}

// Each base pushed to four modules, its material delivered and built in, and finished.
void buildModularBases() {
    const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int32_t row = 0; row < MODULAR_BASE_ROWS; ++row) {
        for (int32_t column = 0; column < MODULAR_BASES_PER_ROW; ++column) {
            const int32_t at[3] = {column * MODULAR_SPACING, MODULAR_BENCH_Y, row * MODULAR_SPACING};
            const uint64_t id =
                buildingManager_constructBuildableWrapper(at, BENCH_BASE_TEMPLATE, 0, 0, rotation, 0, 0, 0, 0, 0);
            auto* base = dynamic_cast<ModularEntityBase*>(buildingManager->getEntityById(id));
            if (base == nullptr) {
                continue;
            }
            modularEntityBase_initPushConstructionModeData(id, 2);
            // Node 1 is the base and is pushed before its modules, which take ids 2 to 5, name 1
            // as their parent and give their connection node, 0 to 3.
            modularEntityBase_pushConstructionModeData(id, 2, 1, BENCH_BASE_TEMPLATE, 0, 0);
            for (int32_t node = 0; node < MODULES_PER_BASE; ++node) {
                modularEntityBase_pushConstructionModeData(id, 2, node + 2, BENCH_MODULE_TEMPLATE, 1,
                                                           static_cast<uint32_t>(node));
            }
            // A base whose construction does not start stays placed and still counts as a base.
            if (modularEntityBase_startConstruction(id) != 1) {
                continue;
            }
            // With no tick to advance the work, progress is written directly after delivering the
            // items still missing: 10,000 per item, so 80,000 for an entry of 8.
            for (auto& [itemId, entry] : base->map_activeConstruction_materialData) {
                base->lem_deliverItems(entry.itemTemplate, entry.itemsTotal - entry.itemsProcessed);
                entry.constructionProgress_fpm = static_cast<int64_t>(entry.itemsTotal) * 10000;
            }
            base->finishConstruction();
        }
    }
}

// Full success reads 2,000 bases and 8,000 modules. In the load the numbers come from the restored
// game, so they also show whether modules were connected again.
void countModularBases(benchmark::State& state) {
    size_t bases = 0;
    size_t modules = 0;
    for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
        if (const auto* base = dynamic_cast<const ModularEntityBase*>(entity)) {
            ++bases;
            modules += base->map_connectedModuleEntities.size();
        }
    }
    state.counters["bases"] = static_cast<double>(bases);
    state.counters["modules"] = static_cast<double>(modules);
}

void BM_ModularSectionSave(benchmark::State& state) {
    benchSectionSave(state, startModularBenchGame, buildModularBases, [&] { countModularBases(state); });
}

void BM_ModularSectionLoad(benchmark::State& state) {
    benchSectionLoad(state, startModularBenchGame, buildModularBases, [&] { countModularBases(state); });
}

}  // namespace

BENCHMARK(BM_ModularSectionSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModularSectionLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
