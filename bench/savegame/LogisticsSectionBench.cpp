#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/SampleContentGame.h"
#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/FoundationExports.h"
#include "host/SampleContent.h"
#include "logistics/GenericLogisticsHandler.h"
#include "logistics/LogisticsRecords.h"
#include "logistics/LogisticsSystemManager.h"
#include "savegame/BuildingSection.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"

// The logistics of a savegame: 1,000 transport drone ports of the sample content with
// their 3 drones each, 100 drone-ship stations, and 10,000 open delivery requests (1,000
// generic handlers asking for 10 items each, which nobody offers). Unit: bytes of the
// building and logistics sections per second (bytes_per_second). BM_LogisticsSectionSave
// fills both sections and packs them; BM_LogisticsSectionLoad reads them and restores
// them as a load does: the tasks and handlers, the buildings with their drones, then the
// links (starting the fresh game of the same chunks is not timed). Goals: 200 MB/s to
// save, 20 MB/s to load.
namespace {

constexpr int32_t LOGISTICS_PORTS_PER_ROW = 40;
constexpr int32_t LOGISTICS_PORTS = 1000;
constexpr int32_t LOGISTICS_SHIP_STATIONS = 100;
constexpr int32_t LOGISTICS_HANDLERS = 1000;
constexpr int32_t LOGISTICS_ITEMS_PER_HANDLER = 10;
// A building's footprint and a block between neighbours.
constexpr int32_t LOGISTICS_SPACING = 3;
constexpr int32_t LOGISTICS_PORT_Y = 20;
constexpr int32_t LOGISTICS_STATION_Y = 60;
constexpr int32_t LOGISTICS_CHUNKS = (LOGISTICS_PORTS_PER_ROW * LOGISTICS_SPACING + 31) / 32;

void startLogisticsSectionGame() {
    startSampleContentGame({.seed = 7, .workerThreads = 2, .logLimit = 1});
    for (int32_t z = 0; z < LOGISTICS_CHUNKS; ++z) {
        for (int32_t x = 0; x < LOGISTICS_CHUNKS; ++x) {
            insertTestChunk(x, z);
        }
    }
}

void placeLogisticsGrid(const char* identifier, int32_t count, int32_t y) {
    const uint64_t templateId = host::templateId(host::TemplateKind::BuildableObject, identifier);
    const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at[3] = {(i % LOGISTICS_PORTS_PER_ROW) * LOGISTICS_SPACING, y,
                               (i / LOGISTICS_PORTS_PER_ROW) * LOGISTICS_SPACING};
        buildingManager_constructBuildableWrapper(at, templateId, 0, 0, rotation, 0, 0, 0, 0, 0);
    }
}

void buildLogistics() {
    placeLogisticsGrid("_base_transport_drone_port_i", LOGISTICS_PORTS, LOGISTICS_PORT_Y);
    placeLogisticsGrid("_base_drone_ship_station_i", LOGISTICS_SHIP_STATIONS, LOGISTICS_STATION_Y);
    // The first items in id order.
    std::vector<ItemTemplate*> items = templateManager->umap_itemTemplates.sortedById();
    items.resize(std::min<size_t>(items.size(), LOGISTICS_ITEMS_PER_HANDLER));
    for (int32_t i = 0; i < LOGISTICS_HANDLERS; ++i) {
        GenericLogisticsHandler* handler = logisticsSystemManager->createGenericLogisticsHandler();
        handler->setInteractionPoint({static_cast<float>(i % 100), 100.0f, static_cast<float>(i / 100)}, 50);
        for (ItemTemplate* item : items) {
            handler->lem.increaseItemRequest(item, 1 + i % 7);
        }
    }
}

struct LogisticsSections {
    BuildingManagerData buildings;
    LogisticsSystemData logistics;
};

// Both sections filled and packed one after the other into the buffer, as the document
// holds them; answers where the second begins.
size_t packLogisticsSections(SavegameBuffer& buffer) {
    LogisticsSections sections;
    populateBuildingManagerSection(*buildingManager, sections.buildings);
    logisticsSystemManager->populateSavegame(sections.logistics);
    msgpack::pack(buffer, sections.buildings);
    const size_t logisticsAt = buffer.size();
    msgpack::pack(buffer, sections.logistics);
    return logisticsAt;
}

template <typename Section>
void readLogisticsSection(const std::vector<char>& bytes, size_t from, size_t to, Section& section) {
    const msgpack::object_handle handle =
        unpackSavegameValue(reinterpret_cast<const uint8_t*>(bytes.data()) + from, to - from);
    handle.get().convert(section);
}

void countLogistics(benchmark::State& state) {
    state.counters["buildings"] = static_cast<double>(buildingManager->map_buildableEntities.size());
    state.counters["tasks"] = static_cast<double>(logisticsSystemManager->umap_tasks.size());
}

void BM_LogisticsSectionSave(benchmark::State& state) {
    startLogisticsSectionGame();
    buildLogistics();
    size_t bytes = 0;
    for (auto _ : state) {
        SavegameBuffer buffer;
        packLogisticsSections(buffer);
        bytes = buffer.size();
    }
    countLogistics(state);
    cleanupNativePlugin();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["section_bytes"] = static_cast<double>(bytes);
}

void BM_LogisticsSectionLoad(benchmark::State& state) {
    startLogisticsSectionGame();
    buildLogistics();
    SavegameBuffer buffer;
    const size_t logisticsAt = packLogisticsSections(buffer);
    const std::vector<char> bytes(buffer.data(), buffer.data() + buffer.size());
    cleanupNativePlugin();
    for (auto _ : state) {
        state.PauseTiming();
        startLogisticsSectionGame();
        state.ResumeTiming();
        {
            LogisticsSections sections;
            readLogisticsSection(bytes, 0, logisticsAt, sections.buildings);
            readLogisticsSection(bytes, logisticsAt, bytes.size(), sections.logistics);
            logisticsSystemManager->initializeFromSavegame(sections.logistics);
            loadBuildingManagerSection(*buildingManager, sections.buildings);
            for (const auto& system : buildingManager->systemManager.vec_systems) {
                system->finalizeSavegameLoad();
            }
            logisticsSystemManager->finalizeAfterSavegameLoad(sections.logistics);
        }
        state.PauseTiming();
        countLogistics(state);
        cleanupNativePlugin();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["section_bytes"] = static_cast<double>(bytes.size());
}

}  // namespace

BENCHMARK(BM_LogisticsSectionSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogisticsSectionLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
