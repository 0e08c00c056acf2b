/*
 * Links a pipe loader to the building and the pipe box beside it and reports its state to the
 * host. When the surroundings change, the loader looks for its building, then its pipe box, and
 * last sets its sleep state, which depends on both. The link to a building has two halves, the
 * building's map and the loader's relatedBuilding, which the connect and disconnect calls change
 * together. State events go through refreshStateAndSendUpdateEvent, which remembers the last state
 * sent so that an unforced call sends only changes.
 */
#include "fluids/PipeLoaderEntity.h"

#include "buildings/BuildingManager.h"
#include "fluids/FluidBoxManager.h"
#include "fluids/PipeLoaderInterface.h"
#include "foundation/HashFold.h"
#include "foundation/PollingManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

namespace {

// Stand-in ids the hash folds for a missing building and a missing pipe box.
constexpr uint64_t NO_BUILDING_HASH_ID = 153;
constexpr uint64_t NO_PIPE_HASH_ID = 17;

}  // namespace

// --- the building side ---

void IPipeLoaderInterface_Building::refreshConnectedPipeLoaders() {
    for (const auto& [loaderId, loader] : map_connectedPipeLoaders) {
        loader->refreshSleepState();
    }
}

bool IPipeLoaderInterface_Building::connectBuildingEntity(PipeLoaderEntity* loader) {
    // The map is keyed by the loader's id, so connecting the same loader twice leaves the entry as
    // it is and returns false.
    if (!map_connectedPipeLoaders.try_emplace(loader->id, loader).second) {
        return false;
    }
    if (loader->relatedBuilding != nullptr) {
        logError("PipeLoaderEntity::connectBuildingEntity() called but already connected!");
    } else {
        loader->relatedBuilding = this;
    }
    return true;
}

bool IPipeLoaderInterface_Building::disconnectBuildingEntity(PipeLoaderEntity* loader) {
    if (map_connectedPipeLoaders.erase(loader->id) == 0) {
        return false;
    }
    if (loader->relatedBuilding != nullptr) {
        // Cleared before the event goes out, because computeStateCode reads it: the panel then
        // shows 2 (no building), or 1 if the foundation is missing as well.
        loader->relatedBuilding = nullptr;
        loader->sendStateEventIfVisible(false);
    } else {
        logError("PipeLoaderEntity::disconnectBuildingEntity() called but not connected!");
    }
    return true;
}

void IPipeLoaderInterface_Building::disconnectAllPipeLoaders() {
    // Disconnecting erases the entry, which would invalidate an iterator over the map, so each
    // round takes the first entry anew until none is left.
    while (!map_connectedPipeLoaders.empty()) {
        PipeLoaderEntity* loader = map_connectedPipeLoaders.begin()->second;
        disconnectBuildingEntity(loader);
        // The disconnect does not touch the sleep state; without this call the loader would keep
        // its HAS_WORK bit with no building to work for.
        loader->refreshSleepState();
    }
}

// --- the loader ---

void PipeLoaderEntity::initializeNew(uint64_t) {
    const auto perSecond =
        static_cast<fpm>(buildableObjectTemplate->typeSpecificData.pipeLoaderData.idlePowerPerSecond_kj_fpm);
    // The template gives the demand per second and the grid takes it per tick: 600000 (60 kJ)
    // becomes 10000 (1 kJ) at 60 ticks a second.
    energyGridManager.setPermanentPowerDemand(perSecond / 60);
    if (anchoredChunk != nullptr) {
        pipeLoadersByChunk.add(*anchoredChunk, id, this);
    }
}

void PipeLoaderEntity::initFromSavegame(const BuildableEntityData& record) {
    if (const auto* saved = dynamic_cast<const PipeLoaderEntityData*>(&record)) {
        PipeLoaderSaved::Fields::copy(*this, *saved);
        const ElementFilterData& filter = saved->elementFilterData;
        // A saved element whose template no longer exists becomes 0, the same as no filter, so the
        // loader sleeps until a new element is chosen.
        const ElementTemplate* element =
            filter.elementTemplateId != 0 ? templateManager_getElementTemplate(filter.elementTemplateId) : nullptr;
        filterIdx = filter.filterIdx;
        elementFilter.selectedTemplateId = element != nullptr ? element->id : 0;
        elementFilter.isFixed = filter.isFixed;
    }
    if (anchoredChunk != nullptr) {
        pipeLoadersByChunk.add(*anchoredChunk, id, this);
    }
}

void PipeLoaderEntity::fillSavegameRecord(PipeLoaderEntityData& record) {
    populateBuildableEntityData(record);
    PipeLoaderSaved::Fields::copy(record, *this);
    record.relatedEntityId = relatedBuilding != nullptr ? relatedBuilding->getEntityId() : 0;
    record.relatedFluidBoxParentEntityId = relatedPipeFluidBox != nullptr ? relatedPipeFluidBox->parentEntity->id : 0;
    record.relatedFluidBoxTemplateDataIdx =
        relatedPipeFluidBox != nullptr ? static_cast<uint32_t>(relatedPipeFluidBox->templateDataIdx) : 0;
    record.elementFilterData = {filterIdx, elementFilter.selectedTemplateId, elementFilter.isFixed};
}

// Both registrations go before the base class runs, so that neither the chunk's set nor the
// building's map keeps a pointer to a demolished loader.
void PipeLoaderEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    if (anchoredChunk != nullptr) {
        pipeLoadersByChunk.remove(*anchoredChunk, id);
    }
    if (relatedBuilding != nullptr) {
        relatedBuilding->disconnectBuildingEntity(this);
    }
    relatedPipeFluidBox = nullptr;
    BuildableEntity::demolish(character, inventory, followUp);
}

void PipeLoaderEntity::sendStateEventIfVisible(bool force) {
    if (anchoredChunk != nullptr && anchoredChunk->isVisible == 1) {
        refreshStateAndSendUpdateEvent(force);
    }
}

void PipeLoaderEntity::onElementTemplateFilterChanged(int32_t) {
    // Forced, because the state code does not cover the element: a new filter can leave the state
    // at 0 while the panel still shows the old element.
    sendStateEventIfVisible(true);
    refreshSleepState();
}

void PipeLoaderEntity::interactableObjectCallback(uint32_t interactionKind, Character*, uint64_t) {
    if (interactionKind != 0) {
        return;
    }
    isInput = !isInput;
    // Forced for the same reason as a filter change. The sleep state needs no refresh, since the
    // direction plays no part in it.
    sendStateEventIfVisible(true);
}

uint64_t PipeLoaderEntity::calculateHash_entitySpecific() {
    uint64_t h1 = hashFold(0, isInput ? 1 : 0);
    h1 = hashFold(h1, relatedBuilding != nullptr ? relatedBuilding->getEntityId() : NO_BUILDING_HASH_ID);
    h1 = hashFold(h1, relatedPipeFluidBox != nullptr ? relatedPipeFluidBox->parentEntity->id : NO_PIPE_HASH_ID);
    // The index is widened with its sign, so -1 folds as 64 set bits. The order of the folds is
    // part of the result.
    uint64_t h2 = hashFold(0, static_cast<uint64_t>(static_cast<int64_t>(filterIdx)));
    h2 = hashFold(h2, elementFilter.selectedTemplateId);
    h2 = hashFold(h2, elementFilter.isFixed ? 1 : 0);
    return h1 + h2;
}

void PipeLoaderEntity::connectBuilding() {
    if (relatedBuilding != nullptr) {
        return;
    }
    // The mark is used up even when no building is found below, so a building placed later leaves
    // the direction as the player set it.
    const bool first = isFirstRefresh;
    isFirstRefresh = false;
    const auto& data = buildableObjectTemplate->typeSpecificData.pipeLoaderData;
    BuildableEntity* building = buildingAtBlock(transformLocalToWorldPos(data.pipeLoaderOffset3));
    if (building == nullptr || !building->buildableObjectTemplate->supportsPipeLoaders) {
        return;
    }
    auto* side = static_cast<IPipeLoaderInterface_Building*>(building->getPLI());
    // The heights must match exactly; a loader one block above or below the building's loader
    // height stays unconnected.
    if (side == nullptr || side->getLoaderPosY() != aabb.y) {
        return;
    }
    side->connectBuildingEntity(this);
    if (first) {
        const bool direction = side->getDefaultIOConfiguration();
        if (direction != isInput) {
            isInput = direction;
            sendStateEventIfVisible(true);
        }
    }
}

void PipeLoaderEntity::connectPipeBox() {
    // Dropped before the search, so that every early return leaves null rather than a box of a
    // pipe that may be gone.
    relatedPipeFluidBox = nullptr;
    const auto& data = buildableObjectTemplate->typeSpecificData.pipeLoaderData;
    const Int3 connector = transformLocalToWorldPos(data.pipeLoaderOffset1);
    const Int3 pipeCell = transformLocalToWorldPos(data.pipeLoaderOffset2);
    BuildableEntity* pipe = buildingAtBlock(pipeCell);
    if (pipe == nullptr || !pipe->buildableObjectTemplate->hasFluidBoxManager || !pipe->fbm) {
        return;
    }
    int32_t idx = 0;
    if (pipe->fbm->findFluidBoxWithConnector(connector, pipeCell, data.vec_allowedPipeGroups, &idx)) {
        relatedPipeFluidBox = pipe->fbm->findFluidBox(static_cast<uint32_t>(idx));
    }
}

void PipeLoaderEntity::onSurroundingsChanged() {
    connectBuilding();
    connectPipeBox();
    refreshSleepState();
}

void PipeLoaderEntity::refreshSleepState() {
    // The null check comes first because checkConditions is asked through the pointer. A building
    // served by PipeLoaderInterface_Building answers false, so its loaders stay asleep.
    const bool hasWork = relatedBuilding != nullptr && relatedBuilding->checkConditions() &&
                         relatedPipeFluidBox != nullptr && elementFilter.selectedTemplateId != 0;
    setEntitySimulationState(SleepBit::HAS_WORK, hasWork);
}

uint8_t PipeLoaderEntity::computeStateCode() {
    // The first reason that applies wins: a loader with neither foundation nor power reports 1,
    // not 4.
    if (isMissingFoundation != 0) {
        return 1;
    }
    if (relatedBuilding == nullptr) {
        return 2;
    }
    if (relatedPipeFluidBox == nullptr) {
        return 3;
    }
    return energyGridManager.getPowerSatisfactionFPM() > 0 ? 0 : 4;
}

void PipeLoaderEntity::refreshStateAndSendUpdateEvent(bool force) {
    const uint8_t state = computeStateCode();
    if (!force && state == lastSentState) {
        return;
    }
    PollingManager::pushPipeLoaderEvent(id, elementFilter.selectedTemplateId, state, isInput ? 1 : 0);
    lastSentState = state;
}

void PipeLoaderEntity::setConfig(bool input, uint64_t elementTemplateId) {
    // This event goes out before the filter is set, so it still carries the old element id.
    if (input != isInput) {
        isInput = input;
        sendStateEventIfVisible(true);
    }
    const ElementTemplate* element = elementTemplateId != 0 ? templateManager_getElementTemplate(elementTemplateId)
                                                            : nullptr;
    setTemplateFilter(elementFilter, true, filterIdx, element != nullptr ? element->id : 0);
}

PerChunkSet<PipeLoaderEntity> pipeLoadersByChunk{"chunk_t::registerPipeLoader: already in map",
                                                 "chunk_t::deRegisterPipeLoader: missing in map"};

void refreshPipeLoaderPanels(const chunk_t& chunk) {
    // Not forced, so loaders with an unchanged state send nothing. Visibility is not checked here;
    // the caller picks the chunk.
    pipeLoadersByChunk.forEachIn(chunk,
                                 [](PipeLoaderEntity* loader) { loader->refreshStateAndSendUpdateEvent(false); });
}
