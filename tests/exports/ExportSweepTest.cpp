// Every export the headers declare, called as a careless host would: before
// initializeNativePlugin and after cleanupNativePlugin, with harmless arguments. None may
// crash; those that need an initialised library log an error and change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "DeclaredExports.h"
#include "support/ExportHeaders.h"
#include "support/FreshLibrary.h"
#include "support/LibrarySettings.h"
#include "support/NativeHost.h"

namespace {

// Every pointer to data points here, zeroed before each call: an empty string, a record
// of zeroes, or a buffer larger than any fixed-size record an export fills (a chunk's
// 262,144 blocks). Counts and sizes are 0, so nothing reads or writes past it.
alignas(64) unsigned char scratch[1 << 20];

// A callback that does nothing and answers zero, of any callback type.
template <typename Fn>
struct NoOpCallback;
template <typename R, typename... Args>
struct NoOpCallback<R (*)(Args...)> {
    static R call(Args...) { return R(); }
};

// The harmless value of an argument type: 0 for numbers, a no-op for a callback, null for
// an opaque handle or untyped buffer (void*), the scratch area for typed pointers.
template <typename T>
T harmless() {
    if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_function_v<Pointee>) {
            return &NoOpCallback<T>::call;
        } else if constexpr (std::is_void_v<Pointee>) {
            return nullptr;
        } else {
            return reinterpret_cast<T>(scratch);
        }
    } else {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "an argument type without a harmless value");
        return T{};
    }
}

template <typename Fn>
struct HarmlessCall;
template <typename R, typename... Args>
struct HarmlessCall<R (*)(Args...)> {
    static constexpr bool takesCallback = (std::is_function_v<std::remove_pointer_t<Args>> || ...);
    // Answers what the export handed out: a generator, context or decor type is returned
    // as an untyped pointer.
    static void* call(void* symbol) {
        std::memset(scratch, 0, sizeof(scratch));
        if constexpr (std::is_same_v<R, void*>) {
            return reinterpret_cast<R (*)(Args...)>(symbol)(harmless<Args>()...);
        } else {
            (void)reinterpret_cast<R (*)(Args...)>(symbol)(harmless<Args>()...);
            return nullptr;
        }
    }
};

struct SweptExport {
    const char* name;
    void* (*call)(void* symbol);
    bool takesCallback;
};

#define VORLUND_SWEPT_EXPORT(name) \
    SweptExport{#name, &HarmlessCall<decltype(&name)>::call, HarmlessCall<decltype(&name)>::takesCallback},
const SweptExport DECLARED[] = {VORLUND_DECLARED_EXPORTS(VORLUND_SWEPT_EXPORT)};
#undef VORLUND_SWEPT_EXPORT

// Left out of the sweeps: the export that starts the library, the one whose whole job is
// to crash (the crash tests cover it), and the game start, which makes the template
// registry and so is swept on its own, last.
const std::set<std::string_view> NOT_SWEPT = {"initializeNativePlugin", "exceptionHandler_triggerException",
                                              "templateManager_initialize_gameStart"};

// What works without an initialised library: callback registration (every export taking
// a callback, and the two below), noise generators, random numbers and zstd.
const std::vector<std::string_view> WORKS_WITHOUT_PREFIXES = {
    "FastNoiseWrapper_", "DeterministicRandomWrapper_", "ZSTDWrapper_", "compressZSTD", "decompressZSTD",
    // Curve previews: arithmetic on the arguments alone.
    "bezierCurveVisualizer_",
    // Its state is the library's from loading on.
    "DictionaryBenchmark_"};
const std::set<std::string_view> WORKS_WITHOUT = {
    "registerNativeCB_sessionSettingOption", "EditorGUILayout_Register_Float",
    // Fixed answers, pure arithmetic on the arguments, stores into the settings block and
    // the count of mesh jobs in flight, which exist from loading on.
    "chunks_getMeshGenerationJobsInFlight", "getCompilerVersion", "isNativePluginBuiltInRelease", "debugLogTest", "c_inc", "chunks_getMapArrayIdx",
    "controlfp_s", "enableCrtDebugHeap", "chunks_toSavegame_getRequiredByteSizeForLibData", "registerInteropString", "deleteNativeObject", "setSunAngle",
    "_characterManager_createDifferenceItemSet",
    // Requests a later tick carries out, and the profiler, which times whatever exists.
    "_dbg_createBenchmarkFactory", "_dbg_createResourceDistributionMap", "_dbg_profileCraftingCheck",
    // Silent by design: the host calls it at fixed points whether or not a game runs.
    "inventoryManager_validateInventories",
    // They do nothing.
    "templateManager_initialize_appStart", "templateManager_finalizeItemTemplate",
    "templateManager_finalizeBuildableObjectTemplate", "chunkManager_fixMissingOrePatches"};
// The semaphores and spin locks lent to the host exist from the first initialisation on.
const std::vector<std::string_view> WORK_AFTER_FIRST_INITIALISATION_PREFIXES = {"unmanagedSemaphore_",
                                                                               "unmanagedSpinlock_"};

// What the sweep is lent goes back as the host gives it back: through the family's own
// export, or deleteNativeObject for the rest. The leak check at unload sees any left.
struct GiveBack {
    const char* name;
    void (*call)(void* symbol, void* object);
};
template <typename Fn>
void giveBackThrough(void* symbol, void* object) {
    (void)reinterpret_cast<Fn>(symbol)(object);
}
#define VORLUND_GIVE_BACK(name) GiveBack{#name, &giveBackThrough<decltype(&name)>}
const std::map<std::string_view, GiveBack> GIVEN_BACK_THROUGH = {
    {"FastNoiseWrapper_createNoiseGenerator", VORLUND_GIVE_BACK(FastNoiseWrapper_destroyNoiseGenerator)},
    {"DeterministicRandomWrapper_createRandomNumberGenerator",
     VORLUND_GIVE_BACK(DeterministicRandomWrapper_destroyRandomNumberGenerator)},
    {"ZSTDWrapper_createCCtx", VORLUND_GIVE_BACK(ZSTDWrapper_freeCCtx)},
    {"ZSTDWrapper_createDCTx", VORLUND_GIVE_BACK(ZSTDWrapper_freeDCtx)}};
const GiveBack GIVEN_BACK_OTHERWISE = VORLUND_GIVE_BACK(deleteNativeObject);
#undef VORLUND_GIVE_BACK

bool startsWithAny(std::string_view name, const std::vector<std::string_view>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [name](std::string_view prefix) { return name.starts_with(prefix); });
}

class ExportSweep : public testing::Test {
protected:
    // Calls every swept export once; answers the names that logged no error.
    std::vector<std::string> sweep() {
        std::vector<std::string> silent;
        for (const SweptExport& entry : DECLARED) {
            if (NOT_SWEPT.count(entry.name) != 0) {
                continue;
            }
            NativeHost::clearLog();
            void* handedOut = entry.call(fresh.library().get<void*>(entry.name));
            // A no-op debug callback must not silence the rest of the sweep.
            registerCapture();
            if (countErrors() == 0) {
                silent.push_back(entry.name);
            }
            if (handedOut != nullptr) {
                const auto through = GIVEN_BACK_THROUGH.find(entry.name);
                lent.emplace_back(through != GIVEN_BACK_THROUGH.end() ? through->second : GIVEN_BACK_OTHERWISE,
                                  handedOut);
            }
        }
        for (const auto& [giveBack, object] : lent) {
            giveBack.call(fresh.library().get<void*>(giveBack.name), object);
        }
        lent.clear();
        NativeHost::clearLog();
        return silent;
    }

    static size_t countErrors() {
        size_t errors = 0;
        for (const LogLine& line : NativeHost::takeLog()) {
            errors += line.level == 2 ? 1 : 0;
        }
        return errors;
    }

    void registerCapture() { fresh.fn<native::RegisterDebugFn>("registerNativeDebugCallback")(NativeHost::onDebugLine); }

    static bool worksWithout(const SweptExport& entry, bool initialisedBefore) {
        const std::string_view name = entry.name;
        return entry.takesCallback || WORKS_WITHOUT.count(name) != 0 || startsWithAny(name, WORKS_WITHOUT_PREFIXES) ||
               (initialisedBefore && startsWithAny(name, WORK_AFTER_FIRST_INITIALISATION_PREFIXES));
    }

    // Every export that needs the library logged an error; every callback registration
    // logged none.
    static void expectErrorsWhereNeeded(const std::vector<std::string>& silent, bool initialisedBefore) {
        const std::set<std::string> silentNames(silent.begin(), silent.end());
        for (const SweptExport& entry : DECLARED) {
            if (NOT_SWEPT.count(entry.name) != 0) {
                continue;
            }
            const bool wasSilent = silentNames.count(entry.name) != 0;
            if (!worksWithout(entry, initialisedBefore)) {
                EXPECT_FALSE(wasSilent) << entry.name << " logged no error without an initialised library";
            } else if (entry.takesCallback) {
                EXPECT_TRUE(wasSilent) << entry.name << " logged an error registering a callback";
            }
        }
    }

    FreshLibrary fresh;
    std::vector<std::pair<GiveBack, void*>> lent;
};

TEST_F(ExportSweep, TheSweepCoversEveryDeclaredExport) {
    std::set<std::string> swept;
    for (const SweptExport& entry : DECLARED) {
        swept.insert(entry.name);
    }
    EXPECT_EQ(swept, declaredExports());
    EXPECT_EQ(swept.size(), std::size(DECLARED));
}

TEST_F(ExportSweep, EveryExportIsHarmlessBeforeInitialisationAndAfterCleanup) {
    registerCapture();
    expectErrorsWhereNeeded(sweep(), false);

    initializeWith(fresh.fn<native::InitializeFn>("initializeNativePlugin"), LibrarySettings{});
    fresh.fn<native::VoidFn>("cleanupNativePlugin")();
    NativeHost::clearLog();
    expectErrorsWhereNeeded(sweep(), true);

    // With a template registry but no initialised library (the registry outlives
    // cleanup), the template exports register for real: still nothing may crash.
    fresh.fn<native::VoidFn>("templateManager_initialize_gameStart")();
    sweep();
}

// The families that need no initialised library do their work without one.
TEST_F(ExportSweep, NoiseRandomNumbersAndZstdWorkWithoutInitialisation) {
    registerCapture();
    NativeHost::clearLog();
    void* noise = fresh.fn<void* (*)()>("FastNoiseWrapper_createNoiseGenerator")();
    ASSERT_NE(noise, nullptr);
    fresh.fn<void (*)(void*, int32_t)>("FastNoiseWrapper_setSeed")(noise, 7);
    const int32_t sample = fresh.fn<int32_t (*)(void*, int32_t, int32_t, int32_t)>(
        "FastNoiseWrapper_getScaledNoiseXY")(noise, 10, 20, 1000);
    EXPECT_LE(std::abs(sample), 1000);
    fresh.fn<void (*)(void*)>("FastNoiseWrapper_destroyNoiseGenerator")(noise);

    void* random = fresh.fn<void* (*)(uint64_t)>("DeterministicRandomWrapper_createRandomNumberGenerator")(5489);
    ASSERT_NE(random, nullptr);
    // The first output of the 64-bit Mersenne Twister seeded with its default seed.
    EXPECT_EQ(fresh.fn<uint64_t (*)(void*)>("DeterministicRandomWrapper_next")(random), 14514284786278117030ULL);
    fresh.fn<void (*)(void*)>("DeterministicRandomWrapper_destroyRandomNumberGenerator")(random);

    const std::string text(1000, 'v');
    std::vector<uint8_t> packed(fresh.fn<uint64_t (*)(uint64_t)>("compressZSTD_getRequiredBufferSize")(text.size()));
    std::vector<uint8_t> unpacked(text.size());
    int32_t isError = 1;
    uint64_t size = 0;
    auto compress = fresh.fn<uint8_t (*)(const void*, uint64_t, void*, uint64_t, int32_t*, uint64_t*)>("compressZSTD");
    auto decompress =
        fresh.fn<uint8_t (*)(const void*, uint64_t, void*, uint64_t, int32_t*, uint64_t*)>("decompressZSTD");
    ASSERT_EQ(compress(text.data(), text.size(), packed.data(), packed.size(), &isError, &size), 1);
    ASSERT_EQ(decompress(packed.data(), size, unpacked.data(), unpacked.size(), &isError, &size), 1);
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), text);
    EXPECT_EQ(countErrors(), 0u);
}

}  // namespace
