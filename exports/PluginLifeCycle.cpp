/*
 * Builds and tears down the global singletons the rest of the program reaches through plain
 * pointers. Initialisation copies the settings into pluginManager, does its once-only work,
 * creates the pools and the job queue, then the managers, and sets the function pointers through
 * which lower layers call upward. Cleanup stops the job queue first and then deletes the managers
 * in an order of its own. Initialisation overwrites the pointers without deleting what they held,
 * so a second one has to follow a cleanup.
 */
#include "exports/PluginLifeCycle.h"

#include "belts/ConveyorCurveTables.h"
#include "belts/FakeObjectRotationTables.h"
#include "buildings/BuildingManager.h"
#include "buildings/MeshingBuildingQuery.h"
#include "entities/BuildingRegistry.h"
#include "foundation/CrashHandler.h"
#include "foundation/JobQueue.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "foundation/PoolManager.h"
#include "foundation/Report.h"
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
#include "progression/ScanningSystem.h"
#include "progression/SkyPlatformManager.h"
#include "progression/StatManager.h"
#include "tools/BenchmarkFactorySpawningSystem.h"
#include "transport/TrainSystemManager.h"
#include "world/ChunkManager.h"
#include "world/ChunkProfilingSystem.h"
#include "world/DroppedItemChunks.h"
#include "world/LiquidSystem.h"
#include "world/LongChunkSystem.h"
#include "world/MeshGenerationJob.h"
#include "world/NavGrid.h"
#include "world/OreVeinSystem.h"
#include "world/WorldDecorGenerationSystem.h"

namespace {

// The items layer reports upward through hooks: hand-crafted items to the statistics,
// ready max-craftable results as a polling event.
void playerCreatedItem(ItemTemplate* itemTemplate, uint32_t count) {
    // cleanupPlugin leaves playerCreatedItemHook set, so this test turns a call that arrives after
    // the statistics are deleted into a no-op.
    if (statManager != nullptr) {
        statManager->playerCreatedItemCB(itemTemplate, count);
    }
}

void pushSimpleEvent(uint64_t subKind, uint64_t id, uint64_t value1, uint64_t value2) {
    // The event list is the first manager object cleanup deletes; an event raised by a later
    // destructor is dropped here.
    if (pollingEvents != nullptr) {
        PollingManager::pushSimpleEvent(subKind, id, value1, value2);
    }
}

// Takes the pointer by reference so that the global itself becomes null. Deleting null does
// nothing, so a singleton that was never created may be passed. The global is cleared only after
// the destructor has run.
template <typename T>
void destroy(T*& singleton) {
    delete singleton;
    singleton = nullptr;
}

}  // namespace

void addWorldSystems(SystemManager& systems) {
    // Ownership of each system moves into the SystemManager, which is why cleanupPlugin has no
    // line for them.
    systems.addSystem(std::make_unique<ScanningSystem>());
    systems.addSystem(std::make_unique<LongChunkSystem>());
    systems.addSystem(std::make_unique<ChunkProfilingSystem>());
    systems.addSystem(std::make_unique<LiquidSystem>());
    systems.addSystem(std::make_unique<OreVeinSystem>());
    systems.addSystem(std::make_unique<WorldDecorGenerationSystem>());
    systems.addSystem(std::make_unique<BenchmarkFactorySpawningSystem>());
}

void initializePlugin(const PluginSettings& settings) {
    platform::warmUpStackWalker();

    pluginManager.gameVersionMajor = settings.version[0];
    pluginManager.gameVersionMinor = settings.version[1];
    pluginManager.gameVersionRevision = settings.version[2];
    pluginManager.gameVersionExtra = settings.version[3];
    logLimitEnabled = settings.logLimitEnabled;
    extraConsistencyChecks = settings.extraConsistencyChecks;
    // The count starts again from zero at each initialisation.
    errorLogCount.store(0);

    installCrashHandlers();

    // cleanupPlugin does not clear firstInitDone, so this block runs once per process load even
    // when the plugin is initialised again. The steps after it run each time.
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
    // The cast selects the GameSettings part of pluginManager, so only the base part of settings
    // is assigned. The version and the two flags are not in it and are therefore copied by hand
    // above; workerThreads has already gone to the queue.
    static_cast<GameSettings&>(pluginManager) = settings;

    statManager = new StatManager();
    pollingEvents = new std::vector<PollingEvent>();
    inventoryRegistry = new InventoryRegistry();
    characterManager = new CharacterManager();
    playerCreatedItemHook = &playerCreatedItem;
    simpleEventHook = &pushSimpleEvent;
    installBuildableEntityHooks();
    registerBuildingClasses();
    ChunkManager::createInstance();
    // Points at an object that is not allocated here, so cleanup only sets the pointer to null.
    droppedItemWorld = &droppedItemChunks;
    navGrid_initialize();
    energySystemManager = new EnergySystemManager();
    BuildingManager::createInstance();
    meshingBuildingQuery = &gatherMeshingBuildingBoxes;
    // Needs the instance created two lines above, because the systems live in its systemManager.
    addWorldSystems(buildingManager->systemManager);
    logisticsSystemManager = new LogisticsSystemManager();
    researchManager = new ResearchManager();
    skyPlatformManager = new SkyPlatformManager();
    trainSystemManager = new TrainSystemManager();
    critterManager = new CritterManager();

    logInfo("NativeLib initialized, testing callback ({}).", 45);
}

void cleanupPlugin() {
    // Shut down before the first manager is deleted, so that no worker is still running a job
    // while the objects below disappear.
    if (quorJobQueue != nullptr) {
        quorJobQueue->shutdown();
        destroy(quorJobQueue);
    } else {
        logError("quor_assert failed: quorJobQueue != nullptr");
    }

    // A repeated call is logged but not stopped; the destroy calls below then meet null pointers
    // and delete nothing.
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
    // Cleared before the building manager goes, so the query cannot be reached through this
    // pointer while or after the buildings are deleted.
    meshingBuildingQuery = nullptr;
    destroy(buildingManager);
    destroy(researchManager);
    destroy(characterManager);
    destroy(inventoryRegistry);
    droppedItemWorld = nullptr;
    ChunkManager::destroyInstance();
    navGrid_cleanup();
    // The statistics and the pools go last of the singletons, so the destructors above can still
    // reach them.
    destroy(statManager);
    destroy(poolManager);

    freeInteropStrings();

    // Comes last so that a crash during the teardown above still meets the handlers.
    removeCrashHandlers();
}
