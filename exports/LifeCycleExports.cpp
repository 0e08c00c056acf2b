/*
 * Carries the start and end of the plugin's life over the C boundary. The start call packs its
 * flat argument list into one PluginSettings and hands that to initializePlugin; the end call goes
 * straight to cleanupPlugin. The remaining exports answer fixed values or write a test line to the
 * log.
 */
#include "exports/FoundationExports.h"
#include "foundation/Log.h"
#include "simulation/PluginLifeCycle.h"

// Arguments are matched by position, so their order and widths must agree with the host's
// declaration. The unnamed sixteenth is accepted but not read; removing it would shift the
// seventeenth into its place. HostBool values go through hostBool before they are stored.
NATIVE_EXPORT void initializeNativePlugin(uint64_t worldSeed, HostBool desyncHashEnabled, HostBool reservedFlag,
                                          HostBool desyncDetectionEnabled, HostBool hashAllEntitiesEveryTick,
                                          HostBool desyncDebugTextEnabled, HostBool visualInventoriesEnabled,
                                          HostBool largeInventoryAndUnlimitedMining, uint64_t versionMajor,
                                          uint64_t versionMinor, uint64_t versionRevision, uint64_t versionExtra,
                                          int32_t workerThreads, HostBool logLimitEnabled,
                                          HostBool extraConsistencyChecks, int32_t /*unused16*/,
                                          HostBool alternateMiningYieldResearch) {
    PluginSettings settings;
    settings.worldSeed = worldSeed;
    settings.desyncHashEnabled = hostBool(desyncHashEnabled);
    settings.reservedFlag = hostBool(reservedFlag);
    settings.desyncDetectionEnabled = hostBool(desyncDetectionEnabled);
    settings.hashAllEntitiesEveryTick = hostBool(hashAllEntitiesEveryTick);
    settings.desyncDebugTextEnabled = hostBool(desyncDebugTextEnabled);
    settings.visualInventoriesEnabled = hostBool(visualInventoriesEnabled);
    settings.largeInventoryAndUnlimitedMining = hostBool(largeInventoryAndUnlimitedMining);
    settings.version[0] = versionMajor;
    settings.version[1] = versionMinor;
    settings.version[2] = versionRevision;
    settings.version[3] = versionExtra;
    // Keeps at least one worker thread: 0 and -3 both become 1, while 8 stays 8.
    settings.workerThreads = workerThreads < 1 ? 1 : workerThreads;
    settings.logLimitEnabled = hostBool(logLimitEnabled);
    settings.extraConsistencyChecks = hostBool(extraConsistencyChecks);
    settings.alternateMiningYieldResearch = hostBool(alternateMiningYieldResearch);
    initializePlugin(settings);
}

NATIVE_EXPORT void cleanupNativePlugin() {
    cleanupPlugin();
}

NATIVE_EXPORT int32_t getCompilerVersion() {
    return 192930153;
}

NATIVE_EXPORT uint8_t isNativePluginBuiltInRelease() {
    return 1;
}

NATIVE_EXPORT void debugLogTest() {
    logInfo("Debug log test!");
}
