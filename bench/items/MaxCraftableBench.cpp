#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "host/ContentHash.h"
#include "host/NativeLibrary.h"
#include "host/SampleContent.h"
#include "host/TemplateExportTypes.h"

// The max-craftable check as the local player's job runs it: every hand-craftable,
// unlocked recipe solved against the character's items, through the built library
// (_dbg_profileCraftingCheck solves them all once per execution). Two contents: the
// host's sample content, and a generated one of 500 recipes over 20 raw items whose
// chains run up to about twenty steps deep. Unit: solves per second (one recipe each).
namespace {

using CreateCharacterFn = void (*)(uint64_t hash, const char* name, uint64_t* inventoryEntityId);
using CharacterHashFn = void (*)(uint64_t hash);
using AddItemFn = bool (*)(uint64_t entityId, uint64_t itemId, int32_t count, uint32_t useVisual);
using ProfileFn = uint32_t (*)(uint32_t executions);
using DebugCallbackFn = void (*)(const char*, int32_t);
using RegisterDebugFn = void (*)(DebugCallbackFn);

constexpr int32_t RAW_ITEMS = 20;
constexpr int32_t GENERATED_RECIPES = 500;
constexpr int32_t GENERATED_ITEMS = 500;

NativeLibrary& library() {
    static NativeLibrary instance(VORLUND_LIB_PATH);
    return instance;
}

// A started game with a local player holding the given raw items.
class BenchGame {
public:
    BenchGame() {
        // The profiling line is a warning: keep the benchmark's output clean.
        library().get<RegisterDebugFn>("registerNativeDebugCallback")([](const char*, int32_t) {});
        library().get<native::InitializeFn>("initializeNativePlugin")(1337, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 0, 1, 0, 0,
                                                                      0, 0);
        library().get<native::VoidFn>("templateManager_initialize_gameStart")();
    }
    ~BenchGame() { library().get<native::VoidFn>("cleanupNativePlugin")(); }

    void startPlayer() {
        library().get<native::VoidFn>("templateManager_postProcess")();
        library().get<CreateCharacterFn>("characterManager_createNew")(player, "bench", &inventory);
        library().get<CharacterHashFn>("characterManager_setClientCharacter")(player);
    }
    void give(uint64_t itemId, int32_t count) {
        library().get<AddItemFn>("inventoryManager_tryAddItemAtAnyPosition")(inventory, itemId, count, 0);
    }

    const uint64_t player = host::caseInsensitiveStringHash("bench");
    uint64_t inventory = 0;
};

void measure(benchmark::State& state, int32_t recipesPerExecution) {
    const auto profile = library().get<ProfileFn>("_dbg_profileCraftingCheck");
    for (auto _ : state) {
        benchmark::DoNotOptimize(profile(1));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * recipesPerExecution);
    state.SetLabel("solves");
}

void BM_MaxCraftableSampleContent(benchmark::State& state) {
    BenchGame game;
    host::registerSampleContent(library(), VORLUND_CONTENT_DIR);
    game.startPlayer();
    game.give(host::templateId(host::TemplateKind::Item, "_base_ore_xenoferrite"), 40);
    game.give(host::templateId(host::TemplateKind::Item, "_base_ore_technum"), 20);
    // The sample's hand-craftable, unlocked recipes.
    measure(state, 7);
}
BENCHMARK(BM_MaxCraftableSampleContent);

void BM_MaxCraftableGenerated500Recipes(benchmark::State& state) {
    BenchGame game;
    const auto registerItem = library().get<native::RegisterItemTemplateFn>("templateManager_registerItemTemplate");
    const auto registerRecipe = library().get<native::RegisterCraftingRecipeFn>("templateManager_registerCraftingRecipe");
    const auto addItemIO = library().get<native::AddCraftingRecipeItemIOFn>("templateManager_addCraftingRecipeItemTemplateIO");
    const auto addTag = library().get<native::AddCraftingRecipeTagHashFn>("templateManager_addCraftingRecipeTagHash");
    const auto unlock = library().get<native::SetCraftingRecipeUnlockedStateFn>(
        "templateManager_setCraftingRecipeUnlockedState");
    const uint32_t offset[3] = {0, 0, 0};
    for (int32_t r = 0; r < GENERATED_ITEMS; ++r) {
        const std::string identifier = "bench_item_" + std::to_string(r);
        registerItem(10000 + r, identifier.c_str(), 0, "", identifier.c_str(), "", 1000, 0, 0, r, 0, 0, 0, offset, 0, 0,
                     0, 0);
    }
    // Recipe k makes item 20 + k % 480 from one raw item and, past the first twenty, one
    // of the fifty items made before it: chains of intermediates, and twenty items with
    // two producing recipes.
    uint64_t seed = 12345;
    auto next = [&seed](uint64_t bound) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (seed >> 33) % bound;
    };
    const uint64_t handCrafting = host::caseInsensitiveStringHash("character");
    for (int32_t k = 0; k < GENERATED_RECIPES; ++k) {
        const uint64_t id = 20000 + k;
        const std::string identifier = "bench_recipe_" + std::to_string(k);
        registerRecipe(id, identifier.c_str(), 0, "", "", 3000, 0, k);
        const int32_t output = RAW_ITEMS + k % (GENERATED_ITEMS - RAW_ITEMS);
        addItemIO(id, 1, 10000 + next(RAW_ITEMS), 1 + static_cast<int32_t>(next(2)), 0);
        if (output >= 2 * RAW_ITEMS) {
            addItemIO(id, 1, 10000 + output - 1 - static_cast<int32_t>(next(50 < output - RAW_ITEMS ? 50 : output - RAW_ITEMS)), 1, 0);
        }
        addItemIO(id, 0, 10000 + output, 1 + static_cast<int32_t>(next(3)), 0);
        addTag(id, handCrafting);
        unlock(id, 1);
    }
    game.startPlayer();
    for (int32_t r = 0; r < RAW_ITEMS; ++r) {
        game.give(10000 + r, 50);
    }
    measure(state, GENERATED_RECIPES);
}
BENCHMARK(BM_MaxCraftableGenerated500Recipes)->Unit(benchmark::kMillisecond);

}  // namespace
