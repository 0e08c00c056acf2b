/*
 * Builds and tears down the state of one game. initializePlugin copies the host's settings into
 * pluginManager, resets what outlived the last game, then makes the pools, the job queue and the
 * singletons, handing out pointers that link the layers on the way. cleanupPlugin stops the job
 * queue first, clears several of those borrowed pointers before deleting what they point at, and
 * drops the pools near the end. Its order is not the creation order reversed. Tables built by the
 * first initialisation stay, so a later one in the same process skips them.
 */
#include "simulation/PluginLifeCycle.h"

#include "belts/AssemblyLineSystem.h"
#include "belts/ConveyorCurveTables.h"
#include "belts/ConveyorSegmentGraph.h"
#include "buildings/BuildingManager.h"
#include "transport/ElevatorSegment.h"
#include "buildings/BuildingMapRedraw.h"
#include "buildings/FakeObjectRotationTables.h"
#include "buildings/MeshingBuildingQuery.h"
#include "entities/BuildingRegistry.h"
#include "foundation/CrashHandler.h"
#include "foundation/JobQueue.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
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
#include "simulation/ItemRendering.h"
#include "tools/BenchmarkFactorySpawningSystem.h"
#include "tools/BuildableObjectProfilingSystem.h"
#include "transport/TrainSystemManager.h"
#include "world/ChunkManager.h"
#include "world/ChunkProfilingSystem.h"
#include "world/DroppedItemChunks.h"
#include "world/LiquidSystem.h"
#include "world/LongChunkSystem.h"
#include "world/NavGrid.h"
#include "world/OreVeinSystem.h"
#include "world/WorldDecorGenerationSystem.h"
#include "world/meshing/MeshGenerationJob.h"

namespace {

// Hand-crafted items reach the statistics while there are any.
class CraftingStatistics final : public HandCraftedItemCounter {
public:
    void playerCreatedItem(ItemTemplate* itemTemplate, uint32_t count) override {
        // The counter stays installed after cleanup, when statManager is null; a count arriving
        // then is dropped.
        if (statManager != nullptr) {
            statManager->playerCreatedItemCB(itemTemplate, count);
        }
    }
};
// Static, because handCraftedItemCounter keeps pointing here across cleanup and the next
// initialisation.
CraftingStatistics craftingStatistics;

void created(const char* singleton) {
    if (singletonStepObserver != nullptr) {
        singletonStepObserver(singleton, true);
    }
}

void destroyed(const char* singleton) {
    if (singletonStepObserver != nullptr) {
        singletonStepObserver(singleton, false);
    }
}

template <typename T>
void destroy(T*& singleton, const char* name) {
    // The global is nulled only after the delete, so the destructor still finds it set. A null
    // singleton deletes nothing but is reported all the same.
    delete singleton;
    singleton = nullptr;
    destroyed(name);
}

}  // namespace

SingletonStepObserver singletonStepObserver = nullptr;

void addWorldSystems(SystemManager& systems) {
    // The manager takes ownership of each system, so none of them has a global or an observer step
    // in this function.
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
    // These fields and the version belong to PluginSettings itself, so the GameSettings assignment
    // further down does not carry them over.
    logLimitEnabled = settings.logLimitEnabled;
    extraConsistencyChecks = settings.extraConsistencyChecks;
    errorLogCount.store(0);

    installCrashHandlers();

    // cleanupPlugin leaves firstInitDone set: the report buffer and the tables are made once per
    // process, not once per game.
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

    // Cleanup leaves the building registry to this call, so it must run before anything of the new
    // game registers.
    clearEntityRegistries();
    createPools();
    // One step stands for the manager and all the folders' pools together.
    created("PoolManager");
    QuorJobQueue::create(settings.workerThreads);
    created("QuorJobQueue");

    pluginManager.benchmarkFactoryRequest.step = 0;
    // A map left unfinished by the last game would keep the new game's chunks without
    // decor and wait for chunks nobody asks for any more.
    pluginManager.resourceMapRequest = ResourceMapRequest{};
    // Undoes the flag cleanupPlugin set; otherwise the next cleanup would log that it ran twice.
    pluginManager.gameExitCalled = false;
    // The cast limits the assignment to the GameSettings part; the members pluginManager adds to
    // it keep their values.
    static_cast<GameSettings&>(pluginManager) = settings;
    // The desync record and texts outlive a cleanup and only desync detection writes
    // them: a game without it must not read the previous game's.
    pluginManager.lockstepHashData = LockstepHashData{};
    pluginManager.manualDebuggingStr.clear();
    pluginManager.energySystem_lvg_beforeBuildingUpdates.clear();
    pluginManager.energySystem_hvg_beforeBuildingUpdates.clear();
    pluginManager.desyncDebugString.clear();

    // Later singletons reach earlier ones through their globals while they are built.
    statManager = new StatManager();
    created("StatManager");
    pollingEvents = new std::vector<PollingEvent>();
    created("PollingEvents");
    inventoryRegistry = new InventoryRegistry();
    created("InventoryRegistry");
    characterManager = new CharacterManager();
    created("CharacterManager");
    handCraftedItemCounter = &craftingStatistics;
    registerBuildingParts();
    // The hooks go in before the building and research managers exist, which is why they test
    // those globals for null.
    installTerrainModificationHooks();
    clearPerChunkSets();
    ChunkManager::createInstance();
    created("ChunkManager");
    droppedItemWorld = &droppedItemChunks;
    navGrid_initialize();
    created("NavGrid");
    energySystemManager = new EnergySystemManager();
    created("EnergySystemManager");
    // A borrowed pointer to the manager just made; cleanup nulls it before deleting that manager.
    buildingPartBlockGroups = energySystemManager;
    BuildingManager::createInstance();
    // The building manager owns both networks, so they die with it and have no observer step of
    // their own.
    buildingManager->conveyorNetwork = std::make_unique<ConveyorSegmentGraph>();
    buildingManager->assemblyLineNetwork = std::make_unique<AssemblyLineSystem>();
    buildingManager->itemRenderingPass = makeItemRenderingPass();
    // This source and the map source below are cleared in cleanup ahead of the building manager.
    meshingBuildingSource = &meshingBuildingBoxes;
    buildingMapSource = &buildingMapRedraw;
    addWorldSystems(buildingManager->systemManager);
    // Reported only once the networks, the rendering pass and the world systems are attached, so
    // an observer sees the manager fully assembled.
    created("BuildingManager");
    logisticsSystemManager = new LogisticsSystemManager();
    created("LogisticsSystemManager");
    researchManager = new ResearchManager();
    // Can be linked only now, as the research manager is made after the building manager. Cleanup
    // deletes them in the order that keeps this pointer valid.
    buildingManager->completedResearches = researchManager;
    created("ResearchManager");
    skyPlatformManager = new SkyPlatformManager();
    created("SkyPlatformManager");
    trainSystemManager = new TrainSystemManager();
    created("TrainSystemManager");
    critterManager = new CritterManager();
    created("CritterManager");

    logInfo("NativeLib initialized, testing callback ({}).", 45);
}

// A second call without an initialisation in between logs both errors below and still runs through
// the remaining steps.
void cleanupPlugin() {
    // The queue goes before everything else, so that jobs are shut down before the singletons they
    // may use are deleted.
    if (quorJobQueue != nullptr) {
        quorJobQueue->shutdown();
        destroy(quorJobQueue, "QuorJobQueue");
    } else {
        logError("quor_assert failed: quorJobQueue != nullptr");
    }

    if (pluginManager.gameExitCalled) {
        logError("cleanupNativePlugin called, but pluginManager.gameExitCalled is already true!");
    }
    // Set ahead of the deletions, so code that runs during them can already see that the game is
    // ending.
    pluginManager.gameExitCalled = true;

    destroy(pollingEvents, "PollingEvents");
    // Its entities sit in the building registry, which the next initialisation makes anew.
    BuildableObjectProfilingSystem::destroyCurrent();
    destroy(critterManager, "CritterManager");
    destroy(trainSystemManager, "TrainSystemManager");
    destroy(skyPlatformManager, "SkyPlatformManager");
    destroy(logisticsSystemManager, "LogisticsSystemManager");
    // Nulled first, so nobody reaches the energy manager through it once that is gone.
    buildingPartBlockGroups = nullptr;
    destroy(energySystemManager, "EnergySystemManager");
    meshingBuildingSource = nullptr;
    buildingMapSource = nullptr;
    // The elevators go before the buildings they name.
    deleteElevatorSegments();
    destroy(buildingManager, "BuildingManager");
    // Must follow the building manager, whose completedResearches points here.
    destroy(researchManager, "ResearchManager");
    destroy(characterManager, "CharacterManager");
    destroy(inventoryRegistry, "InventoryRegistry");
    // Cleared before the chunk manager goes, mirroring initialisation, which sets it once the
    // chunk manager exists.
    droppedItemWorld = nullptr;
    ChunkManager::destroyInstance();
    destroyed("ChunkManager");
    navGrid_cleanup();
    destroyed("NavGrid");
    // Made before the other managers and deleted after them, so the statistics are still there
    // while those are torn down. From here on the statistics hooks see null and do nothing.
    destroy(statManager, "StatManager");
    // The pools outlast the singletons, so destructors above can still return what they hold.
    destroyPools();
    destroyed("PoolManager");

    freeInteropStrings();

    // Removed last: the handlers cover the whole teardown, as they cover initialisation from
    // before the first singleton.
    removeCrashHandlers();
}
