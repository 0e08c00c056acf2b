/*
 * Measures saving and loading a building section filled with assembly-line rails and loaders. Both
 * benchmarks hand the same three callbacks to the shared section loops: one starts a game with
 * chunks, one places the buildings and fills the rails with items, and one reports what the game
 * holds. The callbacks communicate only through the library's global managers, so building needs
 * the started game and its sample content.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/SampleContentGame.h"
#include "bench/savegame/SectionBench.h"
#include "belts/AssemblyLineSystem.h"
#include "belts/AL_RailEntity.h"
#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "host/SampleContent.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"

// The building manager's section of 5,000 loaders and 10,000 assembly-line rails (one
// segment each) in 100 lines of 100, each segment carrying two items. Unit: bytes of the
// section per second (bytes_per_second); the loops are SectionBench.h's.
namespace {

constexpr int32_t LINES = 100;
constexpr int32_t RAILS_PER_LINE = 100;
constexpr int32_t LOADER_ROWS = 50;
constexpr int32_t RAIL_Y = 20;
constexpr int32_t LOADER_Y = 24;

void startAlGameWithChunks() {
    startSampleContentGame({.seed = 7, .workerThreads = 2, .logLimit = 1});
    // Lines lie two cells apart, so z runs to 198 and x to 99: chunks 0 to 6 by 0 to 3, 28 in all.
    // The loaders stay within the same area.
    for (int32_t z = 0; z <= (LINES * 2) / 32; ++z) {
        for (int32_t x = 0; x <= RAILS_PER_LINE / 32; ++x) {
            insertTestChunk(x, z);
        }
    }
}

void buildRailsAndLoaders() {
    const uint64_t rail = host::templateId(host::TemplateKind::BuildableObject, "_base_al_rail");
    const uint64_t loader = host::templateId(host::TemplateKind::BuildableObject, "_base_loader_i");
    const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    ItemTemplate* kit = templateManager->umap_itemTemplates.find(
        host::templateId(host::TemplateKind::Item, "_base_frame_kit"));
    for (int32_t line = 0; line < LINES; ++line) {
        for (int32_t x = 0; x < RAILS_PER_LINE; ++x) {
            // The doubled z leaves an empty row between neighbouring lines.
            const int32_t at[3] = {x, RAIL_Y, line * 2};
            const uint64_t id = buildingManager_constructBuildableWrapper(at, rail, 0, 0, rotation, 0, 0, 0, 0, 0);
            auto* piece = static_cast<AL_RailEntity*>(buildingManager->getEntityById(id));
            AL_Segment* segment = piece->railLineTemplate.relatedSegment;
            // Two items per piece: the first at the front, the second right behind it.
            AL_RailLine& line = segment->railLine;
            segment->loader_tryAddItemAtEnd(&piece->railLineTemplate, kit);
            // Moves the free slots from in front of the only item to behind it, which puts it at
            // the front and opens room at the end for the second add. Both assignments belong
            // together, or the same slots would count twice.
            line.cll_itemNodes.tail->emptySlotsAfterItem = line.emptySlotsInFront;
            line.emptySlotsInFront = 0;
            segment->loader_tryAddItemAtEnd(&piece->railLineTemplate, kit);
        }
    }
    for (int32_t row = 0; row < LOADER_ROWS; ++row) {
        for (int32_t x = 0; x < RAILS_PER_LINE; ++x) {
            const int32_t at[3] = {x, LOADER_Y, row * 2};
            buildingManager_constructBuildableWrapper(at, loader, 0, 0, rotation, 0, 0, 0, 0, 0);
        }
    }
}

// Reads the live managers, so it has to run before the game is cleaned up.
void countAlSection(benchmark::State& state) {
    state.counters["buildings"] = static_cast<double>(buildingManager->map_buildableEntities.size());
    state.counters["segments"] = static_cast<double>(assemblyLineSystem->map_assemblyLineSegments.size());
    state.counters["items"] = static_cast<double>(assemblyLineSystem->map_assemblyLineItems.size());
}

void BM_AssemblyLineSectionSave(benchmark::State& state) {
    benchSectionSave(state, startAlGameWithChunks, buildRailsAndLoaders, [&] { countAlSection(state); });
}

void BM_AssemblyLineSectionLoad(benchmark::State& state) {
    benchSectionLoad(state, startAlGameWithChunks, buildRailsAndLoaders, [&] { countAlSection(state); });
}

}  // namespace

BENCHMARK(BM_AssemblyLineSectionSave)->Unit(benchmark::kMillisecond);
// Wall-clock time sets the rate here, so work done on other threads counts as well.
BENCHMARK(BM_AssemblyLineSectionLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
