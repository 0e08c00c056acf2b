#include "foundation/PluginManager.h"

#include "belts/ConveyorCurveTables.h"
#include "buildings/BuildingManager.h"
#include "buildings/FakeObjectRotationTables.h"
#include "buildings/PollingManager.h"
#include "foundation/CrashHandler.h"
#include "foundation/EntityRegistry.h"
#include "foundation/JobQueue.h"
#include "foundation/Log.h"
#include "foundation/PoolManager.h"
#include "foundation/Report.h"
#include "foundation/platform/SpinLock.h"
#include "foundation/platform/StackText.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/CraftingQueue.h"
#include "items/DroppedItem.h"
#include "items/InventoryRegistry.h"
#include "logistics/LogisticsSystemManager.h"
#include "power/EnergySystemManager.h"
#include "progression/CritterManager.h"
#include "progression/ResearchManager.h"
#include "progression/SkyPlatformManager.h"
#include "progression/StatManager.h"
#include "transport/TrainSystemManager.h"
#include "world/ChunkManager.h"
#include "world/DroppedItemChunks.h"
#include "world/NavGrid.h"

PluginManager pluginManager;
bool extraConsistencyChecks = false;
uint64_t tickHashMask = 15;
uint64_t tickHashValue = 0;

namespace {

// A repeated initialisation puts the lent semaphores and spin-lock words back to
// their fresh state in place: a host thread may still be blocked in one, and freeing
// it under that thread would be a use after free.
void createOrResetUnmanagedSyncObjects() {
    for (int i = 0; i < UNMANAGED_SYNC_OBJECTS; ++i) {
        if (pluginManager.unmanagedSemaphores[i] == nullptr) {
            pluginManager.unmanagedSemaphores[i] = new UnmanagedSemaphore();
        } else {
            pluginManager.unmanagedSemaphores[i]->reset();
        }
        if (pluginManager.unmanagedSpinlocks[i] == nullptr) {
            pluginManager.unmanagedSpinlocks[i] = new int32_t(0);
        } else {
            spinLockWordRelease(pluginManager.unmanagedSpinlocks[i]);
        }
    }
}

// The lent objects outlive cleanup (a host thread may still hold one) and go with
// the library when it is unloaded.
struct UnmanagedSyncObjectsRelease {
    ~UnmanagedSyncObjectsRelease() {
        for (int i = 0; i < UNMANAGED_SYNC_OBJECTS; ++i) {
            delete pluginManager.unmanagedSemaphores[i];
            delete pluginManager.unmanagedSpinlocks[i];
            pluginManager.unmanagedSemaphores[i] = nullptr;
            pluginManager.unmanagedSpinlocks[i] = nullptr;
        }
    }
} unmanagedSyncObjectsRelease;

// The items layer reports upward through hooks: hand-crafted items to the statistics,
// ready max-craftable results as a polling event.
void playerCreatedItem(ItemTemplate* itemTemplate, uint32_t count) {
    if (statManager != nullptr) {
        statManager->playerCreatedItemCB(itemTemplate, count);
    }
}

void pushSimpleEvent(uint64_t subKind, uint64_t id, uint64_t value1, uint64_t value2) {
    if (pollingEvents != nullptr) {
        PollingManager::pushSimpleEvent(subKind, id, value1, value2);
    }
}

template <typename T>
void destroy(T*& singleton) {
    delete singleton;
    singleton = nullptr;
}

}  // namespace

void initializePlugin(const PluginSettings& settings) {
    platform::warmUpStackWalker();

    pluginManager.gameVersionMajor = settings.version[0];
    pluginManager.gameVersionMinor = settings.version[1];
    pluginManager.gameVersionRevision = settings.version[2];
    pluginManager.gameVersionExtra = settings.version[3];
    logLimitEnabled = settings.logLimitEnabled;
    extraConsistencyChecks = settings.extraConsistencyChecks;
    errorLogCount.store(0);

    installCrashHandlers();

    if (!pluginManager.firstInitDone) {
        createReportBuffer();
        // No cryptographic provider: nothing uses one, and acquiring it could block on
        // standard input when it fails.
        setWorkingFixedPointConstants();
        initConveyorCurveTables();
        initFakeObjectRotationTables();
        pluginManager.firstInitDone = true;
    }
    createOrResetUnmanagedSyncObjects();

    clearEntityRegistries();
    poolManager = new PoolManager();
    QuorJobQueue::create(settings.workerThreads);

    pluginManager.benchmarkFactoryRequest.step = 0;
    pluginManager.gameExitCalled = false;
    pluginManager.desyncHashEnabled = settings.desyncHashEnabled;
    pluginManager.reservedFlag = settings.reservedFlag;
    pluginManager.desyncDetectionEnabled = settings.desyncDetectionEnabled;
    pluginManager.hashAllEntitiesEveryTick = settings.hashAllEntitiesEveryTick;
    pluginManager.desyncDebugTextEnabled = settings.desyncDebugTextEnabled;
    pluginManager.visualInventoriesEnabled = settings.visualInventoriesEnabled;
    pluginManager.largeInventoryAndUnlimitedMining = settings.largeInventoryAndUnlimitedMining;
    pluginManager.alternateMiningYieldResearch = settings.alternateMiningYieldResearch;
    pluginManager.worldSeed = settings.worldSeed;

    statManager = new StatManager();
    pollingEvents = new std::vector<PollingEvent>();
    inventoryRegistry = new InventoryRegistry();
    characterManager = new CharacterManager();
    playerCreatedItemHook = &playerCreatedItem;
    simpleEventHook = &pushSimpleEvent;
    ChunkManager::createInstance();
    droppedItemWorld = &droppedItemChunks;
    navGrid_initialize();
    energySystemManager = new EnergySystemManager();
    BuildingManager::createInstance();
    logisticsSystemManager = new LogisticsSystemManager();
    researchManager = new ResearchManager();
    skyPlatformManager = new SkyPlatformManager();
    trainSystemManager = new TrainSystemManager();
    critterManager = new CritterManager();

    logInfo("NativeLib initialized, testing callback ({}).", 45);
}

void cleanupPlugin() {
    if (quorJobQueue != nullptr) {
        quorJobQueue->shutdown();
        destroy(quorJobQueue);
    } else {
        logError("quor_assert failed: quorJobQueue != nullptr");
    }

    if (pluginManager.gameExitCalled) {
        logError("cleanupNativePlugin called, but pluginManager.gameExitCalled is already true!");
    }
    pluginManager.gameExitCalled = true;

    destroy(pollingEvents);
    destroy(critterManager);
    destroy(trainSystemManager);
    destroy(skyPlatformManager);
    destroy(logisticsSystemManager);
    destroy(energySystemManager);
    destroy(buildingManager);
    destroy(researchManager);
    destroy(characterManager);
    destroy(inventoryRegistry);
    droppedItemWorld = nullptr;
    ChunkManager::destroyInstance();
    navGrid_cleanup();
    destroy(statManager);
    destroy(poolManager);

    for (InteropString& entry : pluginManager.interopStrings) {
        delete[] entry.text;
    }
    pluginManager.interopStrings.clear();

    removeCrashHandlers();
}

void lockstep_updateTickHashSelection(uint32_t tick) {
    if (pluginManager.desyncHashEnabled && pluginManager.desyncDetectionEnabled) {
        if (pluginManager.hashAllEntitiesEveryTick) {
            tickHashMask = 0;
            tickHashValue = 0;
        } else {
            tickHashMask = 15;
            tickHashValue = tick & 15;
        }
    } else {
        // A value the mask can never produce: no entity hashes.
        tickHashMask = 0;
        tickHashValue = 1;
    }
}
