// The registries of the objects that stand in a chunk, and the polling events that show
// and hide them when the chunk enters or leaves the managed side's view.
#include <algorithm>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/IdOrder.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "items/DroppedItem.h"
#include "power/PoleGridManager.h"
#include "power/PowerLine.h"
#include "production/OreVeinMinerEntity.h"
#include "progression/CritterEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "transport/TransportEntities.h"
#include "world/Chunk.h"
#include "world/ChunkLightInterface.h"
#include "world/ChunkManager.h"

namespace {

bool isBuildingPart(const BuildableEntity* entity) {
    return entityIdTag(entity->id) == EntityIdTag::BUILDING_PART;
}

// A registration that finds its key logs and then overwrites the entry.
template <typename Map, typename Key, typename Value>
void insertLogged(Map& map, Key key, Value value, const char* message) {
    if (map.find(key) != map.end()) {
        logErrorText(message);
    }
    map.insert_or_assign(key, value);
}

// A deregistration that does not find its key logs and erases nothing.
template <typename Map, typename Key>
bool eraseLogged(Map& map, Key key, const char* message) {
    const auto found = map.find(key);
    if (found == map.end()) {
        logErrorText(message);
        return false;
    }
    map.erase(found);
    return true;
}

void pushElevatorSegment(const ElevatorSegment& segment, uint8_t visible) {
    PollingManager::pushElevatorSegmentEvent(segment.id, segment.minX, segment.minZ, segment.sizeX, segment.sizeZ,
                                             segment.stationTemplateValue, segment.segmentValue, segment.orientation,
                                             visible);
}

void pushTrainTrack(const TrainTrack& track, uint8_t registered) {
    PollingManager::pushTrainTrackEvent(track.id, track.templateId, track.position, track.renderValue, registered);
}

void pushRailMiner(const MinecartDepotEntity& depot, bool shown) {
    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::RAIL_MINER, depot.id, shown ? 1 : 0,
                                              shown ? depot.railMinerId : 0, 0);
}

Int3 positionOf(const BuildableEntity& entity) {
    return {entity.aabb.x, entity.aabb.y, entity.aabb.z};
}

BuildingEventData buildingEventOf(const BuildableEntity& entity, uint8_t flag) {
    BuildingEventData data;
    data.entityId = entity.id;
    data.templateId = entity.buildableObjectTemplate != nullptr ? entity.buildableObjectTemplate->id : 0;
    data.position = positionOf(entity);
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
void pushPowerLinesOf(BuildableEntity* entity, bool visible) {
    PoleGridManager* pgm = PoleGridManager::of(entity->getPGM());
    if (pgm == nullptr) {
        const BuildableObjectTemplate* tmpl = entity->buildableObjectTemplate;
        logError("Entity id={}, type={}, isValid={} is marked as having a pole grid connection but has no pgm.",
                 entity->id, tmpl->name, powerLineRegistry.count(entity->id) != 0 ? 1 : 0);
        return;
    }
    for (const auto& [lineId, line] : pgm->map_powerLines) {
        if (line->firstEnd != entity) {
            continue;
        }
        if (visible) {
            PollingManager::pushPowerLineEvent(line->id, line->renderPointCount, positionOf(*entity), 1);
        } else {
            PollingManager::pushPowerLineEvent(line->id, 0, Int3{}, 0);
        }
    }
}

// Shows the building's filters of one kind (sub-kind 14 element, 15 item).
template <typename Has, typename Get>
void pushFilters(BuildableEntity* entity, uint64_t subKind, Has has, Get get, const char* missingMessage) {
    // A building has at most one filter of each kind, index 0.
    const int32_t filters = has() ? 1 : 0;
    for (int32_t i = 0; i < filters; ++i) {
        const TemplateFilterInterface* filter = get(i);
        if (filter == nullptr) {
            logErrorText(missingMessage);
            continue;
        }
        PollingManager::pushGameObjectUpdateEvent(subKind, entity->id, i, filter->selectedTemplateId,
                                                  filter->isFixed ? 1 : 0);
    }
}

}  // namespace

void chunks_sendEntityVisibleEvents(BuildableEntity* entity, uint8_t flag) {
    if (isBuildingPart(entity)) {
        return;
    }
    const BuildableObjectTemplate* tmpl = entity->buildableObjectTemplate;
    const int32_t typeCode = tmpl != nullptr ? tmpl->typeCode : -1;

    BuildingEventData data = buildingEventOf(*entity, flag);
    const SpawnStateData state = entity->getSpawnStateData();
    data.managedCreationData = entity->managedCreationData;
    data.visible = 1;
    data.stateWord = state.stateWord;
    data.additionalData = state.additionalData;
    PollingManager::pushBuildingEvent(data);

    for (size_t i = 0; i < entity->vec_intraBuildingWalkwayRailingFlags.size(); ++i) {
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::RAILING_FLAG, entity->id, i,
                                                  entity->vec_intraBuildingWalkwayRailingFlags[i], 0);
    }
    if (tmpl != nullptr && tmpl->hasPoleGridManager) {
        pushPowerLinesOf(entity, true);
    }
    // Pipe loaders and loaders send their own filters with their state.
    if (typeCode != BuildableTypeCode::PIPE_LOADER) {
        pushFilters(
            entity, GameObjectUpdate::ELEMENT_FILTER, [&] { return entity->hasElementTemplateFilterInterface(); },
            [&](int32_t i) { return entity->getElementTemplateFilterInterface(i); }, "missing etfi");
    }
    if (typeCode != BuildableTypeCode::LOADER) {
        pushFilters(
            entity, GameObjectUpdate::ITEM_FILTER, [&] { return entity->hasItemTemplateFilterInterface(); },
            [&](int32_t i) { return entity->getItemTemplateFilterInterface(i); }, "missing itfi");
    }
    // The fluid boxes' filters and contents, the class's own state, the belt connections.
    if (BuildableEntityComponent* boxes = entity->fbm.component()) {
        boxes->sendVisibleEvents();
    }
    entity->sendClassVisibleEvents();
    if (BuildableEntityComponent* connections = entity->ccm.component()) {
        connections->sendVisibleEvents();
    }
    // The building's own updates are its light state: only buildings with lights send them.
    if (tmpl != nullptr && tmpl->hasLightInterface) {
        entity->cli_sendGameObjectUpdates();
    }
}

void chunks_sendEntityInvisibleEvents(BuildableEntity* entity, uint8_t flag) {
    if (isBuildingPart(entity)) {
        return;
    }
    BuildingEventData data = buildingEventOf(*entity, flag);
    data.visible = 0;
    PollingManager::pushBuildingEvent(data);
    const BuildableObjectTemplate* tmpl = entity->buildableObjectTemplate;
    if (tmpl != nullptr && tmpl->hasPoleGridManager) {
        pushPowerLinesOf(entity, false);
    }
}

namespace {

// The chunks of a box's four corner columns that are loaded (the same chunk may come more
// than once): boxes are at most 32 blocks wide, so they reach every chunk the box touches.
template <typename Visit>
void forCornerChunksOfBox(const AABB& box, Visit visit) {
    const int32_t lastX = static_cast<int32_t>(static_cast<uint32_t>(box.x) + static_cast<uint32_t>(box.wx) - 1u);
    const int32_t lastZ = static_cast<int32_t>(static_cast<uint32_t>(box.z) + static_cast<uint32_t>(box.wz) - 1u);
    for (const auto& [x, z] : {std::pair{box.x, box.z}, std::pair{lastX, box.z}, std::pair{box.x, lastZ},
                               std::pair{lastX, lastZ}}) {
        if (chunk_t* chunk = chunks_getChunkByWorldCoords(x, z)) {
            visit(*chunk);
        }
    }
}

// Repaints every building (other than the one leaving) whose box overlaps the box.
void repaintBuildingsOverlapping(const AABB& box, const BuildableEntity* leaving) {
    if (buildingManager == nullptr) {
        return;
    }
    std::map<uint64_t, BuildableEntity*> found;
    buildingManager->quadTree_buildings.query(box, &found);
    for (const auto& [id, building] : found) {
        if (building != leaving) {
            chunks_addEntityToMapArray(building);
        }
    }
}

}  // namespace

void chunks_addEntityToMapArray(BuildableEntity* entity) {
    const BuildableObjectTemplate* tmpl = entity->buildableObjectTemplate;
    if (tmpl == nullptr || !tmpl->shownOnMap) {
        return;
    }
    for (const AABB* box = &entity->aabb; box != nullptr; box = box->next) {
        forCornerChunksOfBox(*box, [&](chunk_t& chunk) { chunk.paintEntityColour(*box, tmpl->mapColourIndex); });
    }
}

void chunks_removeEntityFromMapArray(BuildableEntity* entity) {
    for (const AABB* box = &entity->aabb; box != nullptr; box = box->next) {
        forCornerChunksOfBox(*box, [&](chunk_t& chunk) { chunk.clearEntityColour(*box); });
    }
    for (const AABB* box = &entity->aabb; box != nullptr; box = box->next) {
        AABB column;
        column.set(box->x, 0, box->z, box->wx, CHUNKSIZE_Y, box->wz);
        repaintBuildingsOverlapping(column, entity);
    }
}

void chunks_redrawBuildingMaps() {
    for (const auto& [id, chunk] : chunkManager->map_chunks) {
        AABB column;
        column.set(chunk->chunkX * CHUNKSIZE_XZ, 0, chunk->chunkZ * CHUNKSIZE_XZ, CHUNKSIZE_XZ, CHUNKSIZE_Y,
                   CHUNKSIZE_XZ);
        repaintBuildingsOverlapping(column, nullptr);
    }
}

void chunk_t::deRegisterBuildableEntity(BuildableEntity* entity) {
    if (!isBuildingPart(entity)) {
        quor_assert(umap_buildableEntities.find(entity->id) != umap_buildableEntities.end());
        umap_buildableEntities.erase(entity->id);
        if (isVisible == 1) {
            chunks_sendEntityInvisibleEvents(entity, 0);
        }
    }
    chunks_requestRemeshForAABB(entity->aabb);
}

void chunk_t::registerFreightElevator(FreightElevatorEntity* entity) {
    map_freightElevators.insert_or_assign(entity->id, entity);
}

void chunk_t::deRegisterFreightElevator(uint64_t entityId) {
    map_freightElevators.erase(entityId);
}

void chunk_t::registerMinecartTracks(MinecartTracksEntity* entity) {
    map_minecartTracks.insert_or_assign(entity->id, entity);
}

void chunk_t::deRegisterMinecartTracks(uint64_t entityId) {
    map_minecartTracks.erase(entityId);
}

void chunk_t::registerOreVeinMiner(OreVeinMinerEntity* entity) {
    map_oreVeinMiners.insert_or_assign(entity->id, entity);
}

void chunk_t::deRegisterOreVeinMiner(uint64_t entityId) {
    map_oreVeinMiners.erase(entityId);
}

void chunk_t::registerElevatorSegment(ElevatorSegment* segment) {
    map_elevatorSegments.insert_or_assign(segment->id, segment);
    if (isVisible == 1) {
        pushElevatorSegment(*segment, 1);
        segment->sendRenderData(true);
    }
}

void chunk_t::deRegisterElevatorSegment(uint64_t segmentId) {
    map_elevatorSegments.erase(segmentId);
}

void chunk_t::registerTrainTracks(TrainTrack* track) {
    insertLogged(map_trainTracks, track->id, track, "chunk_t::registerTrainTracks: already in map");
    if (isVisible == 1) {
        pushTrainTrack(*track, 1);
    }
}

void chunk_t::deRegisterTrainTracks(TrainTrack* track) {
    if (eraseLogged(map_trainTracks, track->id, "chunk_t::deRegisterTrainTracks: missing in map") && isVisible == 1) {
        pushTrainTrack(*track, 0);
    }
}

void chunk_t::registerCritter(uint64_t critterId, CritterEntity* critter) {
    insertLogged(map_critters, critterId, critter, "chunk_t::registerCritter: already in map");
}

void chunk_t::deRegisterCritter(uint64_t critterId) {
    eraseLogged(map_critters, critterId, "chunk_t::deRegisterCritter: missing in map");
}

void chunk_t::registerDroppedItem(DroppedItem* item) {
    insertLogged(map_droppedItems, item->id, item, "registerDroppedItem: already in map");
}

void chunk_t::deRegisterDroppedItem(uint64_t itemId) {
    eraseLogged(map_droppedItems, itemId, "registerDroppedItem: missing in map");
}

void chunk_t::registerChunkLightInterface(ChunkLightInterface* lightInterface) {
    insertLogged(umap_lightInterfaces, lightInterface->owner->lightOwnerId(), lightInterface,
                 "registerChunkLightInterface: already in map");
}

void chunk_t::deRegisterChunkLightInterface(ChunkLightInterface* lightInterface) {
    eraseLogged(umap_lightInterfaces, lightInterface->owner->lightOwnerId(),
                "deRegisterChunkLightInterface: missing in map");
}

void chunk_t::addLightEmitter(uint32_t blockIdx, uint8_t lightValue) {
    umap_lightEmitters.emplace(blockIdx, lightValue);
}

void chunk_t::removeLightEmitter(uint32_t blockIdx) {
    umap_lightEmitters.erase(blockIdx);
}

void chunk_t::registerLoader(uint64_t loaderId, LoaderEntity* loader) {
    insertLogged(umap_loaders, loaderId, loader, "chunk_t::registerLoader: already in map");
}

void chunk_t::deRegisterLoader(uint64_t loaderId) {
    eraseLogged(umap_loaders, loaderId, "chunk_t::deRegisterLoader: missing in map");
}

void chunk_t::registerPipeLoader(uint64_t loaderId, PipeLoaderEntity* loader) {
    insertLogged(umap_pipeLoaders, loaderId, loader, "chunk_t::registerPipeLoader: already in map");
}

void chunk_t::deRegisterPipeLoader(uint64_t loaderId) {
    eraseLogged(umap_pipeLoaders, loaderId, "chunk_t::deRegisterPipeLoader: missing in map");
}

void chunk_t::registerPipe(uint64_t pipeId, PipeEntity* pipe) {
    insertLogged(umap_pipes, pipeId, pipe, "chunk_t::registerPipe: already in map");
}

void chunk_t::deRegisterPipe(uint64_t pipeId) {
    eraseLogged(umap_pipes, pipeId, "chunk_t::deRegisterPipe: missing in map");
}

void chunk_t::registerDepotWithActiveRailMiner(MinecartDepotEntity* depot, bool quiet) {
    insertLogged(umap_depotsWithActiveRailMiner, depot->id, depot,
                 "chunk_t::registerDepotWithActiveRailMiner: already in map");
    if (isVisible == 1 && !quiet) {
        pushRailMiner(*depot, true);
    }
}

void chunk_t::deRegisterDepotWithActiveRailMiner(MinecartDepotEntity* depot, bool quiet) {
    eraseLogged(umap_depotsWithActiveRailMiner, depot->id,
                "chunk_t::deRegisterDepotWithActiveRailMiner: missing in map");
    // Hidden even when it was missing: a stale rail miner must not stay on screen.
    if (isVisible == 1 && !quiet) {
        pushRailMiner(*depot, false);
    }
}

void chunk_t::registerModularConveyorConnections(uint64_t connectionId, ConveyorConnectionData* connection) {
    insertLogged(umap_modularConveyorConnections, connectionId, connection,
                 "chunk_t::registerModularConveyorConnections: already in map");
}

void chunk_t::deRegisterModularConveyorConnections(uint64_t connectionId) {
    eraseLogged(umap_modularConveyorConnections, connectionId,
                "chunk_t::deRegisterModularConveyorConnections: missing in map");
}

void chunk_t::setVisible() {
    for (const auto& [segmentId, segment] : map_elevatorSegments) {
        pushElevatorSegment(*segment, 1);
        segment->sendRenderData(true);
    }
    for (MinecartDepotEntity* depot : valuesInIdOrder(umap_depotsWithActiveRailMiner)) {
        pushRailMiner(*depot, true);
    }
    for (BuildableEntity* entity : valuesInIdOrder(umap_buildableEntities)) {
        chunks_sendEntityVisibleEvents(entity, 0);
    }
    for (const auto& [itemId, item] : map_droppedItems) {
        PollingManager::pushDroppedItemEvent(item->id, id, item->itemTemplateId, item->x_fpm, item->y_fpm, item->z_fpm,
                                             static_cast<int32_t>(item->itemCount), 1);
    }
    for (const auto& [critterId, critter] : map_critters) {
        if (critter->managedObject.isAssigned()) {
            continue;
        }
        critter->managedObject = buildingManager->managedRenderingSystem.registerRenderedGO(
            critter->id, critter->templateIndex, critter->templateId);
        critter->renderUpdate();
    }
    isVisible = 1;
}

void chunk_t::setInvisible() {
    for (const auto& [segmentId, segment] : map_elevatorSegments) {
        pushElevatorSegment(*segment, 0);
    }
    for (MinecartDepotEntity* depot : valuesInIdOrder(umap_depotsWithActiveRailMiner)) {
        pushRailMiner(*depot, false);
    }
    for (BuildableEntity* entity : valuesInIdOrder(umap_buildableEntities)) {
        chunks_sendEntityInvisibleEvents(entity, 0);
    }
    for (const auto& [itemId, item] : map_droppedItems) {
        PollingManager::pushDroppedItemEvent(item->id, id, 0, 0, 0, 0, 0, 0);
    }
    for (const auto& [critterId, critter] : map_critters) {
        if (critter->managedObject.isAssigned()) {
            buildingManager->managedRenderingSystem.deRegisterRenderedGO(critter->managedObject);
        }
    }
    isVisible = 0;
}
