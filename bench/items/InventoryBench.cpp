#include <benchmark/benchmark.h>

#include "exports/FoundationExports.h"
#include "exports/ItemExports.h"
#include "exports/TemplateExports.h"
#include "items/InventoryRegistry.h"
#include "items/QuorInventory.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"

// Adds and removes on a 40-slot inventory (a large character inventory) that already
// holds 14 stacks of four items, partial ones among them, so that every operation walks
// partial stacks, other items and empty slots. Unit: operations per second (one add or one remove each).
namespace {

constexpr uint64_t ITEM_IDS[] = {9001, 9002, 9003, 9004};
constexpr int32_t STACK_SIZES[] = {100, 50, 20, 1};

// A running game with the bench items and the inventory, for the length of one run.
class BenchInventory {
public:
    BenchInventory() {
        initializeLinkedLibrary({.largeInventory = 1, .workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        const uint32_t offset[3] = {0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            templateManager_registerItemTemplate(ITEM_IDS[i], "bench_item", 0, "", "bench", "", STACK_SIZES[i], 0, 0,
                                                 i, 0, 0, 0, offset, 0, 0, 0, 0);
        }
        inventory.addSlots(40);
        inventory.entityId = (uint64_t{0x02} << 56) | 1;
        inventoryRegistry->registerInventory(inventory);
        for (int i = 0; i < 20; ++i) {
            ItemTemplate* item = templateManager_getItemTemplate(ITEM_IDS[i % 4]);
            inventory._addItemAtAnyPosition(item, static_cast<uint32_t>(STACK_SIZES[i % 4] / 2 + 1));
        }
    }
    ~BenchInventory() {
        inventoryRegistry->unregisterInventory(inventory);
        inventory.entityId = 0;
        cleanupNativePlugin();
    }
    QuorInventory inventory;
};

void BM_QuorInventoryAddRemove(benchmark::State& state) {
    BenchInventory bench;
    QuorInventory& inventory = bench.inventory;
    ItemTemplate* item = templateManager_getItemTemplate(ITEM_IDS[0]);
    const auto count = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        if (inventory.getFreeCapacityForItem(item) >= count) {
            inventory._addItemAtAnyPosition(item, count);
            inventory.markModified();
        }
        benchmark::DoNotOptimize(inventory.tryRemoveItem(item, count));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
    state.SetLabel("operations");
}
BENCHMARK(BM_QuorInventoryAddRemove)->Arg(1)->Arg(150);

// The same through the exports, as the host calls them: registry and template lookups
// included.
void BM_InventoryExportsAddRemove(benchmark::State& state) {
    BenchInventory bench;
    const uint64_t id = bench.inventory.entityId;
    const auto count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(inventoryManager_tryAddItemAtAnyPosition(id, ITEM_IDS[1], count, 0));
        benchmark::DoNotOptimize(inventoryManager_tryRemoveItem(id, ITEM_IDS[1], count, 0));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
    state.SetLabel("operations");
}
BENCHMARK(BM_InventoryExportsAddRemove)->Arg(1)->Arg(150);

}  // namespace
