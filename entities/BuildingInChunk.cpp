// How a building stands in its chunk: its entry in the chunk's buildings, the polling
// events that show and hide it while the chunk is visible, and its colour on the building
// map.
#include "entities/BuildableEntity.h"
#include "entities/BuildingParts.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"

namespace {

bool isBuildingPart(const BuildableEntity& entity) {
    return entityIdTag(entity.id) == EntityIdTag::BUILDING_PART;
}

BuildingEventData buildingEventOf(const BuildableEntity& entity, uint8_t flag) {
    BuildingEventData data;
    data.entityId = entity.id;
    data.templateId = entity.buildableObjectTemplate != nullptr ? entity.buildableObjectTemplate->id : 0;
    data.position = {entity.aabb.x, entity.aabb.y, entity.aabb.z};
    data.rotation = entity.orientationUnlocked;
    data.orientationY = entity.orientationY;
    data.itemMode = entity.itemMode;
    data.refreshFlag = flag;
    data.objectColor[0] = entity.objectColor[0];
    data.objectColor[1] = entity.objectColor[1];
    data.objectColor[2] = entity.objectColor[2];
    return data;
}

// The power lines that start at a pole-grid building, shown or hidden with it.
void pushPowerLinesOf(BuildableEntity& entity, bool visible) {
    const BuildableObjectTemplate* tmpl = entity.buildableObjectTemplate;
    if (tmpl == nullptr || !tmpl->hasPoleGridManager) {
        return;
    }
    PoleGridConsumer* pgm = entity.getPGM();
    if (pgm == nullptr) {
        logError("Entity id={}, type={}, isValid={} is marked as having a pole grid connection but has no pgm.",
                 entity.id, tmpl->name, powerLineRegistry.count(entity.id) != 0 ? 1 : 0);
        return;
    }
    pgm->sendPowerLineEvents(entity, visible);
}

// Shows the building's filters of one kind (sub-kind 14 element, 15 item).
template <typename Has, typename Get>
void pushFilters(BuildableEntity& entity, uint64_t subKind, Has has, Get get, const char* missingMessage) {
    // A building has at most one filter of each kind, index 0.
    const int32_t filters = has() ? 1 : 0;
    for (int32_t i = 0; i < filters; ++i) {
        const TemplateFilterInterface* filter = get(i);
        if (filter == nullptr) {
            logErrorText(missingMessage);
            continue;
        }
        PollingManager::pushGameObjectUpdateEvent(subKind, entity.id, i, filter->selectedTemplateId,
                                                  filter->isFixed ? 1 : 0);
    }
}

}  // namespace

void BuildableEntity::sendVisibleEvents(uint8_t flag) {
    if (isBuildingPart(*this)) {
        return;
    }
    const BuildableObjectTemplate* tmpl = buildableObjectTemplate;
    const int32_t typeCode = tmpl != nullptr ? tmpl->typeCode : -1;

    BuildingEventData data = buildingEventOf(*this, flag);
    const SpawnStateData state = getSpawnStateData();
    data.managedCreationData = managedCreationData;
    data.visible = 1;
    data.stateWord = state.stateWord;
    data.additionalData = state.additionalData;
    PollingManager::pushBuildingEvent(data);

    for (size_t i = 0; i < vec_intraBuildingWalkwayRailingFlags.size(); ++i) {
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::RAILING_FLAG, id, i,
                                                  vec_intraBuildingWalkwayRailingFlags[i], 0);
    }
    pushPowerLinesOf(*this, true);
    // Pipe loaders and loaders send their own filters with their state.
    if (typeCode != BuildableTypeCode::PIPE_LOADER) {
        pushFilters(
            *this, GameObjectUpdate::ELEMENT_FILTER, [&] { return hasElementTemplateFilterInterface(); },
            [&](int32_t i) { return getElementTemplateFilterInterface(i); }, "missing etfi");
    }
    if (typeCode != BuildableTypeCode::LOADER) {
        pushFilters(
            *this, GameObjectUpdate::ITEM_FILTER, [&] { return hasItemTemplateFilterInterface(); },
            [&](int32_t i) { return getItemTemplateFilterInterface(i); }, "missing itfi");
    }
    // The fluid boxes' filters and contents, the class's own state, the belt connections.
    if (BuildableEntityComponent* boxes = fbm.component()) {
        boxes->sendVisibleEvents();
    }
    sendClassVisibleEvents();
    if (BuildableEntityComponent* connections = ccm.component()) {
        connections->sendVisibleEvents();
    }
    // The building's own updates are its light state: only buildings with lights send them.
    if (tmpl != nullptr && tmpl->hasLightInterface) {
        cli_sendGameObjectUpdates();
    }
}

void BuildableEntity::sendInvisibleEvents(uint8_t flag) {
    if (isBuildingPart(*this)) {
        return;
    }
    BuildingEventData data = buildingEventOf(*this, flag);
    data.visible = 0;
    PollingManager::pushBuildingEvent(data);
    pushPowerLinesOf(*this, false);
}

void BuildableEntity::registerWithChunk(chunk_t& chunk) {
    if (!isBuildingPart(*this)) {
        auto& umap_buildableEntities = chunk.umap_buildableEntities;
        quor_assert(umap_buildableEntities.find(id) == umap_buildableEntities.end());
        umap_buildableEntities[id] = this;
    }
    if (chunk.isVisible == 1) {
        sendVisibleEvents(0);
    }
}

void BuildableEntity::deRegisterFromChunk(chunk_t& chunk) {
    if (!isBuildingPart(*this)) {
        quor_assert(chunk.umap_buildableEntities.find(id) != chunk.umap_buildableEntities.end());
        chunk.umap_buildableEntities.erase(id);
        if (chunk.isVisible == 1) {
            sendInvisibleEvents(0);
        }
    }
    chunks_requestRemeshForAABB(aabb);
}

void chunks_addEntityToMapArray(BuildableEntity* entity) {
    chunks_addBoxesToMapArray(entity->aabb, entity->buildableObjectTemplate);
}

void chunks_removeEntityFromMapArray(BuildableEntity* entity) {
    chunks_removeBoxesFromMapArray(entity->aabb, entity);
}
