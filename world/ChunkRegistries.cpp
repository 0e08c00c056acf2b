// The registries of the objects that stand in a chunk, and the polling events that show
// and hide them when the chunk enters or leaves the managed side's view.
#include <algorithm>
#include <vector>

#include "foundation/IdOrder.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "items/DroppedItem.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"
#include "world/ChunkLightInterface.h"
#include "world/ChunkManager.h"

// While this is null, buildings are not redrawn: clearing a box then leaves its map cells cleared,
// even where another building overlaps them.
BuildingMapSource* buildingMapSource = nullptr;

namespace {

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
    // The result tells the caller whether the key was there, so that it can skip the events that
    // belong to a real removal.
    const auto found = map.find(key);
    if (found == map.end()) {
        logErrorText(message);
        return false;
    }
    map.erase(found);
    return true;
}


// The chunks of a box's four corner columns that are loaded (the same chunk may come more
// than once): boxes are at most 32 blocks wide, so they reach every chunk the box touches.
template <typename Visit>
void forCornerChunksOfBox(const AABB& box, Visit visit) {
    // The last block inside the box, not the first one past it: x = -2 with wx = 4 ends at 1, so
    // the corners fall in the chunks on both sides of 0. Without the -1, a box ending at a chunk
    // border would also reach the neighbour. The sum is unsigned because signed overflow would be
    // undefined.
    const int32_t lastX = static_cast<int32_t>(static_cast<uint32_t>(box.x) + static_cast<uint32_t>(box.wx) - 1u);
    const int32_t lastZ = static_cast<int32_t>(static_cast<uint32_t>(box.z) + static_cast<uint32_t>(box.wz) - 1u);
    for (const auto& [x, z] : {std::pair{box.x, box.z}, std::pair{lastX, box.z}, std::pair{box.x, lastZ},
                               std::pair{lastX, lastZ}}) {
        // A box within one chunk gets here four times with the same chunk, so visit must give the
        // same result when repeated. Corners in chunks that are not loaded are skipped.
        if (chunk_t* chunk = chunks_getChunkByWorldCoords(x, z)) {
            visit(*chunk);
        }
    }
}

// Draws again every building (other than the one leaving) whose box overlaps the box.
void repaintBuildingsOverlapping(const AABB& box, const ChunkResident* leaving) {
    if (buildingMapSource != nullptr) {
        buildingMapSource->redrawOverlapping(box, leaving);
    }
}

}  // namespace

void chunks_addBoxesToMapArray(const AABB& firstBox, const BuildableObjectTemplate* tmpl) {
    if (tmpl == nullptr || !tmpl->shownOnMap) {
        return;
    }
    // The boxes form a chain through next, with firstBox as its head, and each one is painted in
    // the template's single colour.
    for (const AABB* box = &firstBox; box != nullptr; box = box->next) {
        forCornerChunksOfBox(*box, [&](chunk_t& chunk) { chunk.paintEntityColour(*box, tmpl->mapColourIndex); });
    }
}

void chunks_removeBoxesFromMapArray(const AABB& firstBox, const ChunkResident* leaving) {
    // All boxes are cleared before anything is redrawn. Done box by box, clearing a later box
    // could wipe out a neighbour's colour that had just been restored.
    for (const AABB* box = &firstBox; box != nullptr; box = box->next) {
        forCornerChunksOfBox(*box, [&](chunk_t& chunk) { chunk.clearEntityColour(*box); });
    }
    for (const AABB* box = &firstBox; box != nullptr; box = box->next) {
        AABB column;
        // The column spans the full height because the map is flat: a building far above or below
        // the removed box can share its map cells and needs its colour back.
        column.set(box->x, 0, box->z, box->wx, CHUNKSIZE_Y, box->wz);
        repaintBuildingsOverlapping(column, leaving);
    }
}

// Only paints and clears nothing first. A building that crosses a chunk border is redrawn once for
// each loaded chunk it overlaps. The chunk manager must exist by the time this is called.
void chunks_redrawBuildingMaps() {
    for (const auto& [id, chunk] : chunkManager->map_chunks) {
        AABB column;
        column.set(chunk->chunkX * CHUNKSIZE_XZ, 0, chunk->chunkZ * CHUNKSIZE_XZ, CHUNKSIZE_XZ, CHUNKSIZE_Y,
                   CHUNKSIZE_XZ);
        repaintBuildingsOverlapping(column, nullptr);
    }
}

void chunk_t::registerFreightElevator(ChunkResident* entity) {
    // A second registration under the same id silently replaces the pointer, and no event is sent
    // even if the chunk is visible. The minecart track and ore vein miner registries work the same
    // way.
    map_freightElevators.insert_or_assign(entity->chunkResidentId(), entity);
}

void chunk_t::deRegisterFreightElevator(uint64_t entityId) {
    map_freightElevators.erase(entityId);
}

void chunk_t::registerMinecartTracks(ChunkResident* entity) {
    map_minecartTracks.insert_or_assign(entity->chunkResidentId(), entity);
}

void chunk_t::deRegisterMinecartTracks(uint64_t entityId) {
    map_minecartTracks.erase(entityId);
}

void chunk_t::registerOreVeinMiner(ChunkResident* entity) {
    map_oreVeinMiners.insert_or_assign(entity->chunkResidentId(), entity);
}

void chunk_t::deRegisterOreVeinMiner(uint64_t entityId) {
    map_oreVeinMiners.erase(entityId);
}

void chunk_t::registerElevatorSegment(ChunkResident* segment) {
    map_elevatorSegments.insert_or_assign(segment->chunkResidentId(), segment);
    // A segment that joins a hidden chunk is announced later by setVisible, which walks this map.
    if (isVisible == 1) {
        segment->sendVisibleEvents(0);
    }
}

void chunk_t::deRegisterElevatorSegment(uint64_t segmentId) {
    map_elevatorSegments.erase(segmentId);
}

void chunk_t::registerTrainTracks(ChunkResident* track) {
    insertLogged(map_trainTracks, track->chunkResidentId(), track, "chunk_t::registerTrainTracks: already in map");
    if (isVisible == 1) {
        track->sendVisibleEvents(0);
    }
}

void chunk_t::deRegisterTrainTracks(ChunkResident* track) {
    // The erase must come first in the condition: it has to happen in hidden chunks too, and a
    // track that was not registered sends no event.
    if (eraseLogged(map_trainTracks, track->chunkResidentId(), "chunk_t::deRegisterTrainTracks: missing in map") &&
        isVisible == 1) {
        track->sendInvisibleEvents(0);
    }
}

void chunk_t::registerCritter(uint64_t critterId, ChunkResident* critter) {
    // Sends no event, even in a visible chunk; in this registry's code the critter is announced by
    // setVisible and hidden by setInvisible.
    insertLogged(map_critters, critterId, critter, "chunk_t::registerCritter: already in map");
}

void chunk_t::deRegisterCritter(uint64_t critterId) {
    eraseLogged(map_critters, critterId, "chunk_t::deRegisterCritter: missing in map");
}

// Keeps the live part of the vector, from conveyorSegmentsLeftInFront on, in the order of the
// map's ids. The new segment goes in before its successor in the map: with 3, 5 and 9 live, 7 is
// placed in front of 9. The highest id is appended without a search. An id already present changes
// nothing and keeps its old pointer.
void chunk_t::enterConveyorSegment(uint64_t id, ConveyorSegment* segment) {
    const auto [at, entered] = map_conveyorSegments_chunk.emplace(id, segment);
    if (entered) {
        std::vector<ConveyorSegment*>& segments = vec_conveyorSegments_chunk;
        const auto after = std::next(at);
        const auto position = after == map_conveyorSegments_chunk.end()
                                  ? segments.end()
                                  : std::find(segments.begin() + static_cast<ptrdiff_t>(conveyorSegmentsLeftInFront),
                                              segments.end(), after->second);
        segments.insert(position, segment);
    }
}

// Leaving from either end is cheap, and only a segment in the middle needs a search and a shift.
// Entries before conveyorSegmentsLeftInFront have already left, so whoever walks the vector must
// start at that index. An unknown id is ignored.
void chunk_t::leaveConveyorSegment(uint64_t id) {
    const auto found = map_conveyorSegments_chunk.find(id);
    if (found == map_conveyorSegments_chunk.end()) {
        return;
    }
    std::vector<ConveyorSegment*>& segments = vec_conveyorSegments_chunk;
    const auto live = segments.begin() + static_cast<ptrdiff_t>(conveyorSegmentsLeftInFront);
    if (live != segments.end() && *live == found->second) {
        // The ones gone from the front are dropped in one move once they are half the vector.
        ++conveyorSegmentsLeftInFront;
        // With 8 entries, three departures from the front only move the index; the fourth makes 2
        // * 4 >= 8, so the four dead entries go and the index returns to 0. When the last live
        // segment leaves, the test always holds and the vector ends up empty.
        if (2 * conveyorSegmentsLeftInFront >= segments.size()) {
            segments.erase(segments.begin(), segments.begin() + static_cast<ptrdiff_t>(conveyorSegmentsLeftInFront));
            conveyorSegmentsLeftInFront = 0;
        }
    } else if (live != segments.end() && segments.back() == found->second) {
        segments.pop_back();
    } else if (const auto at = std::find(live, segments.end(), found->second); at != segments.end()) {
        segments.erase(at);
    }
    // Erased last because the comparisons above still read the segment pointer through found.
    map_conveyorSegments_chunk.erase(found);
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
    // The key is read through the owner, so the owner must still be alive and answer the same id
    // as at registration.
    eraseLogged(umap_lightInterfaces, lightInterface->owner->lightOwnerId(),
                "deRegisterChunkLightInterface: missing in map");
}

void chunk_t::addLightEmitter(uint32_t blockIdx, uint8_t lightValue) {
    // An emitter already at this block keeps its old value: adding 9 where 5 is stored leaves 5.
    // To change a value, remove the emitter first.
    umap_lightEmitters.emplace(blockIdx, lightValue);
}

void chunk_t::removeLightEmitter(uint32_t blockIdx) {
    umap_lightEmitters.erase(blockIdx);
}

void chunk_t::registerDepotWithActiveRailMiner(ChunkResident* railMiner, bool quiet) {
    insertLogged(umap_depotsWithActiveRailMiner, railMiner->chunkResidentId(), railMiner,
                 "chunk_t::registerDepotWithActiveRailMiner: already in map");
    // quiet holds back only the event; the registry changes either way.
    if (isVisible == 1 && !quiet) {
        railMiner->sendVisibleEvents(0);
    }
}

void chunk_t::deRegisterDepotWithActiveRailMiner(ChunkResident* railMiner, bool quiet) {
    eraseLogged(umap_depotsWithActiveRailMiner, railMiner->chunkResidentId(),
                "chunk_t::deRegisterDepotWithActiveRailMiner: missing in map");
    // Hidden even when it was missing: a stale rail miner must not stay on screen.
    if (isVisible == 1 && !quiet) {
        railMiner->sendInvisibleEvents(0);
    }
}

// Announces the chunk's registered objects without checking whether it was visible already, so a
// second call sends the events again.
void chunk_t::setVisible() {
    // The map is walked directly, so sendVisibleEvents must not deregister the segment it is
    // called on: that would invalidate the iterator.
    for (const auto& [segmentId, segment] : map_elevatorSegments) {
        segment->sendVisibleEvents(0);
    }
    // An unordered map has no dependable order, so its values are taken by id to keep the order of
    // events repeatable.
    for (ChunkResident* railMiner : valuesInIdOrder(umap_depotsWithActiveRailMiner)) {
        railMiner->sendVisibleEvents(0);
    }
    for (ChunkResident* building : valuesInIdOrder(umap_buildableEntities)) {
        building->sendVisibleEvents(0);
    }
    for (const auto& [itemId, item] : map_droppedItems) {
        PollingManager::pushDroppedItemEvent(item->id, id, item->itemTemplateId, item->x_fpm, item->y_fpm, item->z_fpm,
                                             static_cast<int32_t>(item->itemCount), 1);
    }
    for (const auto& [critterId, critter] : map_critters) {
        critter->sendVisibleEvents(0);
    }
    // Set after the loops, so a registration made while they run still sees the previous state.
    isVisible = 1;
}

void chunk_t::setInvisible() {
    for (const auto& [segmentId, segment] : map_elevatorSegments) {
        segment->sendInvisibleEvents(0);
    }
    for (ChunkResident* railMiner : valuesInIdOrder(umap_depotsWithActiveRailMiner)) {
        railMiner->sendInvisibleEvents(0);
    }
    for (ChunkResident* building : valuesInIdOrder(umap_buildableEntities)) {
        building->sendInvisibleEvents(0);
    }
    for (const auto& [itemId, item] : map_droppedItems) {
        // Only the item and chunk ids carry meaning here: template, position and count are zero,
        // and the final 0 stands where setVisible passes 1.
        PollingManager::pushDroppedItemEvent(item->id, id, 0, 0, 0, 0, 0, 0);
    }
    for (const auto& [critterId, critter] : map_critters) {
        critter->sendInvisibleEvents(0);
    }
    isVisible = 0;
}
