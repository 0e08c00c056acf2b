// The life cycle as the host sees it, through the exports of the loaded library; the
// singletons' orders through the linked code, which reports each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports/FoundationExports.h"
#include "simulation/PluginLifeCycle.h"
#include "support/LibrarySettings.h"
#include "support/NativeHost.h"

namespace {

using IntFn = int32_t (*)();
using ByteFn = uint8_t (*)();

TEST(PluginLifeCycle, InitialisationLogsTheTestLineWithStackText) {
    NativeHost::clearLog();
    NativeHost::initialize();
    std::vector<LogLine> log = NativeHost::takeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().level, 0);
    const std::string expected = "NativeLib initialized, testing callback (45).\n";
    ASSERT_EQ(log.back().text.substr(0, expected.size()), expected);
    // The stack text names the export the host called, and no frame of the log code.
    EXPECT_NE(log.back().text.find("initializeNativePlugin () (at LifeCycleExports.cpp:"), std::string::npos);
    EXPECT_EQ(log.back().text.find("logInfo"), std::string::npos);
    NativeHost::cleanup();
}

TEST(PluginLifeCycle, SecondCleanupLogsAnError) {
    NativeHost::initialize();
    NativeHost::cleanup();
    NativeHost::clearLog();
    NativeHost::cleanup();
    EXPECT_EQ(NativeHost::countMessage("quor_assert failed: quorJobQueue != nullptr", 2), 1u);
    EXPECT_EQ(NativeHost::countMessage(
                  "cleanupNativePlugin called, but pluginManager.gameExitCalled is already true!", 2),
              1u);
}

TEST(PluginLifeCycle, ThreeCyclesInOneProcess) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        NativeHost::clearLog();
        NativeHost::initialize();
        EXPECT_EQ(NativeHost::countMessage("NativeLib initialized, testing callback (45).", 0), 1u);
        NativeHost::cleanup();
        // A proper cleanup after an initialisation logs no error.
        for (const LogLine& line : NativeHost::takeLog()) {
            EXPECT_NE(line.level, 2) << line.text;
        }
    }
}

TEST(PluginLifeCycle, FixedAnswers) {
    EXPECT_EQ(NativeHost::fn<IntFn>("getCompilerVersion")(), 192930153);
    EXPECT_EQ(NativeHost::fn<ByteFn>("isNativePluginBuiltInRelease")(), 1);
}

TEST(PluginLifeCycle, DebugLogTestReachesTheCallbackAtInfoLevel) {
    NativeHost::initialize();
    NativeHost::clearLog();
    NativeHost::fn<native::VoidFn>("debugLogTest")();
    std::vector<LogLine> log = NativeHost::takeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(messageOf(log[0].text), "Debug log test!");
    EXPECT_EQ(log[0].level, 0);
    EXPECT_NE(log[0].text.find("debugLogTest () (at LifeCycleExports.cpp:"), std::string::npos);
    NativeHost::cleanup();
}

// Leaves the loaded library logging to a callback of its own.
TEST(PluginLifeCycleOwnProcess, RegisteringTheDebugCallbackAgainKeepsTheSecond) {
    static int firstCalls = 0;
    static int secondCalls = 0;
    auto registerDebug = NativeHost::fn<native::RegisterDebugFn>("registerNativeDebugCallback");
    registerDebug([](const char*, int32_t) { ++firstCalls; });
    registerDebug([](const char*, int32_t) { ++secondCalls; });
    NativeHost::fn<native::VoidFn>("debugLogTest")();
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
}

// Both orders are part of the contract: later singletons reach earlier ones through
// their globals while they are built and torn down.
TEST(PluginLifeCycle, SingletonsAreCreatedAndDestroyedInTheirFixedOrders) {
    static std::vector<std::string> createdOrder;
    static std::vector<std::string> destroyedOrder;
    createdOrder.clear();
    destroyedOrder.clear();
    singletonStepObserver = [](const char* singleton, bool created) {
        (created ? createdOrder : destroyedOrder).push_back(singleton);
    };
    initializeLinkedLibrary({.seed = 1, .workerThreads = 1});
    cleanupNativePlugin();
    singletonStepObserver = nullptr;
    EXPECT_EQ(createdOrder,
              (std::vector<std::string>{"PoolManager", "QuorJobQueue", "StatManager", "PollingEvents",
                                        "InventoryRegistry", "CharacterManager", "ChunkManager", "NavGrid",
                                        "EnergySystemManager", "BuildingManager", "LogisticsSystemManager",
                                        "ResearchManager", "SkyPlatformManager", "TrainSystemManager",
                                        "CritterManager"}));
    EXPECT_EQ(destroyedOrder,
              (std::vector<std::string>{"QuorJobQueue", "PollingEvents", "CritterManager", "TrainSystemManager",
                                        "SkyPlatformManager", "LogisticsSystemManager", "EnergySystemManager",
                                        "BuildingManager", "ResearchManager", "CharacterManager", "InventoryRegistry",
                                        "ChunkManager", "NavGrid", "StatManager", "PoolManager"}));
}

TEST(PluginLifeCycle, ExportsOnlyCNames) {
    // Everything the library exports is findable by its plain C name.
    for (const char* name : {"initializeNativePlugin", "cleanupNativePlugin", "registerNativeDebugCallback",
                             "registerNativeCB_sessionSettingOption", "EditorGUILayout_Register_Float"}) {
        EXPECT_TRUE(NativeHost::library().has(name)) << name;
    }
    EXPECT_FALSE(NativeHost::library().has("_Z16initializePluginRK14PluginSettings"));
    EXPECT_FALSE(NativeHost::library().has("backtrace_full"));
}

}  // namespace
