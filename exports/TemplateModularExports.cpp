// Modular buildings and the templates of the building components.
#include "exports/ExportChecks.h"
#include "exports/TemplateExportSupport.h"
#include "exports/TemplateModularExports.h"

// Marks a registered building as modular and fills in the single-valued part of its modular data.
// Calling it again overwrites those values but leaves the cost and rubble lists alone, so these
// may be filled before or after this call.
NATIVE_EXPORT void templateManager_setAsModularBuilding(uint64_t id, int32_t modularKind,
                                                        const int32_t* attachProbeOffset, int32_t moduleItemCount,
                                                        int32_t objectKind, HostBool requiresPowerModule) {
    // Tested ahead of the lookup, so a null offset leaves the building entirely unchanged,
    // including its modular mark. The label from __func__ follows the export's name by itself.
    if (!pointerGiven(__func__, attachProbeOffset, "attach probe offset")) {
        return;
    }
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // Has to be a reference: the assignments below would otherwise change a copy and not the
        // building's own data.
        ModularBuildingData& modular = bot->typeSpecificData.modularBuildingData;
        bot->isModularBuilding = true;
        modular.modularKind = modularKind;
        modular.attachProbeOffset = hostInt3(attachProbeOffset);
        modular.moduleItemCount = moduleItemCount;
        modular.objectKind = objectKind;
        modular.requiresPowerModule = hostBool(requiresPowerModule);
    }
}

// First of three steps. The index answered here is what the host passes as nodeIdx when it adds
// entries to the node and when it places them.
NATIVE_EXPORT uint32_t templateManager_registerModularBuildingConnectionNode(uint64_t id) {
    BuildableObjectTemplate* bot = findBuilding(__func__, id);
    return bot == nullptr ? NO_TEMPLATE_INDEX : templateManager->addModularConnectionNode(*bot);
}

NATIVE_EXPORT uint32_t templateManager_registerModularConnectionNodeData(uint64_t id, uint32_t nodeIdx,
                                                                         uint64_t moduleTemplateId) {
    BuildableObjectTemplate* bot = findBuilding(__func__, id);
    // Second step: a node index goes in and the index of the new entry comes out, which the
    // position call takes as entryIdx together with the same nodeIdx.
    return bot == nullptr ? NO_TEMPLATE_INDEX
                          : templateManager->addModularConnectionNodeEntry(*bot, nodeIdx, moduleTemplateId);
}

NATIVE_EXPORT uint32_t templateManager_registerModularConnectionNodeData_PositionData(uint64_t id, uint32_t nodeIdx,
                                                                                      uint32_t entryIdx,
                                                                                      const int32_t* position,
                                                                                      uint32_t rotation) {
    if (!pointerGiven(__func__, position, "position")) {
        // The rotation comes back on failure just as on success: a rotation of 3 with a null
        // position still answers 3. The host therefore cannot read the outcome from the result.
        return rotation;
    }
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // Third step, which needs both indices from the earlier calls; the position is copied by
        // value, so the host's array is not kept.
        templateManager->setModularConnectionNodeEntryPosition(*bot, nodeIdx, entryIdx, hostInt3(position), rotation);
    }
    return rotation;
}

NATIVE_EXPORT void templateManager_registerModularBuildingLimit(uint64_t id, uint64_t moduleTemplateId,
                                                                int32_t minCount, int32_t maxCount) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // Takes one module template with its two bounds per call, minimum before maximum.
        templateManager->addModularBuildingLimit(*bot, moduleTemplateId, minCount, maxCount);
    }
}

// Costs and rubble name their items by id; post-processing resolves them.
NATIVE_EXPORT void templateManager_registerModularItemCost(uint64_t id, uint64_t itemId, int32_t count) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // The null pointer is the slot for the resolved item, so this has to run before
        // post-processing. Entries are not merged: a count of 5 and then 3 for the same item gives
        // two entries, not one of 8.
        bot->typeSpecificData.modularBuildingData.vec_itemCosts.push_back({itemId, nullptr, count});
    }
}

NATIVE_EXPORT void templateManager_registerModularDemolishRubble(uint64_t id, uint64_t itemId, int32_t count) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // Same entry layout as the item costs but a separate list, so an item may appear in both
        // with different counts.
        bot->typeSpecificData.modularBuildingData.vec_demolishRubble.push_back({itemId, nullptr, count});
    }
}

NATIVE_EXPORT void templateManager_enableComponent_ConveyorConnectionManager(uint64_t id) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // Sets the mark and nothing else. The call that registers a connection does not look at it
        // here, so enabling the component and adding its connections are separate duties of the
        // host.
        bot->hasConveyorConnectionManager = true;
    }
}

NATIVE_EXPORT void templateManager_component_ConveyorConnectionManager_registerConnection(uint64_t id,
                                                                                          const int32_t* pointA,
                                                                                          const int32_t* pointB,
                                                                                          HostBool isInput) {
    // Both points are checked before the building is looked up, so a connection is not added with
    // one end missing.
    if (!pointersGiven(__func__, {pointA, pointB}, "point")) {
        return;
    }
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // The order inside the braces matters: pointA and pointB have the same type, so swapping
        // them would still compile.
        templateManager->addConveyorConnection(*bot, {hostInt3(pointA), hostInt3(pointB), hostBool(isInput)});
    }
}

NATIVE_EXPORT void templateManager_enableComponent_StrutManager(uint64_t id, uint64_t strutPillarTemplateId) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        bot->hasStrutManager = true;
        // The pillar is kept as an id and is not looked up here; a second call replaces it.
        bot->strutPillarTemplateId = strutPillarTemplateId;
    }
}

NATIVE_EXPORT void templateManager_component_StrutManager_registerStrutPillarAABB(uint64_t id, const int32_t* box) {
    if (!pointerGiven(__func__, box, "box")) {
        return;
    }
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // The six values are two triples in a row, and box + 3 steps over three integers, not
        // three bytes. For {0, 0, 0, 2, 5, 2} the entry holds (0, 0, 0) and (2, 5, 2). The check
        // above covers null but not length, so the host must supply all six.
        bot->vec_strutPillarAABBs.push_back({hostInt3(box), hostInt3(box + 3)});
    }
}

NATIVE_EXPORT void templateManager_enableComponent_FluidBoxManager(uint64_t id,
                                                                  HostBool sendsFluidBoxEvents) {
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        bot->hasFluidBoxManager = true;
        // A repeated call can change this setting, while the component mark beside it remains
        // true.
        bot->sendsFluidBoxEvents = hostBool(sendsFluidBoxEvents);
    }
}

NATIVE_EXPORT uint32_t templateManager_component_FluidBoxManager_registerFluidBox(uint64_t id, float capacity_l) {
    // A NaN or infinite capacity is refused before the building is looked up, with the same answer
    // that an unknown building gets.
    if (!floatsFinite(__func__, {{"capacity_l", capacity_l}})) {
        return NO_TEMPLATE_INDEX;
    }
    BuildableObjectTemplate* bot = findBuilding(__func__, id);
    // The host keeps this index and passes it as fluidBoxIdx to attach connectors to the box.
    return bot == nullptr ? NO_TEMPLATE_INDEX : templateManager->addFluidBox(*bot, capacity_l);
}

NATIVE_EXPORT void templateManager_component_FluidBoxManager_registerFluidBoxConnector(uint64_t id,
                                                                                       uint32_t fluidBoxIdx,
                                                                                       uint64_t pipeGroupId,
                                                                                       const int32_t* position,
                                                                                       uint32_t connectorFlag) {
    if (!pointerGiven(__func__, position, "position")) {
        return;
    }
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // Here the pipe group comes first, then the position and the flag; the connector of an IO
        // fluid box puts its pipe group last.
        templateManager->addFluidBoxConnector(*bot, fluidBoxIdx, {pipeGroupId, hostInt3(position), connectorFlag});
    }
}

NATIVE_EXPORT uint32_t templateManager_component_FluidBoxManager_registerIOFluidBox(uint64_t id, uint8_t fuelRole,
                                                                                    uint8_t usesSpeedModifier,
                                                                                    float capacity_l,
                                                                                    float transferRate,
                                                                                    HostBool isInput,
                                                                                    uint64_t fixedElementId) {
    // Both amounts are checked in one go, so no box is built when either of them is not finite.
    if (!floatsFinite(__func__, {{"capacity_l", capacity_l}, {"transferRate", transferRate}})) {
        return NO_TEMPLATE_INDEX;
    }
    BuildableObjectTemplate* bot = findBuilding(__func__, id);
    if (bot == nullptr) {
        return NO_TEMPLATE_INDEX;
    }
    // The box is put together locally and joins the building at the last line, so the early
    // returns above leave nothing behind.
    IOFluidBoxTemplate box;
    box.fuelRole = fuelRole;
    // Copied as a raw byte like fuelRole, unlike isInput, which is converted from the host's
    // boolean type.
    box.usesSpeedModifier = usesSpeedModifier;
    box.capacity_l = capacity_l;
    box.transferRate = transferRate;
    box.isInput = hostBool(isInput);
    // The fixed element travels beside the box as an id instead of being set on it here. The
    // answered index is the ioFluidBoxIdx for the connector call, and box must not be read after
    // the move.
    return templateManager->addIOFluidBox(*bot, std::move(box), fixedElementId);
}

NATIVE_EXPORT void templateManager_component_FluidBoxManager_registerIOFluidBoxConnector(uint64_t id,
                                                                                         uint32_t ioFluidBoxIdx,
                                                                                         uint64_t pipeGroupId,
                                                                                         const int32_t* pointA,
                                                                                         const int32_t* pointB) {
    if (!pointersGiven(__func__, {pointA, pointB}, "point")) {
        return;
    }
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // An IO connector is described by two points where a plain fluid box connector has one.
        templateManager->addIOFluidBoxConnector(*bot, ioFluidBoxIdx,
                                                {hostInt3(pointA), hostInt3(pointB), pipeGroupId});
    }
}
