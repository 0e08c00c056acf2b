// Registration of modular-building data and of the building components' templates.
#include <bit>

#include "foundation/Log.h"
#include "templates/TemplateChecks.h"
#include "templates/TemplateManager.h"

// Appends an empty node and returns its index, which addModularConnectionNodeEntry expects: 0 for
// the building's first node, 1 for the second.
uint32_t TemplateManager::addModularConnectionNode(BuildableObjectTemplate& bot) {
    auto& nodes = bot.typeSpecificData.modularBuildingData.vec_connectionNodes;
    nodes.emplace_back();
    return static_cast<uint32_t>(nodes.size() - 1);
}

// Adds a module to a node created before and returns the entry's index within that node, not
// across nodes. The caller needs both indices for setModularConnectionNodeEntryPosition; an
// unknown node adds nothing and gives NO_TEMPLATE_INDEX.
uint32_t TemplateManager::addModularConnectionNodeEntry(BuildableObjectTemplate& bot, uint32_t nodeIdx,
                                                        uint64_t moduleTemplateId) {
    auto& nodes = bot.typeSpecificData.modularBuildingData.vec_connectionNodes;
    if (!listIndexFits("templateManager_registerModularConnectionNodeData", "node index", nodeIdx, nodes.size(),
                       bot.identifier)) {
        return NO_TEMPLATE_INDEX;
    }
    auto& entries = nodes[nodeIdx].vec_entries;
    entries.push_back({moduleTemplateId, {}, 0});
    return static_cast<uint32_t>(entries.size() - 1);
}

// Overwrites the placeholder position and zero rotation an entry is created with. The node index
// must be checked first, because the entry list whose size bounds the second index is reached
// through it.
void TemplateManager::setModularConnectionNodeEntryPosition(BuildableObjectTemplate& bot, uint32_t nodeIdx,
                                                            uint32_t entryIdx, const Int3& position,
                                                            uint32_t rotation) {
    const char* where = "templateManager_registerModularConnectionNodeData_PositionData";
    auto& nodes = bot.typeSpecificData.modularBuildingData.vec_connectionNodes;
    if (!listIndexFits(where, "node index", nodeIdx, nodes.size(), bot.identifier)) {
        return;
    }
    auto& entries = nodes[nodeIdx].vec_entries;
    if (!listIndexFits(where, "entry index", entryIdx, entries.size(), bot.identifier)) {
        return;
    }
    entries[entryIdx].position = position;
    entries[entryIdx].rotation = rotation;
}

void TemplateManager::addModularBuildingLimit(BuildableObjectTemplate& bot, uint64_t moduleTemplateId,
                                              int32_t minCount, int32_t maxCount) {
    if (maxCount <= 0) {
        logError("templateManager_registerModularBuildingLimit: modular building limits <= 0.");
    }
    auto& limits = bot.typeSpecificData.modularBuildingData.vec_moduleLimits;
    // The first limit for a module wins. If module 7 is given a maximum of 3 and later one of 5,
    // the second call is logged and 3 stays.
    for (const ModuleLimit& limit : limits) {
        if (limit.moduleTemplateId == moduleTemplateId) {
            logError("templateManager_registerModularBuildingLimit: botId is not unique!");
            return;
        }
    }
    // Only the id is stored and the pointer starts null. No lookup happens here, so the module
    // itself may be registered later.
    limits.push_back({moduleTemplateId, minCount, maxCount, nullptr});
}

void TemplateManager::addConveyorConnection(BuildableObjectTemplate& bot, const ConveyorConnectionTemplate& connection) {
    // Kept all the same: the connection component holds a list of any length.
    if (bot.vec_conveyorConnections.size() >= MAX_CONVEYOR_CONNECTIONS) {
        logError("too many belt connections");
    }
    bot.vec_conveyorConnections.push_back(connection);
}

// The new box has no connectors yet; the returned index is what addFluidBoxConnector takes.
uint32_t TemplateManager::addFluidBox(BuildableObjectTemplate& bot, float capacity_l) {
    bot.vec_fluidBoxes.push_back({capacity_l, {}});
    return static_cast<uint32_t>(bot.vec_fluidBoxes.size() - 1);
}

void TemplateManager::addFluidBoxConnector(BuildableObjectTemplate& bot, uint32_t fluidBoxIdx,
                                           const FluidBoxConnectorTemplate& connector) {
    if (fluidBoxIdx >= bot.vec_fluidBoxes.size()) {
        logError("templateManager_component_FluidBoxManager_registerFluidBoxConnector: invalid fluid box idx");
        return;
    }
    // A connector faces exactly one side; any other bit makes it face none.
    const int faceCount = std::popcount(connector.connectorFlag & FluidBoxFace::ALL);
    // The second test catches what the count misses: one valid face bit plus one bit outside ALL
    // still counts as 1. The connector is appended either way, so connector positions match the
    // order of the calls.
    if (faceCount != 1 || (connector.connectorFlag & ~FluidBoxFace::ALL) != 0) {
        logError("FluidBoxConnector: invalid connectorFlag, amount of flags set must be 1, is {}", faceCount);
    }
    bot.vec_fluidBoxes[fluidBoxIdx].vec_connectors.push_back(connector);
}

// The box is the function's own copy, so a fixedElement set by the caller is overwritten by the
// lookup. Id 0 means no fixed element and logs nothing. An unknown id is logged and also leaves
// null, so the element has to be registered before the box.
uint32_t TemplateManager::addIOFluidBox(BuildableObjectTemplate& bot, IOFluidBoxTemplate box,
                                        uint64_t fixedElementId) {
    box.fixedElement = nullptr;
    if (fixedElementId != 0) {
        box.fixedElement = umap_elementTemplates.find(fixedElementId);
        if (box.fixedElement == nullptr) {
            logError("templateManager_component_FluidBoxManager_registerIOFluidBox: fixed element template id is "
                     "invalid: {} / {}",
                     bot.identifier, fixedElementId);
        }
    }
    bot.vec_ioFluidBoxes.push_back(std::move(box));
    return static_cast<uint32_t>(bot.vec_ioFluidBoxes.size() - 1);
}

// IO fluid boxes are numbered apart from the plain ones: index 0 here and index 0 in
// addFluidBoxConnector name different boxes of the same building.
void TemplateManager::addIOFluidBoxConnector(BuildableObjectTemplate& bot, uint32_t ioFluidBoxIdx,
                                             const IOFluidBoxConnectorTemplate& connector) {
    if (ioFluidBoxIdx >= bot.vec_ioFluidBoxes.size()) {
        logError("templateManager_component_FluidBoxManager_registerIOFluidBoxConnector: invalid fluid box idx");
        return;
    }
    bot.vec_ioFluidBoxes[ioFluidBoxIdx].vec_connectors.push_back(connector);
}
