#include "fluids/FluidBox.h"

#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "world/Chunk.h"

void FluidBox::sendUpdateEvent() const {
    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::FLUID_BOX, ownerId, boxIdx, contentRunningIdx, 0);
}

void FluidBoxElementFilter::setFilter(ElementTemplate* filterElement, bool silent) {
    if (isFixed) {
        logWarning("FluidBoxElementFilter::setFilter is called for fixed filter.");
        return;
    }
    element = filterElement;
    if (silent || parentEntity == nullptr) {
        return;
    }
    const chunk_t* chunk = parentEntity->anchoredChunk;
    if (chunk != nullptr && chunk->isVisible == 1) {
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::FLUID_BOX_FILTER, parentEntity->id, filterIdx,
                                                  elementRunningIdx(), 0);
    }
}

uint32_t FluidBoxElementFilter::elementRunningIdx() const {
    return element != nullptr ? static_cast<uint32_t>(element->runningIdx) : NO_ELEMENT_RUNNING_IDX;
}

IOFluidBox::IOFluidBox(BuildableEntity* parent, int32_t index, const IOFluidBoxTemplate& entry)
    : id(makeEntityId(EntityIdTag::IO_FLUID_BOX)),
      parentEntity(parent),
      templateIdx(index),
      transferRatePerSecond_l(entry.transferRate),
      capacity_l(entry.capacity_l),
      isInput(entry.isInput),
      type(entry.fuelRole),
      usesSpeedModifier(entry.usesSpeedModifier == 1) {
    filter.parentEntity = parent;
    filter.filterIdx = static_cast<uint8_t>(index);
    filter.element = entry.fixedElement;
    filter.isFixed = entry.fixedElement != nullptr;
}

void FluidBoxManager::registerPartClass() {
    BuildingParts::registerPartClass(PartKind::FLUID_BOXES, partClassOf<FluidBoxManager>());
}

void FluidBoxManager::initializeNew() {
    const BuildableObjectTemplate& tmpl = *parentEntity->buildableObjectTemplate;
    vec_ioFluidBoxes.clear();
    vec_fluidBoxes.clear();
    for (size_t i = 0; i < tmpl.vec_ioFluidBoxes.size(); ++i) {
        vec_ioFluidBoxes.push_back(
            std::make_unique<IOFluidBox>(parentEntity, static_cast<int32_t>(i), tmpl.vec_ioFluidBoxes[i]));
    }
    for (size_t i = 0; i < tmpl.vec_fluidBoxes.size(); ++i) {
        auto box = std::make_unique<FluidBox>();
        box->ownerId = parentEntity->id;
        box->boxIdx = static_cast<uint32_t>(i);
        vec_fluidBoxes.push_back(std::move(box));
    }
}

void FluidBoxManager::sendVisibleEvents() {
    if (vec_ioFluidBoxes.empty()) {
        return;
    }
    for (const auto& box : vec_ioFluidBoxes) {
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::FLUID_BOX_FILTER, box->parentEntity->id,
                                                  static_cast<uint64_t>(box->templateIdx),
                                                  box->filter.elementRunningIdx(), 0);
    }
    for (const auto& box : vec_fluidBoxes) {
        box->sendUpdateEvent();
    }
}
