/*
 * Turns the host's flat description of a building into a template held by the template manager.
 * Registration copies the values into a new template and hands it over; the other calls then find
 * it by id and append boxes, loader positions, light emitters, walkway records or buffer map
 * entries one at a time. Registration therefore has to come first, and list entries keep the order
 * of the calls. Pointers are tested before they are read, and a call with a null pointer or an
 * unknown id adds nothing.
 */
#include "exports/TemplateBuildableObjectExports.h"

#include <cstring>

#include "exports/ExportChecks.h"
#include "exports/TemplateExportSupport.h"

namespace {

// Shared body of the two walkway exports, which differ only in the list they fill:
// adjacentOverride selects vec_adjacentWalkwayOverrides, otherwise the record goes to
// vec_intraBuildingWalkwayData. exportName is the calling export's name, so that messages point to
// it and not to this helper.
void addWalkwayRecord(const char* exportName, bool adjacentOverride, uint64_t id, int32_t value,
                      const int32_t* position, int32_t flags, int32_t flags2) {
    if (!pointerGiven(exportName, position, "position")) {
        return;
    }
    BuildableObjectTemplate* bot =
        findRegistered(exportName, &TemplateManager::umap_buildableObjectTemplates, id);
    if (bot == nullptr) {
        return;
    }
    // Only the low byte of each flag word is kept, so 0x102 is stored as 2 and -1 as 255.
    WalkwayRecord record{value, hostInt3(position), static_cast<uint8_t>(flags & 0xFF),
                         static_cast<uint8_t>(flags2 & 0xFF)};
    (adjacentOverride ? bot->vec_adjacentWalkwayOverrides : bot->vec_intraBuildingWalkwayData).push_back(record);
}

}  // namespace

// The parameters have to match the host's declaration position by position, as neighbours of the
// same type can be swapped without a compile error.
NATIVE_EXPORT void templateManager_registerBuildableObjectTemplate(
    uint64_t id, const char* identifier, uint64_t secondaryId, const char* name, uint64_t itemTemplateId,
    int32_t typeCode, int32_t simulationType, uint8_t sleepStateMask, HostBool startsAwake, const int32_t* size,
    HostBool needsFoundation, HostBool meshingFlag, int32_t foundationSide, HostBool isSuperBuilding,
    HostBool destructibleByDynamite, HostBool leavesDebris, HostBool canBeRotatedAroundXAxis, int32_t powerRole,
    int64_t energyDemand_kjPerTick_fpm, HostBool hasEnergyGridManager, int32_t producerPriorityIdx,
    HostBool hasPoleGridManager, int32_t powerLineRange, const int32_t* poleConnectionOffset,
    int32_t maxPowerLineConnections, int32_t reservedPowerLineConnections, uint32_t poleCategory,
    uint32_t poleAcceptedCategories, uint32_t loaderInterfaceByte, HostBool supportsPipeLoaders,
    HostBool hasFuelManagerSolid, int32_t loaderHeight, HostBool hasLightInterface,
    HostBool hasIntraBuildingWalkways, HostBool shownOnMap, uint8_t mapColourIndex, HostBool isNotIndexed,
    int32_t runningIdx_all, int32_t runningTypeIdx_energyProducer, int32_t transformerIdx,
    HostBool hasAdjacentWalkwayOverrides, int32_t powerType, uint8_t colorRed, uint8_t colorGreen, uint8_t colorBlue,
    int32_t trackingId) {
    const char* where = "templateManager_registerBuildableObjectTemplate";
    TemplateManager* registry = templateManagerForExport(where);
    // Nothing is allocated until the manager and both arrays are known to be present, so a failed
    // call leaves no half-filled template behind.
    if (registry == nullptr || !pointerGiven(where, size, "size") ||
        !pointerGiven(where, poleConnectionOffset, "pole connection offset")) {
        return;
    }
    auto bot = newTemplate<BuildableObjectTemplate>(id, identifier, secondaryId, name);
    bot->typeCode = typeCode;
    bot->simulationType = simulationType;
    bot->sleepStateMask = sleepStateMask;
    bot->startsAwake = hostBool(startsAwake);
    bot->size = hostInt3(size);
    bot->needsFoundation = hostBool(needsFoundation);
    bot->meshingFlag = hostBool(meshingFlag);
    bot->foundationSide = foundationSide;
    // The host sends one side for both purposes, so the connector side follows the foundation
    // side: 3 gives 3 in both fields.
    bot->energyGridConnectorSide = foundationSide;
    bot->isSuperBuilding = hostBool(isSuperBuilding);
    bot->destructibleByDynamite = hostBool(destructibleByDynamite);
    bot->leavesDebris = hostBool(leavesDebris);
    bot->canBeRotatedAroundXAxis = hostBool(canBeRotatedAroundXAxis);
    bot->powerRole = powerRole;
    bot->energyDemand_kjPerTick_fpm = energyDemand_kjPerTick_fpm;
    bot->hasEnergyGridManager = hostBool(hasEnergyGridManager);
    bot->producerPriorityIdx = producerPriorityIdx;
    bot->hasPoleGridManager = hostBool(hasPoleGridManager);
    bot->powerLineRange = powerLineRange;
    bot->poleConnectionOffset = hostInt3(poleConnectionOffset);
    bot->maxPowerLineConnections = maxPowerLineConnections;
    bot->reservedPowerLineConnections = reservedPowerLineConnections;
    bot->poleCategory = poleCategory;
    bot->poleAcceptedCategories = poleAcceptedCategories;
    // The one inverted host boolean: a zero byte means the building has a loader interface.
    bot->hasLoaderInterface = (loaderInterfaceByte & 0xFFu) == 0;
    bot->hasFuelManagerSolid = hostBool(hasFuelManagerSolid);
    bot->loaderHeight = loaderHeight;
    bot->hasLightInterface = hostBool(hasLightInterface);
    bot->hasIntraBuildingWalkways = hostBool(hasIntraBuildingWalkways);
    bot->shownOnMap = hostBool(shownOnMap);
    bot->mapColourIndex = mapColourIndex;
    bot->isNotIndexed = hostBool(isNotIndexed);
    bot->runningIdx_all = runningIdx_all;
    bot->_runningTypeIdx_energyProducer = runningTypeIdx_energyProducer;
    bot->transformerIdx = transformerIdx;
    bot->hasAdjacentWalkwayOverrides = hostBool(hasAdjacentWalkwayOverrides);
    bot->powerType = powerType;
    bot->defaultObjectColor = {colorRed, colorGreen, colorBlue};
    bot->trackingId = trackingId;
    // itemTemplateId and supportsPipeLoaders are not stored above; the manager receives them with
    // the filled template. bot must not be used after the move.
    registry->registerBuildableObjectTemplate(std::move(bot), itemTemplateId, hostBool(supportsPipeLoaders));
}

// box holds two triples in a row: {0, 0, 0, 2, 1, 3} is stored as {0, 0, 0} and {2, 1, 3}. The
// pointer test covers null only, so the host has to supply all six ints.
NATIVE_EXPORT void templateManager_bot_registerAdditionalAABB(uint64_t id, const int32_t* box) {
    const char* where = "templateManager_bot_registerAdditionalAABB";
    if (!pointerGiven(where, box, "box")) {
        return;
    }
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        bot->vec_additionalAABBs.push_back({hostInt3(box), hostInt3(box + 3)});
    }
}

// Appends one position per call; a repeated position is stored again.
NATIVE_EXPORT void templateManager_bot_registerBlockedLoaderPosition(uint64_t id, const int32_t* position) {
    const char* where = "templateManager_bot_registerBlockedLoaderPosition";
    if (!pointerGiven(where, position, "position")) {
        return;
    }
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        bot->vec_blockedLoaderPositions.push_back(hostInt3(position));
    }
}

// emitter is raw bytes, and the host has to supply at least sizeof(LightEmitter) of them in that
// type's layout.
NATIVE_EXPORT void templateManager_bot_registerLightEmitter(uint64_t id, const uint8_t* emitter) {
    const char* where = "templateManager_bot_registerLightEmitter";
    if (!pointerGiven(where, emitter, "light emitter")) {
        return;
    }
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        LightEmitter record;
        // Copied instead of cast, because a byte pointer need not have the alignment LightEmitter
        // requires. Changing that type's members changes the format expected from the host.
        std::memcpy(&record, emitter, sizeof(record));
        bot->vec_lightEmitters.push_back(record);
    }
}

NATIVE_EXPORT void templateManager_bot_registerIntraBuildingWalkwayData(uint64_t id, int32_t value,
                                                                        const int32_t* position, int32_t flags,
                                                                        int32_t flags2) {
    // false selects the building's own walkway list.
    addWalkwayRecord("templateManager_bot_registerIntraBuildingWalkwayData", false, id, value, position, flags,
                     flags2);
}

NATIVE_EXPORT void templateManager_bot_registerAdjacentWalkwayOverrides(uint64_t id, int32_t value,
                                                                        const int32_t* position, int32_t flags,
                                                                        int32_t flags2) {
    // true selects the adjacent-override list; position and flags are treated alike in both cases.
    addWalkwayRecord("templateManager_bot_registerAdjacentWalkwayOverrides", true, id, value, position, flags,
                     flags2);
}

// An entry's index is the number of earlier successful calls for this building: the third fills
// index 2, so entries must arrive in index order.
NATIVE_EXPORT void templateManager_bot_addItemBufferMapEntry(uint64_t id, int32_t entry) {
    const char* where = "templateManager_bot_addItemBufferMapEntry";
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        // Cut to one byte: 300 is stored as 44.
        bot->vec_itemBufferMap.push_back(static_cast<uint8_t>(entry & 0xFF));
    }
}

// Leaves the change to the manager, which gets the category mask and element id as given.
NATIVE_EXPORT void templateManager_bot_enableFuelManagerElemental(uint64_t id, uint8_t fuelCategoryMask,
                                                                  uint64_t elementId) {
    const char* where = "templateManager_bot_enableFuelManagerElemental";
    if (auto* bot = findRegistered(where, &TemplateManager::umap_buildableObjectTemplates, id)) {
        templateManager->enableFuelManagerElemental(*bot, fuelCategoryMask, elementId);
    }
}

// Has nothing to finish: registration hands over a filled template, and the calls above work on
// the registered one directly.
NATIVE_EXPORT void templateManager_finalizeBuildableObjectTemplate(uint64_t /*id*/) {}
