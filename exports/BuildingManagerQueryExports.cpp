/*
 * Answers the host's queries about buildings and sets a few simulation options. Apart from the box
 * copy, every export first gets its manager from buildingManagerForExport; if that is null,
 * outputs stay untouched and functions with a result return a fallback. Ids, indexes and addresses
 * from the host are checked before use, and results go back as return values, through output
 * pointers or as copied bytes. The requirement checks and lab queries read live containers and
 * keep no state between calls.
 */
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegmentGraph.h"
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildingRegistry.h"
#include "entities/EntityIdTags.h"
#include "exports/BuildingManagerExports.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "progression/RadioTowerEntity.h"
#include "progression/SuperBuildingEntity.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

// Upper limit on the counters handed out by buildingManager_populateBuildingStats, however large
// the host's array is. constructionCountByCategory must hold at least this many entries.
constexpr size_t BUILDING_STATS_COUNTER_COUNT = 16;
// Finished super buildings are searched for in map_researchLabs, so their templates must carry
// this type code as well.
constexpr int32_t RESEARCH_LAB_TYPE_CODE = 22;
constexpr int32_t SUPER_BUILDING_FINISHED = 4;
constexpr uint8_t RADIO_TOWER_OPERATIONAL = 1;

// Whether a box of a living building's chain starts at the address.
bool isLivingBuildingBox(const void* address) {
    // The address is only compared and never read, so a stale pointer can be tested without
    // touching the memory behind it. The cost grows with the number of registered buildings and
    // their boxes.
    for (const auto& [id, entity] : buildingRegistry) {
        // The first box is embedded in the entity and the others hang off it through next, so a
        // host pointer to a later box matches too.
        for (const AABB* box = &entity->aabb; box != nullptr; box = box->next) {
            if (box == address) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// A return of 1 means the record was filled. With 0 the host's buffer keeps its old contents.
NATIVE_EXPORT uint8_t buildingManager_getBuildableEntityGeneralData(uint64_t entityId, void* record) {
    const char* name = "buildingManager_getBuildableEntityGeneralData";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !outputBufferGiven(name, record)) {
        return 0;
    }
    const BuildableEntity* entity = manager->getEntityById(entityId);
    if (entity == nullptr) {
        return 0;
    }
    // The data is gathered in a local object and then copied bytewise, so the host's buffer needs
    // sizeof(data) bytes but no particular alignment.
    BuildableEntityGeneralData data;
    manager->getBuildableEntityGeneralData(*entity, data);
    std::memcpy(record, &data, sizeof(data));
    return 1;
}

// The whole struct is copied, including next, so the host's copy still points into the living
// building's chain and must not be followed after that building is gone.
NATIVE_EXPORT void buildingManager_populateAABB(const void* source, void* destination) {
    const char* name = "buildingManager_populateAABB";
    if (!pointersGiven(name, {source, destination}, "box")) {
        return;
    }
    // This has to come before the copy: an address that no registered building owns any more is
    // refused instead of being read.
    if (!isLivingBuildingBox(source)) {
        logError("{}: no box of a living building at {}", name, source);
        return;
    }
    std::memcpy(destination, source, sizeof(AABB));
}

NATIVE_EXPORT uint8_t buildingManager_anyResearchLabBuilt() {
    BuildingManager* manager = buildingManagerForExport("buildingManager_anyResearchLabBuilt");
    return manager != nullptr && !manager->map_researchLabs.empty() ? 1 : 0;
}

// If several labs use the same pack, the first one in map order wins. A result of 0 means that no
// lab matched or that there is no manager.
NATIVE_EXPORT uint64_t buildingManager_getLabEntityIdForSciencePackItemTemplateId(uint64_t itemTemplateId) {
    BuildingManager* manager = buildingManagerForExport("buildingManager_getLabEntityIdForSciencePackItemTemplateId");
    if (manager == nullptr) {
        return 0;
    }
    for (const auto& [id, lab] : manager->map_researchLabs) {
        const ItemTemplate* pack = lab->buildableObjectTemplate->typeSpecificData.researchLabData.sciencePackItem;
        // A lab's template may name no science pack at all, so the pointer is tested before its id
        // is read.
        if (pack != nullptr && pack->id == itemTemplateId) {
            return id;
        }
    }
    return 0;
}

// The second argument is ignored. On success the count is overwritten, not added to; on a failed
// check it keeps the host's value.
NATIVE_EXPORT void buildingManager_validateBuildingRequirementTask(uint64_t templateId, uint64_t, int32_t* count) {
    const char* name = "buildingManager_validateBuildingRequirementTask";
    BuildingManager* manager = buildingManagerForExport(name);
    // The template is looked up only when there is a manager, so the single null test below covers
    // both failures.
    const BuildableObjectTemplate* tmpl =
        manager != nullptr ? templateManager_getBuildableObjectTemplate(templateId) : nullptr;
    if (tmpl == nullptr || !pointerGiven(name, count, "count")) {
        return;
    }
    // Such a template has no running index to rely on, so it must be turned away before the index
    // is used as a subscript.
    if (tmpl->isNotIndexed) {
        logError("BuildingManager::validateBuildingRequirementTask: checked for building that has without running "
                 "idx generation.");
        return;
    }
    if (!indexBelow(name, "running index", tmpl->runningIdx_all,
                    static_cast<int64_t>(manager->buildingCountByBotType.size()))) {
        return;
    }
    *count = manager->buildingCountByBotType[static_cast<size_t>(tmpl->runningIdx_all)];
}

// Adds to the host's count instead of replacing it, so the host has to set a start value. With 2
// on entry and three finished matches, it ends at 5.
NATIVE_EXPORT void buildingManager_validateSuperBuildingRequirementTask(uint64_t templateId, uint64_t,
                                                                       int32_t* count) {
    const char* name = "buildingManager_validateSuperBuildingRequirementTask";
    BuildingManager* manager = buildingManagerForExport(name);
    const BuildableObjectTemplate* tmpl =
        manager != nullptr ? templateManager_getBuildableObjectTemplate(templateId) : nullptr;
    if (tmpl == nullptr || tmpl->typeCode != RESEARCH_LAB_TYPE_CODE || !pointerGiven(name, count, "count")) {
        return;
    }
    for (const auto& [id, lab] : manager->map_researchLabs) {
        // The map mixes ordinary labs with super buildings. The cast gives null for an ordinary
        // lab, which is why it is tested before currentState is read.
        const auto* superBuilding = dynamic_cast<const SuperBuildingEntity*>(lab);
        // Templates are matched by address, which relies on each template existing as one shared
        // object.
        if (lab->buildableObjectTemplate == tmpl && superBuilding != nullptr &&
            superBuilding->currentState == SUPER_BUILDING_FINISHED) {
            ++*count;
        }
    }
}

NATIVE_EXPORT uint8_t buildingManager_hasAnyOperationalRadioTower() {
    BuildingManager* manager = buildingManagerForExport("buildingManager_hasAnyOperationalRadioTower");
    if (manager == nullptr) {
        return 0;
    }
    // Entries can be null and are skipped. The static_cast relies on this container holding
    // nothing but radio towers.
    for (BuildableEntityWithLockstepUpdate* tower : manager->simulationContainer<EntityIdTag::RADIO_TOWER>().snapshot()) {
        if (tower != nullptr && static_cast<RadioTowerEntity*>(tower)->state == RADIO_TOWER_OPERATIONAL) {
            return 1;
        }
    }
    return 0;
}

// Reads three consecutive integers as x, y and z. Rejected input and a loader connection both give
// 0, so the host can't tell them apart by the result.
NATIVE_EXPORT uint8_t buildingManager_getConveyorTypeForPosition(const int32_t* position, uint8_t orientation) {
    const char* name = "buildingManager_getConveyorTypeForPosition";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !pointerGiven(name, position, "position")) {
        return 0;
    }
    if (orientation > 3) {
        logError("{}: orientation {} out of range (0 to 3)", name, orientation);
        return 0;
    }
    const Int3 p{position[0], position[1], position[2]};
    // The lookup below uses y + 1, which would overflow at 2147483647, so that height ends here.
    if (p.y >= std::numeric_limits<int32_t>::max()) {
        return 0;
    }
    // A loader one block up that connects to this very position settles the answer as 0. For (4,
    // 10, 7) the block searched is (4, 11, 7), and a loader there counts only if its
    // beltConnectionPos is (4, 10, 7). The tag must be checked before the cast.
    const BuildableEntity* above = manager->quadTree_buildings.findAtBlock(p.x, p.y + 1, p.z);
    if (above != nullptr && entityId_hasTypeTag(above->id, EntityIdTag::LOADER) &&
        static_cast<const LoaderEntity*>(above)->beltConnectionPos == p) {
        return 0;
    }
    return getDesiredFlatConveyorType(p, orientation);
}

// A capacity of 0 allows a null counter array, for hosts that want just the two totals.
NATIVE_EXPORT void buildingManager_populateBuildingStats(uint64_t* buildingCount, uint64_t* buildingPartCount,
                                                         int32_t* counters, uint32_t capacity) {
    const char* name = "buildingManager_populateBuildingStats";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !pointersGiven(name, {buildingCount, buildingPartCount}, "count") ||
        (capacity > 0 && !outputBufferGiven(name, counters))) {
        return;
    }
    *buildingCount = manager->buildingCount();
    *buildingPartCount = manager->map_buildingParts.size();
    // A capacity of 10 copies 10 counters; a capacity of 40 copies 16 and leaves the other 24
    // entries as they were.
    const size_t copied = std::min<size_t>(capacity, BUILDING_STATS_COUNTER_COUNT);
    std::copy_n(manager->constructionCountByCategory.begin(), copied, counters);
}

NATIVE_EXPORT void buildingManager_OnDrawGizmos() {
    if (BuildingManager* manager = buildingManagerForExport("buildingManager_OnDrawGizmos")) {
        for (const auto& system : manager->systemManager.vec_systems) {
            system->onDrawGizmos();
        }
    }
}

NATIVE_EXPORT void buildingManager_OnDrawGizmosSelected(uint64_t entityId) {
    BuildingManager* manager = buildingManagerForExport("buildingManager_OnDrawGizmosSelected");
    if (BuildableEntity* entity = manager != nullptr ? manager->getEntityById(entityId) : nullptr) {
        entity->onDrawGizmosSelected();
    }
}

// The manager serves only as a presence test here. The value itself is kept in the global
// conveyorSegmentGraph, which must exist as well.
NATIVE_EXPORT void buildingManager_setNumberOfSegmentsToMergePerTick(int32_t count) {
    const char* name = "buildingManager_setNumberOfSegmentsToMergePerTick";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || conveyorSegmentGraph == nullptr) {
        return;
    }
    logInfo("Setting number of segments to merge per tick to: {}", count);
    conveyorSegmentGraph->numberOfSegmentsToMergePerTick = count;
}

// Only exactly 1 switches the option on; any other value, such as 2, switches it off.
NATIVE_EXPORT void buildingManager_setAutoResearchState(uint8_t enabled) {
    if (BuildingManager* manager = buildingManagerForExport("buildingManager_setAutoResearchState")) {
        manager->isAutoResearchEnabled = enabled == 1 ? 1 : 0;
    }
}

NATIVE_EXPORT void buildingManager_setCheapModularBuildingsState(uint8_t enabled) {
    if (BuildingManager* manager = buildingManagerForExport("buildingManager_setCheapModularBuildingsState")) {
        manager->cheapModularBuildings = enabled == 1 ? 1 : 0;
    }
}

NATIVE_EXPORT uint8_t buildingManager_getAutoResearchState() {
    BuildingManager* manager = buildingManagerForExport("buildingManager_getAutoResearchState");
    return manager != nullptr && manager->isAutoResearchEnabled == 1 ? 1 : 0;
}

NATIVE_EXPORT uint8_t buildingManager_getCheapModularBuildingsState() {
    BuildingManager* manager = buildingManagerForExport("buildingManager_getCheapModularBuildingsState");
    return manager != nullptr && manager->cheapModularBuildings == 1 ? 1 : 0;
}

NATIVE_EXPORT void buildingManager_validateBuildableEntityMap(int32_t markerId) {
    if (BuildingManager* manager = buildingManagerForExport("buildingManager_validateBuildableEntityMap")) {
        manager->validateBuildableEntityMap(markerId);
    }
}

// Without a manager the answer is 256, not 0. The spelling belongs to the exported name, so
// correcting it would break a caller that looks the function up by name.
NATIVE_EXPORT int32_t buildingManager_getCharacterSpawnHeigthForXZ(int32_t x, int32_t z) {
    BuildingManager* manager = buildingManagerForExport("buildingManager_getCharacterSpawnHeigthForXZ");
    return manager != nullptr ? manager->getCharacterSpawnHeightForXZ(x, z) : 256;
}
