/*
 * Moves the building manager's state between the running game and a section record. Saving sorts
 * the buildings by the tag of their ids, lets each kind's record ops turn them into records, then
 * copies belts, elevators, flags and counters. Loading runs in stages: areas and belt data,
 * buildings kind by kind, a finalize pass over them, and last the links, sites and counters that
 * build on the earlier stages. The stages share a map from building id to record; it holds plain
 * pointers into the section, whose records must stay in place until the load ends.
 */
#include "savegame/BuildingSection.h"

#include <algorithm>
#include <unordered_map>

#include "belts/AssemblyLineSystem.h"
#include "belts/ConveyorConnectionManager.h"
#include "belts/ConveyorSegment.h"
#include "belts/ConveyorSegmentGraph.h"
#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/BuildableEntity.h"
#include "entities/EntityFactory.h"
#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "power/EnergySystemManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "transport/ElevatorSegment.h"

namespace {

// The arrays of one part of the section, each at its kind's place.
std::vector<BuildingRecordList> sectionLists(SectionPart part) {
    std::vector<BuildingRecordList> lists;
    for (const KindProcs* kind : kindList.rows) {
        const SectionKey& key = kind->sectionKey;
        if (key.key != nullptr && key.part == part) {
            // Places count from 1 and the rows may come in any order, so the vector grows to the
            // highest place met: place 3 first makes three entries and fills index 2, then place 1
            // keeps the size and fills index 0. The places of a part must leave no gap, because an
            // unfilled entry would keep a null kind, which classList and the section's visitors
            // dereference.
            lists.resize(std::max<size_t>(lists.size(), key.place));
            lists[key.place - 1].kind = kind;
        }
    }
    return lists;
}

}  // namespace

// The lists exist with their kinds set before anything is read or filled: the reader takes the
// record ops from list.kind, and a kind absent from the document simply keeps an empty list.
BuildingManagerData::BuildingManagerData() : classLists(sectionLists(SectionPart::MAIN)) {}

BuildingManagerExtraData::BuildingManagerExtraData() : classLists(sectionLists(SectionPart::EXTRA)) {}

// Searches the main lists before those of extraData02. The pointer aims into one of the section's
// vectors and is valid only while that vector is not resized.
BuildingRecordList* BuildingManagerData::classList(std::string_view key) {
    for (BuildingRecordList& list : classLists) {
        if (key == list.kind->sectionKey.key) {
            return &list;
        }
    }
    for (BuildingRecordList& list : extraData02.classLists) {
        if (key == list.kind->sectionKey.key) {
            return &list;
        }
    }
    return nullptr;
}

namespace {

// Pointers to the section's own lists, main before extra, so that callers can fill or reorder them
// without moving the records the lists own.
std::vector<BuildingRecordList*> allClassLists(BuildingManagerData& section) {
    std::vector<BuildingRecordList*> lists;
    for (BuildingRecordList& list : section.classLists) {
        lists.push_back(&list);
    }
    for (BuildingRecordList& list : section.extraData02.classLists) {
        lists.push_back(&list);
    }
    return lists;
}

// --- saving ---

void logCorruptEntries(const BuildingManager& manager) {
    // Only reports: a mismatched entry is still saved, and populateClassArrays groups it by the
    // entity's own id, not by the map key.
    for (const auto& [key, entity] : manager.map_buildableEntities) {
        if (key != entity->id) {
            logError("Entity is corrupt: id = {}, entityId = {}, identifier = {}", key, entity->id,
                     entity->identifier());
        }
    }
}

// Works by elimination: the buildings of both maps go into buckets by id tag, each list with
// record ops empties the bucket of its kind, and whatever remains at the end was not saved.
void populateClassArrays(BuildingManager& manager, BuildingManagerData& section) {
    // Indexed directly by tag, so entityIdTag and the kinds' typeTag must stay within 0 to 255.
    std::array<std::vector<BuildableEntity*>, 256> byTag;
    for (const auto* map : {&manager.map_buildingParts, &manager.map_buildableEntities}) {
        for (const auto& [id, entity] : *map) {
            byTag[entityIdTag(entity->id)].push_back(entity);
        }
    }
    // A kind without a section key is saved inside another's records (elevator stations
    // inside their segments).
    for (const KindProcs* kind : kindList.rows) {
        if (kind->sectionKey.key == nullptr) {
            // Emptied before the lists are filled, so that the closing check does not report these
            // buildings as unhandled.
            byTag[kind->building.typeTag].clear();
        }
    }
    for (BuildingRecordList* list : allClassLists(section)) {
        const RecordOps* ops = list->kind->record;
        std::vector<BuildableEntity*>& buildings = byTag[list->kind->building.typeTag];
        // The bucket is left as it is, which makes the last loop report this tag if such buildings
        // exist; the list itself stays empty.
        if (ops == nullptr) {
            continue;
        }
        list->records.reserve(buildings.size());
        for (BuildableEntity* entity : buildings) {
            list->records.push_back(ops->fill(*entity));
        }
        buildings.clear();
    }
    for (size_t tag = 0; tag < byTag.size(); ++tag) {
        // One error per tag, however many buildings are left in its bucket.
        if (!byTag[tag].empty()) {
            logError("Unhandled serialization for entity type: {}", tag);
        }
    }
}

// --- loading ---

// One warning per key whose records a load does not restore yet.
void warnOfSkippedRecords(const char* key, uint32_t count) {
    if (count > 0) {
        logWarning("BuildingManager::initFromSavegame: {} records of \"{}\" skipped: they are not restored from "
                   "savegames yet",
                   count, key);
    }
}

// A refused area is logged and the rest still load. Both checks come before acquireReservedArea,
// so a refused record never takes an area from the manager.
void loadReservedAreas(BuildingManager& manager, const std::vector<ReservedAreaData>& records) {
    for (const ReservedAreaData& record : records) {
        const AABBData& box = record.aabbData;
        const auto fits = [](int32_t position, int32_t size) {
            // The sum is taken in 64 bits because a 32-bit one could overflow before the
            // comparison. At position 2147483000 a size of 647 just reaches INT32_MAX and fits,
            // while 648 is refused. A size of 0 passes, a negative one does not.
            return size >= 0 && static_cast<int64_t>(position) + size <= INT32_MAX;
        };
        if (!fits(box.x0, box.wx) || !fits(box.y0, box.wy) || !fits(box.z0, box.wz)) {
            logError("BuildingManager::initFromSavegame: reserved area {} lies beyond the block range", record.id);
            continue;
        }
        if (manager.map_reservedAreas.count(record.id) != 0) {
            logError("BuildingManager::initFromSavegame: reserved area {} saved twice", record.id);
            continue;
        }
        ReservedArea* area = manager.acquireReservedArea();
        area->id = record.id;
        area->aabb.set(box.x0, box.y0, box.z0, box.wx, box.wy, box.wz);
        area->aabb.next = nullptr;
        manager.insertReservedArea(area);
    }
}

// The arrays in the order of their kinds' load ranks.
std::vector<BuildingRecordList*> listsInLoadOrder(BuildingManagerData& section) {
    std::vector<BuildingRecordList*> lists = allClassLists(section);
    // Only the pointers are sorted, so the section keeps its document order. std::sort is not
    // stable: kinds that depend on each other need different ranks, since equal ranks may come out
    // either way round.
    std::sort(lists.begin(), lists.end(), [](const BuildingRecordList* a, const BuildingRecordList* b) {
        return a->kind->loadRank < b->kind->loadRank;
    });
    return lists;
}

// The elevator segments, each with its stations, whose records join those the finalize
// pass reads.
void restoreElevatorSegments(const std::vector<ElevatorSegmentData>& records,
                             std::unordered_map<uint64_t, const BuildableEntityData*>& loaded) {
    for (const ElevatorSegmentData& record : records) {
        // A null result skips the segment together with its stations; the other segments go on.
        const ElevatorSegment* segment = ElevatorSegment::restoreFromSavegame(record);
        if (segment == nullptr) {
            continue;
        }
        for (const ElevatorStationEntityData& station : record.vec_stations) {
            // Only stations the restored segment holds are entered. The stored pointer aims into
            // the record's own vec_stations, so the records must outlive the finalize pass.
            if (segment->map_stationsById.count(station.id) != 0) {
                loaded.emplace(station.id, &station);
            }
        }
    }
}

// The kinds in load order; the elevator segments once the kind of their shafts' structures
// is restored, before any later kind.
void createBuildings(const std::vector<BuildingRecordList*>& lists, const std::vector<ElevatorSegmentData>& segments,
                     std::unordered_map<uint64_t, const BuildableEntityData*>& loaded) {
    // The kind list must have a row of this type code, since its load rank decides when the
    // segments are restored.
    const KindProcs* structures = kindList.ofTypeCode(BuildableTypeCode::MANAGED_GENERIC);
    bool segmentsRestored = false;
    for (BuildingRecordList* list : lists) {
        const KindProcs& kind = *list->kind;
        // The first list ranked above the structures triggers this, even an empty one. With the
        // structures at rank 5 and lists at 3, 5 and 8, the segments are restored after 5 and
        // before 8.
        if (!segmentsRestored && kind.loadRank > structures->loadRank) {
            restoreElevatorSegments(segments, loaded);
            segmentsRestored = true;
        }
        warnOfSkippedRecords(kind.sectionKey.key, list->skippedCount);
        // For a kind without record ops the reader leaves records empty and only counts them, so
        // kind.record is not used in that case.
        for (const auto& record : list->records) {
            if (!kind.record->accepts(*record)) {
                continue;
            }
            BuildableEntity* entity = EntityFactory::createEntityFromSavegame(*record, kind.typeCode, kind.sectionKey.key);
            // A record that yields no building gets no entry, and the loop goes on. emplace keeps
            // the first record should an id come twice.
            if (entity != nullptr) {
                loaded.emplace(entity->id, record.get());
            }
        }
    }
    // Reached when no list ranks above the structures, so the segments are restored exactly once
    // either way.
    if (!segmentsRestored) {
        restoreElevatorSegments(segments, loaded);
    }
}

void finalizeBuildings(BuildingManager& manager,
                       const std::unordered_map<uint64_t, const BuildableEntityData*>& loaded) {
    for (const auto& [id, entity] : manager.map_buildableEntities) {
        const auto record = loaded.find(id);
        // A building without a record is logged, yet its components are still finalized; only the
        // belt and fluid steps below, which read the record, are left out.
        if (record == loaded.end()) {
            logError("getTempSavegameLoadDataForEntity: missing data!");
        }
        entity->finalizeSavegameLoad_components(0, 0, 0);
        // Belt connection points take their belts from the record: no neighbour is placed on
        // a load to make them look again.
        if (record != loaded.end() && entity->buildableObjectTemplate->hasConveyorConnectionManager && entity->ccm) {
            entity->ccm->finalizeSavegameLoad(*record->second);
        }
        // Fluid links and IO connections name other buildings: restored once all exist.
        if (record != loaded.end() && entity->buildableObjectTemplate->hasFluidBoxManager && entity->fbm) {
            entity->fbm->finalizeSavegameLoad(*record->second);
        }
    }
}

// Links named in the records, kind by kind in load order.
void runAfterLoad(const std::vector<BuildingRecordList*>& lists) {
    for (const BuildingRecordList* list : lists) {
        if (list->kind->afterLoad != nullptr) {
            // The whole array is handed over, including records that created no building, so an
            // afterLoad must cope with ids the game does not have.
            list->kind->afterLoad(*list->kind, list->records);
        }
    }
}

void loadConstructionSites(BuildingManager& manager, const std::vector<uint64_t>& ids) {
    for (const uint64_t id : ids) {
        // dynamic_cast gives null for a null pointer as well as for an entity of another class, so
        // the one check below covers both.
        auto* site = dynamic_cast<ModularEntityBase*>(manager.getEntityById(id));
        // A site the load does not have would stay in the map as null for every later user.
        if (site == nullptr) {
            logError("BuildingManager::initFromSavegame: construction site {} not found", id);
            continue;
        }
        manager.map_activeConstructionSites.insert_or_assign(id, site);
    }
}

void loadAnalytics(BuildingManager& manager, const std::vector<int32_t>& counters) {
    // Handles a saved array of any length: surplus counters are dropped, and categories beyond a
    // short array keep the count they had.
    const size_t copied = std::min(counters.size(), manager.constructionCountByCategory.size());
    std::copy_n(counters.begin(), copied, manager.constructionCountByCategory.begin());
    for (size_t i = 0; i < manager.constructionCountByCategory.size(); ++i) {
        // The registration count is a lower bound: 3 saved with 5 registered gives 5, while 9
        // saved with 5 registered stays 9.
        manager.constructionCountByCategory[i] =
            std::max(manager.constructionCountByCategory[i], manager.registrationCountByCategory[i]);
    }
}

}  // namespace

// Expects a fresh section: areas, segments, items and construction sites are appended, so filling
// the same section twice would double them.
void populateBuildingManagerSection(BuildingManager& manager, BuildingManagerData& section) {
    section.vec_reservedAreas.reserve(manager.map_reservedAreas.size());
    for (const auto& [id, area] : manager.map_reservedAreas) {
        section.vec_reservedAreas.push_back({id, area->aabb.toData()});
    }
    if (extraConsistencyChecks) {
        logCorruptEntries(manager);
    }
    populateClassArrays(manager, section);
    // In id order: a save of the same game is the same document.
    section.vec_conveyorSegments.reserve(conveyorSegmentGraph->map_conveyorSegments.size());
    for (const auto& [id, segment] : conveyorSegmentGraph->map_conveyorSegments) {
        section.vec_conveyorSegments.push_back(segment->toSavegame());
    }
    section.vec_conveyorSegmentIds_markedForMerge = conveyorSegmentGraph->conveyorSegmentMergeQueueIds();
    section.vec_assemblyLineItems.reserve(assemblyLineSystem->map_assemblyLineItems.size());
    for (const auto& [id, item] : assemblyLineSystem->map_assemblyLineItems) {
        section.vec_assemblyLineItems.push_back(item->toSavegame());
    }
    section.vec_assemblyLineSegments.reserve(assemblyLineSystem->map_assemblyLineSegments.size());
    for (const auto& [id, segment] : assemblyLineSystem->map_assemblyLineSegments) {
        section.vec_assemblyLineSegments.push_back(segment->toSavegame());
    }
    // Sized first because each segment writes into its slot in place; segmentIdx advances with the
    // map, so the slots follow the map's order.
    section.vec_elevatorSegments.resize(manager.map_elevatorSegments.size());
    size_t segmentIdx = 0;
    for (const auto& [id, segment] : manager.map_elevatorSegments) {
        segment->toSavegame(section.vec_elevatorSegments[segmentIdx++]);
    }
    section.droneMiner_pathfindingCallsPerFrame = manager.droneMiner_pathfindingCallsPerFrame;
    BuildingManagerExtraData& extra = section.extraData02;
    // The manager's flags are numbers and the record's are bools: a value of 2 would be saved as
    // true and come back as 1.
    extra.isAutoResearchEnabled = manager.isAutoResearchEnabled != 0;
    extra.cheapModularBuildings = manager.cheapModularBuildings != 0;
    extra.analyticsData.vec_trackingIdCountArray.assign(manager.constructionCountByCategory.begin(),
                                                        manager.constructionCountByCategory.end());
    for (const auto& [id, site] : manager.map_activeConstructionSites) {
        extra.vec_constructionSites.push_back(id);
    }
}

void loadBuildingManagerSection(BuildingManager& manager, BuildingManagerData& section) {
    // Lines left from an earlier load are not this one's to attach: forgotten here, they
    // stay registered until the game ends.
    if (energySystemManager != nullptr && !energySystemManager->_map_savegameLoad_powerLineDataByPowerlineId.empty()) {
        logWarning(
            "BuildingManager.initFromSavegame: energySystemManager->_map_savegameLoad_powerLineDataByPowerlineId not "
            "empty!");
        energySystemManager->_map_savegameLoad_powerLineDataByPowerlineId.clear();
    }
    loadReservedAreas(manager, section.vec_reservedAreas);
    restoreConveyorSegments(section.vec_conveyorSegments);
    // The item array is read twice: first to create the items, then, once the segments have been
    // restored too, to set the items' parents.
    assemblyLineSystem->restoreItems(section.vec_assemblyLineItems);
    assemblyLineSystem->restoreSegments(section.vec_assemblyLineSegments);
    assemblyLineSystem->restoreItemParents(section.vec_assemblyLineItems);
    const std::vector<BuildingRecordList*> lists = listsInLoadOrder(section);
    std::unordered_map<uint64_t, const BuildableEntityData*> loaded;
    createBuildings(lists, section.vec_elevatorSegments, loaded);
    finalizeBuildings(manager, loaded);
    if (energySystemManager != nullptr) {
        energySystemManager->finalizePowerLinesLoad();
    }
    // The segment records are used a second time here, for links that wait until the buildings
    // have been created and finalized.
    assemblyLineSystem->restoreSegmentLinks(section.vec_assemblyLineSegments);
    runAfterLoad(lists);
    dissolveConveyorSegmentsWithMissingPieces();
    // Follows the dissolving of incomplete segments, so the queue is loaded against the segments
    // that remain.
    conveyorSegmentGraph->loadConveyorSegmentMergeQueue(section.vec_conveyorSegmentIds_markedForMerge);
    manager.droneMiner_pathfindingCallsPerFrame = section.droneMiner_pathfindingCallsPerFrame;
    const BuildingManagerExtraData& extra = section.extraData02;
    manager.isAutoResearchEnabled = extra.isAutoResearchEnabled ? 1 : 0;
    manager.cheapModularBuildings = extra.cheapModularBuildings ? 1 : 0;
    // Sites are looked up among the buildings by id, so this must come after createBuildings.
    loadConstructionSites(manager, extra.vec_constructionSites);
    // Also placed after the buildings, so the registration counts used as a lower bound are those
    // that stand once the buildings are in.
    loadAnalytics(manager, extra.analyticsData.vec_trackingIdCountArray);
}
