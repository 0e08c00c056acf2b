/*
 * Keeps the indexes of all placed buildings and drives the drawing of the items that move on them.
 * Registering a building enters it in the quad tree, the maps chosen by its id's tag, the
 * counters, the simulation and its chunk, and then tells the host; deregistering tells the host
 * first and undoes the entries after. Item drawing runs once per start and finish pair, either on
 * a worker thread or on the caller's, and fills render lists shared by both. Cached vectors give
 * some of the maps in id order and are rebuilt on demand.
 */
#include "buildings/BuildingManager.h"

#include <algorithm>
#include <cstring>

#include "buildings/BuildingPools.h"
#include "buildings/ReservedArea.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "entities/EntityIdTags.h"
#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/Profiler.h"
#include "foundation/platform/FaultSignals.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

// Null until createInstance has run; getSystemManager checks for that.
BuildingManager* buildingManager = nullptr;

namespace {

// A duplicate key is logged; the new value replaces the old.
template <typename Map, typename Value>
void insertLogged(Map& map, uint64_t key, Value value, const char* duplicateMessage) {
    if (map.find(key) != map.end()) {
        logError("{}", duplicateMessage);
    }
    map.insert_or_assign(key, value);
}

// The type tag is the top byte of the id: 0x0500000000000001 gives 5.
uint8_t tagOf(const BuildableEntity& entity) {
    return static_cast<uint8_t>(entity.id >> 56);
}

// Whether the simulation may walk the building now: always for type 1, for type 2 while
// every bit of the template's sleep mask is set.
bool wantsSimulation(const BuildableObjectTemplate& tmpl, const BuildableEntityWithLockstepUpdate& entity) {
    if (tmpl.simulationType == SimulationType::ALWAYS) {
        return true;
    }
    if (tmpl.simulationType != SimulationType::WHILE_SLEEP_STATES_ALLOW) {
        return false;
    }
    // Bits outside the template's mask don't matter, so a mask of 0 lets the building run at once.
    // With two listed bits in the mask and only one of them set in the entity's flags, the result
    // is false.
    return std::all_of(SLEEP_BITS.begin(), SLEEP_BITS.end(), [&](uint8_t bit) {
        return (tmpl.sleepStateMask & bit) == 0 || (entity.runtimeSleepFlags & bit) != 0;
    });
}

}  // namespace

BuildingManager::BuildingManager() : assemblyLineItemRenderLists(ASSEMBLY_LINE_ITEM_RENDER_LIST_COUNT) {
    // Started in the body, when the members are already constructed, because the worker waits on
    // one of them straight away.
    itemRenderingThread_ = std::thread([this] { itemRenderingWorker(); });
}

// Must run again when the templates change: it renumbers the collider containers and fits the
// render lists to the highest indexes in the registry. Each template's alotDataIdx is its
// container's place in the vector, so the two are only valid together.
void BuildingManager::rebuildContentTables(TemplateManager& registry) {
    vec_assemblyLineObjectColliderContainers.clear();
    for (AssemblyLineObjectTemplate* alot : registry.umap_assemblyLineObjectTemplates.sortedById()) {
        AssemblyLineObjectColliderContainer& container = vec_assemblyLineObjectColliderContainers.emplace_back();
        container.alotTemplate = alot;
        alot->alotDataIdx = static_cast<int32_t>(vec_assemblyLineObjectColliderContainers.size() - 1);
    }
    // Belt items and loaded minecarts are both drawn by their item's render index.
    const size_t renderListCount = static_cast<size_t>(registry.maxItemRenderIdx) + 1;
    for (std::vector<RenderInstanceBlockList>* lists : {&conveyorItemRenderLists, &vec_minecartRenderLists}) {
        // Lists are added or dropped at the end only, so those below the new count keep their
        // place. A dropped list gives up its blocks before it is destroyed.
        while (lists->size() > renderListCount) {
            lists->back().releaseBlocks();
            lists->pop_back();
        }
        while (lists->size() < renderListCount) {
            lists->emplace_back();
        }
    }
    // The highest index plus one, held between 1 and the fixed number of lists: index 3 uses 4
    // lists, and a negative index still uses 1. Resetting and counting in a pass stop at this
    // number.
    assemblyLineItemRenderListsInUse =
        static_cast<size_t>(std::clamp(registry.maxColorVariantIdx, 0,
                                       static_cast<int32_t>(ASSEMBLY_LINE_ITEM_RENDER_LIST_COUNT) - 1)) + 1;
}

// Copies the matrix into the last block of the object's queue and returns how many instances that
// block now holds, so the result starts again at 1 with each new block. 0 means the object id was
// out of range and nothing was queued.
uint64_t BuildingManager::debugRenderer_queueDrawMeshInstance(uint32_t objectId, const Matrix4x4& matrix) {
    quor_assert(objectId < DEBUG_RENDERER_QUEUE_SIZE);
    if (objectId >= DEBUG_RENDERER_QUEUE_SIZE) {
        return 0;
    }
    DebugRendererQueue& queue = debugRendererQueues[objectId];
    // The empty test must come first, as back() on an empty queue is undefined.
    if (queue.empty() || queue.back().count >= RENDER_INSTANCE_BLOCK_CAPACITY) {
        queue.emplace_back();
    }
    RenderInstanceBlock& block = queue.back();
    std::memcpy(block.instances[block.count], matrix.m, sizeof(matrix.m));
    return ++block.count;
}

// Refills the collider containers for the buildings around a block and returns the index of the
// first one with entries, or -1. The previous query's entries are gone after this call, even when
// there is no network to ask.
int32_t BuildingManager::queryAssemblyLineObjectColliders(const Int3& blockPos) {
    for (AssemblyLineObjectColliderContainer& container : vec_assemblyLineObjectColliderContainers) {
        // Resetting the count is enough; the old entries stay in the array but lie beyond it.
        container.entryCount = 0;
    }
    if (assemblyLineNetwork != nullptr) {
        AABB area;
        // Five blocks to each side plus the block itself make 11: for x = 20 the area starts at 15
        // and its last block is 25.
        area.set(blockPos.x - 5, blockPos.y - 5, blockPos.z - 5, 11, 11, 11);
        QueryResultMap* found = poolManager->queryResultMaps.acquireMap();
        quadTree_buildings.query(area, found);
        for (const auto& [id, entity] : *found) {
            assemblyLineNetwork->addColliderEntries(*entity, vec_assemblyLineObjectColliderContainers);
        }
        poolManager->queryResultMaps.releaseMap(found);
    }
    return firstFilledColliderContainerFrom(0);
}

// Searches from the given index on, that index included; a start past the end gives -1 like a
// search that finds nothing.
int32_t BuildingManager::firstFilledColliderContainerFrom(size_t first) const {
    for (size_t i = first; i < vec_assemblyLineObjectColliderContainers.size(); ++i) {
        if (vec_assemblyLineObjectColliderContainers[i].entryCount != 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

BuildingManager::~BuildingManager() {
    // The static pointers are cleared only while they still point at this manager, so one that has
    // been set to another instance survives.
    if (SystemManager::active == &systemManager) {
        SystemManager::active = nullptr;
    }
    if (BuildingRegistrar::active == this) {
        BuildingRegistrar::active = nullptr;
    }
    // The flag is set before the wake-up because the worker reads it right after its wait; the
    // other way round it could run a pass and then wait again.
    stopItemRendering_.store(true);
    itemRenderingStart.notify();
    // The buildings' destructors leave the building registry, never these maps.
    for (auto* owned : {&map_buildableEntities, &map_buildingParts}) {
        // Taken out of the member first, so a building's destructor can't disturb this loop by
        // changing the map, and lookups by id no longer find buildings that are being deleted.
        std::map<uint64_t, BuildableEntity*> entities;
        entities.swap(*owned);
        for (const auto& [id, entity] : entities) {
            delete entity;
        }
    }
    // The segments go after their buildings.
    conveyorNetwork.reset();
    assemblyLineNetwork.reset();
    std::map<uint64_t, ReservedArea*> areas;
    areas.swap(map_reservedAreas);
    for (const auto& [id, area] : areas) {
        // Areas return to their pool rather than being deleted, with the id and the list link
        // cleared so that neither carries over.
        area->id = 0;
        area->aabb.next = nullptr;
        buildingPools->reservedAreas.release(area);
    }
    // A std::thread that is still joinable when destroyed terminates the process, so the worker
    // has to be joined before the members go.
    if (itemRenderingThread_.joinable()) {
        itemRenderingThread_.join();
    }
}

// The static pointers let code reach the system manager and the registrar without the global; the
// destructor takes them back.
void BuildingManager::createInstance() {
    buildingManager = new BuildingManager();
    SystemManager::active = &buildingManager->systemManager;
    BuildingRegistrar::active = buildingManager;
}

SystemManager* BuildingManager::getSystemManager() {
    if (buildingManager == nullptr) {
        logError("System manager is null!");
        return nullptr;
    }
    return &buildingManager->systemManager;
}

ReservedArea* BuildingManager::acquireReservedArea() {
    return buildingPools->reservedAreas.acquire();
}


// Runs one pass per start signal and answers each with one done signal. The pass counter goes up
// before that signal, so whoever waited for it already sees the new count.
void BuildingManager::itemRenderingWorker() {
    platform::ensureThreadSignalStack();
    for (;;) {
        itemRenderingStart.wait();
        if (stopItemRendering_.load()) {
            return;
        }
        renderConveyorItems(itemRenderingTick);
        itemRenderingPasses.fetch_add(1);
        itemRenderingDone.notify();
    }
}

// Begins a pass and must be followed by finishItemRenderingPass before the lists are read or
// another pass starts. The previous pass's instance count picks the thread: with a minimum of
// 1000, 999 instances are drawn right here and 1000 go to the worker.
void BuildingManager::startItemRenderingPass(uint64_t tick) {
    // Stored before the signal, because the worker reads the tick from this member.
    itemRenderingTick = tick;
    itemRenderingOnWorker_ = lastItemRenderingInstances_ >= itemRenderingWorkerMinimum;
    if (itemRenderingOnWorker_) {
        itemRenderingStart.notify();
    } else {
        renderConveyorItems(tick);
        itemRenderingPasses.fetch_add(1);
    }
}

// Waits only if the pass went to the worker; an inline pass sends no done signal, and waiting for
// one would block. The flag is dropped so that a second call returns at once.
void BuildingManager::finishItemRenderingPass() {
    if (itemRenderingOnWorker_) {
        itemRenderingDone.wait();
        itemRenderingOnWorker_ = false;
    }
}

// Rebuilds the item lists from the chunks in view. It empties them first, so a pass without a
// renderer or chunk manager leaves nothing from the last one to draw.
void BuildingManager::renderConveyorItems(uint64_t tick) {
    for (RenderInstanceBlockList& list : conveyorItemRenderLists) {
        list.reset();
    }
    for (size_t i = 0; i < assemblyLineItemRenderListsInUse; ++i) {
        assemblyLineItemRenderLists[i].reset();
    }
    for (RenderInstanceBlockList& list : vec_minecartRenderLists) {
        list.reset();
    }
    minecartSharedRenderList.reset();
    freightContainerRenderList.reset();
    // Zeroed ahead of the early return, so the next start doesn't choose its thread by an outdated
    // count.
    lastItemRenderingInstances_ = 0;
    if (itemRenderingPass == nullptr || chunkManager == nullptr) {
        return;
    }
    // The outer rings are recomputed every other tick, taking turns.
    constexpr size_t RENDERED_RINGS = 4;
    const bool odd = (tick & 1) != 0;
    for (size_t ring = 0; ring < RENDERED_RINGS; ++ring) {
        // Rings 0 and 1 are recomputed on each tick, ring 2 on odd ticks and ring 3 on even ones:
        // tick 7 takes 0, 1 and 2, tick 8 takes 0, 1 and 3. The other ring's chunks are still
        // passed on, with recompute false.
        const bool recompute = ring < 2 || (ring == 2) == odd;
        for (const chunk_t* chunk : chunkManager->vec_chunksByDistance[ring]) {
            // Slots in a ring can be null, and chunks outside the camera's view add no instances.
            if (chunk != nullptr && chunk->isWithinCameraFrustum == 1) {
                itemRenderingPass->renderChunk(*chunk, tick, recompute);
            }
        }
    }
    // Sums up each kind of list the pass has reset; the total decides where the next pass runs.
    uint64_t drawn = minecartSharedRenderList.instanceCount() + freightContainerRenderList.instanceCount();
    for (const std::vector<RenderInstanceBlockList>* lists : {&conveyorItemRenderLists, &vec_minecartRenderLists}) {
        for (const RenderInstanceBlockList& list : *lists) {
            drawn += list.instanceCount();
        }
    }
    for (size_t i = 0; i < assemblyLineItemRenderListsInUse; ++i) {
        drawn += assemblyLineItemRenderLists[i].instanceCount();
    }
    lastItemRenderingInstances_ = drawn;
}

// Building parts are kept in a map of their own, so the tag in the id decides which one to search.
// An unknown id gives null.
BuildableEntity* BuildingManager::getEntityById(uint64_t id) const {
    const auto& map = entityId_hasTypeTag(id, EntityIdTag::BUILDING_PART) ? map_buildingParts : map_buildableEntities;
    const auto found = map.find(id);
    return found == map.end() ? nullptr : found->second;
}

// Searches the quad tree, which building parts never enter, so a part can't be the answer here or
// in the box query below.
BuildableEntity* BuildingManager::getEntityAtBlock(const Int3& block) {
    return quadTree_buildings.findAtBlock(block.x, block.y, block.z);
}

void BuildingManager::collectEntitiesInAABB(const AABB& box, std::map<uint64_t, BuildableEntity*>& found) {
    quadTree_buildings.query(box, &found);
}

// Enters a building in every index its tag and template call for. The host's callback comes last,
// so the host can already look up the building and its chunk when it hears of it;
// deRegisterBuildableEntity mirrors this order.
void BuildingManager::registerBuildableEntity(BuildableEntity* entity, bool fromSavegame) {
    const BuildableObjectTemplate& tmpl = *entity->buildableObjectTemplate;
    const uint8_t tag = tagOf(*entity);
    const uint64_t id = entity->id;
    // Parts skip both the quad tree and the general map, and deregistering has to make the same
    // exception.
    if (tag != EntityIdTag::BUILDING_PART) {
        quadTree_buildings.insert(entity, &entity->aabb);
        insertLogged(map_buildableEntities, id, entity, "BuildingManager::registerBuildableEntity: already in global umap");
    }
    switch (tag) {
        case EntityIdTag::BUILDING_PART:
            insertLogged(map_buildingParts, id, entity,
                         "BuildingManager::registerBuildableEntity: already in buildingpart umap");
            break;
        case EntityIdTag::CONVEYOR:
            insertLogged(umap_conveyors, id, entity, "BuildingManager::registerBuildableEntity: already in conveyor umap");
            break;
        case EntityIdTag::CONVEYOR_BALANCER:
            insertLogged(umap_conveyorBalancers, id, entity,
                         "BuildingManager::registerBuildableEntity: already in cbe umap");
            break;
        case EntityIdTag::RESEARCH_LAB:
            insertLogged(map_researchLabs, id, entity,
                         "BuildingManager::registerBuildableEntity: already in research lab umap");
            break;
        case EntityIdTag::LOADER:
            insertLogged(umap_loaders, id, entity, "BuildingManager::registerBuildableEntity: already in loader umap");
            break;
        default:
            break;
    }
    droneMinerCount += tag == EntityIdTag::DRONE_MINER ? 1 : 0;
    // World decor has its own counter and is left out of the categories. A tracking id that is
    // negative or beyond the array is not counted, and deregistering doesn't lower the category
    // counts.
    if (tag == EntityIdTag::WORLD_DECOR) {
        ++worldDecorCount;
    } else if (tmpl.trackingId >= 0 && tmpl.trackingId < static_cast<int32_t>(registrationCountByCategory.size())) {
        ++registrationCountByCategory[static_cast<size_t>(tmpl.trackingId)];
    }
    if (tmpl.simulationType == SimulationType::ALWAYS || tmpl.simulationType == SimulationType::WHILE_SLEEP_STATES_ALLOW) {
        // The template alone doesn't prove that the class can be simulated: a failed cast is
        // logged and the building stays registered without being walked.
        auto* lockstep = dynamic_cast<BuildableEntityWithLockstepUpdate*>(entity);
        if (lockstep == nullptr) {
            logEntityNotLockstep(tmpl.identifier.c_str());
        } else if (wantsSimulation(tmpl, *lockstep)) {
            registerForSimulation(lockstep);
        }
    }
    // Templates marked as not indexed have no count, so their runningIdx_all must not be used as
    // an index. The same test guards the decrement.
    if (!tmpl.isNotIndexed) {
        ++buildingCountByBotType[static_cast<size_t>(tmpl.runningIdx_all)];
    }
    registerWithChunk(entity);
    // Only a newly placed building asks for the chunks under its box to be meshed again; one
    // loaded from a savegame doesn't.
    if (!fromSavegame) {
        chunks_requestRemeshForAABB(entity->aabb);
    }
    callSpawned(entity, fromSavegame);
}

void BuildingManager::registerWithChunk(BuildableEntity* entity) {
    chunk_t* chunk = entity->anchoredChunk;
    if (chunk == nullptr) {
        // Its construction already logged the missing chunk; every other index holds it,
        // so it can still be found and demolished.
        logError("BuildingManager::registerBuildableEntity: entity {} has no chunk", entity->id);
        return;
    }
    entity->registerWithChunk(*chunk);
}

// Undoes registerBuildableEntity but does not delete the entity. The host is told first, while the
// building is still in every index and can be looked up from the callback.
void BuildingManager::deRegisterBuildableEntity(BuildableEntity* entity) {
    callDestroyed(entity);
    const BuildableObjectTemplate& tmpl = *entity->buildableObjectTemplate;
    const uint8_t tag = tagOf(*entity);
    // Kept as a local for the erasures and the log messages below.
    const uint64_t id = entity->id;
    if (tag != EntityIdTag::BUILDING_PART) {
        quadTree_buildings.remove(entity, &entity->aabb);
        quor_assert(map_buildableEntities.find(entity->id) != map_buildableEntities.end());
        map_buildableEntities.erase(id);
    }
    switch (tag) {
        case EntityIdTag::BUILDING_PART:
            map_buildingParts.erase(id);
            break;
        case EntityIdTag::CONVEYOR:
            umap_conveyors.erase(id);
            break;
        case EntityIdTag::CONVEYOR_BALANCER:
            umap_conveyorBalancers.erase(id);
            break;
        case EntityIdTag::RESEARCH_LAB:
            map_researchLabs.erase(id);
            break;
        case EntityIdTag::LOADER:
            umap_loaders.erase(id);
            break;
        default:
            break;
    }
    droneMinerCount -= tag == EntityIdTag::DRONE_MINER ? 1 : 0;
    // The decrement sits behind the tag test, so && lowers the counter for world decor only.
    if (tag == EntityIdTag::WORLD_DECOR && --worldDecorCount < 0) {
        logError("BuildingManager::deRegisterBuildableEntity: negative world decor counter");
    }
    // A building of the always type is taken out without a check. One that depends on sleep states
    // may be off the list at the moment, so its own flag decides.
    if (auto* lockstep = dynamic_cast<BuildableEntityWithLockstepUpdate*>(entity)) {
        if (tmpl.simulationType == SimulationType::ALWAYS ||
            (tmpl.simulationType == SimulationType::WHILE_SLEEP_STATES_ALLOW &&
             lockstep->isInSimulationIterationList == 1)) {
            deRegisterFromSimulation(lockstep);
        }
    }
    if (!tmpl.isNotIndexed) {
        int32_t& count = buildingCountByBotType[static_cast<size_t>(tmpl.runningIdx_all)];
        // Stops at 0, so a count that is out of step gives a warning instead of turning negative.
        if (count == 0) {
            logWarning("buildingCountByBotType error, was already 0.");
        } else {
            --count;
        }
    }
    if (entity->anchoredChunk == nullptr) {
        logError("BuildingManager::deRegisterBuildableEntity: entity {} has no chunk", id);
    } else {
        entity->deRegisterFromChunk(*entity->anchoredChunk);
    }
}

// The depth is above 0 exactly while a host callback is running, and a counter rather than a flag
// keeps it right when one callback causes another.
void BuildingManager::callSpawned(BuildableEntity* entity, bool fromSavegame) {
    ++hostEntityCallbackDepth_;
    invokeCallback(managedCallbacks.buildableEntitySpawned, entity->id, static_cast<void*>(entity),
                   entity->buildableObjectTemplate->id, static_cast<uint8_t>(fromSavegame ? 1 : 0));
    --hostEntityCallbackDepth_;
}

void BuildingManager::callDestroyed(BuildableEntity* entity) {
    ++hostEntityCallbackDepth_;
    invokeCallback(managedCallbacks.buildableEntityDestroyed, entity->id, entity->buildableObjectTemplate->id);
    --hostEntityCallbackDepth_;
}


// Marks the order as stale even when the id was already there: replacing a manager leaves the
// map's size as it was, so the size test alone would keep the old pointer.
void BuildingManager::registerFluidBoxManager(BuildableEntity* entity) {
    BuildableEntityComponent* fluidBoxManager = entity->fbm.component();
    quor_assert(fluidBoxManager != nullptr);
    map_fluidBoxManagers.insert_or_assign(entity->id, fluidBoxManager);
    fluidBoxManagerOrderStale_ = true;
}

void BuildingManager::deRegisterFluidBoxManager(uint64_t ownerId) {
    if (map_fluidBoxManagers.erase(ownerId) == 0) {
        logError("BuildingManager::deRegisterFluidBoxManager: missing in map");
    }
    fluidBoxManagerOrderStale_ = true;
}

// Returns the managers in ascending id order from a cache that is refilled only after a change.
// The reference is to the member itself, so its contents change with the next refill. Each refill
// takes a new version, which lets a user of the list notice that it differs.
const std::vector<BuildableEntityComponent*>& BuildingManager::fluidBoxManagersInIdOrder() {
    // A size that differs catches a map changed behind the two registrations.
    if (fluidBoxManagerOrderStale_ || vec_fluidBoxManagersInIdOrder_.size() != map_fluidBoxManagers.size()) {
        vec_fluidBoxManagersInIdOrder_.clear();
        for (const auto& [id, manager] : map_fluidBoxManagers) {
            vec_fluidBoxManagersInIdOrder_.push_back(manager);
        }
        fluidBoxManagerOrderStale_ = false;
        // Process-wide: a new building manager never repeats an old one's version.
        static std::atomic<uint64_t> lastFluidBoxManagerOrderVersion{0};
        // fetch_add returns the old value, so the first version handed out is 1 and 0 never names
        // a filled list.
        fluidBoxManagerOrderVersion_ = lastFluidBoxManagerOrderVersion.fetch_add(1) + 1;
    }
    return vec_fluidBoxManagersInIdOrder_;
}

// A second registration under the same id is logged; insert reports it by returning false.
void BuildingManager::registerGrowingWorldDecorEntity(uint64_t entityId, WorldDecorEntity* entity) {
    if (!growingWorldDecorEntities.insert(entityId, entity)) {
        logError("BuildingManager::registerGrowingWorldDecorEntity: already registered");
    }
}

void BuildingManager::deRegisterGrowingWorldDecorEntity(uint64_t entityId) {
    if (!growingWorldDecorEntities.erase(entityId)) {
        logError("BuildingManager::deRegisterGrowingWorldDecorEntity: not in map");
    }
}

void BuildingManager::registerPowerlineEntity(uint64_t lineId, PowerLine* line) {
    insertLogged(map_powerLines, lineId, line, "registerPowerlineEntity: powerline already inside!");
}

void BuildingManager::registerFakeObjectRenderingContainer(uint64_t id, FakeObjectRenderingContainer* container) {
    insertLogged(map_fakeObjectRenderingContainers, id, container,
                 "BuildingManager::registerFakeObjectRenderingContainer: already in map");
}

void BuildingManager::deRegisterFakeObjectRenderingContainer(uint64_t id) {
    if (map_fakeObjectRenderingContainers.erase(id) == 0) {
        logError("BuildingManager::deRegisterFakeObjectRenderingContainer: missing object");
    }
}

void BuildingManager::registerModularConveyorBeltQueueConnection(uint64_t id, ModularConveyorBeltQueue* connection) {
    insertLogged(map_modularConveyorBeltQueueConnections, id, connection,
                 "BuildingManager::registerModularConveyorBeltQueueConnection: already in map");
    // Emptied because replacing a queue under a known id doesn't change the map's size, and the
    // size is all the getter compares.
    vec_beltQueuesInIdOrder_.clear();
}

void BuildingManager::deRegisterModularConveyorBeltQueueConnection(uint64_t id) {
    if (map_modularConveyorBeltQueueConnections.erase(id) == 0) {
        logError("BuildingManager::deRegisterModularConveyorBeltQueueConnection: missing object");
    }
    // Without this, a removal followed by an insertion would bring the sizes level again and leave
    // the removed queue's pointer in the cache.
    vec_beltQueuesInIdOrder_.clear();
}

// Returns the queues in ascending id order. An empty cache over an empty map already matches and
// needs no refill.
const std::vector<ModularConveyorBeltQueue*>& BuildingManager::modularConveyorBeltQueuesInIdOrder() {
    // A registration (or a change behind it) leaves the sizes apart; a removal clears it.
    if (vec_beltQueuesInIdOrder_.size() != map_modularConveyorBeltQueueConnections.size()) {
        vec_beltQueuesInIdOrder_.clear();
        for (const auto& [id, queue] : map_modularConveyorBeltQueueConnections) {
            vec_beltQueuesInIdOrder_.push_back(queue);
        }
    }
    return vec_beltQueuesInIdOrder_;
}

// Stored under the entity's id together with its fuel manager; registering again replaces the
// entry without a log message, and removal doesn't report a missing one either.
void BuildingManager::registerFuelManagerSolid(BuildableEntity* entity) {
    fuelManagersSolid.insert_or_assign(entity->id, entity, entity->getFMS());
}

void BuildingManager::deRegisterFuelManagerSolid(uint64_t entityId) {
    fuelManagersSolid.erase(entityId);
}

// Same rules as for the solid fuel managers, in a separate container, so an entity can be in both.
void BuildingManager::registerFuelManagerElemental(BuildableEntity* entity) {
    fuelManagersElemental.insert_or_assign(entity->id, entity, entity->getFME());
}

void BuildingManager::deRegisterFuelManagerElemental(uint64_t entityId) {
    fuelManagersElemental.erase(entityId);
}

// The completed count of one research is the level. A plugin setting chooses which of the two ids
// is asked for, and without a research record the level is 0 and an error is logged.
int64_t BuildingManager::getEndlessResearchLevel_miningYield() const {
    constexpr uint64_t MINING_YIELD_RESEARCH = 0xa9cba8e523001066ULL;
    constexpr uint64_t MINING_YIELD_RESEARCH_ALTERNATE = 0x30a8bcd014b5e596ULL;
    if (completedResearches == nullptr) {
        logError("BuildingManager::getEndlessResearchLevel_miningYield");
        return 0;
    }
    return completedResearches->getAmountCompletedResearches(
        pluginManager.alternateMiningYieldResearch ? MINING_YIELD_RESEARCH_ALTERNATE : MINING_YIELD_RESEARCH);
}
