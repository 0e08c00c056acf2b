#include "buildings/BuildingManager.h"

#include "entities/BuildableEntity.h"
#include "entities/BuildingRegistry.h"
#include "entities/EntityIdTags.h"
#include "foundation/Log.h"
#include "foundation/platform/FaultSignals.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

BuildingManager* buildingManager = nullptr;

BuildingManager::BuildingManager() {
    itemRenderingThread_ = std::thread([this] { itemRenderingWorker(); });
}

void BuildingManager::rebuildContentTables(TemplateManager& registry) {
    vec_assemblyLineObjectColliderContainers.clear();
    for (AssemblyLineObjectTemplate* alot : registry.umap_assemblyLineObjectTemplates.sortedById()) {
        AssemblyLineObjectColliderContainer& container = vec_assemblyLineObjectColliderContainers.emplace_back();
        container.alotTemplate = alot;
        alot->alotDataIdx = static_cast<int32_t>(vec_assemblyLineObjectColliderContainers.size() - 1);
    }
    const size_t renderListCount = static_cast<size_t>(registry.maxItemRenderIdx) + 1;
    while (conveyorItemRenderLists.size() > renderListCount) {
        conveyorItemRenderLists.back().releaseBlocks();
        conveyorItemRenderLists.pop_back();
    }
    while (conveyorItemRenderLists.size() < renderListCount) {
        conveyorItemRenderLists.emplace_back();
    }
}

BuildingManager::~BuildingManager() {
    if (SystemManager::active == &systemManager) {
        SystemManager::active = nullptr;
    }
    stopItemRendering_.store(true);
    itemRenderingStart.notify();
    if (itemRenderingThread_.joinable()) {
        itemRenderingThread_.join();
    }
}

void BuildingManager::createInstance() {
    buildingManager = new BuildingManager();
    SystemManager::active = &buildingManager->systemManager;
}

void BuildingManager::itemRenderingWorker() {
    platform::ensureThreadSignalStack();
    for (;;) {
        itemRenderingStart.wait();
        if (stopItemRendering_.load()) {
            return;
        }
        itemRenderingDone.notify();
    }
}

BuildableEntity* BuildingManager::getEntityById(uint64_t id) const {
    // Every building, building parts among them, is in the building registry from its
    // construction to its destruction.
    const auto found = buildingRegistry.find(id);
    return found == buildingRegistry.end() ? nullptr : found->second;
}

void BuildingManager::registerBuildableEntity(BuildableEntity* entity, bool fromSavegame) {
    chunk_t* chunk = entity->anchoredChunk;
    if (chunk == nullptr) {
        logError("BuildingManager::registerBuildableEntity: entity {} has no chunk", entity->id);
        return;
    }
    if (entityIdTag(entity->id) != EntityIdTag::BUILDING_PART) {
        auto& umap_buildableEntities = chunk->umap_buildableEntities;
        quor_assert(umap_buildableEntities.find(entity->id) == umap_buildableEntities.end());
        umap_buildableEntities[entity->id] = entity;
    }
    if (chunk->isVisible == 1) {
        chunks_sendEntityVisibleEvents(entity, 0);
    }
    if (!fromSavegame) {
        chunks_requestRemeshForAABB(entity->aabb);
    }
}

void BuildingManager::deRegisterBuildableEntity(BuildableEntity* entity) {
    if (entity->anchoredChunk != nullptr) {
        entity->anchoredChunk->deRegisterBuildableEntity(entity);
    }
}

void BuildingManager::registerFuelManagerSolid(BuildableEntity* entity) {
    map_fuelManagerSolidEntities[entity->id] = entity;
}

void BuildingManager::deRegisterFuelManagerSolid(uint64_t entityId) {
    map_fuelManagerSolidEntities.erase(entityId);
}

void BuildingManager::registerFuelManagerElemental(BuildableEntity* entity) {
    map_fuelManagerElementalEntities[entity->id] = entity;
}

void BuildingManager::deRegisterFuelManagerElemental(uint64_t entityId) {
    map_fuelManagerElementalEntities.erase(entityId);
}
