#include "belts/LoaderEntity.h"

#include "belts/LoaderInterfaces.h"
#include "entities/BuildableEntity.h"
#include "foundation/PollingManager.h"
#include "templates/BuildableObjectTemplate.h"

void ILoaderInterface_Building::registerPartClass() {
    BuildingParts::registerPartClass(PartKind::LOADER_INTERFACE,
                                     partClassOf<LoaderInterface_Building<BuildableEntity>>());
}

bool LoaderEntity::hasItemTemplateFilterInterface() {
    return buildableObjectTemplate->typeSpecificData.loaderData.isFilterLoader;
}

TemplateFilterInterface* LoaderEntity::getItemTemplateFilterInterface(int32_t) {
    return hasItemTemplateFilterInterface() ? &filterInterface : nullptr;
}

uint8_t LoaderEntity::computePanelState() {
    if (isMissingFoundation != 0) {
        return 1;
    }
    if (relatedBuilding == nullptr) {
        return 2;
    }
    if (relatedBelt == nullptr) {
        return 3;
    }
    return energyGridManager.getPowerSatisfactionFPM() > 0 ? 0 : 4;
}

void LoaderEntity::refreshStateAndSendUpdateEvent(bool force) {
    const uint8_t state = computePanelState();
    if (!force && state == lastSentState && loaderType == lastSentLoaderType) {
        return;
    }
    PollingManager::pushLoaderEvent(id, filterInterface.selectedTemplateId, loaderType, state, isInput);
    lastSentLoaderType = loaderType;
    lastSentState = state;
}

void LoaderEntity::setConfig(bool input, uint64_t filterItemTemplateId) {
    isInput = input ? 1 : 0;
    if (hasItemTemplateFilterInterface()) {
        filterInterface.selectedTemplateId = filterItemTemplateId;
    }
    refreshStateAndSendUpdateEvent(true);
}

PerChunkSet<LoaderEntity> loadersByChunk{"chunk_t::registerLoader: already in map",
                                         "chunk_t::deRegisterLoader: missing in map"};

void refreshLoaderPanels(const chunk_t& chunk) {
    loadersByChunk.forEachIn(chunk, [](LoaderEntity* loader) { loader->refreshStateAndSendUpdateEvent(false); });
}
